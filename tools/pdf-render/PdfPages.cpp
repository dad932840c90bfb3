#include "PdfPages.h"

#include "DocumentMeasure.h"
#include "NimbraPro/platform/PdfHelperProtocol.h"
#include "PageAsSent.h"
#include "ViewerAnnotations.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QCryptographicHash>

#include <exception>

namespace NimbraPro::PdfRewrite {

namespace {

// Names no content of the document can know, for what the new pages add to their resources (a
// page's drawing that named one would otherwise draw the page in itself): from a digest of the
// document, which no document can hold of itself. The same bytes get the same names, so what is
// sent, and its size against the bound, is the same at the pick and at the submission.
std::string unknowableNames(const QByteArray &digest)
{
    return "S" + digest.left(16).toHex().toStdString();
}

// A box attribute of the page (inherited), normalized; empty when absent or not a rectangle.
QPDFObjectHandle::Rectangle pageBox(QPDFPageObjectHelper &page, const char *name)
{
    return orderedBox(page.getAttribute(name, false)).value_or(QPDFObjectHandle::Rectangle(0, 0, 0, 0));
}

bool isEmptyBox(const QPDFObjectHandle::Rectangle &box)
{
    return !(box.urx - box.llx > 0) || !(box.ury - box.lly > 0);
}

} // namespace

// Each page is readied once, when it is first drawn or measured: measured as it is in the document,
// then with what the viewer draws over it, which reads that page's annotations alone.
struct SentDocument::Document
{
    enum class Ready : char { notYet, asItIs, withAnnotations, tooLarge, unreadable };

    const QByteArray *bytes = nullptr;
    QPDF source;
    PageTree tree;
    std::vector<Ready> ready;
    std::vector<std::vector<DrawnAnnotation>> annotations;
    ViewerAnnotations viewer; // open with the document
    std::string names;

    size_t pageCount() const { return size_t(tree.declared); }

    // The page, reading every page first when it is not the first: none when the tree is not what
    // its opening said.
    QPDFPageObjectHelper *page(size_t index, Verdict *verdict)
    {
        *verdict = index < pageCount() ? Verdict::fine : Verdict::unreadable;
        if (*verdict == Verdict::fine && index > 0)
            *verdict = PdfRewrite::readAllPages(source, tree);
        return *verdict == Verdict::fine ? &tree.pages[index] : nullptr;
    }

    Verdict readyPage(size_t index)
    {
        Verdict found = Verdict::fine;
        QPDFPageObjectHelper *readied = page(index, &found);
        if (!readied)
            return found;
        if (ready[index] == Ready::notYet) {
            ready[index] = Ready::unreadable; // until it is done
            DecodedBytes asItIs;
            if (!asItIs.addPage(*readied))
                ready[index] = Ready::tooLarge;
            else if (!hasAnnotations(*readied))
                ready[index] = Ready::asItIs;
            else
                ready[index] = withAnnotations(index, *readied);
        }
        switch (ready[index]) {
        case Ready::asItIs:
        case Ready::withAnnotations:
            return Verdict::fine;
        case Ready::tooLarge:
            return Verdict::tooLarge;
        case Ready::notYet:
        case Ready::unreadable:
            break;
        }
        return Verdict::unreadable;
    }

    // What the viewer draws over the page, measured with the page's own drawing.
    Ready withAnnotations(size_t index, QPDFPageObjectHelper &readied)
    {
        const QPDFObjGen object = readied.getObjectHandle().getObjGen();
        // What the viewer would walk by recursion, walked first.
        if (!viewer.withinDepths(object.getObj(), object.getGen(), MaxReaderDepth))
            return Ready::tooLarge;
        std::optional<std::vector<DrawnAnnotation>> drawn = viewer.annotations(object.getObj(), object.getGen());
        if (!drawn)
            return Ready::unreadable;
        if (drawn->empty())
            return Ready::asItIs;
        DecodedBytes decoded;
        if (!decoded.addOwnDrawing(readied) || !decoded.addAnnotations(source, *drawn))
            return Ready::tooLarge;
        annotations[index] = std::move(*drawn);
        return Ready::withAnnotations;
    }

    Verdict readyAll()
    {
        for (size_t index = 0; index < pageCount(); ++index) {
            if (const Verdict verdict = readyPage(index); verdict != Verdict::fine)
                return verdict;
        }
        return Verdict::fine;
    }

    // A new document of the readied pages from `first` to before `end`, as they are sent.
    QByteArray written(size_t first, size_t end)
    {
        QPDF target;
        target.setSuppressWarnings(true);
        target.emptyPDF();
        if (names.empty())
            names = unknowableNames(QCryptographicHash::hash(*bytes, QCryptographicHash::Blake2b_256));
        CleanCopy copy(target, source);
        carryOptionalContent(copy);
        QPDFPageDocumentHelper targetPages(target);
        for (size_t index = first; index < end; ++index) {
            QPDFObjectHandle sent = PdfRewrite::pageAsSent(copy, tree.pages[index], annotations[index], names);
            targetPages.addPage(QPDFPageObjectHelper(sent), false);
        }
        return PdfRewrite::written(target, source.getPDFVersion());
    }
};

namespace {

// What the helper's work throws, as a verdict: out of memory is over the bounds, whatever else
// the document's readers throw is a document they cannot read.
template<class Work> Verdict guarded(Work work)
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        return Verdict::tooLarge;
    } catch (const std::exception &) {
        return Verdict::unreadable;
    }
}

} // namespace

