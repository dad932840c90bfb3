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

// `object` of `source` copied into `target`. qpdf copies only indirect objects between
// documents, and pages often carry their resources and groups inline.
QPDFObjectHandle copied(QPDF &target, QPDF &source, QPDFObjectHandle object)
{
    if (!object.isIndirect())
        object = source.makeIndirectObject(object);
    return target.copyForeignObject(object);
}

// The page's drawing as a form XObject of `target`: its content stream, still compressed as
// it was, with the page's resources, clipped to its media box. Its transparency group is the new
// page's, not the form's: a form's group composes differently.
QPDFObjectHandle pageAsForm(
    QPDF &target, QPDF &source, QPDFPageObjectHelper &page, const QPDFObjectHandle::Rectangle &box)
{
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isArray() && contents.getArrayNItems() == 1)
        contents = contents.getArrayItem(0);
    if (!contents.isStream()) {
        // Several content streams (or none): joined into one new stream. qpdf bounds that form
        // by the trim box, which is no bound of what the page shows.
        QPDFObjectHandle form = page.getFormXObjectForPage(false);
        form.getDict().replaceKey("/BBox", QPDFObjectHandle::newFromRectangle(box));
        form.getDict().removeKey("/Group");
        return copied(target, source, form);
    }
    QPDFObjectHandle form = copied(target, source, contents);
    QPDFObjectHandle dictionary = form.getDict();
    dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dictionary.replaceKey("/BBox", QPDFObjectHandle::newFromRectangle(box));
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    dictionary.replaceKey(
        "/Resources", resources.isDictionary() ? copied(target, source, resources) : QPDFObjectHandle::newDictionary());
    return form;
}

// The page's transparency group as the new page's: what says how the page composes, nothing else.
QPDFObjectHandle pageGroup(QPDF &target, QPDF &source, QPDFPageObjectHelper &page)
{
    QPDFObjectHandle group = page.getObjectHandle().getKey("/Group");
    if (!group.isDictionary() || !group.getKey("/S").isNameAndEquals("/Transparency"))
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle clean = QPDFObjectHandle::parse("<< /Type /Group /S /Transparency >>");
    QPDFObjectHandle space = group.getKey("/CS");
    if (space.isArray() || (space.isName() && space.isIndirect()))
        clean.replaceKey("/CS", copied(target, source, space));
    else if (space.isName())
        clean.replaceKey("/CS", QPDFObjectHandle::newName(space.getName()));
    for (const char *key : { "/I", "/K" }) {
        if (group.getKey(key).isBool())
            clean.replaceKey(key, QPDFObjectHandle::newBool(group.getKey(key).getBoolValue()));
    }
    return clean;
}

// A new page in `target` that draws `page` as one form XObject inside the source's media box;
// what else changes how a viewer shows the page stays a page attribute, as in the source: its
// crop box, rotation, unit and transparency group.
QPDFObjectHandle redrawnPage(QPDF &target, QPDF &source, QPDFPageObjectHelper &page)
{
    const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Fx0", pageAsForm(target, source, page, box));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);

    QPDFObjectHandle redrawn = QPDFObjectHandle::newDictionary();
    redrawn.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    redrawn.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(box));
    QPDFObjectHandle crop = page.getAttribute("/CropBox", false);
    if (crop.isRectangle())
        redrawn.replaceKey("/CropBox", QPDFObjectHandle::newFromRectangle(crop.getArrayAsRectangle()));
    redrawn.replaceKey("/Resources", resources);
    redrawn.replaceKey("/Contents", QPDFObjectHandle::newStream(&target, "q /Fx0 Do Q\n"));
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger() && rotate.getIntValue() % 90 == 0)
        redrawn.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate.getIntValue()));
    QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
    if (unit.isNumber() && unit.getNumericValue() > 0)
        redrawn.replaceKey("/UserUnit", QPDFObjectHandle::newReal(unit.getNumericValue(), 4));
    if (QPDFObjectHandle group = pageGroup(target, source, page); !group.isNull())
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

// What one page draws: its content streams, counted and unpacked with what its resources use.
bool addPageStreams(DecodedBytes &decoded, QPDFPageObjectHelper &page)
{
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isArray() && contents.getArrayNItems() > MaxContentStreams)
        return false;
    return decoded.addContents(contents) && decoded.addResources(page.getAttribute("/Resources", false))
        && decoded.addResources(page.getObjectHandle().getKey("/Annots"))
        && decoded.addResources(page.getObjectHandle().getKey("/Group"));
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

