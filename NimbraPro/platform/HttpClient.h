#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace NimbraPro {

// Header fields in the order they were set; names compare without regard to case.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    static constexpr double DefaultTimeoutSeconds = 60;

    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // When any, the body in parts sent one after the other in place of `body`: a large body
    // (a submission's documents) is never copied into one piece.
    QList<QByteArray> bodyParts;
    // A value that is not positive (or not a number) means DefaultTimeoutSeconds.
    double timeoutSeconds = DefaultTimeoutSeconds;
    // 0: no limit. A reply whose announced or received body is larger fails with ResponseTooLarge.
    qint64 maxResponseBytes = 0;
    // What is asked, where one address serves several requests (the service's API root takes
    // creations, uploads, form values and contact details); empty: the address says it.
    QByteArray kind;

    HttpRequest() = default;
    HttpRequest(QByteArray method, QUrl url, double timeoutSeconds = DefaultTimeoutSeconds);

    // Replaces every earlier field of that name.
    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // Compact JSON body with "Content-Type: application/json".
    void setJsonBody(const QJsonDocument &document);
    qint64 bodySize() const;
    // The body in one piece (the parts copied together: for stand-ins and tests).
    QByteArray wholeBody() const;
    double effectiveTimeoutSeconds() const;
};

struct HttpResponse
{
    enum class Error {
        None,
        TimedOut, // the request's time-out passed
        NotConnected, // no network path while the request failed
        ConnectionFailed, // refused, reset, closed without reply, host not found
        Cancelled, // HttpTask::cancel()
        InsecureAddress, // not https (plain http only to loopback hosts), also on redirect
        TlsFailure, // handshake or certificate check failed
        ResponseTooLarge, // over the request's maxResponseBytes
        InvalidRequest, // no usable URL or method
        Other,
    };

    // 0 when no HTTP response arrived. A failure after the status line keeps the status
    // and headers but not the partial body.
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;
    QUrl url; // the address that answered, after redirects
    Error error = Error::None;
    QString errorString;

    bool hasResponse() const { return statusCode > 0; }
    bool isTransportFailure() const { return error != Error::None; }
    QByteArray header(const QByteArray &name) const;
    // The body as a JSON object or array document; null when it is neither.
    QJsonDocument json(QJsonParseError *parseError = nullptr) const;
    // Any JSON value, top-level texts and numbers included; empty when the body is no JSON.
    std::optional<QJsonValue> jsonValue() const;

    static HttpResponse reply(int statusCode, const QByteArray &body, const HttpHeaders &headers = {});
    static HttpResponse jsonReply(int statusCode, const QJsonDocument &document);
    static HttpResponse failure(Error error, const QString &errorString = {});
    static QString errorName(Error error);
};

// One request in flight. The client keeps it alive until its completion has run, so callers
// may drop the handle. Completions and progress run on the main thread.
class HttpTask : public std::enable_shared_from_this<HttpTask>
{
public:
    using Completion = std::function<void(const HttpResponse &)>;
    using UploadProgress = std::function<void(qint64 bytesSent, qint64 bytesTotal)>;

    HttpTask(HttpRequest request, Completion completion, UploadProgress uploadProgress);
    ~HttpTask();
    HttpTask(const HttpTask &) = delete;
    HttpTask &operator=(const HttpTask &) = delete;

    const HttpRequest &request() const { return m_request; }
    bool isFinished() const { return m_finished.load(); }
    // Stops the request; its completion runs once, on a later turn of the main queue, with
    // Error::Cancelled, unless a result was delivered already. Callable from any thread.
    void cancel();

    // For HttpClient implementations (main thread only).
    enum class Delivery { Now, NextTurn };
    // The first result wins; later ones are dropped. Returns whether this one was taken.
    bool finish(const HttpResponse &response, Delivery delivery = Delivery::Now);
    void reportUploadProgress(qint64 bytesSent, qint64 bytesTotal);
    // Runs when the task ends for any reason (cancel, time-out, result), once.
    void setCleanup(std::function<void()> cleanup);

private:
    void cancelOnMain();

    HttpRequest m_request;
    Completion m_completion;
    UploadProgress m_uploadProgress;
    std::function<void()> m_cleanup;
    std::atomic<bool> m_finished { false };
};

using HttpTaskHandle = std::shared_ptr<HttpTask>;

// Sends HTTP requests for the kit. Completions always run on the main thread and never
// inside send(), whichever thread send() was called on.
class HttpClient
{
public:
    using Completion = HttpTask::Completion;
    using UploadProgress = HttpTask::UploadProgress;

    // Replies of the service's JSON interface, the final upload's included.
    static constexpr qint64 JsonReplyMaxBytes = 8 * 1024 * 1024;
    // Downloads of addresses that come from the service (pictures, thumbnails).
    static constexpr double DownloadTimeoutSeconds = 30;
    static constexpr qint64 DownloadMaxBytes = 20 * 1000 * 1000;

    virtual ~HttpClient(); // uninstalls itself when installed

    virtual HttpTaskHandle send(const HttpRequest &request, Completion completion, UploadProgress uploadProgress = {})
        = 0;

    // When no request is in flight, closes the idle connections and lets go of what the network
    // stack keeps for them (its threads, buffers, TLS sessions); the next request starts afresh.
    // True when something was let go.
    virtual bool releaseIdleConnections() { return false; }

    // Forgets the addresses whose replies were refused as too large, so the next verification
    // asks them without a pause.
    virtual void forgetRefusedSizes() { }

    // A GET limited to https (or loopback http), DownloadTimeoutSeconds and DownloadMaxBytes.
    HttpTaskHandle download(const QUrl &url, Completion completion);

    // https anywhere; http only to loopback hosts. Everything else (ws, file, ftp...) is refused.
    static bool isAllowedUrl(const QUrl &url, QString *error = nullptr);

    // The installed client, or the Qt network client.
    static HttpClient &shared();
    // Installs a client (not owned), for tests; nullptr restores the Qt network client.
    static void install(HttpClient *client);
};

} // namespace NimbraPro

Q_DECLARE_METATYPE(NimbraPro::HttpResponse::Error)
