#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Re-writes a PDF page by page into a new document: every page keeps its size, rotation and
// drawn (vector) content, while nothing but the pages survives - no document information,
// no scripts or open actions, no forms, annotations, outlines or attachments. Safe to call
// from any thread.
namespace NimbraPro::PdfRewrite {

// The new document; none (with the reason in `error`) when the bytes are no readable PDF (a
// password needed to open it included) or it has no pages.
std::optional<QByteArray> rewritePages(const QByteArray &pdf, QString *error = nullptr);

// What a document may ask of a reader before the kit opens, draws or re-writes it.
inline constexpr int MaxPages = 500;
inline constexpr double MaxPageSide = 14400; // points: 200 inches, the largest page PDF allows
inline constexpr int MaxContentStreams = 256; // content streams one page draws
inline constexpr qint64 MaxFileBytes = qint64(64) << 20;

enum class Verdict {
    fine,
    tooLarge, // over one of the limits above
    unreadable, // no PDF, damaged past repair, locked, or without pages
};
// Reads the document's structure (not its drawings) and measures it against the limits.
Verdict checkLimits(const QByteArray &pdf);

} // namespace NimbraPro::PdfRewrite
