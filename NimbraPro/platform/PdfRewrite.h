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

} // namespace NimbraPro::PdfRewrite
