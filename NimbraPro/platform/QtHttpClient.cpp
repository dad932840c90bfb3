#include "QtHttpClient.h"

#include "ApplicationEnd.h"
#include "Reachability.h"
#include "Scheduler.h"
#include "ServiceSettings.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <algorithm>
#include <cstring>
#include <utility>

namespace NimbraPro {

namespace {

// A body held in parts, read one after the other: Qt reads it as it sends, and no part is
// copied into one buffer.
class PartsDevice : public QIODevice
{
public:
    explicit PartsDevice(QList<QByteArray> parts)
        : m_parts(std::move(parts))
    {
        for (const QByteArray &part : m_parts)
            m_size += part.size();
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 most) override
    {
        qint64 skip = pos();
        qint64 read = 0;
        for (const QByteArray &part : std::as_const(m_parts)) {
            if (read == most)
                break;
            if (skip >= part.size()) {
                skip -= part.size();
                continue;
            }
            const qint64 count = std::min<qint64>(most - read, part.size() - skip);
            std::memcpy(data + read, part.constData() + skip, size_t(count));
            read += count;
            skip = 0;
        }
        return read;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QList<QByteArray> m_parts;
    qint64 m_size = 0;
};

using Error = HttpResponse::Error;

// What one request in flight keeps between the reply's signals.
struct Exchange
{
    HttpTaskHandle task; // held until the task ends, so callers may drop their handle
    QPointer<QNetworkReply> reply;
    QByteArray body;
    Error abortReason = Error::None;
    QString abortMessage;
    QStringList tlsErrors;
    TaskId timeoutId = 0;
};

bool isHttpStatusError(QNetworkReply::NetworkError code)
{
    // Qt reports 4xx and 5xx statuses as errors; here they are replies like any other.
    return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError)
        || code == QNetworkReply::ProtocolInvalidOperationError
        || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

Error transportError(QNetworkReply::NetworkError code, const QUrl &url)
{
    switch (code) {
    case QNetworkReply::NoError:
        return Error::None;
    case QNetworkReply::TimeoutError:
        return Error::TimedOut;
    case QNetworkReply::OperationCanceledError:
        return Error::Cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return Error::TlsFailure;
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolUnknownError: // a redirect to a scheme other than http(s)
        return Error::InsecureAddress;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        // Without any network path the failure is reported as such, as callers tell the
        // user about it differently. Loopback needs no network.
        if (!ServiceSettings::isLoopbackHost(url.host()) && !Reachability::shared().isReachable())
            return Error::NotConnected;
        return Error::ConnectionFailed;
    default:
        return Error::Other;
    }
}

// Line breaks or controls in the method or a header would let a value forge further header lines.
bool isWellFormed(const HttpRequest &request, QString *reason)
{
    const auto isToken = [](const QByteArray &text) {
        return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
            return c > 0x20 && c < 0x7f && !QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c);
        });
    };
    if (!isToken(request.method)) {
        *reason = QStringLiteral("not a valid method: %1").arg(QString::fromLatin1(request.method));
        return false;
    }
    for (const auto &field : request.headers) {
        const bool controlInValue = std::any_of(
            field.second.begin(), field.second.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        if (!isToken(field.first) || controlInValue) {
            *reason = QStringLiteral("not a valid header field: %1").arg(QString::fromLatin1(field.first));
            return false;
        }
    }
    return true;
}

bool redirectAllowed(const QUrl &from, const QUrl &to)
{
    if (!HttpClient::isAllowedUrl(to))
        return false;
    // Never from https down to plain http, even on loopback.
    return to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        || from.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

bool sameOrigin(const QUrl &first, const QUrl &second)
{
    const auto defaultPort = [](const QUrl &url) {
        return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    };
    return first.scheme().compare(second.scheme(), Qt::CaseInsensitive) == 0
        && first.host().compare(second.host(), Qt::CaseInsensitive) == 0
        && first.port(defaultPort(first)) == second.port(defaultPort(second));
}

bool carriesCredentials(const HttpRequest &request)
{
    return request.hasHeader("Authorization") || request.hasHeader("Proxy-Authorization")
        || request.hasHeader("Cookie");
}

HttpHeaders replyHeaders(const QNetworkReply *reply)
{
    HttpHeaders headers;
    for (const auto &pair : reply->rawHeaderPairs())
        headers.append({ pair.first, pair.second });
    return headers;
}

void abortExchange(const std::shared_ptr<Exchange> &exchange, Error reason, const QString &message)
{
    if (exchange->abortReason == Error::None) {
        exchange->abortReason = reason;
        exchange->abortMessage = message;
    }
    if (exchange->reply)
        exchange->reply->abort(); // emits finished at once
}

} // namespace

QtHttpClient::QtHttpClient() = default;

QtHttpClient::~QtHttpClient()
{
    m_lifetime.reset();
    const auto inFlight = std::exchange(m_inFlight, {});
    for (const auto &weak : inFlight) {
        if (auto task = weak.lock())
            task->finish(HttpResponse::failure(Error::Cancelled), HttpTask::Delivery::NextTurn);
    }
    delete m_manager;
}

QNetworkAccessManager *QtHttpClient::manager()
{
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(QCoreApplication::instance());
        // No disk cache is installed; each request also asks for a fresh reply.
        m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
        endAtApplicationEnd(m_manager);
    }
    return m_manager;
}

