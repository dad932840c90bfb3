#include "PageAsSent.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>

namespace NimbraPro::PdfRewrite {

namespace {

// Keys that no drawing reads, and that lead to what acts, to the rest of the document or to what
// only describes. An optional content membership's /P is its policy, a name: it stays.
bool droppedKey(const std::string &key, QPDFObjectHandle value)
{
    static const std::set<std::string> keys { "/A", "/AA", "/AcroForm", "/AF", "/Annots", "/B", "/Dest", "/Dests",
        "/EF", "/EmbeddedFiles", "/IRT", "/JS", "/JavaScript", "/Kids", "/Launch", "/Metadata", "/Names", "/Next",
        "/OpenAction", "/Outlines", "/Parent", "/PieceInfo", "/Popup", "/Ref", "/StructParent", "/StructParents",
        "/StructTreeRoot", "/SubmitForm", "/Threads", "/Thumb", "/URI", "/XFA" };
    return keys.count(key) > 0 || (key == "/P" && !value.isName());
}

// Dictionaries that are no drawing, whoever names them: they are left out whole.
bool droppedDictionary(QPDFObjectHandle dictionary)
{
    static const std::set<std::string> types { "/Action", "/Annot", "/Catalog", "/EmbeddedFile", "/Filespec",
        "/Outlines", "/Page", "/Pages", "/Sig", "/StructElem", "/StructTreeRoot" };
    QPDFObjectHandle type = dictionary.getKey("/Type");
    return type.isName() && types.count(type.getName()) > 0;
}

// A stream's data as it is stored (decrypted, still compressed), read as the new document is
// written.
class StoredData final : public QPDFObjectHandle::StreamDataProvider
{
public:
    explicit StoredData(QPDFObjectHandle stream)
        : m_stream(stream)
    { }
    void provideStreamData(QPDFObjGen const &, Pipeline *pipeline) override
    {
        bool filtered = false;
        if (!m_stream.pipeStreamData(pipeline, &filtered, 0, qpdf_dl_none, true, false))
            throw std::runtime_error("stream data not read");
    }

private:
    QPDFObjectHandle m_stream;
};

// A page's content streams joined, as qpdf joins them, when the new document is written.
class JoinedContents final : public QPDFObjectHandle::StreamDataProvider
{
public:
    explicit JoinedContents(QPDFObjectHandle page)
        : m_page(page)
    { }
    void provideStreamData(QPDFObjGen const &, Pipeline *pipeline) override { m_page.pipePageContents(pipeline); }

private:
    QPDFObjectHandle m_page;
};

bool streamDataKey(const std::string &key)
{
    return key == "/Length" || key == "/DL";
}

// A number as a content stream writes it: plain digits, no exponent, as many as read back as the
// same number, so the page draws where the viewer placed it to the pixel.
std::string number(double value)
{
    // What no viewer could place, and what is nothing at the scale of a page.
    if (!std::isfinite(value) || std::abs(value) < 1e-12)
        return "0";
    const std::string written = viewerDecimal(value);
    return written.empty() ? "0" : written;
}

std::string matrix(const Placement &placement)
{
    std::string written;
    for (const double value : placement)
        written += number(value) + ' ';
    return written + "cm";
}

QPDFObjectHandle rectangle(double llx, double lly, double urx, double ury)
{
    QPDFObjectHandle box = QPDFObjectHandle::newArray();
    for (const double value : { llx, lly, urx, ury })
        box.appendItem(QPDFObjectHandle::newReal(number(value)));
    return box;
}

// The rectangle of `box`, corners ordered; the viewers' US Letter when it is none.
QPDFObjectHandle::Rectangle ordered(QPDFObjectHandle box)
{
    return orderedBox(box).value_or(QPDFObjectHandle::Rectangle(0, 0, 612, 792));
}

// The page's transparency group as the new page's: what says how the page composes, nothing else.
QPDFObjectHandle pageGroup(CleanCopy &copy, QPDFPageObjectHelper &page)
{
    QPDFObjectHandle group = page.getObjectHandle().getKey("/Group");
    if (!group.isDictionary() || !group.getKey("/S").isNameAndEquals("/Transparency"))
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle clean = QPDFObjectHandle::parse("<< /Type /Group /S /Transparency >>");
    QPDFObjectHandle space = group.getKey("/CS");
    if (space.isArray() || (space.isName() && space.isIndirect()))
        clean.replaceKey("/CS", copy(space));
    else if (space.isName())
        clean.replaceKey("/CS", QPDFObjectHandle::newName(space.getName()));
    for (const char *key : { "/I", "/K" }) {
        if (group.getKey(key).isBool())
            clean.replaceKey(key, QPDFObjectHandle::newBool(group.getKey(key).getBoolValue()));
    }
    return clean;
}

// The page's own drawing as a form XObject of the target: its content stream as it is stored
// (several are joined into one new stream), with `resources`. Its box reaches well past the page,
// so that clipping to it leaves no edge of its own on what the page shows.
QPDFObjectHandle pageAsForm(
    CleanCopy &copy, QPDFPageObjectHelper &page, const QPDFObjectHandle::Rectangle &media, QPDFObjectHandle resources)
{
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isArray() && contents.getArrayNItems() == 1)
        contents = contents.getArrayItem(0);
    QPDFObjectHandle form = copy.target().newStream();
    if (contents.isStream()) {
        form.replaceStreamData(
            std::make_shared<StoredData>(contents), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        for (const char *key : { "/Filter", "/DecodeParms" }) {
            if (QPDFObjectHandle value = contents.getDict().getKey(key); !value.isNull())
                form.getDict().replaceKey(key, copy(value));
        }
    } else {
        form.replaceStreamData(std::make_shared<JoinedContents>(page.getObjectHandle()), QPDFObjectHandle::newNull(),
            QPDFObjectHandle::newNull());
    }
    QPDFObjectHandle dictionary = form.getDict();
    dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    const double margin = std::max(media.urx - media.llx, media.ury - media.lly);
    dictionary.replaceKey(
        "/BBox", rectangle(media.llx - margin, media.lly - margin, media.urx + margin, media.ury + margin));
    dictionary.replaceKey("/Resources", resources);
    return form;
}

// A link's border, stroked as the viewer strokes it.
std::string strokedBorder(const DrawnAnnotation::Border &border)
{
    const auto &[x1, y1, x2, y2] = border.rectangle;
    std::string drawing = "q " + matrix(border.placement) + ' ' + number(border.width) + " w ";
    drawing += number(border.rgb[0]) + ' ' + number(border.rgb[1]) + ' ' + number(border.rgb[2]) + " RG ";
    if (!border.dash.empty()) {
        drawing += '[';
        for (const double length : border.dash)
            drawing += number(length) + ' ';
        drawing += "] 0 d ";
    }
    drawing += number(x1) + ' ' + number(y1) + " m " + number(x2) + ' ' + number(y1) + " l ";
    if (!border.underlined)
        drawing += number(x2) + ' ' + number(y2) + " l " + number(x1) + ' ' + number(y2) + " l h ";
    return drawing + "S Q\n";
}

} // namespace

CleanCopy::CleanCopy(QPDF &target, QPDF &source)
    : m_target(target)
    , m_source(source)
{ }

void CleanCopy::copiedAs(QPDFObjectHandle object, QPDFObjectHandle copy)
{
    m_copies[object.getObjGen()] = copy;
}

// An empty copy of a container, filled by fill(); a copy of anything else.
QPDFObjectHandle CleanCopy::shell(QPDFObjectHandle object)
{
    const bool indirect = object.isIndirect();
    if (indirect) {
        if (const auto known = m_copies.find(object.getObjGen()); known != m_copies.end())
            return known->second;
    }
    QPDFObjectHandle copy;
    if (object.isStream()) {
        if (droppedDictionary(object.getDict()))
            return QPDFObjectHandle::newNull();
        copy = m_target.newStream();
        copy.replaceStreamData(
            std::make_shared<StoredData>(object), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    } else if (object.isDictionary()) {
        if (droppedDictionary(object))
            return QPDFObjectHandle::newNull();
        copy = QPDFObjectHandle::newDictionary();
    } else if (object.isArray()) {
        copy = QPDFObjectHandle::newArray();
    } else {
        // Numbers, names, strings and the like come direct, as copies the target owns.
        return object.shallowCopy();
    }
    if (indirect && !copy.isStream())
        copy = m_target.makeIndirectObject(copy);
    if (indirect)
        m_copies.emplace(object.getObjGen(), copy);
    m_pending.emplace_back(object, copy);
    return copy;
}

void CleanCopy::fill()
{
    while (!m_pending.empty()) {
        auto [object, copy] = m_pending.back();
        m_pending.pop_back();
        if (object.isArray()) {
            for (int index = 0; index < object.getArrayNItems(); ++index)
                copy.appendItem(shell(object.getArrayItem(index)));
            continue;
        }
        QPDFObjectHandle from = object.isStream() ? object.getDict() : object;
        QPDFObjectHandle into = copy.isStream() ? copy.getDict() : copy;
        for (const std::string &key : from.getKeys()) {
            QPDFObjectHandle value = from.getKey(key);
            if (droppedKey(key, value) || (object.isStream() && streamDataKey(key)))
                continue;
            into.replaceKey(key, shell(value));
        }
    }
}

QPDFObjectHandle CleanCopy::operator()(QPDFObjectHandle object)
{
    QPDFObjectHandle copy = shell(object);
    fill();
    return copy;
}

QPDFObjectHandle CleanCopy::appearance(QPDFObjectHandle stream)
{
    if (const auto known = m_appearances.find(stream.getObjGen()); known != m_appearances.end())
        return known->second;
    QPDFObjectHandle form = m_target.newStream();
    form.replaceStreamData(
        std::make_shared<StoredData>(stream), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    QPDFObjectHandle dictionary = stream.getDict();
    for (const std::string &key : dictionary.getKeys()) {
        QPDFObjectHandle value = dictionary.getKey(key);
        // The viewer places an appearance by its matrix, ignores its layer (the annotation's
        // counts) and draws it into the page, not as a group of its own: a highlight's Multiply
        // blends with the page's words.
        if (droppedKey(key, value) || streamDataKey(key) || key == "/Matrix" || key == "/OC" || key == "/Group")
            continue;
        form.getDict().replaceKey(key, (*this)(value));
    }
    form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    m_appearances.emplace(stream.getObjGen(), form);
    return form;
}

QPDFObjectHandle CleanCopy::made(const MadeObject &object)
{
    using Kind = MadeObject::Kind;
    switch (object.kind) {
    case Kind::null:
        return QPDFObjectHandle::newNull();
    case Kind::boolean:
        return QPDFObjectHandle::newBool(object.boolean);
    case Kind::integer:
        return QPDFObjectHandle::newInteger(object.integer);
    case Kind::real:
        return QPDFObjectHandle::newReal(number(object.real));
    case Kind::string:
        return QPDFObjectHandle::newString(object.text);
    case Kind::name:
        return QPDFObjectHandle::newName('/' + object.text);
    case Kind::array: {
        QPDFObjectHandle array = QPDFObjectHandle::newArray();
        for (const MadeObject &item : object.items)
            array.appendItem(made(item));
        return array;
    }
    case Kind::reference:
        return (*this)(m_source.getObjectByID(object.number, object.generation));
    case Kind::dictionary:
    case Kind::stream:
        break;
    }
    QPDFObjectHandle result = object.kind == Kind::stream
        ? m_target.newStream(std::string(object.data.constData(), size_t(object.data.size())))
        : QPDFObjectHandle::newDictionary();
    QPDFObjectHandle dictionary = result.isStream() ? result.getDict() : result;
    for (const auto &[key, value] : object.entries) {
        QPDFObjectHandle copy = made(value);
        if (!droppedKey('/' + key, copy))
            dictionary.replaceKey('/' + key, copy);
    }
    return result;
}

void carryOptionalContent(CleanCopy &copy)
{
    QPDFObjectHandle properties = copy.source().getRoot().getKey("/OCProperties");
    if (!properties.isDictionary() || !properties.getKey("/OCGs").isArray())
        return;
    QPDF &target = copy.target();
    QPDFObjectHandle sourceGroups = properties.getKey("/OCGs");
    std::map<QPDFObjGen, QPDFObjectHandle> carried;
    QPDFObjectHandle groups = QPDFObjectHandle::newArray();
    for (int index = 0; index < sourceGroups.getArrayNItems(); ++index) {
        QPDFObjectHandle group = sourceGroups.getArrayItem(index);
        if (!group.isIndirect() || !group.isDictionary() || !group.getKey("/Type").isNameAndEquals("/OCG")
            || carried.count(group.getObjGen()))
            continue;
        // A new layer of its name and intent: whatever else hangs on it stays behind.
        QPDFObjectHandle clean = QPDFObjectHandle::parse("<< /Type /OCG >>");
        QPDFObjectHandle name = group.getKey("/Name");
        clean.replaceKey("/Name", QPDFObjectHandle::newString(name.isString() ? name.getStringValue() : ""));
        if (QPDFObjectHandle intent = group.getKey("/Intent"); intent.isName())
            clean.replaceKey("/Intent", QPDFObjectHandle::newName(intent.getName()));
        clean = target.makeIndirectObject(clean);
        copy.copiedAs(group, clean);
        carried.emplace(group.getObjGen(), clean);
        groups.appendItem(clean);
    }
    QPDFObjectHandle configuration = properties.getKey("/D");
    QPDFObjectHandle shown = QPDFObjectHandle::newDictionary();
    if (configuration.isDictionary()) {
        QPDFObjectHandle base = configuration.getKey("/BaseState");
        if (base.isNameAndEquals("/ON") || base.isNameAndEquals("/OFF") || base.isNameAndEquals("/Unchanged"))
            shown.replaceKey("/BaseState", QPDFObjectHandle::newName(base.getName()));
        for (const char *key : { "/ON", "/OFF" }) {
            QPDFObjectHandle listed = configuration.getKey(key);
            if (!listed.isArray())
                continue;
            QPDFObjectHandle kept = QPDFObjectHandle::newArray();
            for (int index = 0; index < listed.getArrayNItems(); ++index) {
                QPDFObjectHandle group = listed.getArrayItem(index);
                if (!group.isIndirect())
                    continue;
                if (const auto known = carried.find(group.getObjGen()); known != carried.end())
                    kept.appendItem(known->second);
            }
            shown.replaceKey(key, kept);
        }
    }
    QPDFObjectHandle layers = QPDFObjectHandle::newDictionary();
    layers.replaceKey("/OCGs", groups);
    layers.replaceKey("/D", shown);
    target.getRoot().replaceKey("/OCProperties", layers);
}

QPDFObjectHandle pageAsSent(CleanCopy &copy, QPDFPageObjectHelper &page,
    const std::vector<DrawnAnnotation> &annotations, const std::string &names)
{
    QPDF &target = copy.target();
    const QPDFObjectHandle::Rectangle media = ordered(page.getAttribute("/MediaBox", false));

    // The page's resources, with the forms this page adds under names its content cannot know: the
    // page's drawing and the appearances draw with them, as the viewer draws an appearance with
    // the page's resources for what its own do not have.
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle own = copy(page.getAttribute("/Resources", false));
    if (own.isDictionary()) {
        for (const std::string &key : own.getKeys())
            resources.replaceKey(key, own.getKey(key));
    }
    QPDFObjectHandle forms = QPDFObjectHandle::newDictionary();
    if (QPDFObjectHandle ownForms = resources.getKey("/XObject"); ownForms.isDictionary()) {
        for (const std::string &key : ownForms.getKeys())
            forms.replaceKey(key, ownForms.getKey(key));
    }
    resources.replaceKey("/XObject", forms);
    resources = target.makeIndirectObject(resources);

    const std::string drawingName = '/' + names + 'P';
    forms.replaceKey(drawingName, pageAsForm(copy, page, media, resources));
    std::string drawing = "q " + drawingName + " Do Q\n";
    int count = 0;
    for (const DrawnAnnotation &annotation : annotations) {
        QPDFObjectHandle form;
        if (annotation.made) {
            form = copy.made(*annotation.made);
            for (const char *key : { "/Matrix", "/OC", "/Group" })
                form.getDict().removeKey(key);
            form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        } else if (annotation.number > 0) {
            QPDFObjectHandle stream = copy.source().getObjectByID(annotation.number, annotation.generation);
            if (stream.isStream())
                form = copy.appearance(stream);
        }
        if (form.isStream()) {
            const std::string name = '/' + names + 'A' + std::to_string(++count);
            forms.replaceKey(name, form);
            drawing += "q " + matrix(annotation.placement) + ' ' + name + " Do Q\n";
        }
        if (annotation.border)
            drawing += strokedBorder(*annotation.border);
    }

    QPDFObjectHandle sent = QPDFObjectHandle::newDictionary();
    sent.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    sent.replaceKey("/MediaBox", rectangle(media.llx, media.lly, media.urx, media.ury));
    if (QPDFObjectHandle crop = page.getAttribute("/CropBox", false); crop.isRectangle()) {
        const QPDFObjectHandle::Rectangle box = ordered(crop);
        sent.replaceKey("/CropBox", rectangle(box.llx, box.lly, box.urx, box.ury));
    }
    sent.replaceKey("/Resources", resources);
    sent.replaceKey("/Contents", target.newStream(drawing));
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger() && rotate.getIntValue() % 90 == 0)
        sent.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate.getIntValue()));
    QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
    if (unit.isNumber() && unit.getNumericValue() > 0 && std::isfinite(unit.getNumericValue()))
        sent.replaceKey("/UserUnit", QPDFObjectHandle::newReal(number(unit.getNumericValue())));
    if (QPDFObjectHandle group = pageGroup(copy, page); !group.isNull())
        sent.replaceKey("/Group", group);
    return target.makeIndirectObject(sent);
}

std::optional<QPDFObjectHandle::Rectangle> orderedBox(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        return std::nullopt;
    const QPDFObjectHandle::Rectangle read = box.getArrayAsRectangle();
    return QPDFObjectHandle::Rectangle(std::min(read.llx, read.urx), std::min(read.lly, read.ury),
        std::max(read.llx, read.urx), std::max(read.lly, read.ury));
}

QByteArray written(QPDF &target, const std::string &minimumVersion)
{
    QPDFWriter writer(target);
    writer.setOutputMemory();
    writer.setMinimumPDFVersion(minimumVersion);
    // Streams pass through as they are compressed; only the new ones are compressed. The objects
    // that are no streams go into object streams, as many documents have them: written out one by
    // one, a document of many small objects came back fourteen times its size.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setObjectStreamMode(qpdf_o_generate);
    // The identifier a digest of what is written, not of the clock: the submission then sends the
    // very bytes the pick measured.
    writer.setDeterministicID(true);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace NimbraPro::PdfRewrite
