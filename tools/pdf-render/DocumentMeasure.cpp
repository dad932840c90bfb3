#include "DocumentMeasure.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace NimbraPro::PdfRewrite {

namespace {

// Counts what passes through and stops the decoding once the count is over `limit`.
class CountingPipeline final : public Pipeline
{
public:
    explicit CountingPipeline(qint64 limit)
        : Pipeline("count", nullptr)
        , m_limit(limit)
    { }
    void write(unsigned char const *, size_t length) override
    {
        m_count += qint64(length);
        if (m_count > m_limit)
            throw std::length_error("stream over the limit");
    }
    void finish() override { }
    qint64 count() const { return m_count; }

private:
    qint64 m_limit;
    qint64 m_count = 0;
};

// What the measure's walk leaves behind, as the page as sent does: keys that lead to what acts,
// to the rest of the document (other pages, the field tree, replies) or to what only describes.
// The walk may count more than is sent (a key the copy leaves out), never less. An optional
// content membership's /P is its policy, a name.
bool unreachedKey(const std::string &key, QPDFObjectHandle value)
{
    static const std::set<std::string> keys { "/A", "/AA", "/AcroForm", "/AF", "/Annots", "/B", "/Dest", "/Dests",
        "/EF", "/EmbeddedFiles", "/IRT", "/JS", "/JavaScript", "/Kids", "/Launch", "/Metadata", "/Names", "/Next",
        "/OpenAction", "/Outlines", "/Parent", "/PieceInfo", "/Popup", "/Ref", "/StructParent", "/StructParents",
        "/StructTreeRoot", "/SubmitForm", "/Threads", "/Thumb", "/URI", "/XFA" };
    return keys.count(key) > 0 || (key == "/P" && !value.isName());
}

// Dictionaries that are no drawing, whoever names them.
bool unreachedDictionary(QPDFObjectHandle dictionary)
{
    static const std::set<std::string> types { "/Action", "/Annot", "/Catalog", "/EmbeddedFile", "/Filespec",
        "/Outlines", "/Page", "/Pages", "/Sig", "/StructElem", "/StructTreeRoot" };
    QPDFObjectHandle type = dictionary.getKey("/Type");
    return type.isName() && types.count(type.getName()) > 0;
}

// A very wide object graph costs time even when its streams are small.
constexpr int MaxObjectsWalked = 200000;

// What the readers make of a filter's name: one they undo as any stream's, a picture's own codec
// (undone as its picture is drawn, within its pixels), or one they do not know, which ends the
// stream where it starts.
enum class FilterKind { general, pictureCodec, unknown };

FilterKind filterKind(const std::string &name)
{
    static const std::set<std::string> general { "/ASCIIHexDecode", "/AHx", "/ASCII85Decode", "/A85", "/LZWDecode",
        "/LZW", "/FlateDecode", "/Fl", "/RunLengthDecode", "/RL", "/Crypt" };
    static const std::set<std::string> codecs { "/DCTDecode", "/DCT", "/JPXDecode", "/JBIG2Decode", "/CCITTFaxDecode",
        "/CCF" };
    if (general.count(name))
        return FilterKind::general;
    return codecs.count(name) ? FilterKind::pictureCodec : FilterKind::unknown;
}

// A stream's filters as the viewer reads them: /Filter, or /F where it has none, each with its
// parameters (/DecodeParms, or /DP); none when a filter has no name the readers know, which then
// draw nothing of the stream.
struct Filters
{
    std::vector<std::string> names;
    std::vector<QPDFObjectHandle> parameters;
};

std::optional<Filters> readersFilters(QPDFObjectHandle dictionary)
{
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    if (filter.isNull())
        filter = dictionary.getKey("/F");
    QPDFObjectHandle parameters = dictionary.getKey("/DecodeParms");
    if (parameters.isNull())
        parameters = dictionary.getKey("/DP");
    Filters filters;
    if (filter.isName()) {
        filters.names.push_back(filter.getName());
        filters.parameters.push_back(parameters);
    } else if (filter.isArray()) {
        for (int index = 0; index < filter.getArrayNItems(); ++index) {
            QPDFObjectHandle name = filter.getArrayItem(index);
            if (!name.isName())
                return std::nullopt;
            filters.names.push_back(name.getName());
            filters.parameters.push_back(parameters.isArray() && index < parameters.getArrayNItems()
                    ? parameters.getArrayItem(index)
                    : QPDFObjectHandle::newNull());
        }
    }
    for (const std::string &name : filters.names) {
        if (filterKind(name) == FilterKind::unknown)
            return std::nullopt;
    }
    return filters;
}

// The stream's filters, for as long as it lives, the first `count` of `filters` (as qpdf reads
// them), then its own again.
class FiltersUndone
{
public:
    FiltersUndone(QPDFObjectHandle dictionary, const Filters &filters, size_t count)
        : m_dictionary(dictionary)
        , m_filter(dictionary.getKey("/Filter"))
        , m_parameters(dictionary.getKey("/DecodeParms"))
    {
        QPDFObjectHandle names = QPDFObjectHandle::newArray();
        QPDFObjectHandle parameters = QPDFObjectHandle::newArray();
        for (size_t index = 0; index < count; ++index) {
            names.appendItem(QPDFObjectHandle::newName(filters.names[index]));
            parameters.appendItem(filters.parameters[index]);
        }
        m_dictionary.replaceKey("/Filter", names);
        m_dictionary.replaceKey("/DecodeParms", parameters);
    }
    ~FiltersUndone()
    {
        m_dictionary.replaceKey("/Filter", m_filter);
        m_dictionary.replaceKey("/DecodeParms", m_parameters);
    }
    FiltersUndone(const FiltersUndone &) = delete;
    FiltersUndone &operator=(const FiltersUndone &) = delete;

private:
    QPDFObjectHandle m_dictionary;
    QPDFObjectHandle m_filter;
    QPDFObjectHandle m_parameters;
};

bool pageSizeWithinLimits(QPDFPageObjectHelper &page)
{
    const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    const double width = std::abs(box.urx - box.llx);
    const double height = std::abs(box.ury - box.lly);
    return width <= MaxPageSide && height <= MaxPageSide;
}

// The first page of the tree, as qpdf's walk of every page finds it first (depth first, in the
// order of the kids), reading only the nodes on the way to it; none where the tree is such that
// only the whole walk can tell (a root that is no root, a page that is no object of its own).
std::optional<QPDFPageObjectHelper> firstPage(QPDF &source)
{
    QPDFObjectHandle root = source.getRoot().getKey("/Pages");
    if (!root.isDictionary() || root.hasKey("/Parent") || !root.hasKey("/Kids"))
        return std::nullopt;
    std::set<QPDFObjGen> visited;
    // The nodes being walked, each with the next kid to look at.
    std::vector<std::pair<QPDFObjectHandle, int>> path { { root, 0 } };
    visited.insert(root.getObjGen());
    while (!path.empty()) {
        auto &[node, next] = path.back();
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (next >= kids.getArrayNItems()) {
            path.pop_back();
            continue;
        }
        QPDFObjectHandle kid = kids.getArrayItem(next++);
        if (kid.hasKey("/Kids")) {
            if (!visited.insert(kid.getObjGen()).second)
                return std::nullopt; // a loop, which the whole walk refuses
            if (path.size() >= size_t(MaxReaderDepth))
                return std::nullopt; // the whole walk bounds the depth
            path.emplace_back(kid, 0);
            continue;
        }
        if (!kid.isIndirect() || !kid.isDictionary())
            return std::nullopt;
        return QPDFPageObjectHelper(kid);
    }
    return std::nullopt;
}

// Whether qpdf's walk of every page, which recurses once a level, would go deeper than
// MaxReaderDepth: the same tree from the same root (the top of a root that names a parent), each
// node once (qpdf refuses a node it meets again).
bool pageTreeTooDeep(QPDF &source)
{
    QPDFObjectHandle root = source.getRoot().getKey("/Pages");
    std::set<QPDFObjGen> above;
    while (root.isDictionary() && root.hasKey("/Parent") && above.insert(root.getObjGen()).second)
        root = root.getKey("/Parent");
    if (!root.isDictionary() || !root.hasKey("/Kids"))
        return false;
    std::set<QPDFObjGen> visited { root.getObjGen() };
    // The nodes being walked, each with the next kid to look at.
    std::vector<std::pair<QPDFObjectHandle, int>> path { { root, 0 } };
    while (!path.empty()) {
        if (path.size() > size_t(MaxReaderDepth))
            return true;
        QPDFObjectHandle kids = path.back().first.getKey("/Kids");
        const int next = path.back().second++;
        if (next >= kids.getArrayNItems()) {
            path.pop_back();
            continue;
        }
        QPDFObjectHandle kid = kids.getArrayItem(next);
        if (kid.hasKey("/Kids") && visited.insert(kid.getObjGen()).second)
            path.emplace_back(kid, 0);
    }
    return false;
}

// What the viewer reads of the whole document before any page it draws: its layers, read when
// it is opened and carried with every page sent, and the fonts its form offers its fields.
Verdict checkDocumentWide(QPDF &source)
{
    QPDFObjectHandle groups = source.getRoot().getKey("/OCProperties").getKey("/OCGs");
    if (groups.isArray() && groups.getArrayNItems() > MaxLayers)
        return Verdict::tooLarge;
    QPDFObjectHandle fonts = source.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font");
    if (fonts.isDictionary() && fonts.getKeys().size() > size_t(MaxFormFonts))
        return Verdict::tooLarge;
    return Verdict::fine;
}

} // namespace