namespace {
// Never destroyed: the post routine may run from exit(), after function statics are gone.
QList<QPointer<QNetworkAccessManager>> &openManagers()
{
    static auto *managers = new QList<QPointer<QNetworkAccessManager>>;
    return *managers;
}

void deleteOpenManagers()
{
    // Their replies go with them, without their completions: nothing may run now.
    for (const QPointer<QNetworkAccessManager> &open : std::exchange(openManagers(), {}))
        delete open.data();
}
} // namespace

void QtHttpClient::endAtApplicationEnd(QNetworkAccessManager *manager)
{
    // A manager's network thread runs until the manager goes. As a child of the application it
    // would go only after the application's own destructor has run, and an event the thread
    // handled meanwhile (a peer closing a kept-alive connection) went through an application
    // half torn down.
    runAtApplicationEnd<deleteOpenManagers>();
    openManagers().removeAll(nullptr);
    openManagers().append(manager);
}

void QtHttpClient::forgetFinished()
{
    m_inFlight.removeIf([](const std::weak_ptr<HttpTask> &weak) {
        auto inFlight = weak.lock();
        return !inFlight || inFlight->isFinished();
    });
}

bool QtHttpClient::releaseIdleConnections()
{
    forgetFinished();
    if (!m_manager || !m_inFlight.isEmpty())
        return false;
    // The manager's connection cache and its network thread go with it; it is made again on
    // the next request.
    delete m_manager;
    return true;
}

void QtHttpClient::noteOutcome(const QString &asked, const HttpResponse &response)
{
    if (response.error == Error::ResponseTooLarge) {
        RefusedSize &refused = m_refusedSize[asked];
        const double pause = std::min(
            FirstRefusedSizePauseSeconds * double(1LL << std::min(refused.refusals, 30)), MaxRefusedSizePauseSeconds);
        ++refused.refusals;
        refused.askAgainAt = Clock::monotonicSeconds() + pause;
    } else if (response.hasResponse() && !response.isTransportFailure()) {
        m_refusedSize.remove(asked);
    }
}

void QtHttpClient::forgetRefusedSizes()
{
    m_refusedSize.clear();
}

HttpTaskHandle QtHttpClient::send(const HttpRequest &request, Completion completion, UploadProgress uploadProgress)
{
    auto task = std::make_shared<HttpTask>(request, std::move(completion), std::move(uploadProgress));
    if (MainQueue::isMainThread()) {
        start(task);
    } else {
        MainQueue::async([this, task, alive = std::weak_ptr<int>(m_lifetime)] {
            if (alive.expired())
                task->finish(HttpResponse::failure(Error::Cancelled), HttpTask::Delivery::NextTurn);
            else
                start(task);
        });
    }
    return task;
}