// An annotation in an optional content group shows only while its group does: its appearance,
// once part of the page, carries the group (its own copy, for appearances are often shared).
void keepAnnotationLayers(QPDFPageObjectHelper &page)
{
    for (QPDFAnnotationObjectHelper &annotation : page.getAnnotations()) {
        QPDFObjectHandle object = annotation.getObjectHandle();
        QPDFObjectHandle layer = object.getKey("/OC");
        QPDFObjectHandle appearance = annotation.getAppearanceStream("/N");
        if (!layer.isDictionary() || !appearance.isStream())
            continue;
        QPDFObjectHandle own = appearance.copyStream();
        own.getDict().replaceKey("/OC", layer);
        QPDFObjectHandle normal = QPDFObjectHandle::newDictionary();
        normal.replaceKey("/N", own);
        object.replaceKey("/AP", normal);
        object.removeKey("/AS");
    }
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
        for (const std::string &key : group.getKeys()) {
            QPDFObjectHandle value = group.getKey(key);
            const bool keep = key == "/Type" || (key == "/Name" && value.isString() && !value.isIndirect())
                || (key == "/Intent" && value.isName());
            if (!keep)
                group.removeKey(key);
        }
        if (!group.hasKey("/Name"))
            group.replaceKey("/Name", QPDFObjectHandle::newString(""));
        groups.appendItem(target.copyForeignObject(group));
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

// A document as the re-writing draws it, read from its bytes: what a viewer shows of the
// annotations becomes part of the drawing of their pages. The form fields' appearances are made
// where the document asks a viewer to make them, then every annotation a viewer shows on screen
// (neither hidden nor for print only) is drawn into its page; what draws nothing (links, an
// annotation without an appearance) is left out by the re-writing. All of that reads the
// document's objects and unpacks none of its streams: a page's are unpacked when the page is
// readied, once it has been measured as it is in the document. Throws what qpdf throws.
class Redrawing
{
public:
    explicit Redrawing(const QByteArray &pdf)
    {
        m_source.setSuppressWarnings(true);
        m_source.processMemoryFile("attachment", pdf.constData(), size_t(pdf.size()));
        m_pages = QPDFPageDocumentHelper(m_source).getAllPages();
        m_flattened.resize(m_pages.size(), false);
        m_values.resize(m_pages.size());
        m_ready.resize(m_pages.size(), Ready::notYet);
        flattenAnnotations();
    }

    size_t pageCount() const { return m_pages.size(); }

    // Whether the page is within the limits as it is drawn. A page that took appearances is
    // measured again, for it now draws them and the fonts they take from the form; the first
    // time, the values made for its fields are written into their appearances, which unpacks them.
    bool readyPage(size_t index)
    {
        if (!m_flattened[index])
            return true;
        if (m_ready[index] == Ready::notYet) {
            for (MadeValue &value : m_values[index]) {
                QPDFObjectHandle drawn = QPDFAnnotationObjectHelper(value.widget).getAppearanceStream("/N");
                drawn.replaceStreamData(value.appearance.getStreamData(qpdf_dl_generalized),
                    QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
            }
            DecodedBytes decoded;
            m_ready[index] = addPageStreams(decoded, m_pages[index]) ? Ready::fine : Ready::over;
        }
        return m_ready[index] == Ready::fine;
    }

    // Every page readied, then the whole document written anew; tooLarge at a page over the limits.
    Verdict rewrite(QByteArray *document)
    {
        for (size_t index = 0; index < m_pages.size(); ++index) {
            if (!readyPage(index))
                return Verdict::tooLarge;
        }
        *document = written(0, m_pages.size());
        return Verdict::fine;
    }

    // A new document of the pages from `first` to before `end` (each readied first), drawn as
    // the re-writing draws them, with the document's layers.
    QByteArray written(size_t first, size_t end)
    {
        QPDF target;
        target.setSuppressWarnings(true);
        target.emptyPDF();
        carryOptionalContent(target, m_source);
        QPDFPageDocumentHelper targetPages(target);
        for (size_t index = first; index < end; ++index)
            targetPages.addPage(QPDFPageObjectHelper(redrawnPage(target, m_source, m_pages[index])), false);

        QPDFWriter writer(target);
        writer.setOutputMemory();
        writer.setMinimumPDFVersion(m_source.getPDFVersion());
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
    // A field's value made into its appearance as qpdf does it: written in as the appearance
    // is read, which the copy into the new document does not do.
    struct MadeValue
    {
        QPDFObjectHandle widget;
        QPDFObjectHandle appearance; // the one the value was made into
    };
    enum class Ready : char { notYet, fine, over };

    void flattenAnnotations()
    {
        bool any = false;
        for (size_t index = 0; index < m_pages.size(); ++index) {
            m_flattened[index] = pageDrawsAnnotations(m_pages[index]);
            any = any || m_flattened[index];
        }
        if (!any)
            return;
        QPDFAcroFormDocumentHelper forms(m_source);
        if (forms.getNeedAppearances()) {
            forms.generateAppearancesIfNeeded();
            for (size_t index = 0; index < m_pages.size(); ++index) {
                if (!m_flattened[index])
                    continue;
                for (QPDFAnnotationObjectHelper &widget : forms.getWidgetAnnotationsForPage(m_pages[index])) {
                    QPDFObjectHandle appearance = widget.getAppearanceStream("/N");
                    if (appearance.isStream() && forms.getFieldForAnnotation(widget).getFieldType() != "/Btn")
                        m_values[index].push_back({ widget.getObjectHandle(), appearance });
                }
            }
        }
        // The appearance an annotation in a layer draws becomes its own copy carrying the layer:
        // the value is written into that copy.
        for (size_t index = 0; index < m_pages.size(); ++index) {
            if (m_flattened[index])
                keepAnnotationLayers(m_pages[index]);
        }
        // Poppler and pdfium show an annotation of a known kind whatever its Invisible flag says.
        QPDFPageDocumentHelper(m_source).flattenAnnotations(0, an_hidden | an_no_view);
    }

    QPDF m_source;
    std::vector<QPDFPageObjectHelper> m_pages;
    std::vector<bool> m_flattened; // pages whose annotations are drawn into them
    std::vector<std::vector<MadeValue>> m_values;
    std::vector<Ready> m_ready;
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

struct PageLimits::Document
{
    QPDF source;
    std::vector<QPDFPageObjectHelper> pages;
    QByteArray bytes;
    // The document as the re-writing draws it, read again from its bytes once a page needs it:
    // `source` stays as the document is, so each page is measured as it is before it is drawn.
    std::unique_ptr<Redrawing> redrawn;

    Redrawing &redrawing()
    {
        if (!redrawn)
            redrawn = std::make_unique<Redrawing>(bytes);
        return *redrawn;
    }
};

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
        document->bytes = pdf;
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
        QPDFPageObjectHelper &measured = m_document->pages[size_t(page)];
        DecodedBytes decoded;
        if (!addPageStreams(decoded, measured))
            return Verdict::tooLarge;
        // Then as it is drawn, its annotations part of it.
        if (pageDrawsAnnotations(measured) && !m_document->redrawing().readyPage(size_t(page)))
            return Verdict::tooLarge;
        return Verdict::fine;
    } catch (const std::exception &) {
        return Verdict::unreadable;
    }
}

Verdict PageLimits::pageAsSent(int page, QByteArray *document)
{
    document->clear();
    if (!m_document || page < 0 || size_t(page) >= m_document->pages.size())
        return Verdict::unreadable;
    try {
        if (!pageDrawsAnnotations(m_document->pages[size_t(page)]))
            return Verdict::fine;
        Redrawing &redrawing = m_document->redrawing();
        if (!redrawing.readyPage(size_t(page)))
            return Verdict::tooLarge;
        *document = redrawing.written(size_t(page), size_t(page) + 1);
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
        return m_document->redrawing().rewrite(document);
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
        Redrawing redrawing(pdf);
        if (redrawing.pageCount() == 0)
            return refused(Verdict::unreadable, QStringLiteral("PDF without pages"));
        QByteArray document;
        if (redrawing.rewrite(&document) != Verdict::fine)
            return refused(Verdict::tooLarge, QStringLiteral("PDF over the limits"));
        return document;
    } catch (const std::exception &exception) {
        return refused(Verdict::unreadable, QString::fromLocal8Bit(exception.what()));
    }
}

} // namespace NimbraPro::PdfRewrite
