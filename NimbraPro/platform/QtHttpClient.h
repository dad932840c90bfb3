#pragma once

#include "HttpClient.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <memory>

class QNetworkAccessManager;

namespace NimbraPro {

// HttpClient on QNetworkAccessManager. TLS uses the system trust store and its errors are
// never ignored; plain http goes to loopback hosts only and is refused without touching the
// network elsewhere; redirects are followed only to addresses the same rule allows (never
// from https down to http), and a request that carries credentials (Authorization, Cookie)
// follows a redirect only within its own origin. Time-outs run on the platform scheduler. Requests always run on
// the main thread, which owns the network manager. Destroying the client cancels the requests
// it still has in flight (their completions run with Cancelled, as for HttpTask::cancel()).
class QtHttpClient final : public HttpClient
{
public:
    QtHttpClient();
    ~QtHttpClient() override;

    HttpTaskHandle send(const HttpRequest &request, Completion completion, UploadProgress uploadProgress = {}) override;
    bool releaseIdleConnections() override;

    static constexpr int MaxRedirects = 10;

private:
    void start(const HttpTaskHandle &task);
    void forgetFinished();
    QNetworkAccessManager *manager();

    // Main thread only; owned by the application object so that it goes before the application.
    QPointer<QNetworkAccessManager> m_manager;
    QList<std::weak_ptr<HttpTask>> m_inFlight; // main thread only
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace NimbraPro
