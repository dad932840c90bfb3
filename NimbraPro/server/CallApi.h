#pragma once

#include "NimbraPro/platform/HttpClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace NimbraPro {

// The kit's client for the service's REST interface. It keeps no state: make one for each
// request (`CallApi().postRequest(...)`) and drop it; the request keeps its completion alive.
//
// Replies reach the completion as one value, on the main thread:
//   - a QVariantMap parsed from a status-200 body;
//   - for other statuses, whatever JSON value the body holds (QVariantMap, QVariantList,
//     QString, number, bool, or QVariant::fromValue(nullptr) for null);
//   - one of the fixed dictionaries (internetNotConnectedReply(), failedReply(),
//     requestTimeoutReply());
//   - an invalid QVariant: "no value".
// Some failures end an operation without calling the completion at all; each operation says
// which. A request that a screen waits on is made with Answer::Always instead: then the
// completion of postRequest, postRequestStatus, postQuestionnaireRequest, postEncryptedRequest,
// postRealTimeVerification, postFeedback and getRequest runs exactly once, and what the rule would drop (a
// body that is no JSON or does not decode, a status-200 value that is no dictionary, offline
// or an unusable address where nothing is sent) arrives as no value, on a later turn of the
// main queue when nothing was sent.
//
// POST requests carry JSON bodies and, unless said otherwise, the Authorization header of
// authorizationHeader(). Before a POST the client checks reachability; offline, nothing is
// sent and the operation does what its comment says.
class CallApi
{
public:
    using Completion = std::function<void(const QVariant &reply)>;
    // Turns a status-200 questionnaire body into the questionnaire model; none (with a reason
    // in `error`) when it does not decode.
    using QuestionnaireDecoder = std::function<std::optional<QVariant>(const QByteArray &body, QString *error)>;

    static constexpr double ShortTimeoutSeconds = 5;
    // Requests without a short time-out of their own.
    static constexpr double DefaultTimeoutSeconds = 60;
    static constexpr double LongStatusTimeoutSeconds = 10;
    static constexpr double VerificationTimeoutSeconds = 500;

    enum class Answer {
        AsRule, // as each operation says
        Always, // the completion runs once, with no value where the rule gives nothing
    };
    explicit CallApi(Answer answer = Answer::AsRule)
        : m_answer(answer)
    { }

    // Names what the next request asks where its address serves several (the API root): a
    // reply refused as too large then pauses only requests of the same kind.
    CallApi &asking(QByteArray kind)
    {
        m_kind = std::move(kind);
        return *this;
    }

    // General reply rule. Offline: completion with internetNotConnectedReply(). Returns the
    // request in flight (none when nothing was sent), for callers that cancel or wait on it.
    HttpTaskHandle postRequest(const QString &clientId, const QString &secretKey, const QString &url, bool shortTimeout,
        const QVariantMap &parameters, Completion completion);
    // General reply rule, delivered to CancelAPIManager::handleCancelResponse (also offline,
    // with internetNotConnectedReply()). The request in flight; none offline.
    HttpTaskHandle postConsentCancellation(const QString &clientId, const QString &secretKey, const QString &url,
        bool shortTimeout, const QVariantMap &parameters);
    // The reply is read and dropped. Offline: nothing.
    void postDeclineRequest(const QString &clientId, const QString &secretKey, const QString &url, bool shortTimeout,
        const QVariantMap &parameters);
    // Request-status rule; 5 s or 10 s; every exchange is logged with "KQMOB71".
    // Offline: a "KQMOB71" record with "error": "No Internet Connection", then no value.
    void postRequestStatus(const QString &clientId, const QString &secretKey, const QString &url, bool shortTimeout,
        const QVariantMap &parameters, Completion completion);
    // Questionnaire-data rule: a status-200 body goes through `decoder` (default: the JSON
    // object as a QVariantMap); other statuses deliver the parsed body. Offline: no value.
    void postQuestionnaireRequest(const QString &clientId, const QString &secretKey, const QString &url,
        bool shortTimeout, const QVariantMap &parameters, Completion completion, QuestionnaireDecoder decoder = {});
    // Answers rule; logged with "KQMOB46". Offline: no value. The request in flight (none when
    // nothing was sent), for a screen the person leaves while it uploads.
    HttpTaskHandle postQuestionnaireAnswers(const QString &clientId, const QString &secretKey, const QString &url,
        const QVariantMap &parameters, Completion completion);
    // The same with the body written already, as JSON text in parts sent one after the other.
    HttpTaskHandle postQuestionnaireAnswers(const QString &clientId, const QString &secretKey, const QString &url,
        QList<QByteArray> jsonBody, Completion completion);
    // Seals the parameters with `encryptionKey` and posts the envelope to apiBaseURL.
    // Verification rule; 500 s. Sealing failed or offline: nothing.
    void postEncryptedRequest(const QString &clientId, const QString &secretKey, const QString &encryptionKey,
        const QVariantMap &parameters, Completion completion);
    // Posts the verification request to apiBaseURL, or to realTimeVerificationURL() when
    // isVideoKYC. Verification rule; 500 s. Offline: nothing.
    void postRealTimeVerification(
        const QString &clientId, const QString &secretKey, const QVariantMap &parameters, Completion completion);
    // appApiV2BaseURL + "save/timeout/reasons", no Authorization, "Accept: application/json".
    // Verification rule; 500 s. Offline: nothing.
    void postFeedback(const QVariantMap &parameters, Completion completion);
    // The customer poll's SDK-URL request: no Authorization. Verification rule; 500 s.
    // Offline: nothing.
    void fetchSDKURL(const QString &url, const QVariantMap &parameters, Completion reply);
    // A request without headers or body and without the reachability check. General rule.
    // A text that is no usable URL delivers the "Failed" dictionary.
    void getRequest(const QString &url, const QByteArray &method, Completion completion);