Verdict openDocument(QPDF &source, const QByteArray &pdf, PageTree &tree)
{
    tree = {};
    if (pdf.isEmpty())
        return Verdict::unreadable;
    if (pdf.size() > MaxFileBytes)
        return Verdict::tooLarge;
    source.setSuppressWarnings(true);
    source.processMemoryFile("document", pdf.constData(), size_t(pdf.size()));
    if (const Verdict wide = checkDocumentWide(source); wide != Verdict::fine)
        return wide;
    // The count the page tree declares, before the tree is walked.
    QPDFObjectHandle count = source.getRoot().getKey("/Pages").getKey("/Count");
    if (count.isInteger() && count.getIntValue() > MaxPages)
        return Verdict::tooLarge;
    if (count.isInteger() && count.getIntValue() > 0) {
        if (std::optional<QPDFPageObjectHelper> first = firstPage(source)) {
            if (!pageSizeWithinLimits(*first))
                return Verdict::tooLarge;
            tree.declared = int(count.getIntValue());
            tree.pages = { *first };
            return Verdict::fine;
        }
    }
    // A tree that says too little of itself is walked whole now.
    if (const Verdict all = readAllPages(source, tree); all != Verdict::fine)
        return all;
    tree.declared = int(tree.pages.size());
    return Verdict::fine;
}

