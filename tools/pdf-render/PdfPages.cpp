#include "PdfPages.h"

// The current qpdf API, without the deprecated PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <set>

namespace NimbraPro::PdfRewrite {

namespace {

std::optional<QByteArray> fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return std::nullopt;
}

// `object` of the document copied into `target`. qpdf copies only indirect objects between
// documents, and pages often carry their resources and groups inline: those are copied here,
// for a new object in the document would have qpdf read every object of it first.
QPDFObjectHandle copied(QPDF &target, QPDFObjectHandle object)
{
    if (object.isIndirect())
        return target.copyForeignObject(object);
    if (object.isDictionary()) {
        QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
        for (const std::string &key : object.getKeys())
            copy.replaceKey(key, copied(target, object.getKey(key)));
        return copy;
    }
    if (object.isArray()) {
        QPDFObjectHandle copy = QPDFObjectHandle::newArray();
        for (int index = 0; index < object.getArrayNItems(); ++index)
            copy.appendItem(copied(target, object.getArrayItem(index)));
        return copy;
    }
    return object.shallowCopy();
}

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

// The page's drawing as a form XObject of `target`: its content stream, still compressed as
// it was (several are joined into one new stream), with the page's resources, clipped to its
// media box. Its transparency group is the new page's, not the form's: a form's group composes
// differently.
QPDFObjectHandle pageAsForm(QPDF &target, QPDFPageObjectHelper &page, const QPDFObjectHandle::Rectangle &box)
{
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isArray() && contents.getArrayNItems() == 1)
        contents = contents.getArrayItem(0);
    QPDFObjectHandle form;
    if (contents.isStream()) {
        form = copied(target, contents);
    } else {
        form = target.newStream();
        form.replaceStreamData(std::make_shared<JoinedContents>(page.getObjectHandle()), QPDFObjectHandle::newNull(),
            QPDFObjectHandle::newNull());
    }
    QPDFObjectHandle dictionary = form.getDict();
    dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dictionary.replaceKey("/BBox", QPDFObjectHandle::newFromRectangle(box));
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    dictionary.replaceKey(
        "/Resources", resources.isDictionary() ? copied(target, resources) : QPDFObjectHandle::newDictionary());
    return form;
}

// The page's transparency group as the new page's: what says how the page composes, nothing else.
QPDFObjectHandle pageGroup(QPDF &target, QPDFPageObjectHelper &page)
{
    QPDFObjectHandle group = page.getObjectHandle().getKey("/Group");
    if (!group.isDictionary() || !group.getKey("/S").isNameAndEquals("/Transparency"))
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle clean = QPDFObjectHandle::parse("<< /Type /Group /S /Transparency >>");
    QPDFObjectHandle space = group.getKey("/CS");
    if (space.isArray() || (space.isName() && space.isIndirect()))
        clean.replaceKey("/CS", copied(target, space));
    else if (space.isName())
        clean.replaceKey("/CS", QPDFObjectHandle::newName(space.getName()));
    for (const char *key : { "/I", "/K" }) {
        if (group.getKey(key).isBool())
            clean.replaceKey(key, QPDFObjectHandle::newBool(group.getKey(key).getBoolValue()));
    }
    return clean;
}

// What a viewer shows of a page's annotations, drawn over the page: the drawing, in the page's
// space, of the appearances and the layers it names.
struct AnnotationsDrawn
{
    std::string drawing;
    std::vector<std::pair<std::string, QPDFObjectHandle>> appearances;
    std::vector<std::pair<std::string, QPDFObjectHandle>> layers;
};

