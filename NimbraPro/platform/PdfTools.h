#pragma once

#include "PdfHelper.h"
#include "PdfRewrite.h"
#include "ThumbnailCache.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

// PDF documents that the kit imported into the PrivateFileStore: whether a file is a PDF, its
// page count and a thumbnail of its first page, all from the kit's PDF helper program in a
// process of its own (PdfHelper). Paths the store does not own are refused like unreadable
// files. Each call waits for the helper: workers only (lists draw thumbnails on a worker).
namespace NimbraPro::PdfTools {

// The store's file (its size checked before it is read) judged by the helper (PdfHelper::check);
// a decided verdict is the document's for the whole verification. With the box of a preview,
// the first page is judged as it shows there and kept for it (PdfHelper::preparedFirstPage).
// Any worker.
PdfHelper::Checked checkStoreFile(
    const QString &path, const PdfHelper::CancelFlag &cancelled = {}, const QSize &previewBox = {});
// The first page a check with a preview's box kept for the store's file, found without reading
// the file again (the store's files do not change once made). Any thread.
std::optional<PdfHelper::FirstPage> preparedFirstPage(const QString &path);
// Forgets which file that was, and the documents kept (the verification's teardown, after
// PdfHelper::stopAll()).
void forgetPreparedFile();
// The same for bytes in memory, to the extent asked.
PdfHelper::Checked checkBytes(const QByteArray &bytes, const PdfHelper::CancelFlag &cancelled = {},
    PdfHelper::Extent extent = PdfHelper::Extent::firstPage);
PdfHelper::Checked checkDocument(const PdfHelper::Document &document, const PdfHelper::CancelFlag &cancelled = {},
    PdfHelper::Extent extent = PdfHelper::Extent::firstPage);
// The store's file read once, no larger than a PDF may be; none, with the verdict, when it is
// not the store's, unreadable or too large. Any thread.
std::optional<QByteArray> readStoreFile(const QString &path, PdfRewrite::Verdict *verdict = nullptr);
// The same as a document: read and digested once, then kept, its bytes with their digest, for
// every later ask of the same file (the preview, the thumbnail, the submission), so a person's
// pick is digested once (the store's files do not change once made; one that did is read and
// digested again). The newest read are kept, MaxFileBytes of them together at most, until the
// teardown (forgetPreparedFile()). Any thread.
std::optional<PdfHelper::Document> readStoreDocument(const QString &path, PdfRewrite::Verdict *verdict = nullptr);
// The kept document of the store's file, when there is one and the file is as it was then.
std::optional<PdfHelper::Document> keptStoreDocument(const QString &path);
// Whether the store's file is a PDF the helper accepts.
bool isPdf(const QString &path);
// Pages of the store's PDF; -1 when the helper refuses it (or it is not the store's).
int pageCount(const QString &path);
// The first page drawn on white to fit `maxPixelSize` (aspect kept); null when the file is
// refused or the picture could not be drawn now (judged first, unless its verdict is known; a
// failed picture changes no verdict). Kept per file and size, so lists can ask on every repaint,
// unless the cache was emptied (the teardown) since `cacheClears`: when it was asked for.
QImage firstPageThumbnail(const QString &path, const QSize &maxPixelSize, const PdfHelper::CancelFlag &cancelled = {},
    quint64 cacheClears = ThumbnailCache::shared().clears());
void clearThumbnailCache();

} // namespace NimbraPro::PdfTools
