#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

// Re-writes a PDF page by page into a new document: every page keeps its size, rotation and
// drawn (vector) content, while nothing but the pages survives - no document information,
// no scripts or open actions, no forms, annotations, outlines or attachments. Safe to call
// from any thread.
namespace NimbraPro::PdfRewrite {

enum class Limits {
    check, // measured against the limits below first, as checkLimits() does
    checkedAlready, // the caller has the verdict for these very bytes (the PDF helper's): fine
};
// The new document; none (with the reason in `error`) when the bytes are no readable PDF (a
// password needed to open it included), are over the limits or have no pages.
std::optional<QByteArray> rewritePages(const QByteArray &pdf, QString *error = nullptr, Limits limits = Limits::check);

// What a document may ask of a reader before the kit opens, draws or re-writes it.
inline constexpr int MaxPages = 500;
inline constexpr double MaxPageSide = 14400; // points: 200 inches, the largest page PDF allows
inline constexpr int MaxContentStreams = 256; // content streams one page draws
inline constexpr qint64 MaxFileBytes = qint64(64) << 20;
// What the pages' streams unpack to, all together: every listing of a content stream counts
// (a stream a page lists 200 times counts 200 times), the streams its resources use (forms,
// images, fonts) once each. No single picture may have more pixels (4 bytes each) either.
inline constexpr qint64 MaxDecodedBytes = qint64(256) << 20;

enum class Verdict {
    fine,
    tooLarge, // over one of the limits above
    unreadable, // no PDF, damaged past repair, locked, or without pages
};
// Reads the document's structure and measures it against the limits; the streams are
// unpacked only to be counted, each no further than the bytes left under MaxDecodedBytes.
// `pageCount`, when given, receives the pages found (0 when there are none to count).
Verdict checkLimits(const QByteArray &pdf, int *pageCount = nullptr);

// The same limits, measured as a document is drawn page by page: its page tree (how many pages,
// how large) when it is opened, and a page's content streams (how many, and MaxDecodedBytes
// unpacked for that page alone) before that page is drawn. So opening a long document costs no unpacking of its
// pages, and its length alone never puts it over the limits. Not thread-safe.
class PageLimits
{
public:
    PageLimits();
    ~PageLimits();
    PageLimits(const PageLimits &) = delete;
    PageLimits &operator=(const PageLimits &) = delete;

    // `pdf` must outlive this object.
    Verdict open(const QByteArray &pdf, int *pageCount = nullptr);
    Verdict checkPage(int page);
    // A page's size in points as a renderer shows it: its crop box within its media box (a US
    // Letter page when it has none), turned by its rotation. Read from the page tree already
    // walked, so a long document's sizes cost next to nothing. Empty for no such page.
    QSizeF pageSize(int page) const;

private:
    struct Document;
    std::unique_ptr<Document> m_document;
};

} // namespace NimbraPro::PdfRewrite