// A new page in `target` that draws `page` as one form XObject inside the source's media box,
// and `annotations` over it; what else changes how a viewer shows the page stays a page
// attribute, as in the source: its crop box, rotation, unit and transparency group.
QPDFObjectHandle redrawnPage(QPDF &target, QPDFPageObjectHelper &page, const AnnotationsDrawn &annotations)
{
    const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Fx0", pageAsForm(target, page, box));
    for (const auto &[name, appearance] : annotations.appearances)
        xobjects.replaceKey(name, target.copyForeignObject(appearance));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    if (!annotations.layers.empty()) {
        QPDFObjectHandle properties = QPDFObjectHandle::newDictionary();
        for (const auto &[name, layer] : annotations.layers)
            properties.replaceKey(name, copied(target, layer));
        resources.replaceKey("/Properties", properties);
    }

    QPDFObjectHandle redrawn = QPDFObjectHandle::newDictionary();
    redrawn.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    redrawn.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(box));
    QPDFObjectHandle crop = page.getAttribute("/CropBox", false);
    if (crop.isRectangle())
        redrawn.replaceKey("/CropBox", QPDFObjectHandle::newFromRectangle(crop.getArrayAsRectangle()));
    redrawn.replaceKey("/Resources", resources);
    std::string drawing = "q /Fx0 Do Q\n";
    if (!annotations.drawing.empty())
        drawing += "q\n" + annotations.drawing + "Q\n";
    redrawn.replaceKey("/Contents", QPDFObjectHandle::newStream(&target, drawing));
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger() && rotate.getIntValue() % 90 == 0)
        redrawn.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate.getIntValue()));
    QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
    if (unit.isNumber() && unit.getNumericValue() > 0)
        redrawn.replaceKey("/UserUnit", QPDFObjectHandle::newReal(unit.getNumericValue(), 4));
    if (QPDFObjectHandle group = pageGroup(target, page); !group.isNull())
        redrawn.replaceKey("/Group", group);
    return target.makeIndirectObject(redrawn);
}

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

// Adds up the unpacked bytes of a document's pages against MaxDecodedBytes. Each stream is
// unpacked at most once; a content stream counts at every listing.
class DecodedBytes
{
public:
    // False once the total is over the limit.
    bool addContents(QPDFObjectHandle contents)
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

    // Every stream the resources reach (forms and their own resources, images, fonts,
    // patterns), each once for the whole document.
    bool addResources(QPDFObjectHandle resources)
    {
        std::vector<QPDFObjectHandle> pending { resources };
        while (!pending.empty()) {
            QPDFObjectHandle object = pending.back();
            pending.pop_back();
            if (object.isIndirect() && !m_visited.insert(object.getObjGen().getObj()).second)
                continue;
            if (++m_objectsWalked > MaxObjectsWalked)
                return false;
            QPDFObjectHandle dictionary;
            if (object.isStream()) {
                if (!addStreamUse(object))
                    return false;
                dictionary = object.getDict();
            } else if (object.isDictionary()) {
                dictionary = object;
            } else if (object.isArray()) {
                for (int index = 0; index < object.getArrayNItems(); ++index)
                    pending.push_back(object.getArrayItem(index));
                continue;
            } else {
                continue;
            }
            for (const std::string &key : dictionary.getKeys()) {
                // Parents lead back to the page tree, and other pages count on their own.
                if (key != "/Parent" && key != "/P")
                    pending.push_back(dictionary.getKey(key));
            }
        }
        return true;
    }

private:
    // A very wide object graph costs time even when its streams are small.
    static constexpr int MaxObjectsWalked = 200000;

    bool addStreamUse(QPDFObjectHandle stream)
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

    qint64 unpackedSize(QPDFObjectHandle stream) const
    {
        const qint64 left = MaxDecodedBytes - m_total;
        CountingPipeline counter(left);
        try {
            stream.pipeStreamData(&counter, 0, qpdf_dl_generalized, true, false);
        } catch (const std::exception &) {
            // Damaged data counts as far as it unpacked; the readers stop there too.
        }
        // A picture is drawn from its pixels, whatever its compression: one whose pixels alone
        // are over the limit is refused. (Pictures of other pages are not drawn at the same
        // time, so their pixels do not add up.)
        QPDFObjectHandle dictionary = stream.getDict();
        if (dictionary.getKey("/Subtype").isNameAndEquals("/Image")) {
            QPDFObjectHandle width = dictionary.getKey("/Width");
            QPDFObjectHandle height = dictionary.getKey("/Height");
            if (width.isInteger() && height.isInteger()
                && double(width.getIntValue()) * double(height.getIntValue()) * 4 > double(MaxDecodedBytes))
                return MaxDecodedBytes + 1;
        }
        return counter.count();
    }

