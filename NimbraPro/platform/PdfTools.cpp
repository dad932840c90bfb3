#include "PdfTools.h"

#include "PrivateFileStore.h"
#include "ScrollIndicator.h"
#include "ThumbnailCache.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <memory>

namespace NimbraPro::PdfTools {

namespace {
constexpr int signatureWindow = 1024;

// Whether the renderer opens the bytes with the very pages the limits were measured on: a
// document the two readers see differently is refused, so no count slips past the limits.
bool rendererAgrees(QPdfDocument &document, QBuffer *buffer, int checkedPages)
{
    document.load(buffer);
    return document.status() == QPdfDocument::Status::Ready && document.error() == QPdfDocument::Error::None
        && document.pageCount() >= 1 && document.pageCount() == checkedPages;
}

// The store's file read once (by descriptor), its size checked before.
PdfRewrite::Verdict readStoreBytes(const QString &path, QByteArray *bytes)
{
    PrivateFileStore &store = PrivateFileStore::shared();
    if (!store.owns(path))
        return PdfRewrite::Verdict::unreadable;
    if (QFileInfo(path).size() > PdfRewrite::MaxFileBytes)
        return PdfRewrite::Verdict::tooLarge;
    std::optional<QByteArray> read = store.readFile(path);
    if (!read)
        return PdfRewrite::Verdict::unreadable;
    *bytes = std::move(*read);
    return PdfRewrite::Verdict::fine;
}

// The same, measured against the limits.
PdfRewrite::Verdict readStoreFile(const QString &path, QByteArray *bytes, int *pages)
{
    const PdfRewrite::Verdict verdict = readStoreBytes(path, bytes);
    return verdict == PdfRewrite::Verdict::fine ? PdfRewrite::checkLimits(*bytes, pages) : verdict;
}

// Loads the very bytes that were checked, so a file swapped after the check is never shown.
bool loadStoreFile(QPdfDocument &document, const QString &path)
{
    document.close();
    qDeleteAll(document.findChildren<QBuffer *>(QString(), Qt::FindDirectChildrenOnly));
    QByteArray bytes;
    int pages = 0;
    if (readStoreFile(path, &bytes, &pages) != PdfRewrite::Verdict::fine)
        return false;
    auto *buffer = new QBuffer(&document);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    if (!rendererAgrees(document, buffer, pages)) {
        document.close();
        return false;
    }
    return true;
}

// The store's file, loaded; null when refused or unreadable.
std::unique_ptr<QPdfDocument> openStoreFile(const QString &path)
{
    auto document = std::make_unique<QPdfDocument>();
    if (!loadStoreFile(*document, path))
        return nullptr;
    return document;
}

} // namespace

PdfRewrite::Verdict checkStoreFile(const QString &path)
{
    QByteArray bytes;
    const PdfRewrite::Verdict verdict = readStoreBytes(path, &bytes);
    return verdict == PdfRewrite::Verdict::fine ? checkBytes(bytes) : verdict;
}

PdfRewrite::Verdict checkBytes(const QByteArray &bytes)
{
    int pages = 0;
    const PdfRewrite::Verdict verdict = PdfRewrite::checkLimits(bytes, &pages);
    if (verdict != PdfRewrite::Verdict::fine)
        return verdict;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    const bool agrees = rendererAgrees(document, &buffer, pages);
    document.close();
    return agrees ? PdfRewrite::Verdict::fine : PdfRewrite::Verdict::unreadable;
}

bool hasPdfSignature(const QByteArray &bytes)
{
    return bytes.left(signatureWindow).contains("%PDF-");
}

bool isPdf(const QString &path)
{
    return openStoreFile(path) != nullptr;
}

int pageCount(const QString &path)
{
    const std::unique_ptr<QPdfDocument> document = openStoreFile(path);
    return document ? document->pageCount() : -1;
}

QImage firstPageThumbnail(const QString &path, const QSize &maxPixelSize)
{
    if (maxPixelSize.isEmpty() || !PrivateFileStore::shared().owns(path))
        return {};
    const QFileInfo info(path);
    const QString key = QStringLiteral("%1|%2|%3|%4x%5")
                            .arg(info.canonicalFilePath())
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(info.size())
                            .arg(maxPixelSize.width())
                            .arg(maxPixelSize.height());
    const QByteArray cacheKey = ThumbnailCache::keyFor(key, maxPixelSize);
    if (std::optional<QImage> cached = ThumbnailCache::shared().find(cacheKey))
        return *cached;

    const std::unique_ptr<QPdfDocument> document = openStoreFile(path);
    if (!document)
        return {};
    const QSizeF pagePoints = document->pagePointSize(0);
    if (pagePoints.isEmpty())
        return {};
    const QSize pixels = pagePoints.scaled(QSizeF(maxPixelSize), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    // Pages without a background are transparent; thumbnails show them on paper.
    QImage thumbnail(pixels, QImage::Format_RGB32);
    thumbnail.fill(Qt::white);
    QPainter painter(&thumbnail);
    painter.drawImage(0, 0, document->render(0, pixels));
    painter.end();
    ThumbnailCache::shared().insert(cacheKey, thumbnail);
    return thumbnail;
}

void clearThumbnailCache()
{
    ThumbnailCache::shared().clear();
}

} // namespace NimbraPro::PdfTools

namespace NimbraPro {

PdfView::PdfView(QWidget *parent)
    : QPdfView(parent)
    , m_document(new QPdfDocument(this))
{
    setPageMode(PageMode::MultiPage);
    setZoomMode(ZoomMode::FitToWidth);
    // Pages keep the full width; the thin bar over them shows where one is.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollIndicator::attach(this);
}

PdfView::~PdfView()
{
    setDocument(nullptr);
}

bool PdfView::openFile(const QString &path)
{
    setDocument(nullptr);
    if (!PdfTools::loadStoreFile(*m_document, path))
        return false;
    setDocument(m_document);
    return true;
}

int PdfView::pageCount() const
{
    return document() ? document()->pageCount() : 0;
}

} // namespace NimbraPro
