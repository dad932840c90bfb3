#pragma once

#include "NimbraPro/platform/PdfRewrite.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

// The PDF helper's work on a document: opening and measuring it against the limits
// (DocumentMeasure), finding what a viewer draws of its annotations (ViewerAnnotations), and
// writing its pages as they are sent (PageAsSent) into a new document that a viewer draws as it
// drew the old one: every page keeps its size, crop box, rotation, transparency group and own
// drawing as it is, the annotations a viewer shows (filled form fields, free text, stamps,
// markup, notes) become part of the drawing as that viewer draws them, and the layers a viewer
// hides at first stay hidden; nothing else survives - no document information, no scripts,
// actions or links, no form fields, annotations, outlines or attachments. Only the helper (and
// tests) link it: the kit's process never reads a PDF's content.
namespace NimbraPro::PdfRewrite {

// The new document; none (with the reason in `error`, and as a verdict in `refusal`) when the
// bytes are no readable PDF (a password needed to open it included), are over the limits (what
// the annotations draw and the new document's size included) or have no pages.
std::optional<QByteArray> rewritePages(const QByteArray &pdf, QString *error = nullptr, Verdict *refusal = nullptr);

// The verdict rewritePages() reaches, by the same work. `pageCount`, when given, receives the
// pages found (0 when there are none to count).
Verdict checkLimits(const QByteArray &pdf, int *pageCount = nullptr);

// A document as it is sent, page by page. Its layers, the page count its page tree declares and
// its first page are read and measured when it is opened; every other page when something asks
// for more than the first (a page's size or drawing, the measuring, the re-writing), and each
// page's streams (how many, and MaxDecodedBytes unpacked for that page alone), as it is and with
// what a viewer draws over it, before that page is drawn. So opening a long document and drawing
// its first page cost what they cost for a short one, and its length alone never puts it over the
// limits. Not thread-safe.
class SentDocument
{
public:
    SentDocument();
    ~SentDocument();
    SentDocument(const SentDocument &) = delete;
    SentDocument &operator=(const SentDocument &) = delete;

    // `pdf` must outlive this object. What the pages as sent add to their resources is named
    // after `digest`, a digest of `pdf` its caller has (the kit's); without one, after one taken
    // here, at the first page sent.
    Verdict open(const QByteArray &pdf, int *pageCount = nullptr, const QByteArray &digest = {});
    int pageCount() const;
    // Every page read (its size known): unreadable when the tree is not what its opening said.
    Verdict readAllPages();
    // Whether the page's size is known without reading more of the document.
    bool knowsPageSize(int page) const;
    // A page's size in points as a renderer shows it: its crop box within its media box (a US
    // Letter page when it has none), turned by its rotation. Empty for no such page, and for a
    // page not read yet (readAllPages()).
    QSizeF pageSize(int page) const;
    // The page measured as it is, then as it is drawn with what a viewer draws over it, which
    // reads that page alone. A page keeps the verdict it was given.
    Verdict checkPage(int page);
    // The page as it is sent, alone in a document: what the person is shown is drawn from it.
    Verdict pageAsSent(int page, QByteArray *document);
    // The whole document as it is sent, every page checked first; too large when it is over the
    // bound of its document's size (PdfHelperProtocol::maxRewrittenBytes).
    Verdict rewrite(QByteArray *document);

private:
    struct Document;
    std::unique_ptr<Document> m_document;
};

} // namespace NimbraPro::PdfRewrite