    std::map<int, qint64> m_sizes;
    std::set<int> m_visited;
    qint64 m_total = 0;
    int m_objectsWalked = 0;
};

} // namespace

namespace {

// The page tree's own limits: how many pages, how large, how many content streams each.
Verdict checkPageTree(QPDF &source, std::vector<QPDFPageObjectHelper> &pages, int *pageCount)
{
    // The count the page tree declares, before the tree is walked.
    QPDFObjectHandle count = source.getRoot().getKey("/Pages").getKey("/Count");
    if (count.isInteger() && count.getIntValue() > MaxPages)
        return Verdict::tooLarge;
    pages = QPDFPageDocumentHelper(source).getAllPages();
    if (pageCount)
        *pageCount = int(std::min(pages.size(), size_t(MaxPages) + 1));
    if (pages.empty())
        return Verdict::unreadable;
    if (pages.size() > size_t(MaxPages))
        return Verdict::tooLarge;
    for (QPDFPageObjectHelper &page : pages) {
        const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        if (std::abs(box.urx - box.llx) > MaxPageSide || std::abs(box.ury - box.lly) > MaxPageSide)
            return Verdict::tooLarge;
    }
    return Verdict::fine;
}

// What the page's own drawing unpacks: its content streams, counted, with what its resources and
// its transparency group use.
bool addOwnStreams(DecodedBytes &decoded, QPDFPageObjectHelper &page)
{
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isArray() && contents.getArrayNItems() > MaxContentStreams)
        return false;
    return decoded.addContents(contents) && decoded.addResources(page.getAttribute("/Resources", false))
        && decoded.addResources(page.getObjectHandle().getKey("/Group"));
}

// What one page draws as it is in the document: its own streams and its annotations'.
bool addPageStreams(DecodedBytes &decoded, QPDFPageObjectHelper &page)
{
    return addOwnStreams(decoded, page) && decoded.addResources(page.getObjectHandle().getKey("/Annots"));
}

// Whether the page has an annotation a viewer may draw: one with an appearance, or a form field,
// whose appearance a viewer may have to make.
bool pageDrawsAnnotations(QPDFPageObjectHelper &page)
{
    QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
    if (!annotations.isArray())
        return false;
    for (int index = 0; index < annotations.getArrayNItems(); ++index) {
        QPDFObjectHandle annotation = annotations.getArrayItem(index);
        if (annotation.isDictionary()
            && (annotation.hasKey("/AP") || annotation.getKey("/Subtype").isNameAndEquals("/Widget")))
            return true;
    }
    return false;
}

