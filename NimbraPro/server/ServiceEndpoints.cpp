/*
 * Turns the steps of a verification into HTTP requests: a method builds the body from the global
 * flow state, writes a log entry where the step has one, asks for the address and passes
 * everything to a fresh CallApi. No state is kept here, so encryptedId, requestReference, the
 * credentials and the current service must be set before a method that reads them is called.
 * Methods that carry personal input, or have a code sent, pass heldUntilConsent before they log
 * anything. Replies come back through the completion where a method takes one.
 */
#include "ServiceEndpoints.h"

#include "JsonSerialization.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Scheduler.h"
#include "RequestLog.h"
#include "ServiceURLs.h"

namespace NimbraPro {

namespace {

const QString user = QStringLiteral("user");

// Built afresh on each call, so it holds encryptedId as it stands at that moment, and a caller may
// add keys to its own copy.
QVariantMap requestIdBody()
{
    return QVariantMap { { QStringLiteral("request_id"), encryptedId }, { QStringLiteral("source"), user } };
}

QVariantMap retryServiceBody(const QString &retryService)
{
    return QVariantMap { { QStringLiteral("current_retry_service"), retryService },
        { QStringLiteral("source"), user } };
}

// The two-argument sendLog fills in requestReference and an empty screen name itself and masks
// secrets, which is why a body can be passed whole.
void logBody(const char *code, const QVariantMap &body)
{
    RequestLog::shared().sendLog(QLatin1String(code), body);
}

// Four texts select the sendLog overload for text details; the third is the info, left empty.
void logText(const char *code)
{
    RequestLog::shared().sendLog(requestReference, QLatin1String(code), QString(), QString());
}

// The requests a screen waits on end in one call of their completion whatever happens.
constexpr CallApi::Answer awaited = CallApi::Answer::Always;

// An awaited request whose address cannot be made: no value, on the next turn.
void answerNothing(ServiceEndpoints::Completion completion)
{
    // An empty completion is skipped, since calling it would throw. Posting instead of calling at
    // once lets the caller finish its own work before the answer arrives.
    if (completion)
        MainQueue::async([completion = std::move(completion)] { completion(QVariant()); });
}

// What the person typed or chose does not leave before they have consented: nothing is logged
// or sent, and a screen that waits gets no value.
bool heldUntilConsent(ServiceEndpoints::Completion &completion)
{
    // The completion comes by reference so that a false result leaves it intact for the caller to
    // pass on. After true it has been moved from, and the caller must return at once.
    if (!consentDue())
        return false;
    answerNothing(std::move(completion));
    return true;
}

// A POST with bearer credentials and the long time-out, unless the address cannot be made.
void postBearer(const QString &url, const QVariantMap &body, ServiceEndpoints::Completion completion)
{
    // An empty address ends the call here and the completion is not run.
    if (url.isEmpty())
        return;
    CallApi().postRequest(QString(), QString(), url, false, body, std::move(completion));
}

// The contact steps wait on every reply: one that cannot be read must still give the screen
// its way back, so it arrives as no value.
void postBearerAnswered(
    const QString &url, const QVariantMap &body, ServiceEndpoints::Completion completion, const QByteArray &kind = {})
{
    if (url.isEmpty())
        return;
    // The kind limits a pause after an oversized reply to requests of the same kind; callers that
    // name none send an empty one.
    CallApi(CallApi::Answer::Always)
        .asking(kind)
        .postRequest(QString(), QString(), url, false, body, std::move(completion));
}

void getWithQuery(const QString &url, ServiceEndpoints::Completion completion)
{
    if (url.isEmpty())
        return;
    CallApi().getRequest(url, "GET", std::move(completion));
}

} // namespace

std::optional<bool> ServiceEndpoints::currentServiceIsPhone()
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    if (!service)
        return std::nullopt;
    // Gives three outcomes: no value without a service, true for phone, false for any other
    // service. Callers must test for a value before they dereference it.
    return service->service == ServiceType::phone;
}

void ServiceEndpoints::createVerificationSealed(const QVariantMap &request, Completion completion)
{
    // secretKey goes in twice: once as part of the stored credentials and once as the key that
    // seals the body.
    CallApi(awaited)
        .asking(CreationKind)
        .postEncryptedRequest(clientId, secretKey, secretKey, request, std::move(completion));
}

void ServiceEndpoints::createVerificationPlain(const QVariantMap &request, Completion completion)
{
    logBody("KQMOB42", request);
    CallApi(awaited).asking(CreationKind).postRealTimeVerification(clientId, secretKey, request, std::move(completion));
}

void ServiceEndpoints::fetchVerificationData(bool log, Completion completion)
{
    const QString url = ServiceURLs::verificationDataURL();
    // Checked before logging, so a request that is not sent leaves no entry, while the waiting
    // screen still gets its one answer.
    if (url.isEmpty()) {
        answerNothing(std::move(completion));
        return;
    }
    if (log)
        logBody("KQMOB44", QVariantMap { { QStringLiteral("Request_Refrence"), encryptedId } });
    CallApi(awaited).getRequest(url, "GET", std::move(completion));
}

