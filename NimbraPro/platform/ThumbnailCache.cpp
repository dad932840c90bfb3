/*
 * Pictures sit in a QCache that charges each its size in bytes and drops the least recently used
 * ones when room runs out; one mutex guards that cache.
 */
#include "ThumbnailCache.h"

#include "Crypto.h"

namespace NimbraPro {

ThumbnailCache::ThumbnailCache()
    : m_images(MaxBytes)
{ }

ThumbnailCache &ThumbnailCache::shared()
{
    // Never destroyed: workers may still fill it as a host's exit() runs the statics' destructors.
    static ThumbnailCache &cache = *new ThumbnailCache;
    return cache;
}

QByteArray ThumbnailCache::keyFor(const QString &source, const QSize &size)
{
    return Crypto::sha256Parts({ QByteArrayView(reinterpret_cast<const char *>(source.constData()), source.size() * 2),
        QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) });
}

std::optional<QImage> ThumbnailCache::find(const QByteArray &key) const
{
    const std::lock_guard lock(m_mutex);
    // Copied under the lock, since another thread's insert may delete the cached image. object()
    // also reorders the entries, so even a lookup needs the mutex.
    if (const QImage *image = m_images.object(key))
        return *image;
    return std::nullopt;
}

void ThumbnailCache::insert(const QByteArray &key, const QImage &image)
{
    insertUnless(key, image, {});
}

void ThumbnailCache::insertUnless(const QByteArray &key, const QImage &image, const std::function<bool()> &stale)
{
    // An empty image still costs 1, so such entries count against the budget too.
    const qint64 bytes = qMax<qint64>(1, image.sizeInBytes());
    if (bytes > MaxBytes)
        return;
    const std::lock_guard lock(m_mutex);
    // Runs with the mutex held, so `stale` must not call find(), insert() or clear(); clears()
    // takes no lock.
    if (stale && stale())
        return;
    m_images.insert(key, new QImage(image), bytes);
}

void ThumbnailCache::clear()
{
    const std::lock_guard lock(m_mutex);
    m_images.clear();
    ++m_clears;
}

qint64 ThumbnailCache::totalBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_images.totalCost();
}

int ThumbnailCache::count() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_images.count());
}

} // namespace NimbraPro