// The layers of the document and which of them a viewer shows at first, as the document's
// catalog says. Only what names a layer comes along (its name and intent), whatever else a
// catalog hangs there; the pages that use a layer then take the same one.
void carryOptionalContent(QPDF &target, QPDF &source)
{
    QPDFObjectHandle properties = source.getRoot().getKey("/OCProperties");
    if (!properties.isDictionary() || !properties.getKey("/OCGs").isArray())
        return;
    QPDFObjectHandle sourceGroups = properties.getKey("/OCGs");
    std::set<QPDFObjGen> known;
    QPDFObjectHandle groups = QPDFObjectHandle::newArray();
    for (int index = 0; index < sourceGroups.getArrayNItems(); ++index) {
        QPDFObjectHandle group = sourceGroups.getArrayItem(index);
        if (!group.isIndirect() || !group.isDictionary() || !group.getKey("/Type").isNameAndEquals("/OCG")
            || !known.insert(group.getObjGen()).second)
            continue;
        // The copy is stripped, which the pages that use the layer then take: the document
        // itself stays as it was measured.
        QPDFObjectHandle copy = target.copyForeignObject(group);
        for (const std::string &key : copy.getKeys()) {
            QPDFObjectHandle value = copy.getKey(key);
            const bool keep = key == "/Type" || (key == "/Name" && value.isString() && !value.isIndirect())
                || (key == "/Intent" && value.isName());
            if (!keep)
                copy.removeKey(key);
        }
        if (!copy.hasKey("/Name"))
            copy.replaceKey("/Name", QPDFObjectHandle::newString(""));
        groups.appendItem(copy);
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
                if (group.isIndirect() && known.count(group.getObjGen()))
                    kept.appendItem(target.copyForeignObject(group));
            }
            shown.replaceKey(key, kept);
        }
    }
    QPDFObjectHandle carried = QPDFObjectHandle::newDictionary();
    carried.replaceKey("/OCGs", groups);
    carried.replaceKey("/D", shown);
    target.getRoot().replaceKey("/OCProperties", carried);
}

// What a viewer shows of the page's annotations, drawn as qpdf's flattening of a document
// (QPDFPageDocumentHelper::flattenAnnotations) draws them into their pages, for this page alone
// and into the new document only: the appearances its fields need made first where the form asks
// a viewer to make them (`forms`, else null), then every annotation a viewer shows on screen
// (neither hidden nor for print only) drawn over the page; what draws nothing (a link, a box not
// ticked, an annotation without an appearance) is left out. A whole document's flattening read
// every page's annotations, which for a long form took seconds before its first page.
AnnotationsDrawn drawnAnnotations(QPDF &source, QPDFPageObjectHelper &page, QPDFAcroFormDocumentHelper *forms)
{
    if (forms) {
        for (QPDFAnnotationObjectHelper &widget : forms->getWidgetAnnotationsForPage(page)) {
            QPDFFormFieldObjectHelper field = forms->getFieldForAnnotation(widget);
            if (field.getFieldType() == "/Btn") {
                // A button keeps its appearances; its state follows its value, as qpdf does it.
                if (field.isRadioButton() || field.isCheckbox())
                    field.setV(field.getValue());
                continue;
            }
            field.generateAppearance(widget);
            // qpdf writes the value into the appearance as the appearance is read, which the copy
            // into the new document does not do: the value is written in now.
            QPDFObjectHandle appearance = widget.getAppearanceStream("/N");
            if (appearance.isStream())
                appearance.replaceStreamData(appearance.getStreamData(qpdf_dl_generalized), QPDFObjectHandle::newNull(),
                    QPDFObjectHandle::newNull());
        }
    }
    QPDFObjectHandle rotation = page.getObjectHandle().getKey("/Rotate");
    const int rotate = rotation.isInteger() ? rotation.getIntValueAsInt() : 0;
    QPDFObjectHandle formResources = source.getRoot().getKey("/AcroForm").getKey("/DR");
    AnnotationsDrawn drawn;
    for (QPDFAnnotationObjectHelper &annotation : page.getAnnotations()) {
        QPDFObjectHandle appearance = annotation.getAppearanceStream("/N");
        if (!appearance.isStream())
            continue;
        if (annotation.getSubtype() == "/Widget") {
            // A field's appearance may use the form's resources (its fonts).
            QPDFObjectHandle own = appearance.getDict().getKey("/Resources");
            if (own.isIndirect())
                own = appearance.getDict().replaceKeyAndGetNew("/Resources", own.shallowCopy());
            own.mergeResources(formResources);
        }
        const std::string name = "/Fxo" + std::to_string(drawn.appearances.size() + 1);
        // Poppler and pdfium show an annotation of a known kind whatever its Invisible flag says.
        const std::string drawing = annotation.getPageContentForAppearance(name, rotate, 0, an_hidden | an_no_view);
        if (drawing.empty())
            continue;
        drawn.appearances.emplace_back(name, appearance);
        // An annotation in an optional content group shows only while its group does.
        QPDFObjectHandle layer = annotation.getObjectHandle().getKey("/OC");
        if (layer.isDictionary()) {
            const std::string tag = "/Oc" + std::to_string(drawn.layers.size() + 1);
            drawn.layers.emplace_back(tag, layer);
            drawn.drawing += "/OC " + tag + " BDC\n" + drawing + "EMC\n";
        } else {
            drawn.drawing += drawing;
        }
    }
    return drawn;
}

