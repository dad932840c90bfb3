#include "DocumentMeasure.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>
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

// A very wide object graph costs time even when its streams are small.
constexpr int MaxObjectsWalked = 200000;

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
    return addOwnDrawing(page) && addReached(page.getObjectHandle().getKey("/Annots"));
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

// Every stream `object` reaches (forms and their own resources, images, fonts, patterns), each
// once for the whole page, however deep: the walk keeps its own list, not the stack.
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
            if (!addStreamUse(next))
                return false;
            dictionary = next.getDict();
        } else if (next.isDictionary()) {
            dictionary = next;
        } else if (next.isArray()) {
            for (int index = 0; index < next.getArrayNItems(); ++index)
                pending.push_back(next.getArrayItem(index));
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
    CountingPipeline counter(left);
    try {
        stream.pipeStreamData(&counter, 0, qpdf_dl_generalized, true, false);
    } catch (const std::exception &) {
        // Damaged data counts as far as it unpacked; the readers stop there too.
    }
    // A picture is drawn from its pixels, whatever its compression: one whose pixels alone are
    // over the limit is refused. (Pictures of other pages are not drawn at the same time, so
    // their pixels do not add up.)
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

bool hasAnnotations(QPDFPageObjectHelper &page)
{
    QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
    return annotations.isArray() && annotations.getArrayNItems() > 0;
}

} // namespace NimbraPro::PdfRewrite