SentDocument::SentDocument() = default;
SentDocument::~SentDocument() = default;

Verdict SentDocument::open(const QByteArray &pdf, int *pageCount, const QByteArray &digest)
{
    m_document.reset();
    if (pageCount)
        *pageCount = 0;
    return guarded([&] {
        auto document = std::make_unique<Document>();
        if (const Verdict opened = openDocument(document->source, pdf, document->tree); opened != Verdict::fine)
            return opened;
        // What the person's viewer shows of it is what is sent: a document it cannot open, or
        // whose pages it counts otherwise, is none the helper reads.
        if (!document->viewer.open(pdf) || document->viewer.pageCount() != int(document->pageCount()))
            return Verdict::unreadable;
        // Layers the document turns on for viewing (a watermark) are shown, as most viewers show
        // them, and sent so.
        for (const auto &[layer, shown] : viewedLayers(document->source))
            document->viewer.setLayerShown(layer.getObj(), layer.getGen(), shown);
        document->bytes = &pdf;
        if (!digest.isEmpty())
            document->names = unknowableNames(digest);
        document->ready.assign(document->pageCount(), Document::Ready::notYet);
        document->annotations.resize(document->pageCount());
        if (pageCount)
            *pageCount = int(document->pageCount());
        m_document = std::move(document);
        return Verdict::fine;
    });
}

int SentDocument::pageCount() const
{
    return m_document ? int(m_document->pageCount()) : 0;
}

bool SentDocument::knowsPageSize(int page) const
{
    return m_document && page >= 0 && size_t(page) < m_document->tree.pages.size();
}

Verdict SentDocument::readAllPages()
{
    if (!m_document)
        return Verdict::unreadable;
    return guarded([this] { return PdfRewrite::readAllPages(m_document->source, m_document->tree); });
}

QSizeF SentDocument::pageSize(int page) const
{
    if (!knowsPageSize(page))
        return {};
    try {
        QPDFPageObjectHelper &helper = m_document->tree.pages[size_t(page)];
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
        if (pageRotation(helper) % 180 == 90)
            size.transpose();
        return size;
    } catch (const std::exception &) {
        return {};
    }
}

Verdict SentDocument::checkPage(int page)
{
    if (!m_document || page < 0)
        return Verdict::unreadable;
    return guarded([&] { return m_document->readyPage(size_t(page)); });
}

Verdict SentDocument::pageAsSent(int page, QByteArray *document)
{
    document->clear();
    if (!m_document || page < 0)
        return Verdict::unreadable;
    return guarded([&] {
        if (const Verdict verdict = m_document->readyPage(size_t(page)); verdict != Verdict::fine)
            return verdict;
        *document = m_document->written(size_t(page), size_t(page) + 1);
        return document->isEmpty() ? Verdict::unreadable : Verdict::fine;
    });
}

Verdict SentDocument::rewrite(QByteArray *document)
{
    document->clear();
    if (!m_document)
        return Verdict::unreadable;
    return guarded([&] {
        if (const Verdict verdict = m_document->readyAll(); verdict != Verdict::fine)
            return verdict;
        QByteArray written = m_document->written(0, m_document->pageCount());
        if (written.isEmpty())
            return Verdict::unreadable;
        const std::uint64_t documentBytes = std::uint64_t(m_document->bytes->size());
        if (written.size() > qsizetype(PdfHelperProtocol::maxRewrittenBytes(documentBytes)))
            return Verdict::tooLarge;
        *document = std::move(written);
        return Verdict::fine;
    });
}

Verdict checkLimits(const QByteArray &pdf, int *pageCount)
{
    SentDocument document;
    if (const Verdict opened = document.open(pdf, pageCount); opened != Verdict::fine)
        return opened;
    QByteArray sent;
    return document.rewrite(&sent);
}

std::optional<QByteArray> rewritePages(const QByteArray &pdf, QString *error, Verdict *refusal)
{
    SentDocument document;
    QByteArray sent;
    Verdict verdict = document.open(pdf);
    if (verdict == Verdict::fine)
        verdict = document.rewrite(&sent);
    if (verdict == Verdict::fine)
        return sent;
    if (refusal)
        *refusal = verdict;
    if (error)
        *error
            = verdict == Verdict::tooLarge ? QStringLiteral("PDF over the limits") : QStringLiteral("no readable PDF");
    return std::nullopt;
}

} // namespace NimbraPro::PdfRewrite
