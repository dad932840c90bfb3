#pragma once

#include "HttpClient.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>

namespace NimbraPro {

// Loads pictures from addresses the service sends (proof thumbnails, description images)
// through HttpClient::download: https, or http to loopback hosts, a 30 s time-out and a
// 20 MB cap. Each load is tagged with its requester (a cell, a view): a new load for the same
// requester drops the earlier one, and nothing reaches a requester that is gone, so a
// reused cell never shows the picture of its previous row. The bytes are decoded off the
// main thread. Main thread.
class ImageDownloader
{
public:
    // A null image with the reason when the address was refused, the download failed or the
    // bytes are no picture.
    using Completion = std::function<void(const QImage &image, const QString &error)>;

    ImageDownloader();
    ~ImageDownloader();
    ImageDownloader(const ImageDownloader &) = delete;
    ImageDownloader &operator=(const ImageDownloader &) = delete;

    static ImageDownloader &shared();

    // The completion runs once on a later turn of the main queue, unless the load is dropped.
    void load(const QObject *requester, const QUrl &url, Completion completion);
    // Drops the requester's load, if any; its completion will not run.
    void cancel(const QObject *requester);
    // Loads not yet handed back.
    int pendingCount() const { return int(m_loads.size()); }

private:
    struct Load
    {
        quint64 ticket = 0;
        HttpTaskHandle task;
        QMetaObject::Connection watch;
    };
    void finish(const QObject *requester, quint64 ticket, const HttpResponse &response, const Completion &completion);
    bool isCurrent(const QObject *requester, quint64 ticket) const;
    void forget(const QObject *requester);

    std::map<const QObject *, Load> m_loads;
    quint64 m_nextTicket = 1;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace NimbraPro