void ServiceEndpoints::fetchVerificationStatus(Completion completion)
{
    const QString url = ServiceURLs::verificationStatusURL();
    // getWithQuery makes the same check, but by then the entry would already be written.
    if (url.isEmpty())
        return;
    logText("KQMOB59");
    getWithQuery(url, std::move(completion));
}

void ServiceEndpoints::requestStatus(bool shortTimeout, Completion completion, CallApi::Answer answer)
{
    const QVariantMap body { { QStringLiteral("reference"), requestReference } };
    logBody("KQMOB71", body);
    CallApi(answer).postRequestStatus(
        clientId, secretKey, ServiceURLs::requestStatusURL(), shortTimeout, body, std::move(completion));
}

void ServiceEndpoints::consentGiven(Completion completion)
{
    // Consent and cancellation go to the same address and differ in this value, a text and not a
    // number: "1" here, "0" in verificationCancelled.
    const QVariantMap body { { QStringLiteral("request_id"), encryptedId },
        { QStringLiteral("consent_status"), QStringLiteral("1") }, { QStringLiteral("source"), user } };
    logBody("KQMOB69", body);
    const QString url = ServiceURLs::userConsentURL();
    if (url.isEmpty()) {
        answerNothing(std::move(completion));
        return;
    }
    CallApi(awaited).postRequest(QString(), QString(), url, false, body, std::move(completion));
}

HttpTaskHandle ServiceEndpoints::verificationCancelled()
{
    logText("KQMOB65");
    const QVariantMap body { { QStringLiteral("request_id"), encryptedId },
        { QStringLiteral("consent_status"), QStringLiteral("0") }, { QStringLiteral("source"), user } };
    const QString url = ServiceURLs::userConsentURL();
    // Nothing is in flight, so the caller gets an empty handle.
    if (url.isEmpty())
        return {};
    return CallApi().postConsentCancellation(QString(), QString(), url, false, body);
}

void ServiceEndpoints::endPersistentWait(Completion completion)
{
    // The same encryptedId travels under "encrypted_id" here, not under "request_id" as in the
    // consent and contact bodies.
    postBearer(ServiceURLs::endPersistentWaitURL(),
        QVariantMap { { QStringLiteral("encrypted_id"), encryptedId }, { QStringLiteral("source"), user } },
        std::move(completion));
}

void ServiceEndpoints::persistentProfileChosen(const QString &profileId, Completion completion)
{
    postBearer(ServiceURLs::persistentProfileURL(),
        QVariantMap { { QStringLiteral("encrypted_id"), encryptedId }, { QStringLiteral("profile_id"), profileId },
            { QStringLiteral("source"), user } },
        std::move(completion));
}

void ServiceEndpoints::persistentServiceStatus(const QString &retryService, Completion completion)
{
    postBearer(ServiceURLs::persistentServiceStatusURL(), retryServiceBody(retryService), std::move(completion));
}

void ServiceEndpoints::serviceStatus(const QString &retryService, Completion completion)
{
    const QString url = ServiceURLs::serviceStatusURL();
    // postBearer would also stop at an empty address, but only after the entry had been logged.
    if (url.isEmpty())
        return;
    const QVariantMap body = retryServiceBody(retryService);
    logBody("KQMOB48", body);
    postBearer(url, body, std::move(completion));
}

void ServiceEndpoints::ocrStatus(const QString &retryService, Completion completion)
{
    const QVariantMap body = retryServiceBody(retryService);
    // Logged before the address is looked at, so the entry appears even when postBearer then sends
    // nothing.
    logBody("KQMOB51", body);
    postBearer(ServiceURLs::ocrStatusURL(), body, std::move(completion));
}

void ServiceEndpoints::ocrData(const QVariantMap &fieldValues, Completion completion)
{
    // Must stay the first step: the log call below would otherwise record the typed values before
    // consent.
    if (heldUntilConsent(completion))
        return;
    logBody("KQMOB54", fieldValues);
    // fieldValues is the whole body. No request id or source is added, so the caller must have put
    // in whatever the request needs.
    postBearerAnswered(ServiceURLs::apiRootURL(), fieldValues, std::move(completion), OCRValuesKind);
}

void ServiceEndpoints::contactInput(const QString &value, Completion completion)
{
    if (heldUntilConsent(completion))
        return;
    const std::optional<bool> phone = currentServiceIsPhone();
    // Tests whether there is a current service, not whether it is the phone one: an e-mail service
    // holds false and passes. Without a service the completion is not run.
    if (!phone)
        return;
    QVariantMap body = requestIdBody();
    // Both forms go to the same address, so the nested key tells them apart: the value "123"
    // becomes "phone": {"phone_number": "123"} for the phone service and "email_verify": {"email":
    // "123"} for any other.
    if (*phone)
        body.insert(QStringLiteral("phone"), QVariantMap { { QStringLiteral("phone_number"), value } });
    else
        body.insert(QStringLiteral("email_verify"), QVariantMap { { QStringLiteral("email"), value } });
    logBody("KQMOB46", body);
    postBearerAnswered(ServiceURLs::apiRootURL(), body, std::move(completion), ContactInputKind);
}

