#pragma once

#include "HttpClient.h"

#include <QHash>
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
// A request whose reply was refused as too large is sent again only after a pause that
// doubles with every refusal in a row (1 s, 2 s, 4 s ... up to MaxRefusedSizePauseSeconds);
// asked within the pause, it fails at once with ResponseTooLarge, so callers that re-ask
// every second do not fetch the limit again and again. A reply within the limit ends the pause.
// The pause belongs to what was asked (method, address and the request's kind): another
// request to the same address is sent as usual.
class QtHttpClient final : public HttpClient
{
public:
    QtHttpClient();
    ~QtHttpClient() override;

    HttpTaskHandle send(const HttpRequest &request, Completion completion, UploadProgress uploadProgress = {}) override;
    bool releaseIdleConnections() override;
    void forgetRefusedSizes() override;

    static constexpr int MaxRedirects = 10;
    static constexpr double FirstRefusedSizePauseSeconds = 1;
    static constexpr double MaxRefusedSizePauseSeconds = 64;
    // What Qt's network thread reads ahead of a reply with a size limit.
    static constexpr qint64 ReadBufferBytes = qint64(1) << 20;

private:
    struct RefusedSize
    {
        int refusals = 0;
        double askAgainAt = 0; // Clock::monotonicSeconds()
    };

    void start(const HttpTaskHandle &task);
    void noteOutcome(const QString &asked, const HttpResponse &response);
    void forgetFinished();
    QNetworkAccessManager *manager();
    static void endAtApplicationEnd(QNetworkAccessManager *manager);

    // Main thread only; a child of the application object, and ended as the application's
    // destruction starts, with its network thread.
    QPointer<QNetworkAccessManager> m_manager;
    QList<std::weak_ptr<HttpTask>> m_inFlight; // main thread only
    QHash<QString, RefusedSize> m_refusedSize; // by method, address and kind; main thread only
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace NimbraPro
