/*
 * Gives the web-flow screen its page address and, when the router finds the web flow was the only
 * service, settles the payload for the host. goToNextService passes completeOnlyService to the
 * router as the end step; it either settles the payload at once or asks one of two status
 * questions. Unusable replies go through askAgain, which measures the run of failures in
 * m_failingSince. The payload is stored in CompletionConfiguration before
 * EKYCProceedAfterDataReceived is emitted, because that output closes the flow.
 */
#include "EKYCViewModelImpl.h"

#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/core/VerificationStatusModel.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceReply.h"
#include "NimbraPro/server/ServiceURLs.h"

namespace NimbraPro {

EKYCViewModelImpl::EKYCViewModelImpl(std::unique_ptr<EKYCRouter> router)
    : router(std::move(router))
{ }

std::optional<QUrl> EKYCViewModelImpl::contentUrl(const QString &text)
{
    // Blanks around the text are trimmed, but one inside the address still makes it invalid in
    // StrictMode. An empty text gives an invalid URL and so no address.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !ServiceSettings::isAllowedAddress(url))
        return std::nullopt;
    return url;
}

void EKYCViewModelImpl::start()
{
    RequestLog::shared().sendLog(requestReference, QStringLiteral("KQMOB81"), QString(), QStringLiteral("EKYC Screen"));
    if (const std::optional<QUrl> url = contentUrl(ekycRedirect))
        emitOutput(EKYCShowContent { *url });
    else
        emitOutput(EKYCShowFailure {}); // no page to show: the loader would stay for ever

    if (ServicesConfiguration::shared().allServices.size() == 1) {
        // This screen asks for the final answer itself.
        PollingManager &polling = PollingManager::shared();
        polling.isPollingStart = false;
        stopTimer(polling.apiPollingTimer);
    }
}

void EKYCViewModelImpl::goToNextService()
{
    QPointer<EKYCViewModelImpl> self = this;
    // The router keeps this step as a callback, so the view model is held weakly and checked when
    // it runs.
    router->goToNextService([self] {
        if (self)
            self->completeOnlyService();
    });
}

void EKYCViewModelImpl::completeOnlyService()
{
    // With results wanted, a non-empty hostEncryptedId leads to the verification status, and a
    // missing or empty one to the request status.
    if (showResults) {
        if (hostEncryptedId && !hostEncryptedId->isEmpty())
            callVerificationStatus();
        else
            callRequestStatus();
        return;
    }
    // Only a client id without a secret key gives the reference alone. With both empty, or with a
    // key present, the request counts as received.
    if (!secretKey.isEmpty() || clientId.isEmpty())
        CompletionConfiguration::shared().setRequestReceived();
    else
        CompletionConfiguration::shared().setReferenceOnly();
    emitOutput(EKYCProceedAfterDataReceived {});
}

void EKYCViewModelImpl::callRequestStatus()
{
    // The same case as in completeOnlyService: without the key no request is sent, and the
    // reference alone is the payload.
    if (secretKey.isEmpty() && !clientId.isEmpty()) {
        CompletionConfiguration::shared().setReferenceOnly();
        emitOutput(EKYCProceedAfterDataReceived {});
        return;
    }
    const QVariantMap parameters { { QStringLiteral("reference"), requestReference } };
    RequestLog::shared().sendLog(QStringLiteral("KQMOB71"), parameters);
    QPointer<EKYCViewModelImpl> self = this;
    CallApi(CallApi::Answer::Always)
        .postRequestStatus(
            clientId, secretKey, ServiceURLs::requestStatusURL(), true, parameters, [self](const QVariant &reply) {
                if (self)
                    self->handleRequestStatus(reply);
            });
}

void EKYCViewModelImpl::handleRequestStatus(const QVariant &reply)
{
    // Any map counts as an answer, whatever it holds; every other type is asked for again.
    if (reply.typeId() != QMetaType::QVariantMap) {
        askAgain(Question::RequestStatus);
        return;
    }
    answered();
    const QVariantMap dictionary = reply.toMap();
    QVariantMap payload = dictionary;
    // Adds the reply under "body" beside its own keys: a reply {a: 1} becomes {a: 1, body: {a:
    // 1}}.
    if (isDemoApp)
        payload.insert(QStringLiteral("body"), dictionary);
    CompletionConfiguration::shared().completionDictionaryData = payload;
    RequestLog::shared().sendLog(QStringLiteral("KQMOB71"), payload);
    MainQueue::asyncAfter(ProceedDelaySeconds, this, [this] { emitOutput(EKYCProceedAfterDataReceived {}); });
}

void EKYCViewModelImpl::callVerificationStatus()
{
    const QString url = ServiceURLs::verificationStatusURL();
    // Fails at once, without the retries, since there is no address to ask.
    if (url.isEmpty()) {
        emitOutput(EKYCShowFailure {});
        return;
    }
    RequestLog::shared().sendLog(requestReference, QStringLiteral("KQMOB59"), QString(), QString());
    QPointer<EKYCViewModelImpl> self = this;
    CallApi(CallApi::Answer::Always).getRequest(url, "GET", [self](const QVariant &reply) {
        if (self)
            self->handleVerificationStatus(reply);
    });
}

void EKYCViewModelImpl::handleVerificationStatus(const QVariant &reply)
{
    if (reply.typeId() != QMetaType::QVariantMap) {
        askAgain(Question::VerificationStatus);
        return;
    }
    const QVariantMap dictionary = reply.toMap();
    RequestLog::shared().sendLog(QStringLiteral("KQMOB59"), dictionary);
    // Only a reply whose "error" is false carries the outcome.
    const QVariant data = dictionary.value(QStringLiteral("data"));
    // A reply that did not succeed, a "data" that is not a map and a null model all end as a null
    // status, which is asked for again.
    const VerificationStatusModelPtr status
        = ServiceReply::succeeded(dictionary) && data.typeId() == QMetaType::QVariantMap
        ? VerificationStatusModel::fromData(data.toMap())
        : nullptr;
    if (!status) {
        askAgain(Question::VerificationStatus);
        return;
    }
    answered();
    CompletionConfiguration::shared().completionDictionaryData = { { QStringLiteral("event"), status->status } };
    emitOutput(EKYCProceedAfterDataReceived {});
}

void EKYCViewModelImpl::askAgain(Question question)
{
    const double now = Clock::monotonicSeconds();
    // Only the first failure of a run sets the start. If it falls at 500 s, a failure at 619 s is
    // still retried and one at 620 s or later gives up. The limit is checked only when a reply
    // fails, so a slow request can run past it. The monotonic clock keeps changes of the system
    // time out of the count.
    if (!m_failingSince)
        m_failingSince = now;
    if (now - *m_failingSince >= RetryLimitSeconds) {
        // Clears the start, so a later question gets its full two minutes again.
        answered();
        emitOutput(EKYCShowFailure {});
        return;
    }
    MainQueue::asyncAfter(RetryDelaySeconds, this, [this, question] {
        if (question == Question::RequestStatus)
            callRequestStatus();
        else
            callVerificationStatus();
    });
}

} // namespace NimbraPro