void ServiceEndpoints::sendCode(bool log, Completion completion)
{
    if (heldUntilConsent(completion))
        return;
    const std::optional<bool> phone = currentServiceIsPhone();
    if (!phone)
        return;
    const QVariantMap body = requestIdBody();
    if (log)
        logBody("KQMOB46", body);
    // The body is the same for both kinds of contact; only the address depends on the service.
    postBearerAnswered(ServiceURLs::sendCodeURL(*phone), body, std::move(completion));
}

void ServiceEndpoints::verifyCode(const QString &code, Completion completion)
{
    if (heldUntilConsent(completion))
        return;
    const std::optional<bool> phone = currentServiceIsPhone();
    if (!phone)
        return;
    QVariantMap body = requestIdBody();
    // The log masks values by key name, so renaming this key without matching it in
    // RequestLog::redactedKeys() would put the code in the log.
    body.insert(QStringLiteral("verification_code"), code);
    logBody("KQMOB46", body);
    postBearerAnswered(ServiceURLs::verifyCodeURL(*phone), body, std::move(completion));
}

void ServiceEndpoints::declineContact()
{
    // No consent check here: the body holds only the id and the source, and there is no completion
    // to answer.
    const std::optional<bool> phone = currentServiceIsPhone();
    if (!phone)
        return;
    const QString url = ServiceURLs::declineURL(*phone);
    if (!url.isEmpty())
        CallApi().postDeclineRequest(QString(), QString(), url, false, requestIdBody());
}

void ServiceEndpoints::retryService(const QVariant &serviceName, Completion completion)
{
    const QVariantMap body { { QStringLiteral("request_id"), encryptedId },
        { QStringLiteral("service_name"), serviceName }, { QStringLiteral("source"), user } };
    logBody("KQMOB57", body);
    const QString url = ServiceURLs::serviceRetryURL();
    // postBearerAnswered would return silently on an empty address, so the screen's answer has to
    // be given before it is reached.
    if (url.isEmpty()) {
        answerNothing(std::move(completion));
        return;
    }
    postBearerAnswered(url, body, std::move(completion));
}

void ServiceEndpoints::feedback(const QString &key, const QString &reason, const QString &detail, Completion completion)
{
    if (heldUntilConsent(completion))
        return;
    // Carries no "source", unlike the other bodies with a "request_id". postFeedback gets no
    // address from here, so there is none to check.
    const QVariantMap body { { QStringLiteral("request_id"), encryptedId }, { QStringLiteral("key"), key },
        { QStringLiteral("reason"), reason }, { QStringLiteral("detail"), detail } };
    logBody("KQMOB76", body);
    CallApi(awaited).postFeedback(body, std::move(completion));
}

void ServiceEndpoints::questionnaireData(Completion completion, CallApi::QuestionnaireDecoder decoder)
{
    const QString url = ServiceURLs::questionnaireDataURL();
    if (url.isEmpty()) {
        answerNothing(std::move(completion));
        return;
    }
    CallApi(awaited).postQuestionnaireRequest(QString(), QString(), url, false,
        QVariantMap { { QStringLiteral("encrypted_id"), encryptedId } }, std::move(completion), std::move(decoder));
}

HttpTaskHandle ServiceEndpoints::questionnaireAnswers(QList<QByteArray> questionnaire, Completion completion)
{
    // Comes before the body is assembled or anything is logged; the null handle tells the caller
    // that no upload is running.
    if (heldUntilConsent(completion))
        return nullptr;
    // {"encrypted_id": ..., "questionnaire": ...} around the list's parts.
    QByteArray start("{\"encrypted_id\":");
    // Appends the id as a JSON string with its quotes and escapes, which is why the text around it
    // has none.
    JsonSerialization::appendString(encryptedId, start);
    start.append(",\"questionnaire\":");
    // Start must be complete before it is prepended, because the list keeps its own value. With
    // the id "ab" and the parts "[1," and "2]", the list becomes four parts that read
    // {"encrypted_id":"ab","questionnaire":[1,2]} when sent in order.
    questionnaire.prepend(start);
    questionnaire.append(QByteArrayLiteral("}"));
    logText("KQMOB65");
    // The answers carry whole attachments: the log gets the code alone.
    logBody("KQMOB46", QVariantMap());
    const QString url = ServiceURLs::questionnaireAnswersURL();
    if (url.isEmpty()) {
        answerNothing(std::move(completion));
        return nullptr;
    }
    return CallApi().postQuestionnaireAnswers(
        QString(), QString(), url, std::move(questionnaire), std::move(completion));
}

void ServiceEndpoints::sdkURL(const QVariantMap &body, Completion reply)
{
    const QString url = ServiceURLs::sdkURLRequestURL();
    // Without an address the reply callback is dropped and not run.
    if (!url.isEmpty())
        CallApi().fetchSDKURL(url, body, std::move(reply));
}

} // namespace NimbraPro
