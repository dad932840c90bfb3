#include "ThumbnailCache.h"

#include <QCryptographicHash>
#include <memory>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace NimbraPro {

ThumbnailCache::ThumbnailCache()
    : m_images(MaxBytes)
{ }

ThumbnailCache &ThumbnailCache::shared()
{
    static ThumbnailCache cache;
    return cache;
}

QByteArray ThumbnailCache::keyFor(const QString &source, const QSize &size)
{
    // OpenSSL's SHA-256 uses the processor's instructions for it: a picture answer of 20 MB of
    // text is hashed several times faster than by QCryptographicHash.
    const QByteArray sizeText = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
    QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr)
        && EVP_DigestUpdate(context.get(), source.constData(), size_t(source.size()) * sizeof(QChar))
        && EVP_DigestUpdate(context.get(), sizeText.constData(), size_t(sizeText.size()))
        && EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char *>(digest.data()), nullptr))
        return digest;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(source.constData()), source.size() * 2));
    hash.addData(sizeText);
    return hash.result();
}

std::optional<QImage> ThumbnailCache::find(const QByteArray &key) const
{
    const std::lock_guard lock(m_mutex);
    if (const QImage *image = m_images.object(key))
        return *image;
    return std::nullopt;
}

void ThumbnailCache::insert(const QByteArray &key, const QImage &image)
{
    const qint64 bytes = qMax<qint64>(1, image.sizeInBytes());
    if (bytes > MaxBytes)
        return;
    const std::lock_guard lock(m_mutex);
    m_images.insert(key, new QImage(image), bytes);
}

void ThumbnailCache::clear()
{
    const std::lock_guard lock(m_mutex);
    m_images.clear();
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