Verdict readAllPages(QPDF &source, PageTree &tree)
{
    if (tree.allRead)
        return Verdict::fine;
    if (pageTreeTooDeep(source))
        return Verdict::tooLarge;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
    if (pages.empty())
        return Verdict::unreadable;
    if (pages.size() > size_t(MaxPages))
        return Verdict::tooLarge;
    // What the opening said of the tree holds for the whole of it: the count it declared, and its
    // first page. Otherwise its readers read it differently.
    if (!tree.pages.empty()
        && (pages.size() != size_t(tree.declared)
            || pages.front().getObjectHandle().getObjGen() != tree.pages.front().getObjectHandle().getObjGen()))
        return Verdict::unreadable;
    for (QPDFPageObjectHelper &page : pages) {
        if (!pageSizeWithinLimits(page))
            return Verdict::tooLarge;
    }
    tree.pages = std::move(pages);
    tree.allRead = true;
    return Verdict::fine;
}

bool DecodedBytes::addOwnDrawing(QPDFPageObjectHelper &page)
{
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isArray() && contents.getArrayNItems() > MaxContentStreams)
        return false;
    return addContents(contents) && addReached(page.getAttribute("/Resources", false))
        && addReached(page.getObjectHandle().getKey("/Group"));
}

bool DecodedBytes::addPage(QPDFPageObjectHelper &page)
{
    if (!addOwnDrawing(page))
        return false;
    // Each annotation with what the viewer may draw of it (its appearances, what a made one
    // takes), not what it leads to (its actions, its popup, its field's tree, other pages).
    QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
    for (int index = 0; annotations.isArray() && index < annotations.getArrayNItems(); ++index) {
        QPDFObjectHandle annotation = annotations.getArrayItem(index);
        if (annotation.isIndirect() && !m_visited.insert(annotation.getObjGen().getObj()).second)
            continue;
        if (++m_objectsWalked > MaxObjectsWalked)
            return false;
        if (!annotation.isDictionary())
            continue;
        for (const std::string &key : annotation.getKeys()) {
            QPDFObjectHandle value = annotation.getKey(key);
            if (!unreachedKey(key, value) && !addReached(value))
                return false;
        }
    }
    return true;
}

