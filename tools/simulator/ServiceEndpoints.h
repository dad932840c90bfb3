#pragma once

#include "HttpServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace NimbraPro::Sim {

class Simulator;

// The service's REST endpoints, installed on a Simulator at the paths the kit uses. Every
// host setting of the kit (API, app, app-SDK, questionnaire, error report) points at the one
// simulator, so the path alone tells the endpoints apart:
//
//   POST /                                        creation (plain, or sealed {"e_data"}), OCR
//                                                 data, phone number or e-mail address
//   POST /service/real_time/verification          creation (video KYC)
//   GET  /api/v2/verify/data/<id>[/<language>]    set-up
//   GET  /api/v2/verification/status/<id>         status poll
//   POST /sdk/request/status                      request status
//   POST /api/v2/user_consent                     consent given or cancelled
//   POST /api/v2/set_end_persistent_wait_time, /api/v2/set_persistent_profile,
//        /api/v2/persistent/service/status/<id>, /api/v2/service/status/<id>,
//        /api/v2/service/ocr/status/<id>
//   POST /api/v2/sms/, /api/v2/email              send a code
//   POST /verify/verify_code/, /verify/verify_email_code/
//   POST /api/v2/phone_decline/, /api/v2/email_decline/
//   POST /verify/service_retry, /api/v2/save/timeout/reasons
//   POST /questionnaire-api/get-data, /questionnaire-api/v3/set-data
//   POST /api/sdk/get/sdk/url                     customer poll
//   POST /v3/sdk/error/report                     crash reports
//   GET  /files/bandwidth-test.bin                bandwidth test file
//
// Replies are those of a working service, built from the state below. Scripted replies
// (script(), setScenario()) take their place: error replies, other status codes, bodies that
// are no JSON, slow replies, dropped connections, no reply at all. Requests are recorded by
// the simulator as usual; requests(endpoint) picks out one endpoint's.
//
// A dropped connection drops the exchange: Qt's network stack may send the same request once
// more at once on a new connection, and that immediate resend (same method, target and body,
// within ResendWindowMs) is dropped too without using up a script.
class ServiceEndpoints
{
public:
    enum class Endpoint {
        ApiRoot,
        RealTimeVerification,
        VerificationData,
        VerificationStatus,
        RequestStatus,
        UserConsent,
        EndPersistentWait,
        PersistentProfile,
        PersistentServiceStatus,
        ServiceStatus,
        OcrStatus,
        SendCodePhone,
        SendCodeEmail,
        VerifyCodePhone,
        VerifyCodeEmail,
        DeclinePhone,
        DeclineEmail,
        ServiceRetry,
        Feedback,
        QuestionnaireData,
        QuestionnaireAnswers,
        SdkUrl,
        ErrorReport,
        BandwidthFile,
        DescriptionImage, // the questionnaire's pictures
    };

    // Switches that script every endpoint at once.
    enum class Scenario {
        Success, // working replies
        ErrorReplies, // 200 with {"error": true, "message": ...}
        ServerErrors, // 500 with {"error": true, "message": ...}
        NonJsonBodies, // 200 with an HTML page
        SlowReplies, // working replies after slowReplyMs
        DroppedConnections, // connection closed without a reply
        NoResponse, // connection kept open, never answered
    };

    static constexpr int ResendWindowMs = 200;

    explicit ServiceEndpoints(Simulator &simulator);
    ~ServiceEndpoints();
    ServiceEndpoints(const ServiceEndpoints &) = delete;
    ServiceEndpoints &operator=(const ServiceEndpoints &) = delete;

    static QByteArray method(Endpoint endpoint);
    // The path pattern (a trailing "*" matches the rest).
    static QString pathPattern(Endpoint endpoint);
    static QList<Endpoint> allEndpoints();
    static QString name(Endpoint endpoint);

    // --- state of the simulated service ----------------------------------------
    // Credentials the service accepts; with none set, any Authorization passes.
    void setCredentials(const QString &clientId, const QString &secretKey, const QString &accessToken);
    // The encrypted id of the verification that creation replies announce.
    void setEncryptedId(const QString &encryptedId);
    QString encryptedId() const { return m_encryptedId; }
    // The "data" of the status poll; empty: no status yet ({"error": false, "data": {}}).
    void setVerificationStatus(const QJsonObject &data);
    // The status-poll reply carries the status only from this poll on (1: the first poll).
    void setStatusFromPoll(int poll);
    // The "data" of the set-up reply (a working default is built in).
    void setSetup(const QJsonObject &data);
    // The questionnaire get-data reply (the realistic one by default). It comes in the language
    // the set-up last answered in (else the verification request's), as the service keeps it.
    void setQuestionnaireReply(const QByteArray &reply);
    static QJsonObject defaultSetup();
    // The set-up's "translations" for a language (a list of {"phrase_id", "translation"}). The
    // set-up answers in the language its path names (/verify/data/<id>/<language>), else in
    // the language of the verification request ("language"), and says which in
    // "request"."language_code"; a language without translations keeps the set-up's own.
    void setTranslations(const QString &language, const QJsonArray &translations);
    // The set-up reply's "data" for a language, as the endpoint sends it.
    QJsonObject localisedSetup(const QString &language) const;
    // On: the set-up's "request"."reference" is the reference of the verification request that
    // created the verification (the last one received), as a service answers; off (the default),
    // the set-up keeps its own.
    void setSetupReferenceFromRequest(bool fromRequest);
    // The "reference" of the last verification request received (plain or sealed); empty for none.
    QString lastRequestReference() const;
    // The request-status reply's "event".
    void setRequestStatusEvent(const QString &event);
    // Whether the customer poll finds a pending verification.
    void setCustomerVerificationPending(bool pending);
    // Seal replies to sealed creation requests with the secret key (default on).
    void setSealReplies(bool seal);
    // Size of the bandwidth test file (default 1,500,000 bytes).
    void setBandwidthFileSize(int bytes);
    // Delay of the SlowReplies scenario (default 1500 ms).
    void setSlowReplyMs(int milliseconds);

