/*
 * Fills in requests and answers as plain values, ends each HTTP task exactly once, and picks the
 * client the process uses. A client carries a request in an HttpTask; a result or a cancel both go
 * through finish(), where an atomic flag lets the first one in and drops the rest. The outcome
 * reaches the completion as an HttpResponse, either an HTTP reply or a failure with an Error.
 * shared() and install() meet in one atomic pointer, which does not own the client it names.
 */
#include "HttpClient.h"

#include "QtHttpClient.h"
#include "Scheduler.h"
#include "ServiceSettings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace NimbraPro {

namespace {

// Null means that shared() falls back to the Qt network client.
std::atomic<HttpClient *> installedClient { nullptr };

// The first match wins. An absent field and a field with an empty value both give an empty array;
// hasHeader() tells them apart.
QByteArray findHeader(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return {};
}

} // namespace

// --- HttpRequest -------------------------------------------------------------

HttpRequest::HttpRequest(QByteArray method, QUrl url, double timeoutSeconds)
    : method(std::move(method))
    , url(std::move(url))
    , timeoutSeconds(timeoutSeconds)
{ }

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Removing first keeps one field per name. Setting "content-type" after "Content-Type" leaves
    // a single field, at the end of the list and in the new spelling.
    headers.removeIf([&name](const auto &field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({ name, value });
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.begin(), headers.end(),
        [&name](const auto &field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
}

void HttpRequest::setJsonBody(const QJsonDocument &document)
{
    body = document.toJson(QJsonDocument::Compact);
    setHeader("Content-Type", "application/json");
}

qint64 HttpRequest::bodySize() const
{
    // One part is enough to put `body` out of use: with parts of 3 and 5 bytes the size is 8,
    // whatever `body` holds. wholeBody() chooses the same way, so the two agree.
    if (bodyParts.isEmpty())
        return body.size();
    qint64 size = 0;
    for (const QByteArray &part : bodyParts)
        size += part.size();
    return size;
}

QByteArray HttpRequest::wholeBody() const
{
    return bodyParts.isEmpty() ? body : bodyParts.join();
}

// Comparisons with NaN are false, so the negated test catches it where `timeoutSeconds <= 0` would
// let it through. Infinity is greater than zero and needs its own test. Thus -5, NaN and infinity
// become 60, while 0.5 stays 0.5.
double HttpRequest::effectiveTimeoutSeconds() const
{
    // Zero, negative or NaN would mean "give up at once" or "never"; neither is wanted.
    if (!(timeoutSeconds > 0) || std::isinf(timeoutSeconds))
        return DefaultTimeoutSeconds;
    return timeoutSeconds;
}

// --- HttpResponse ------------------------------------------------------------

QByteArray HttpResponse::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

QJsonDocument HttpResponse::json(QJsonParseError *parseError) const
{
    return QJsonDocument::fromJson(body, parseError);
}

// Qt parses only an object or array as a document, so other values take a second pass: the body "
// 42 " fails at first, is trimmed and wrapped to "[42]", and yields 42. A body of `null` gives a
// JSON null value, which is not the same as nullopt.
std::optional<QJsonValue> HttpResponse::jsonValue() const
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError) {
        if (document.isObject())
            return QJsonValue(document.object());
        return QJsonValue(document.array());
    }
    // Top-level texts and numbers: parse them as the only element of an array.
    const QByteArray trimmed = body.trimmed();
    // An object or array that failed the first parse is broken, and wrapping would not mend it.
    if (trimmed.isEmpty() || trimmed.startsWith('{') || trimmed.startsWith('['))
        return std::nullopt;
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + trimmed + "]", &parseError);
    // The size check refuses a body such as `1,2`: it is no JSON value, yet wrapped it parses as
    // an array of two.
    if (parseError.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return std::nullopt;
    return wrapped.array().first();
}

HttpResponse HttpResponse::reply(int statusCode, const QByteArray &body, const HttpHeaders &headers)
{
    // `error` stays None for any status, so a 500 is a reply and not a transport failure.
    HttpResponse response;
    response.statusCode = statusCode;
    response.body = body;
    response.headers = headers;
    return response;
}

HttpResponse HttpResponse::jsonReply(int statusCode, const QJsonDocument &document)
{
    return reply(statusCode, document.toJson(QJsonDocument::Compact), { { "Content-Type", "application/json" } });
}

// The status code stays 0, so hasResponse() is false for the result.
HttpResponse HttpResponse::failure(Error error, const QString &errorString)
{
    HttpResponse response;
    response.error = error;
    response.errorString = errorString.isEmpty() ? errorName(error) : errorString;
    return response;
}