    // Builds the response-log record and sends it with `code` through the request log.
    static void logResponse(const QString &code, const std::optional<QByteArray> &data, const HttpResponse *response,
        const std::optional<QString> &error);
    // Record entries, in this order, each present only when it applies: "data" (the body as
    // UTF-8 text or "<non-UTF8 data>"), "statusCode", "headers" and "url" (an HTTP response),
    // "error".
    static QVariantMap responseLogRecord(
        const std::optional<QByteArray> &data, const HttpResponse *response, const std::optional<QString> &error);

    // "Basic " + Base64(clientId:secretKey) when both are non-empty; else "Bearer " + accessToken.
    static QByteArray authorizationHeader(const QString &clientId, const QString &secretKey);
    static bool isConnectedToNetwork();
    // The production API host + "service/real_time/verification".
    static QString realTimeVerificationURL();

    // {"Failed": "Internet not connected"}
    static QVariantMap internetNotConnectedReply();
    // {"Failed": description}
    static QVariantMap failedReply(const QString &description);
    // {"reference": "", "event": "", "error": "Request timeout"}
    static QVariantMap requestTimeoutReply();

    // The reply rules, on a finished exchange. Each calls `completion` zero or one time, and
    // once for every transport failure.
    static void applyGeneralRule(const HttpResponse &response, const Completion &completion);
    static void applyVerificationRule(const HttpResponse &response, const Completion &completion);
    // The same, with a top-level "e_data" text delivered as its bytes (QByteArray).
    static void applySealedVerificationRule(const HttpResponse &response, const Completion &completion);
    static void applyRequestStatusRule(const HttpResponse &response, const Completion &completion);
    static void applyAnswersRule(const HttpResponse &response, const Completion &completion);
    static void applyQuestionnaireRule(
        const HttpResponse &response, const Completion &completion, const QuestionnaireDecoder &decoder);

private:
    enum class Authorization { Header, None };
    struct Post
    {
        QString clientId;
        QString secretKey;
        QString url;
        QVariantMap body;
        double timeoutSeconds = DefaultTimeoutSeconds;
        Authorization authorization = Authorization::Header;
        bool acceptJson = false;
        // When any, the JSON text sent as it is (its parts one after the other) in place of `body`.
        QList<QByteArray> jsonParts {};
    };
    // Builds and sends the POST; none when nothing was sent (no URL, body not JSON).
    HttpTaskHandle send(const Post &post, std::function<void(const HttpResponse &)> onReply) const;
    static double timeout(bool shortTimeout) { return shortTimeout ? ShortTimeoutSeconds : DefaultTimeoutSeconds; }
    // Runs `rule` on the completion; with Answer::Always, exactly one call comes of it.
    void deliver(const Completion &completion, const std::function<void(const Completion &)> &rule) const;
    // The completion's call when nothing was sent: none, or no value on the next turn.
    void answerUnsent(const Completion &completion) const;

    Answer m_answer = Answer::AsRule;
    QByteArray m_kind;
};

} // namespace NimbraPro
