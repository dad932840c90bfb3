#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace NimbraPro {

// Small pictures of the user's files (picked pictures, first pages of documents) at the size a
// list shows them, so a reload decodes and draws nothing again. Bounded in bytes; the
// verification teardown empties it with the private store. Keys are digests: the cache holds
// no copy of a file or its address. Any thread.
class ThumbnailCache
{
public:
    static constexpr qint64 MaxBytes = qint64(8) << 20;

    static ThumbnailCache &shared();

    // The key of a thumbnail of `source` (an answer, a path with its size and time) at `size`.
    static QByteArray keyFor(const QString &source, const QSize &size);

    std::optional<QImage> find(const QByteArray &key) const;
    // Pictures larger than the whole budget are not kept.
    void insert(const QByteArray &key, const QImage &image);
    // The same, unless `stale` says (asked under the cache's lock, which clear() takes too) that
    // what the picture shows went with a teardown.
    void insertUnless(const QByteArray &key, const QImage &image, const std::function<bool()> &stale);
    void clear();
    // How often the cache was emptied: what a worker read before a teardown is kept unless this
    // moved on meanwhile (ask it under insertUnless's lock).
    quint64 clears() const { return m_clears.load(); }

    qint64 totalBytes() const;
    int count() const;

private:
    ThumbnailCache();

    mutable std::mutex m_mutex;
    QCache<QByteArray, QImage> m_images; // cost: bytes
    std::atomic<quint64> m_clears = 0;
};

} // namespace NimbraPro
