#pragma once

#include "NimbraPro/platform/PdfRewrite.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

// The PDF helper's work on a document, with qpdf: measuring it against the limits, and
// re-writing it page by page into a new document that a viewer draws as it drew the old one:
// every page keeps its size, crop box, rotation, transparency group and drawn (vector) content,
// the annotations a viewer shows (filled form fields, free text, stamps) become part of the
// drawing, and the layers a viewer hides at first stay hidden; nothing else survives - no
// document information, no scripts, actions or links, no form fields, annotations, outlines or
// attachments. Only the helper (and tests) link it: the kit's process never reads a PDF's content.
namespace NimbraPro::PdfRewrite {

enum class Limits {
    check, // measured against the limits first, as checkLimits() does
    checkedAlready, // the caller has measured every page of these very bytes: within the limits
};
// The new document; none (with the reason in `error`, and as a verdict in `refusal`) when the
// bytes are no readable PDF (a password needed to open it included), are over the limits (the
// appearances its pages take up included) or have no pages.
std::optional<QByteArray> rewritePages(
    const QByteArray &pdf, QString *error = nullptr, Limits limits = Limits::check, Verdict *refusal = nullptr);

// Reads the document's structure and measures it against the limits; the streams are
// unpacked only to be counted, each no further than the bytes left under MaxDecodedBytes.
// `pageCount`, when given, receives the pages found (0 when there are none to count).
Verdict checkLimits(const QByteArray &pdf, int *pageCount = nullptr);

// The same limits, measured as a document is drawn page by page: its page tree (how many pages,
// how large) when it is opened, and a page's content streams (how many, and MaxDecodedBytes
// unpacked for that page alone) before that page is drawn. So opening a long document costs no
// unpacking of its pages, and its length alone never puts it over the limits. Not thread-safe.
class PageLimits
{
public:
    PageLimits();
    ~PageLimits();
    PageLimits(const PageLimits &) = delete;
    PageLimits &operator=(const PageLimits &) = delete;

    // `pdf` must outlive this object.
    Verdict open(const QByteArray &pdf, int *pageCount = nullptr);
    // A page whose annotations a viewer draws is measured as it is, then as it is drawn with
    // them (the appearances made for its fields, the form's fonts they take), which reads and
    // unpacks that page alone. A page keeps the verdict it was given.
    Verdict checkPage(int page);
    // A page's size in points as a renderer shows it: its crop box within its media box (a US
    // Letter page when it has none), turned by its rotation. Read from the page tree already
    // walked, so a long document's sizes cost next to nothing. Empty for no such page.
    QSizeF pageSize(int page) const;
    // The page as rewritePages() sends it, alone in a document, when it has annotations a viewer
    // draws (form fields, free text, stamps), which the renderer does not; left empty for a page
    // that is drawn as it is. Call once checkPage() found the page fine.
    Verdict pageAsSent(int page, QByteArray *document);
    // The whole document as rewritePages() writes it, once checkPage() found every page fine.
    Verdict rewrite(QByteArray *document);

private:
    struct Document;
    std::unique_ptr<Document> m_document;
};

} // namespace NimbraPro::PdfRewrite
