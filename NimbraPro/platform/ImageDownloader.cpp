/*
 * Fetches pictures and hands each back to the object that asked, provided it still wants it.
 * load() files an entry under the requester with a fresh ticket; the download's reply goes to
 * finish(), which decodes on a pool thread and returns to the main thread. Each of these steps
 * checks the ticket again, since a newer load, a cancel or the requester's end may have come
 * between.
 */
#include "ImageDownloader.h"

#include "Background.h"

#include "ImageTools.h"
#include "Scheduler.h"

#include <QThreadPool>

namespace NimbraPro {

ImageDownloader::ImageDownloader() = default;

ImageDownloader::~ImageDownloader()
{
    for (auto &[requester, load] : m_loads) {
        QObject::disconnect(load.watch);
        if (load.task)
            load.task->cancel();
    }
}

ImageDownloader &ImageDownloader::shared()
{
    static ImageDownloader downloader;
    return downloader;
}

void ImageDownloader::load(const QObject *requester, const QUrl &url, Completion completion)
{
    cancel(requester);
    // If a requester's load with ticket 1 is replaced by one with ticket 2, a late result carrying
    // 1 no longer matches and is dropped.
    const quint64 ticket = m_nextTicket++;
    Load &entry = m_loads[requester];
    entry.ticket = ticket;
    if (requester) {
        // Without this, a new object at the same address could be taken for the old requester. The
        // connection has no receiver to end it, so `lifetime` guards `this` and forget()
        // disconnects it.
        entry.watch = QObject::connect(
            requester, &QObject::destroyed, [this, requester, lifetime = std::weak_ptr<int>(m_lifetime)] {
                if (lifetime.lock())
                    cancel(requester);
            });
    }

    QString error;
    if (!HttpClient::isAllowedUrl(url, &error)) {
        qWarning("ImageDownloader: refused %s", qPrintable(error));
        // Even a refusal is answered later, so the completion does not run inside load().
        MainQueue::async([this, requester, ticket, error, completion, lifetime = std::weak_ptr<int>(m_lifetime)] {
            if (!lifetime.lock() || !isCurrent(requester, ticket))
                return;
            forget(requester);
            completion(QImage(), error);
        });
        return;
    }
    entry.task = HttpClient::shared().download(url,
        [this, requester, ticket, completion, lifetime = std::weak_ptr<int>(m_lifetime)](const HttpResponse &response) {
            if (lifetime.lock())
                finish(requester, ticket, response, completion);
        });
}

void ImageDownloader::finish(
    const QObject *requester, quint64 ticket, const HttpResponse &response, const Completion &completion)
{
    if (!isCurrent(requester, ticket))
        return; // dropped: a newer load for this requester, or the requester is gone
    // The transfer is over, but the entry stays during decoding so that cancel() can still drop
    // the load.
    m_loads[requester].task.reset();
    if (response.isTransportFailure() || response.statusCode < 200 || response.statusCode > 299) {
        forget(requester);
        const QString error = response.isTransportFailure()
            ? HttpResponse::errorName(response.error) + QStringLiteral(": ") + response.errorString
            : QStringLiteral("HTTP status %1").arg(response.statusCode);
        completion(QImage(), error);
        return;
    }
    // Decoding a large picture takes long enough to stall the screen.
    const QByteArray bytes = response.body;
    Background::pool().start([this, requester, ticket, bytes, completion, lifetime = std::weak_ptr<int>(m_lifetime)] {
        const QImage image = ImageTools::imageFromData(bytes);
        MainQueue::runOnMain([this, requester, ticket, image, completion, lifetime] {
            if (!lifetime.lock() || !isCurrent(requester, ticket))
                return;
            // Forgetting comes first because the completion may start a new load for the same
            // requester, whose entry would otherwise be erased.
            forget(requester);
            completion(image, image.isNull() ? QStringLiteral("the download is no picture") : QString());
        });
    });
}

bool ImageDownloader::isCurrent(const QObject *requester, quint64 ticket) const
{
    const auto found = m_loads.find(requester);
    return found != m_loads.end() && found->second.ticket == ticket;
}

void ImageDownloader::forget(const QObject *requester)
{
    const auto found = m_loads.find(requester);
    if (found == m_loads.end())
        return;
    QObject::disconnect(found->second.watch);
    m_loads.erase(found);
}

void ImageDownloader::cancel(const QObject *requester)
{
    const auto found = m_loads.find(requester);
    if (found == m_loads.end())
        return;
    // The task is moved out before its entry is erased. By the time its Cancelled result arrives
    // the ticket is gone, so the caller's completion stays silent.
    HttpTaskHandle task = std::move(found->second.task);
    forget(requester);
    if (task)
        task->cancel();
}

} // namespace NimbraPro