QString HttpResponse::errorName(Error error)
{
    // Without a default label the compiler can warn when a new Error value has no text here.
    switch (error) {
    case Error::None:
        return QStringLiteral("no error");
    case Error::TimedOut:
        return QStringLiteral("The request timed out.");
    case Error::NotConnected:
        return QStringLiteral("The Internet connection appears to be offline.");
    case Error::ConnectionFailed:
        return QStringLiteral("Could not connect to the server.");
    case Error::Cancelled:
        return QStringLiteral("cancelled");
    case Error::InsecureAddress:
        return QStringLiteral("The address is not allowed: only https, or http to this device.");
    case Error::TlsFailure:
        return QStringLiteral("A secure connection to the server cannot be made.");
    case Error::ResponseTooLarge:
        return QStringLiteral("The reply is too large.");
    case Error::InvalidRequest:
        return QStringLiteral("The request is not valid.");
    case Error::Other:
        break;
    }
    return QStringLiteral("An unknown error occurred.");
}

// --- HttpTask ----------------------------------------------------------------

HttpTask::HttpTask(HttpRequest request, Completion completion, UploadProgress uploadProgress)
    : m_request(std::move(request))
    , m_completion(std::move(completion))
    , m_uploadProgress(std::move(uploadProgress))
{ }

// Destroying an unfinished task runs neither its completion nor its cleanup; only finish() does
// that.
HttpTask::~HttpTask() = default;

void HttpTask::cancel()
{
    // Just a shortcut: a result may still arrive before the main thread gets to the cancel, and
    // finish() then settles which one counts.
    if (m_finished.load())
        return;
    // The weak pointer keeps a queued cancel from prolonging the task's life. It also means that
    // the task must be owned by a shared_ptr, or cancel() has no effect.
    MainQueue::runOnMain([weak = weak_from_this()] {
        if (auto task = weak.lock())
            task->cancelOnMain();
    });
}

void HttpTask::cancelOnMain()
{
    // NextTurn keeps the completion from running in the middle of the code that called cancel().
    finish(HttpResponse::failure(HttpResponse::Error::Cancelled), Delivery::NextTurn);
}

bool HttpTask::finish(const HttpResponse &response, Delivery delivery)
{
    // Reading and setting the flag in one step also covers re-entry: if the cleanup stops a
    // transfer and that reports another result, the inner call returns false.
    if (m_finished.exchange(true))
        return false;
    // The callbacks leave the members before any outside code runs, so the finished task no longer
    // holds what they captured. A moved-from std::function has an unspecified state, hence the
    // explicit nullptr.
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    m_uploadProgress = nullptr;
    // Cleanup comes before the completion, and also runs when there is no completion.
    if (auto cleanup = std::move(m_cleanup)) {
        m_cleanup = nullptr;
        cleanup();
    }
    if (!completion)
        return true;
    if (delivery == Delivery::Now)
        completion(response);
    else
        MainQueue::async([completion = std::move(completion), response] { completion(response); });
    return true;
}

void HttpTask::reportUploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    if (m_finished.load() || !m_uploadProgress)
        return;
    auto progress = m_uploadProgress; // the callback may cancel the task
    progress(bytesSent, bytesTotal);
}

// Has to be called before the task ends: finish() takes the cleanup once, and one set later would
// not run.
void HttpTask::setCleanup(std::function<void()> cleanup)
{
    m_cleanup = std::move(cleanup);
}

// --- HttpClient --------------------------------------------------------------

HttpClient::~HttpClient()
{
    // The exchange writes to its first argument on failure, so it needs a local copy. When another
    // client has been installed since, the pointer is left alone.
    HttpClient *self = this;
    installedClient.compare_exchange_strong(self, nullptr);
}

HttpTaskHandle HttpClient::download(const QUrl &url, Completion completion)
{
    HttpRequest request("GET", url, DownloadTimeoutSeconds);
    request.maxResponseBytes = DownloadMaxBytes;
    return send(request, std::move(completion));
}

bool HttpClient::isAllowedUrl(const QUrl &url, QString *error)
{
    // Plain http passes this first test; whether its host is acceptable is left to
    // ServiceSettings.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        if (error)
            *error = QStringLiteral("unsupported scheme: %1").arg(url.toDisplayString());
        return false;
    }
    return ServiceSettings::isAllowedAddress(url, error);
}

HttpClient &HttpClient::shared()
{
    if (HttpClient *client = installedClient.load())
        return *client;
    // Created on the first call that finds no installed client, and not deleted, so it stays
    // usable while other static objects are destroyed at exit.
    static QtHttpClient *networkClient = new QtHttpClient;
    return *networkClient;
}

void HttpClient::install(HttpClient *client)
{
    installedClient.store(client);
}

} // namespace NimbraPro