void QtHttpClient::start(const HttpTaskHandle &task)
{
    if (task->isFinished())
        return; // cancelled before it started
    const HttpRequest &request = task->request();

    QString reason;
    if (!isAllowedUrl(request.url, &reason)) {
        task->finish(HttpResponse::failure(Error::InsecureAddress, reason), HttpTask::Delivery::NextTurn);
        return;
    }
    if (!isWellFormed(request, &reason)) {
        task->finish(HttpResponse::failure(Error::InvalidRequest, reason), HttpTask::Delivery::NextTurn);
        return;
    }

    const QString asked = QString::fromLatin1(request.method + ' ' + request.url.toEncoded() + ' ' + request.kind);
    if (const auto refused = m_refusedSize.constFind(asked); refused != m_refusedSize.cend()) {
        const double wait = refused->askAgainAt - Clock::monotonicSeconds();
        if (wait > MaxRefusedSizePauseSeconds) {
            m_refusedSize.erase(refused); // from another clock (a test's)
        } else if (wait > 0) {
            // Answered as the last time, without fetching it again.
            task->finish(HttpResponse::failure(Error::ResponseTooLarge,
                             QStringLiteral("reply refused as too large; asked again within its pause of %1 s")
                                 .arg(wait, 0, 'f', 1)),
                HttpTask::Delivery::NextTurn);
            return;
        }
    }

    QNetworkRequest networkRequest(request.url);
    for (const auto &field : request.headers)
        networkRequest.setRawHeader(field.first, field.second);
    if (request.bodySize() > 0 && !request.hasHeader("Content-Type"))
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    networkRequest.setMaximumRedirectsAllowed(MaxRedirects);
    networkRequest.setTransferTimeout(0); // the scheduler owns the time-out

    forgetFinished();
    m_inFlight.append(task);

    auto exchange = std::make_shared<Exchange>();
    exchange->task = task;
    QNetworkReply *reply = nullptr;
    if (request.bodyParts.isEmpty()) {
        reply = manager()->sendCustomRequest(networkRequest, request.method, request.body);
    } else {
        auto *parts = new PartsDevice(request.bodyParts);
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, parts->size());
        reply = manager()->sendCustomRequest(networkRequest, request.method, parts);
        parts->setParent(reply);
    }
    exchange->reply = reply;

    const qint64 maxBytes = request.maxResponseBytes;
    // The limit is checked here, on the main thread, which may be busy for a while; Qt's network
    // thread stops reading once this much waits unread, so a long reply never piles up behind
    // it. Qt passes the size on to its network thread only once the request is under way there,
    // a turn after this one: set now, it would be dropped, and a reply would be read at full
    // speed whatever the main thread does.
    if (maxBytes > 0) {
        const qint64 readAhead = std::min(maxBytes + 1, ReadBufferBytes);
        QMetaObject::invokeMethod(
            reply, [reply, readAhead] { reply->setReadBufferSize(readAhead); }, Qt::QueuedConnection);
    }
    const QUrl originalUrl = request.url;
    // Qt sends every header of the request again to the redirect's target: credentials may
    // go there only when it is the origin they were meant for.
    const bool withCredentials = carriesCredentials(request);

    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [exchange](qint64 sent, qint64 total) {
        auto task = exchange->task;
        if (task && total > 0)
            task->reportUploadProgress(sent, total);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [exchange, maxBytes] {
        if (maxBytes <= 0 || !exchange->reply)
            return;
        bool known = false;
        const qint64 announced = exchange->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > maxBytes)
            abortExchange(exchange, Error::ResponseTooLarge,
                QStringLiteral("reply of %1 bytes is over the limit of %2").arg(announced).arg(maxBytes));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange, maxBytes] {
        if (!exchange->reply || exchange->abortReason != Error::None)
            return;
        // Read straight onto the body, and not at all once the limit is passed: a reply of
        // many megabytes was copied twice for every chunk.
        const qint64 available = exchange->reply->bytesAvailable();
        const qsizetype held = exchange->body.size();
        if (maxBytes > 0 && held + available > maxBytes) {
            abortExchange(
                exchange, Error::ResponseTooLarge, QStringLiteral("reply is over the limit of %1 bytes").arg(maxBytes));
            return;
        }
        exchange->body.resize(held + available);
        const qint64 read = exchange->reply->read(exchange->body.data() + held, available);
        exchange->body.resize(held + std::max<qint64>(0, read));
    });
    QObject::connect(
        reply, &QNetworkReply::redirected, reply, [exchange, originalUrl, withCredentials](const QUrl &target) {
            if (!exchange->reply)
                return;
            const QUrl from = exchange->reply->url().isValid() ? exchange->reply->url() : originalUrl;
            if (withCredentials && !sameOrigin(originalUrl, target)) {
                abortExchange(exchange, Error::InsecureAddress,
                    QStringLiteral("redirect of a request with credentials to another origin refused: %1")
                        .arg(target.toDisplayString()));
            } else if (redirectAllowed(from, target)) {
                exchange->body.clear();
                emit exchange->reply->redirectAllowed();
            } else {
                abortExchange(exchange, Error::InsecureAddress,
                    QStringLiteral("redirect to %1 refused").arg(target.toDisplayString()));
            }
        });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [exchange](const QList<QSslError> &errors) {
        // Recorded for the message only; the errors are never ignored, so the reply fails.
        for (const QSslError &error : errors)
            exchange->tlsErrors.append(error.errorString());
    });
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [this, exchange, asked, alive = std::weak_ptr<int>(m_lifetime)] {
            QNetworkReply *reply = exchange->reply;
            if (!reply)
                return;
            reply->deleteLater();
            MainQueue::cancel(exchange->timeoutId);
            exchange->timeoutId = 0;
            auto task = exchange->task;
            if (!task || task->isFinished())
                return;

            HttpResponse response;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            response.statusCode = status.isValid() ? status.toInt() : 0;
            response.headers = replyHeaders(reply);
            response.url = reply->url();

            if (exchange->abortReason != Error::None) {
                response.error = exchange->abortReason;
                response.errorString = exchange->abortMessage.isEmpty() ? HttpResponse::errorName(exchange->abortReason)
                                                                        : exchange->abortMessage;
            } else if (reply->error() != QNetworkReply::NoError
                && !(response.statusCode > 0 && isHttpStatusError(reply->error()))) {
                response.error = transportError(reply->error(), reply->url());
                response.errorString = reply->errorString();
                if (!exchange->tlsErrors.isEmpty())
                    response.errorString += QStringLiteral(": ") + exchange->tlsErrors.join(QStringLiteral("; "));
            } else {
                exchange->body += reply->readAll();
                if (task->request().maxResponseBytes > 0 && exchange->body.size() > task->request().maxResponseBytes) {
                    response.error = Error::ResponseTooLarge;
                    response.errorString = HttpResponse::errorName(Error::ResponseTooLarge);
                } else {
                    response.body = std::move(exchange->body);
                }
            }
            exchange->body.clear();
            if (!alive.expired())
                noteOutcome(asked, response);
            task->finish(response);
        });

    task->setCleanup([exchange] {
        MainQueue::cancel(exchange->timeoutId);
        exchange->timeoutId = 0;
        exchange->task.reset();
        // The task has its result already; aborting only frees the connection.
        if (exchange->reply && !exchange->reply->isFinished())
            abortExchange(exchange, Error::Cancelled, QString());
    });

    exchange->timeoutId = MainQueue::asyncAfter(request.effectiveTimeoutSeconds(), [exchange] {
        exchange->timeoutId = 0;
        auto task = exchange->task;
        if (!task || task->isFinished())
            return;
        abortExchange(exchange, Error::TimedOut, QString());
        if (!task->isFinished()) // the reply was gone already
            task->finish(HttpResponse::failure(Error::TimedOut));
    });
}

} // namespace NimbraPro
