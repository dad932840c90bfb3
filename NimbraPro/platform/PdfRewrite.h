#pragma once

#include <QtGlobal>

// What a PDF from outside may ask of a reader before it is opened, drawn or re-written, and the
// verdicts on it. The kit's PDF helper (tools/pdf-render) measures documents against these
// limits, draws their pages and re-writes them for sending; the kit's own process never reads a
// PDF's content.
namespace NimbraPro::PdfRewrite {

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

} // namespace NimbraPro::PdfRewrite
