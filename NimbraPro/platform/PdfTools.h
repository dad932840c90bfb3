#pragma once

#include "PdfRewrite.h"

#include <QByteArray>
#include <QImage>
#include <QPdfView>
#include <QSize>
#include <QString>

class QPdfDocument;

// PDF documents that the kit imported into the PrivateFileStore: whether a file is a PDF,
// its page count, a thumbnail of its first page and a view. Paths the store does not own
// are refused like unreadable files. Any thread (lists draw thumbnails on a worker), but the
// view, which is a widget: main thread.
namespace NimbraPro::PdfTools {

// The store's file measured against PdfRewrite's limits (its size checked before it is
// read), and opened by the renderer with the same pages; every function here opens only a
// file that is fine. Any thread.
PdfRewrite::Verdict checkStoreFile(const QString &path);
// The same for bytes in memory. Any thread.
PdfRewrite::Verdict checkBytes(const QByteArray &bytes);
// Whether the bytes start like a PDF ("%PDF-" within the first KiB, as readers accept).
bool hasPdfSignature(const QByteArray &bytes);
// Whether the store's file is a PDF that opens and has at least one page.
bool isPdf(const QString &path);
// Pages of the store's PDF; -1 when it is no readable PDF (or not the store's).
int pageCount(const QString &path);
// The first page drawn on white to fit `maxPixelSize` (aspect kept); null when the file is
// no readable PDF. Kept per file and size, so lists can ask on every repaint.
QImage firstPageThumbnail(const QString &path, const QSize &maxPixelSize);
void clearThumbnailCache();

} // namespace NimbraPro::PdfTools

namespace NimbraPro {

// Shows all pages of a store PDF one under the other, scaled to the width of the view.
class PdfView : public QPdfView
{
    Q_OBJECT
public:
    explicit PdfView(QWidget *parent = nullptr);
    ~PdfView() override;

    // Opens the store's file; false (and an empty view) when it is no readable PDF.
    bool openFile(const QString &path);
    int pageCount() const;

private:
    QPdfDocument *m_document;
};

} // namespace NimbraPro