// What the page draws with its annotations drawn over it, added up: its own streams and those of
// the appearances, which now take the form's fonts.
bool addDrawnPageStreams(DecodedBytes &decoded, QPDFPageObjectHelper &page, const AnnotationsDrawn &annotations)
{
    if (!addOwnStreams(decoded, page))
        return false;
    for (const auto &[name, appearance] : annotations.appearances) {
        if (!decoded.addResources(appearance))
            return false;
    }
    return true;
}

// A document as the re-writing draws it, page by page: a page with annotations a viewer draws
// has them drawn over it when it is readied, after it was measured as it is in the document;
// readying reads and unpacks that page alone, and leaves the document's pages as they are.
// Throws what qpdf throws.
class Redrawing
{
public:
    QPDF source;
    std::vector<QPDFPageObjectHelper> pages;

    // Once `pages` are read.
    void begin()
    {
        m_ready.assign(pages.size(), Ready::notYet);
        m_annotations.resize(pages.size());
    }

    bool readied(size_t index) const { return m_ready[index] != Ready::notYet; }

    // The page as it is drawn, measured: the first time, its annotations drawn over it, which
    // writes its fields' made values in (unpacking their appearances), and then it is measured
    // again, for it now draws them and the fonts they take from the form.
    Verdict readyPage(size_t index)
    {
        if (m_ready[index] == Ready::notYet) {
            m_ready[index] = Ready::unreadable; // until it is done
            if (!pageDrawsAnnotations(pages[index])) {
                m_ready[index] = Ready::asItIs;
            } else {
                if (!m_forms)
                    m_forms = std::make_unique<QPDFAcroFormDocumentHelper>(source);
                m_annotations[index]
                    = drawnAnnotations(source, pages[index], m_forms->getNeedAppearances() ? m_forms.get() : nullptr);
                DecodedBytes decoded;
                m_ready[index]
                    = addDrawnPageStreams(decoded, pages[index], m_annotations[index]) ? Ready::drawn : Ready::tooLarge;
            }
        }
        switch (m_ready[index]) {
        case Ready::asItIs:
        case Ready::drawn:
            return Verdict::fine;
        case Ready::tooLarge:
            return Verdict::tooLarge;
        case Ready::notYet:
        case Ready::unreadable:
            break;
        }
        return Verdict::unreadable;
    }

    // Whether the page, readied, draws its annotations over it.
    bool drawsAnnotations(size_t index) const { return m_ready[index] == Ready::drawn; }

    // Every page readied, then the whole document written anew.
    Verdict rewrite(QByteArray *document)
    {
        for (size_t index = 0; index < pages.size(); ++index) {
            if (const Verdict verdict = readyPage(index); verdict != Verdict::fine)
                return verdict;
        }
        *document = written(0, pages.size());
        return Verdict::fine;
    }