    // --- scripting ---------------------------------------------------------------
    // The next `times` requests of the endpoint get `reply` (0: every request until changed).
    // Scripts of one endpoint are used in the order they were given.
    void script(Endpoint endpoint, const Reply &reply, int times = 1);
    void setScenario(Scenario scenario);
    // Answers the endpoint's requests with `handler` in place of the working reply, after the
    // scripts and before the scenario, until the scripts are cleared. State a service keeps
    // between requests (counted resends, an accepted code) lives in the handler.
    using Handler = std::function<Reply(const Request &)>;
    void setHandler(Endpoint endpoint, Handler handler);
    // Drops every script, handler and the scenario.
    void clearScripts();
    // The next `times` OCR submissions at the API root get `reply` (0: every one until
    // cleared); creation and contact requests there are not affected.
    void scriptOCR(const Reply &reply, int times = 1);

    // What a working service answers (the scripts, handlers and scenario aside).
    Reply workingReply(Endpoint endpoint, const Request &request);

    static Reply errorReply(const QString &message, int status = 200);
    static Reply nonJsonReply(int status = 200);

    // --- what arrived ----------------------------------------------------------
    QList<Request> requests(Endpoint endpoint) const;
    // The OCR submissions that reached the API root, in order.
    QList<Request> ocrSubmissions() const;
    // An OCR body: {"request_id", "source": "user"} with a service part ("document",
    // "document_two", "address", "background_checks", "aml_for_businesses" or "kyb") that
    // carries no "proof" (a part with one is the result's upload).
    static bool isOCRSubmission(const QJsonObject &body);
    // The endpoint a request was for; none for other paths.
    static std::optional<Endpoint> endpointFor(const QByteArray &method, const QString &path);

    // The payload envelope, written independently of the kit: AES-256-CBC with a random IV
    // in front, key = the first 32 characters of the SHA-256 hex of the key text.
    static QString seal(const QByteArray &json, const QString &keyText);
    static std::optional<QByteArray> open(const QString &eData, const QString &keyText);

private:
    struct Scripted
    {
        Reply reply;
        int remaining = 0; // 0: until changed
    };
    Reply answer(Endpoint endpoint, const Request &request);
    Reply chooseReply(Endpoint endpoint, const Request &request);
    std::optional<Reply> scriptedReply(Endpoint endpoint);
    bool authorized(Endpoint endpoint, const Request &request) const;
    Reply creationReply(const QJsonObject &request);

    Simulator &m_simulator;
    QString m_clientId;
    QString m_secretKey;
    QString m_accessToken;
    QString m_encryptedId = QStringLiteral("enc-sim-0001");
    QJsonObject m_status;
    int m_statusFromPoll = 1;
    int m_statusPolls = 0;
    QJsonObject m_setup;
    QMap<QString, QJsonArray> m_translations;
    QString m_requestLanguage; // of the last creation request
    QString m_setupLanguage; // the set-up last answered in
    bool m_setupReferenceFromRequest = false;
    QByteArray m_questionnaireReply;
    QString m_requestStatusEvent = QStringLiteral("verification.accepted");
    bool m_customerPending = false;
    bool m_sealReplies = true;
    int m_bandwidthFileSize = 1500000;
    int m_slowReplyMs = 1500;
    std::optional<Scenario> m_scenario;
    std::map<Endpoint, std::deque<Scripted>> m_scripts;
    std::deque<Scripted> m_ocrScripts;
    std::map<Endpoint, Handler> m_handlers;
    // The last exchange dropped, to recognise the client's immediate resend of it.
    struct Dropped
    {
        QByteArray method;
        QByteArray target;
        QByteArray body;
        qint64 atMs = 0;
    };
    std::optional<Dropped> m_lastDropped;
    std::shared_ptr<ServiceEndpoints *> m_lifetime; // the simulator's handlers outlive this object
};

} // namespace NimbraPro::Sim
