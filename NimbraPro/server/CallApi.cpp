/*
 * Sends the kit's JSON requests and turns a finished exchange into at most one value for the
 * caller. A post method checks reachability and hands send() a Post with a reply lambda; when the
 * exchange ends, the lambda runs one of the rules, which picks the value from the transport
 * result, the status and the parsed body. deliver() and answerUnsent() stand between rule and
 * completion and carry out the Answer setting. An empty handle from send() means that the lambda
 * will not run. The globals accessToken, apiBaseURL and isVideoKYC are read when the request is
 * made.
 */
#include "CallApi.h"

#include "CancelAPIManager.h"
#include "EncryptionHelper.h"
#include "JsonSerialization.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/Scheduler.h"
#include "RequestLog.h"
#include "ServiceURLs.h"

#include <QDebug>
#include <QStringDecoder>

namespace NimbraPro {

namespace {

// The body of a completed exchange. A transport failure keeps no body, even after a status line.
std::optional<QByteArray> bodyOf(const HttpResponse &response)
{
    if (!response.hasResponse() || response.isTransportFailure())
        return std::nullopt;
    // An empty body is still a body here: it reaches the parser as zero bytes, while no value
    // means that the exchange did not complete.
    return response.body;
}

// Gives text for transport failures alone; an HTTP status such as 500 is no error here. Since
// bodyOf() gives nothing in just those cases, one response never has both a body and an error.
std::optional<QString> errorOf(const HttpResponse &response)
{
    if (!response.isTransportFailure())
        return std::nullopt;
    // Falls back to the name of the error code when the client supplied no text.
    return response.errorString.isEmpty() ? HttpResponse::errorName(response.error) : response.errorString;
}

// Status 200 delivers only a dictionary; any other status the parsed value. Bodies that do
// not parse deliver nothing.
void deliverParsedBody(
    int statusCode, const QByteArray &body, const CallApi::Completion &completion, QLatin1StringView bytesKey = {})
{
    const std::optional<QVariant> parsed
        = bytesKey.isEmpty() ? JsonSerialization::parse(body) : JsonSerialization::parse(body, bytesKey);
    if (!parsed)
        return;
    // With status 200 the body [1,2] is dropped here, while with status 400 the same body goes on
    // as a list.
    if (statusCode == 200 && parsed->typeId() != QMetaType::QVariantMap)
        return;
    // Called without a test, and an empty std::function would throw, so whoever runs a rule must
    // pass a callable completion.
    completion(*parsed);
}

void logExchange(const QString &code, const HttpResponse &response)
{
    // Without a status line the response goes in as null, which leaves status, headers and address
    // out of the record.
    CallApi::logResponse(code, bodyOf(response), response.hasResponse() ? &response : nullptr, errorOf(response));
}

} // namespace

QVariantMap CallApi::internetNotConnectedReply()
{
    return failedReply(QStringLiteral("Internet not connected"));
}

QVariantMap CallApi::failedReply(const QString &description)
{
    return QVariantMap { { QStringLiteral("Failed"), description } };
}

QVariantMap CallApi::requestTimeoutReply()
{
    return QVariantMap { { QStringLiteral("reference"), QString() }, { QStringLiteral("event"), QString() },
        { QStringLiteral("error"), QStringLiteral("Request timeout") } };
}

QByteArray CallApi::authorizationHeader(const QString &clientId, const QString &secretKey)
{
    // Both parts are needed for Basic: a client id without a secret key falls back to the bearer
    // token held at this moment.
    if (clientId.isEmpty() || secretKey.isEmpty())
        return "Bearer " + accessToken.toUtf8();
    // The two-argument arg() fills both places in one pass, so a "%2" inside the client id stays
    // as it is. For "id" and "key" the result is "Basic aWQ6a2V5".
    return "Basic " + QStringLiteral("%1:%2").arg(clientId, secretKey).toUtf8().toBase64();
}

bool CallApi::isConnectedToNetwork()
{
    return Reachability::shared().isReachable();
}

QString CallApi::realTimeVerificationURL()
{
    return ServiceURLs::realTimeVerificationURL();
}

void CallApi::deliver(const Completion &completion, const std::function<void(const Completion &)> &rule) const
{
    // With no completion the rule is not run at all, so the rules can call theirs unchecked.
    if (!completion)
        return;
    if (m_answer == Answer::AsRule) {
        rule(completion);
        return;
    }
    // The wrapper below holds this flag by reference, so a rule must make its call before it
    // returns; one that kept the completion for later would touch a dead variable.
    bool answered = false;
    rule([&answered, &completion](const QVariant &reply) {
        // The flag is set before the completion runs, and a second call from the same rule is
        // dropped.
        if (std::exchange(answered, true))
            return;
        completion(reply);
    });
    // The rule has ended without a call, for instance on a 200 reply holding a list, so the
    // waiting caller gets no value instead of silence.
    if (!answered)
        completion(QVariant());
}

void CallApi::answerUnsent(const Completion &completion) const
{
    // Queued rather than called directly, so the caller has its empty handle back before the
    // completion runs. The completion is copied because this object may be gone by then.
    if (m_answer == Answer::Always && completion)
        MainQueue::async([completion] { completion(QVariant()); });
}

HttpTaskHandle CallApi::send(const Post &post, std::function<void(const HttpResponse &)> onReply) const
{
    // Requires a full address: "service/x" parses as a valid relative URL but has no scheme or
    // host, so nothing is sent and onReply is never called.
    const QUrl url(post.url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    // Ready-made JSON parts win over post.body, which is serialized only when there are none.
    QList<QByteArray> parts = post.jsonParts;
    if (parts.isEmpty()) {
        const std::optional<QByteArray> body = JsonSerialization::data(post.body);
        if (!body)
            return {};
        parts.append(*body);
    }

    HttpRequest request("POST", url, post.timeoutSeconds);
    if (post.authorization == Authorization::Header)
        request.setHeader("Authorization", authorizationHeader(post.clientId, post.secretKey));
    request.setHeader("Content-Type", "application/json");
    if (post.acceptJson)
        request.setHeader("Accept", "application/json");
    // At least one part exists by now. Several parts stay separate instead of being joined into
    // one more copy of the body.
    if (parts.size() == 1)
        request.body = parts.first();
    else
        request.bodyParts = std::move(parts);
    request.maxResponseBytes = HttpClient::JsonReplyMaxBytes;
    request.kind = m_kind;
    return HttpClient::shared().send(request, std::move(onReply));
}

HttpTaskHandle CallApi::postRequest(const QString &clientId, const QString &secretKey, const QString &url,
    bool shortTimeout, const QVariantMap &parameters, Completion completion)
{
    if (!isConnectedToNetwork()) {
        // Offline the completion runs before this method returns, whatever the Answer setting, so
        // a caller must be ready for it before it holds a handle.
        if (completion)
            completion(internetNotConnectedReply());
        return {};
    }
    // The lambda keeps a copy of this object, since the usual CallApi() temporary is gone when the
    // reply comes and deliver() still needs its answer mode.
    HttpTaskHandle task = send({ clientId, secretKey, url, parameters, timeout(shortTimeout) },
        [self = *this, completion](const HttpResponse &response) {
            self.deliver(completion, [&response](const Completion &rule) { applyGeneralRule(response, rule); });
        });
    // No handle means that the lambda above will never run, so this is the one place left to
    // answer from.
    if (!task)
        answerUnsent(completion);
    return task;
}

HttpTaskHandle CallApi::postConsentCancellation(const QString &clientId, const QString &secretKey, const QString &url,
    bool shortTimeout, const QVariantMap &parameters)
{
    if (!isConnectedToNetwork()) {
        CancelAPIManager::shared().handleCancelResponse(internetNotConnectedReply());
        return {};
    }
    // The reply goes straight to the manager without deliver(), so the Answer setting has no
    // effect here.
    return send({ clientId, secretKey, url, parameters, timeout(shortTimeout) }, [](const HttpResponse &response) {
        applyGeneralRule(
            response, [](const QVariant &reply) { CancelAPIManager::shared().handleCancelResponse(reply); });
    });
}

void CallApi::postDeclineRequest(const QString &clientId, const QString &secretKey, const QString &url,
    bool shortTimeout, const QVariantMap &parameters)
{
    if (!isConnectedToNetwork())
        return;
    // The empty lambda is there because the general rule calls its completion without testing it.
    send({ clientId, secretKey, url, parameters, timeout(shortTimeout) },
        [](const HttpResponse &response) { applyGeneralRule(response, [](const QVariant &) {}); });
}

void CallApi::postRequestStatus(const QString &clientId, const QString &secretKey, const QString &url,
    bool shortTimeout, const QVariantMap &parameters, Completion completion)
{
    if (!isConnectedToNetwork()) {
        // There is no response to describe, so the record holds the error text alone.
        logResponse(QStringLiteral("KQMOB71"), std::nullopt, nullptr, QStringLiteral("No Internet Connection"));
        if (completion)
            completion(QVariant());
        return;
    }
    // Does not use timeout(): the long wait here is 10 seconds, not the default 60.
    const double seconds = shortTimeout ? ShortTimeoutSeconds : LongStatusTimeoutSeconds;
    const bool sent = bool(send(
        { clientId, secretKey, url, parameters, seconds }, [self = *this, completion](const HttpResponse &response) {
            // The direct path bypasses deliver() and its test for an empty completion, so it puts
            // in a function that does nothing.
            if (self.m_answer == Answer::Always)
                self.deliver(
                    completion, [&response](const Completion &rule) { applyRequestStatusRule(response, rule); });
            else
                applyRequestStatusRule(response, completion ? completion : Completion([](const QVariant &) {}));
            // Logged after the rule and apart from it, so an exchange whose reply is dropped still
            // leaves a record.
            logExchange(QStringLiteral("KQMOB71"), response);
        }));
    if (!sent)
        answerUnsent(completion);
}

void CallApi::postQuestionnaireRequest(const QString &clientId, const QString &secretKey, const QString &url,
    bool shortTimeout, const QVariantMap &parameters, Completion completion, QuestionnaireDecoder decoder)
{
    if (!isConnectedToNetwork()) {
        if (completion)
            completion(QVariant());
        return;
    }
    const bool sent = bool(send({ clientId, secretKey, url, parameters, timeout(shortTimeout) },
        [self = *this, completion, decoder](const HttpResponse &response) {
            // The decoder is copied into the reply lambda because the caller's may be gone by
            // then; the inner reference is enough, as deliver() runs the rule at once.
            self.deliver(completion,
                [&response, &decoder](const Completion &rule) { applyQuestionnaireRule(response, rule, decoder); });
        }));
    if (!sent)
        answerUnsent(completion);
}

HttpTaskHandle CallApi::postQuestionnaireAnswers(const QString &clientId, const QString &secretKey, const QString &url,
    const QVariantMap &parameters, Completion completion)
{
    // Parameters that cannot be written as JSON become an empty list, which the overload below
    // treats as nothing to send.
    const std::optional<QByteArray> body = JsonSerialization::data(parameters);
    return postQuestionnaireAnswers(
        clientId, secretKey, url, body ? QList<QByteArray> { *body } : QList<QByteArray>(), std::move(completion));
}

HttpTaskHandle CallApi::postQuestionnaireAnswers(const QString &clientId, const QString &secretKey, const QString &url,
    QList<QByteArray> jsonBody, Completion completion)
{
    if (!isConnectedToNetwork()) {
        if (completion)
            completion(QVariant());
        return nullptr;
    }
    Post post { clientId, secretKey, url, {}, DefaultTimeoutSeconds };
    post.jsonParts = std::move(jsonBody);
    HttpTaskHandle task;
    // This test must stay: with no parts, send() would fall back to the empty body map and post
    // that as if it were the answers.
    if (!post.jsonParts.isEmpty()) {
        task = send(post, [completion](const HttpResponse &response) {
            // Runs without deliver(): the answers rule already calls its completion once for any
            // finished exchange, so the Answer setting matters only when nothing was sent.
            applyAnswersRule(response, completion ? completion : Completion([](const QVariant &) {}));
            logExchange(QStringLiteral("KQMOB46"), response);
        });
    }
    if (!task)
        answerUnsent(completion);
    return task;
}

void CallApi::postEncryptedRequest(const QString &clientId, const QString &secretKey, const QString &encryptionKey,
    const QVariantMap &parameters, Completion completion)
{
    std::optional<QByteArray> envelope = EncryptionHelper::seal(parameters, encryptionKey);
    // A failed seal and a missing network end alike. Unlike postRequest(), nothing is called
    // before the return: the completion gets no value on a later turn, or no call under
    // Answer::AsRule.
    if (!envelope || !isConnectedToNetwork()) {
        answerUnsent(completion);
        return;
    }
    Post post { clientId, secretKey, apiBaseURL, {}, VerificationTimeoutSeconds };
    // With a part set, the empty body map above is ignored and the envelope goes out as it was
    // sealed.
    post.jsonParts = { std::move(*envelope) };
    const bool sent = bool(send(post, [self = *this, completion](const HttpResponse &response) {
        self.deliver(completion, [&response](const Completion &rule) { applySealedVerificationRule(response, rule); });
    }));
    if (!sent)
        answerUnsent(completion);
}

void CallApi::postRealTimeVerification(
    const QString &clientId, const QString &secretKey, const QVariantMap &parameters, Completion completion)
{
    if (!isConnectedToNetwork()) {
        answerUnsent(completion);
        return;
    }
    // The real-time address serves this request only; apiBaseURL stays for every other one.
    const QString url = isVideoKYC ? realTimeVerificationURL() : apiBaseURL;
    const bool sent = bool(send({ clientId, secretKey, url, parameters, VerificationTimeoutSeconds },
        [self = *this, completion](const HttpResponse &response) {
            self.deliver(completion, [&response](const Completion &rule) { applyVerificationRule(response, rule); });
        }));
    if (!sent)
        answerUnsent(completion);
}

void CallApi::postFeedback(const QVariantMap &parameters, Completion completion)
{
    if (!isConnectedToNetwork())
        return;
    // The ids can be empty because Authorization::None keeps send() from building a header out of
    // them; the last value asks for the Accept header.
    Post post { QString(), QString(), ServiceURLs::feedbackURL(), parameters, VerificationTimeoutSeconds,
        Authorization::None, true };
    const bool sent = bool(send(post, [self = *this, completion](const HttpResponse &response) {
        self.deliver(completion, [&response](const Completion &rule) { applyVerificationRule(response, rule); });
    }));
    if (!sent)
        answerUnsent(completion);
}

void CallApi::fetchSDKURL(const QString &url, const QVariantMap &parameters, Completion reply)
{
    if (!isConnectedToNetwork())
        return;
    Post post { QString(), QString(), url, parameters, VerificationTimeoutSeconds, Authorization::None };
    send(post, [reply](const HttpResponse &response) {
        // Tested here because this path does not go through deliver(), and the rule would call an
        // empty function.
        if (reply)
            applyVerificationRule(response, reply);
    });
}

void CallApi::getRequest(const QString &url, const QByteArray &method, Completion completion)
{
    // A text that makes no URL goes to the client as an empty URL, which fails it at once and
    // so reaches the caller as a transport failure.
    HttpRequest request(method, QUrl(url, QUrl::StrictMode), DefaultTimeoutSeconds);
    request.maxResponseBytes = HttpClient::JsonReplyMaxBytes;
    HttpClient::shared().send(request, [self = *this, completion](const HttpResponse &response) {
        self.deliver(completion, [&response](const Completion &rule) { applyGeneralRule(response, rule); });
    });
}

void CallApi::applyGeneralRule(const HttpResponse &response, const Completion &completion)
{
    // These two steps need no else, as a response never has both. A connection lost after a 200
    // status line gives the "Failed" dictionary and nothing more; a complete 404 with a JSON body
    // gives that body.
    if (const std::optional<QString> error = errorOf(response))
        completion(failedReply(*error));
    if (const std::optional<QByteArray> body = bodyOf(response))
        deliverParsedBody(response.statusCode, *body, completion);
}

void CallApi::applyVerificationRule(const HttpResponse &response, const Completion &completion)
{
    // A reply cut after its status line (lost connection, time-out, too large) is no answer either.
    if (!response.hasResponse() || response.isTransportFailure()) {
        // Replaces the reason for the failure with one fixed dictionary, so a refused connection
        // and a time-out look the same to the receiver.
        completion(requestTimeoutReply());
        return;
    }
    if (const std::optional<QByteArray> body = bodyOf(response))
        deliverParsedBody(response.statusCode, *body, completion);
}

void CallApi::applySealedVerificationRule(const HttpResponse &response, const Completion &completion)
{
    if (!response.hasResponse() || response.isTransportFailure()) {
        completion(requestTimeoutReply());
        return;
    }
    // The sealed text stays bytes until it is opened.
    if (const std::optional<QByteArray> body = bodyOf(response))
        deliverParsedBody(response.statusCode, *body, completion, QLatin1StringView("e_data"));
}

void CallApi::applyRequestStatusRule(const HttpResponse &response, const Completion &completion)
{
    if (!response.hasResponse() || response.isTransportFailure()) {
        completion(QVariant());
        return;
    }
    const std::optional<QByteArray> body = bodyOf(response);
    // Three outcomes at 200: a body that is no JSON gives no value, a dictionary is delivered, and
    // another JSON value such as [1] causes no call. With status 500, [1] would be delivered as a
    // list.
    if (response.statusCode == 200) {
        if (!body)
            return;
        const std::optional<QVariant> parsed = JsonSerialization::parse(*body);
        if (!parsed)
            completion(QVariant());
        else if (parsed->typeId() == QMetaType::QVariantMap)
            completion(*parsed);
        return;
    }
    const std::optional<QVariant> parsed = body ? JsonSerialization::parse(*body) : std::nullopt;
    // A body holding JSON null arrives as a valid QVariant, while a missing or unreadable one
    // arrives invalid, so isValid() tells them apart.
    completion(parsed.value_or(QVariant()));
}

void CallApi::applyAnswersRule(const HttpResponse &response, const Completion &completion)
{
    if (!response.hasResponse() || response.isTransportFailure()) {
        completion(QVariant());
        return;
    }
    const std::optional<QByteArray> body = bodyOf(response);
    if (!body)
        return;
    const std::optional<QVariant> parsed = JsonSerialization::parse(*body);
    if (!parsed && response.statusCode == 200)
        qWarning("Questionnaire answers reply is no JSON");
    // The status does not filter the value here: a list is delivered at 200 too, where the general
    // rule would drop it.
    completion(parsed.value_or(QVariant()));
}

void CallApi::applyQuestionnaireRule(
    const HttpResponse &response, const Completion &completion, const QuestionnaireDecoder &decoder)
{
    const std::optional<QByteArray> body = bodyOf(response);
    if (!body) {
        completion(QVariant());
        return;
    }
    if (response.statusCode == 200) {
        QString error;
        std::optional<QVariant> model;
        if (decoder) {
            // The decoder gets the raw bytes and does its own parsing; the dictionary check below
            // applies only when there is no decoder.
            model = decoder(*body, &error);
        } else {
            const std::optional<QVariant> parsed = JsonSerialization::parse(*body);
            if (parsed && parsed->typeId() == QMetaType::QVariantMap)
                model = parsed;
            else
                error = QStringLiteral("the reply is no JSON object");
        }
        // The reason goes to the warning alone. The caller hears nothing from this rule, or no
        // value when deliver() fills in for it.
        if (!model) {
            qWarning().noquote() << "Error converting NSDictionary to model: " + error;
            return;
        }
        completion(*model);
        return;
    }
    // Other statuses bypass the decoder, so the completion may get a plain dictionary or list
    // where a 200 reply gives the model; the receiver has to tell them apart.
    deliverParsedBody(response.statusCode, *body, completion);
}

QVariantMap CallApi::responseLogRecord(
    const std::optional<QByteArray> &data, const HttpResponse *response, const std::optional<QString> &error)
{
    QVariantMap record;
    if (data) {
        // Stateless makes a character cut off at the end of the body count as an error instead of
        // being held back for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() converts only when its result becomes a QString, so this must stay a QString
        // and come before hasError() is read.
        const QString text = decoder.decode(*data);
        record.insert(QStringLiteral("data"), decoder.hasError() ? QStringLiteral("<non-UTF8 data>") : text);
    }
    if (response && response->hasResponse()) {
        record.insert(QStringLiteral("statusCode"), response->statusCode);
        QVariantMap headers;
        for (const auto &field : response->headers) {
            const QString name = QString::fromLatin1(field.first);
            // Cookies and credentials that a reply hands out stay out of the log.
            const QString value = RequestLog::isRedactedKey(name) ? QLatin1String(RequestLog::Redacted)
                                                                  : QString::fromUtf8(field.second);
            // A header that occurs twice is joined: values "a" and then "b" are logged as "a, b".
            // Without this the later one would replace the earlier.
            const QString earlier = headers.value(name).toString();
            headers.insert(name, earlier.isEmpty() ? value : earlier + QStringLiteral(", ") + value);
        }
        record.insert(QStringLiteral("headers"), headers);
        record.insert(
            QStringLiteral("url"), response->url.isEmpty() ? QString() : response->url.toString(QUrl::FullyEncoded));
    }
    // For a reply cut after its status line the record has status, headers, address and this
    // error, but no "data".
    if (error)
        record.insert(QStringLiteral("error"), *error);
    return record;
}

void CallApi::logResponse(const QString &code, const std::optional<QByteArray> &data, const HttpResponse *response,
    const std::optional<QString> &error)
{
    RequestLog::shared().sendLog(code, responseLogRecord(data, response, error));
}

} // namespace NimbraPro
