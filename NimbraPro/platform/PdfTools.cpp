#include "PdfTools.h"

#include "PrivateFileStore.h"
#include "ScrollIndicator.h"
#include "ThumbnailCache.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <memory>

namespace NimbraPro::PdfTools {

namespace {
constexpr int signatureWindow = 1024;

// The store's file, loaded; null when refused or unreadable.
std::unique_ptr<QPdfDocument> openStoreFile(const QString &path)
{
    if (checkStoreFile(path) != PdfRewrite::Verdict::fine)
        return nullptr;
    auto document = std::make_unique<QPdfDocument>();
    if (document->load(path) != QPdfDocument::Error::None || document->pageCount() < 1)
        return nullptr;
    return document;
}

} // namespace

PdfRewrite::Verdict checkStoreFile(const QString &path)
{
    PrivateFileStore &store = PrivateFileStore::shared();
    if (!store.owns(path))
        return PdfRewrite::Verdict::unreadable;
    if (QFileInfo(path).size() > PdfRewrite::MaxFileBytes)
        return PdfRewrite::Verdict::tooLarge;
    const std::optional<QByteArray> bytes = store.readFile(path);
    return bytes ? PdfRewrite::checkLimits(*bytes) : PdfRewrite::Verdict::unreadable;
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
    m_document->close();
    if (PdfTools::checkStoreFile(path) != PdfRewrite::Verdict::fine
        || m_document->load(path) != QPdfDocument::Error::None || m_document->pageCount() < 1) {
        m_document->close();
        return false;
    }
    setDocument(m_document);
    return true;
}

int PdfView::pageCount() const
{
    return document() ? document()->pageCount() : 0;
}

} // namespace NimbraPro