bool DecodedBytes::addAnnotations(QPDF &source, const std::vector<DrawnAnnotation> &annotations)
{
    for (const DrawnAnnotation &annotation : annotations) {
        if (annotation.made && !addMade(source, *annotation.made))
            return false;
        if (annotation.number > 0 && !addReached(source.getObjectByID(annotation.number, annotation.generation)))
            return false;
    }
    return true;
}

bool DecodedBytes::addMade(QPDF &source, const MadeObject &made)
{
    if (++m_objectsWalked > MaxObjectsWalked)
        return false;
    switch (made.kind) {
    case MadeObject::Kind::reference:
        return addReached(source.getObjectByID(made.number, made.generation));
    case MadeObject::Kind::stream:
        m_total += made.data.size();
        if (m_total > MaxDecodedBytes)
            return false;
        break;
    default:
        break;
    }
    for (const MadeObject &item : made.items) {
        if (!addMade(source, item))
            return false;
    }
    for (const auto &entry : made.entries) {
        if (!addMade(source, entry.second))
            return false;
    }
    return true;
}

bool DecodedBytes::addContents(QPDFObjectHandle contents)
{
    if (contents.isArray()) {
        for (int index = 0; index < contents.getArrayNItems(); ++index) {
            if (!addStreamUse(contents.getArrayItem(index)))
                return false;
        }
        return true;
    }
    return addStreamUse(contents);
}

// Every stream `object` reaches as the page is drawn and sent (forms and their own resources,
// images, fonts, patterns), each once for the whole page, however deep: the walk keeps its own
// list, not the stack. What no drawing reads (actions, destinations, other pages and annotations,
// the page tree) is what the page as sent leaves behind, and is not walked.
bool DecodedBytes::addReached(QPDFObjectHandle object)
{
    std::vector<QPDFObjectHandle> pending { object };
    while (!pending.empty()) {
        QPDFObjectHandle next = pending.back();
        pending.pop_back();
        if (next.isIndirect() && !m_visited.insert(next.getObjGen().getObj()).second)
            continue;
        if (++m_objectsWalked > MaxObjectsWalked)
            return false;
        QPDFObjectHandle dictionary;
        if (next.isStream()) {
            if (unreachedDictionary(next.getDict()))
                continue;
            if (!addStreamUse(next))
                return false;
            dictionary = next.getDict();
        } else if (next.isDictionary()) {
            if (unreachedDictionary(next))
                continue;
            dictionary = next;
        } else if (next.isArray()) {
            for (int index = 0; index < next.getArrayNItems(); ++index)
                pending.push_back(next.getArrayItem(index));
            continue;
        } else {
            continue;
        }
        for (const std::string &key : dictionary.getKeys()) {
            QPDFObjectHandle value = dictionary.getKey(key);
            if (!unreachedKey(key, value))
                pending.push_back(value);
        }
    }
    return true;
}