    // A new document of the pages from `first` to before `end` (each readied first), drawn as
    // the re-writing draws them, with the document's layers.
    QByteArray written(size_t first, size_t end)
    {
        QPDF target;
        target.setSuppressWarnings(true);
        target.emptyPDF();
        carryOptionalContent(target, source);
        QPDFPageDocumentHelper targetPages(target);
        for (size_t index = first; index < end; ++index)
            targetPages.addPage(QPDFPageObjectHelper(redrawnPage(target, pages[index], m_annotations[index])), false);

        QPDFWriter writer(target);
        writer.setOutputMemory();
        writer.setMinimumPDFVersion(source.getPDFVersion());
        // Streams pass through as they are compressed; only the new ones are compressed. The
        // objects that are no streams go into object streams, as many documents have them: written
        // out one by one, a document of many small objects came back fourteen times its size.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    }

private:
    enum class Ready : char { notYet, asItIs, drawn, tooLarge, unreadable };

    // The form's fields and their widgets, read once a page needs them.
    std::unique_ptr<QPDFAcroFormDocumentHelper> m_forms;
    std::vector<Ready> m_ready;
    std::vector<AnnotationsDrawn> m_annotations;
};

// The document read and its page tree measured; throws what qpdf throws.
Verdict readPageTree(QPDF &source, const QByteArray &pdf, std::vector<QPDFPageObjectHelper> &pages, int *pageCount)
{
    if (pageCount)
        *pageCount = 0;
    if (pdf.isEmpty())
        return Verdict::unreadable;
    if (pdf.size() > MaxFileBytes)
        return Verdict::tooLarge;
    source.setSuppressWarnings(true);
    source.processMemoryFile("document", pdf.constData(), size_t(pdf.size()));
    return checkPageTree(source, pages, pageCount);
}

} // namespace

Verdict checkLimits(const QByteArray &pdf, int *pageCount)
{
    try {
        QPDF source;
        std::vector<QPDFPageObjectHelper> pages;
        if (const Verdict structure = readPageTree(source, pdf, pages, pageCount); structure != Verdict::fine)
            return structure;
        // Sizes first (cheap), then the unpacking, which stops at the limit.
        DecodedBytes decoded;
        for (QPDFPageObjectHelper &page : pages) {
            if (!addPageStreams(decoded, page))
                return Verdict::tooLarge;
        }
        return Verdict::fine;
    } catch (const std::exception &) {
        return Verdict::unreadable;
    }
}

struct PageLimits::Document : Redrawing
{ };

PageLimits::PageLimits() = default;
PageLimits::~PageLimits() = default;

Verdict PageLimits::open(const QByteArray &pdf, int *pageCount)
{
    m_document.reset();
    try {
        auto document = std::make_unique<Document>();
        if (const Verdict structure = readPageTree(document->source, pdf, document->pages, pageCount);
            structure != Verdict::fine)
            return structure;
        document->begin();
        m_document = std::move(document);
        return Verdict::fine;
    } catch (const std::exception &) {
        return Verdict::unreadable;
    }
}

namespace {

// A box attribute of the page (inherited), normalized; empty when absent or not a rectangle.
QPDFObjectHandle::Rectangle pageBox(QPDFPageObjectHelper &page, const char *name)
{
    QPDFObjectHandle box = page.getAttribute(name, false);
    if (!box.isRectangle())
        return { 0, 0, 0, 0 };
    const QPDFObjectHandle::Rectangle rectangle = box.getArrayAsRectangle();
    return { std::min(rectangle.llx, rectangle.urx), std::min(rectangle.lly, rectangle.ury),
        std::max(rectangle.llx, rectangle.urx), std::max(rectangle.lly, rectangle.ury) };
}

bool isEmptyBox(const QPDFObjectHandle::Rectangle &box)
{
    return !(box.urx - box.llx > 0) || !(box.ury - box.lly > 0);
}

} // namespace

QSizeF PageLimits::pageSize(int page) const
{
    if (!m_document || page < 0 || size_t(page) >= m_document->pages.size())
        return {};
    try {
        QPDFPageObjectHelper &helper = m_document->pages[size_t(page)];
        QPDFObjectHandle::Rectangle media = pageBox(helper, "/MediaBox");
        if (isEmptyBox(media))
            media = { 0, 0, 612, 792 };
        QPDFObjectHandle::Rectangle box = pageBox(helper, "/CropBox");
        if (isEmptyBox(box)) {
            box = media;
        } else {
            box = { std::max(box.llx, media.llx), std::max(box.lly, media.lly), std::min(box.urx, media.urx),
                std::min(box.ury, media.ury) };
            if (isEmptyBox(box))
                box = { 0, 0, 0, 0 };
        }
        QSizeF size(std::max(0.0, box.urx - box.llx), std::max(0.0, box.ury - box.lly));
        QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
        int quarter = rotate.isInteger() ? int((rotate.getIntValue() / 90) % 4) : 0;
        if (quarter < 0)
            quarter += 4;
        if (quarter % 2 == 1)
            size.transpose();
        return size;
    } catch (const std::exception &) {
        return {};
    }
}

