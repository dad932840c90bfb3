#pragma once

#include "CallApi.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace NimbraPro {

// The catalogue of the kit's REST requests: for each, the address, the body, the credentials,
// the time-out and the request-log entry the sender writes just before it. Screens call these
// instead of putting requests together themselves; what they do with a reply is theirs.
//
// Credentials: "stored" passes clientId and secretKey (Basic when both are set, else Bearer
// with accessToken); "bearer" passes two empty texts (always "Bearer " + accessToken).
// Requests whose address cannot be made send nothing and call nothing, except the ones a
// screen waits on - creation, set-up, consent and questionnaire data - which always end in one
// call of their completion (CallApi::Answer::Always): no value where nothing usable came back.
// While consent is due (consentDue()) the requests that carry what the person typed or chose -
// the OCR form values, the phone number or e-mail address, the code, the questionnaire answers
// and the help sheet's reason and text - are neither logged nor sent, nor is the request that
// has a code sent to the person's phone or mailbox; their completion gets no value on the next
// turn.
class ServiceEndpoints
{
public:
    using Completion = CallApi::Completion;

    // What a request to the API root asks (HttpRequest::kind): a reply refused as too large
    // pauses the requests of its own kind only.
    static constexpr const char *CreationKind = "creation";
    static constexpr const char *FinalUploadKind = "final-upload";
    static constexpr const char *OCRValuesKind = "ocr-values";
    static constexpr const char *ContactInputKind = "contact-input";

    // The verification request, sealed with secretKey, to apiBaseURL. Stored credentials,
    // 500 s, not logged.
    static void createVerificationSealed(const QVariantMap &request, Completion completion);
    // The verification request in the clear to apiBaseURL (the real-time address when
    // isVideoKYC). Stored credentials, 500 s, logged "KQMOB42".
    static void createVerificationPlain(const QVariantMap &request, Completion completion);
    // GET of the set-up. `log`: the data-loading screen's "KQMOB44" {"Request_Refrence": encryptedId}.
    static void fetchVerificationData(bool log, Completion completion);
    // GET of the verification status, logged "KQMOB59" (text form, empty info).
    static void fetchVerificationStatus(Completion completion);
    // {"reference": requestReference}; stored credentials; short or long; logged "KQMOB71".
    // With Answer::Always the completion runs once (no value for a reply that cannot be read).
    static void requestStatus(
        bool shortTimeout, Completion completion, CallApi::Answer answer = CallApi::Answer::AsRule);
    // {"request_id", "consent_status": "1", "source": "user"}; bearer; logged "KQMOB69".
    static void consentGiven(Completion completion);
    // {"request_id", "consent_status": "0", "source": "user"}; bearer; logged "KQMOB65" (text
    // form); the reply goes to CancelAPIManager::handleCancelResponse. The request in flight.
    static HttpTaskHandle verificationCancelled();
    // {"encrypted_id", "source": "user"}; bearer; not logged.
    static void endPersistentWait(Completion completion);
    // {"encrypted_id", "profile_id", "source": "user"}; bearer; not logged.
    static void persistentProfileChosen(const QString &profileId, Completion completion);
    // {"current_retry_service", "source": "user"}; bearer; not logged.
    static void persistentServiceStatus(const QString &retryService, Completion completion);
    // The same body to "service/status/<id>?version=sdk"; logged "KQMOB48".
    static void serviceStatus(const QString &retryService, Completion completion);
    // The same body to "service/ocr/status/<id>"; logged "KQMOB51".
    static void ocrStatus(const QString &retryService, Completion completion);
    // The OCR field values to apiBaseURL; bearer; logged "KQMOB54". Always answers once (the
    // form waits on it): a reply that cannot be read, or offline, arrives as no value or the
    // offline dictionary.
    static void ocrData(const QVariantMap &fieldValues, Completion completion);
    // The phone number (phone service) or e-mail address (any other current service) to
    // apiBaseURL; bearer; logged "KQMOB46". No current service: nothing.
    static void contactInput(const QString &value, Completion completion);
    // {"request_id", "source": "user"} to the send-code address of the current service;
    // bearer; logged "KQMOB46" when `log`. No current service: nothing.
    static void sendCode(bool log, Completion completion);
    // {"request_id", "source": "user", "verification_code"}; bearer; logged "KQMOB46" (the
    // code itself is masked in the log). No current service: nothing.
    static void verifyCode(const QString &code, Completion completion);
    // The contact input, send and check always answer once: a reply that cannot be read, or
    // offline, arrives as no value or the offline dictionary.
    // {"request_id", "source": "user"} to the decline address; bearer; reply dropped; not logged.
    static void declineContact();
    // {"request_id", "service_name", "source": "user"} to apiBaseURL + "verify/service_retry";
    // bearer; logged "KQMOB57". `serviceName` is a text or a list of texts. Answers once (no
    // value for a reply that cannot be read, or an address that cannot be made).
    static void retryService(const QVariant &serviceName, Completion completion);
    // {"request_id", "key", "reason", "detail"}; no Authorization; 500 s; logged "KQMOB76".
    // Answers once (no value for a reply that cannot be read); offline: nothing.
    static void feedback(const QString &key, const QString &reason, const QString &detail, Completion completion);
    // {"encrypted_id"}; bearer; not logged. A status-200 body goes through `decoder`.
    static void questionnaireData(Completion completion, CallApi::QuestionnaireDecoder decoder = {});
    // {"encrypted_id", "questionnaire"}; bearer; logged "KQMOB65" (text form) then "KQMOB46"
    // with no details. Always answers once, like the requests a screen waits on. The
    // questionnaire list comes as JSON text in parts (EDDAPIDataModel::questionnairesForSubmission),
    // which the body sends as they are, none copied into another. The request in flight (none
    // when nothing was sent): cancelled, it ends the upload.
    static HttpTaskHandle questionnaireAnswers(QList<QByteArray> questionnaire, Completion completion);
    // The customer poll's SDK-URL request (body built by the poller); no Authorization; 500 s.
    static void sdkURL(const QVariantMap &body, Completion reply);

    // Whether the current service is the phone service; none without a current service.
    static std::optional<bool> currentServiceIsPhone();
};

} // namespace NimbraPro