bool DecodedBytes::addStreamUse(QPDFObjectHandle stream)
{
    if (!stream.isStream())
        return true;
    qint64 size = 0;
    const int object = stream.isIndirect() ? stream.getObjGen().getObj() : 0;
    if (const auto known = m_sizes.find(object); object != 0 && known != m_sizes.end()) {
        size = known->second;
    } else {
        size = unpackedSize(stream);
        if (object != 0)
            m_sizes.emplace(object, size);
    }
    m_total += size;
    return m_total <= MaxDecodedBytes;
}

qint64 DecodedBytes::unpackedSize(QPDFObjectHandle stream) const
{
    const qint64 left = MaxDecodedBytes - m_total;
    QPDFObjectHandle dictionary = stream.getDict();
    // A picture is drawn from its pixels, whatever its compression: one whose pixels alone are
    // over the limit is refused. (Pictures of other pages are not drawn at the same time, so
    // their pixels do not add up.)
    const bool picture = dictionary.getKey("/Subtype").isNameAndEquals("/Image");
    if (picture) {
        QPDFObjectHandle width = dictionary.getKey("/Width");
        QPDFObjectHandle height = dictionary.getKey("/Height");
        if (width.isInteger() && height.isInteger()
            && double(width.getIntValue()) * double(height.getIntValue()) * 4 > double(MaxDecodedBytes))
            return MaxDecodedBytes + 1;
    }
    // Unpacked to its last filter, as the readers unpack it to draw it: a picture's own codec at
    // the end is its pixels' (checked above), a filter no reader knows draws nothing, and one
    // the readers undo where the measure cannot is over the limit.
    const std::optional<Filters> filters = readersFilters(dictionary);
    size_t undone = filters ? filters->names.size() : 0;
    if (filters && picture && undone > 0 && filterKind(filters->names.back()) == FilterKind::pictureCodec)
        --undone;
    for (size_t index = 0; filters && index < undone; ++index) {
        if (filterKind(filters->names[index]) != FilterKind::general)
            return left + 1;
    }
    const FiltersUndone undoing(dictionary, filters.value_or(Filters()), undone);
    // A null pipeline asks whether qpdf can undo them all, reading nothing.
    bool undoable = false;
    try {
        undoable = stream.pipeStreamData(nullptr, nullptr, 0, qpdf_dl_specialized, true, false);
    } catch (const std::exception &) { }
    if (!undoable)
        return left + 1;
    CountingPipeline counter(left);
    try {
        stream.pipeStreamData(&counter, nullptr, 0, qpdf_dl_specialized, true, false);
    } catch (const std::exception &) {
        // Damaged data counts as far as it unpacked; the readers stop there too.
    }
    return counter.count();
}

int pageRotation(QPDFPageObjectHelper &page)
{
    // The nearest /Rotate that is a whole number, from the page up its tree, as the viewer inherits
    // it; an angle no quarter turn, after the whole turns are taken off, is drawn unturned.
    std::set<QPDFObjGen> visited;
    for (QPDFObjectHandle node = page.getObjectHandle(); node.isDictionary(); node = node.getKey("/Parent")) {
        if (node.isIndirect() && !visited.insert(node.getObjGen()).second)
            break;
        QPDFObjectHandle rotate = node.getKey("/Rotate");
        if (!rotate.isInteger() || rotate.getIntValue() < std::numeric_limits<int>::min()
            || rotate.getIntValue() > std::numeric_limits<int>::max())
            continue;
        const int degrees = int((rotate.getIntValue() % 360 + 360) % 360);
        return degrees % 90 == 0 ? degrees : 0;
    }
    return 0;
}

bool hasAnnotations(QPDFPageObjectHelper &page)
{
    QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
    return annotations.isArray() && annotations.getArrayNItems() > 0;
}

} // namespace NimbraPro::PdfRewrite