Verdict PageLimits::checkPage(int page)
{
    if (!m_document || page < 0 || size_t(page) >= m_document->pages.size())
        return Verdict::unreadable;
    try {
        // Measured as it is once, then as it is drawn; a page readied keeps its verdict.
        if (!m_document->readied(size_t(page))) {
            DecodedBytes decoded;
            if (!addPageStreams(decoded, m_document->pages[size_t(page)]))
                return Verdict::tooLarge;
        }
        return m_document->readyPage(size_t(page));
    } catch (const std::exception &) {
        return Verdict::unreadable;
    }
}

Verdict PageLimits::pageAsSent(int page, QByteArray *document)
{
    document->clear();
    if (!m_document || page < 0 || size_t(page) >= m_document->pages.size() || !m_document->readied(size_t(page)))
        return Verdict::unreadable;
    try {
        if (const Verdict verdict = m_document->readyPage(size_t(page)); verdict != Verdict::fine)
            return verdict;
        if (m_document->drawsAnnotations(size_t(page)))
            *document = m_document->written(size_t(page), size_t(page) + 1);
        return Verdict::fine;
    } catch (const std::exception &) {
        return Verdict::unreadable;
    }
}

Verdict PageLimits::rewrite(QByteArray *document)
{
    document->clear();
    if (!m_document)
        return Verdict::unreadable;
    try {
        return m_document->rewrite(document);
    } catch (const std::exception &) {
        return Verdict::unreadable;
    }
}

std::optional<QByteArray> rewritePages(const QByteArray &pdf, QString *error, Limits limits, Verdict *refusal)
{
    const auto refused = [error, refusal](Verdict verdict, const QString &message) {
        if (refusal)
            *refusal = verdict;
        return fail(error, message);
    };
    if (pdf.isEmpty())
        return refused(Verdict::unreadable, QStringLiteral("empty file"));
    // The check parses the document once more and unpacks every stream to count it: as much
    // work again as the copy of the pages, which copies the streams as they are compressed.
    switch (limits == Limits::checkedAlready ? Verdict::fine : checkLimits(pdf)) {
    case Verdict::fine:
        break;
    case Verdict::tooLarge:
        return refused(Verdict::tooLarge, QStringLiteral("PDF over the limits"));
    case Verdict::unreadable:
        return refused(Verdict::unreadable, QStringLiteral("no readable PDF"));
    }
    try {
        Redrawing redrawing;
        redrawing.source.setSuppressWarnings(true);
        redrawing.source.processMemoryFile("attachment", pdf.constData(), size_t(pdf.size()));
        redrawing.pages = QPDFPageDocumentHelper(redrawing.source).getAllPages();
        if (redrawing.pages.empty())
            return refused(Verdict::unreadable, QStringLiteral("PDF without pages"));
        redrawing.begin();
        QByteArray document;
        switch (redrawing.rewrite(&document)) {
        case Verdict::fine:
            return document;
        case Verdict::tooLarge:
            return refused(Verdict::tooLarge, QStringLiteral("PDF over the limits"));
        case Verdict::unreadable:
            break;
        }
        return refused(Verdict::unreadable, QStringLiteral("no readable PDF"));
    } catch (const std::exception &exception) {
        return refused(Verdict::unreadable, QString::fromLocal8Bit(exception.what()));
    }
}

} // namespace NimbraPro::PdfRewrite
