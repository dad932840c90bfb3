/*
 * Shows the verdict of a declined verification, logs it and prepares what the host receives on
 * proceeding. start() publishes the verdict to the shared completion configuration. After that the
 * payload comes one of three ways: built from the poller's last status, reduced to the reference
 * alone, or taken from a request-status reply that is stored before the screen is told to leave.
 */
#include "DeclineResultViewModelImpl.h"

#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceEndpoints.h"

#include <QPointer>

namespace NimbraPro {

DeclineResultViewModelImpl::DeclineResultViewModelImpl(
    std::unique_ptr<DeclineResultRouter> router, VerificationStatusModelPtr verificationStatus)
    : router(std::move(router))
    , verificationStatus(std::move(verificationStatus))
{ }

DeclineResultViewModelImpl::~DeclineResultViewModelImpl() = default;

void DeclineResultViewModelImpl::start()
{
    emitOutput(DeclineResultOutput::reloadData);
    const QString status = verificationStatus ? verificationStatus->status : QString();
    // The verdict on show is what the host hears, however the kit then closes.
    if (verificationStatus)
        CompletionConfiguration::shared().setShownStatus(status, verificationStatus->reason);
    // The status is captured by value, so the queued log does not go back to the model; without a
    // model an empty status is logged.
    MainQueue::async(this, [status] {
        RequestLog::shared().sendLog(
            requestReference, QStringLiteral("KQMOB7"), status, QStringLiteral("Result Screen"));
    });
}

bool DeclineResultViewModelImpl::startedWithEncryptedId()
{
    return hostEncryptedId.has_value();
}

QVariantMap DeclineResultViewModelImpl::encryptedIdPayload()
{
    const VerificationStatusModelPtr &polled = PollingManager::shared().verificationStatus;
    return { { QStringLiteral("event"), polled ? polled->status : QStringLiteral("request.pending") } };
}

void DeclineResultViewModelImpl::callRequestStatus()
{
    // A client id without a secret key ends here with no request, so statusResultReceive is not
    // emitted on this way.
    if (secretKey.isEmpty() && !clientId.isEmpty()) {
        CompletionConfiguration::shared().setReferenceOnly();
        emitOutput(DeclineResultOutput::proceedAfterDataReceived);
        return;
    }
    // The reply may arrive after this object is destroyed; the pointer is null by then and the
    // reply is dropped.
    QPointer<DeclineResultViewModelImpl> self = this;
    // Every reply, a status-200 one that is no dictionary too, makes the button usable again.
    ServiceEndpoints::requestStatus(
        false,
        [self](const QVariant &reply) {
            if (self)
                self->handleRequestStatusReply(reply);
        },
        CallApi::Answer::Always);
}

void DeclineResultViewModelImpl::handleRequestStatusReply(const QVariant &reply)
{
    // Comes before the dictionary check: a reply of another kind stops below, with the completion
    // data untouched and the screen still open.
    emitOutput(DeclineResultOutput::statusResultReceive);
    const std::optional<QVariantMap> map = DictionaryValues::dictionary(reply);
    if (!map)
        return;
    // Must be stored before the output 0.4 s later, which announces that the payload is ready.
    CompletionConfiguration::shared().completionDictionaryData = *map;
    RequestLog::shared().sendLog(QStringLiteral("KQMOB71"), *map);
    MainQueue::asyncAfter(0.4, this, [this] { emitOutput(DeclineResultOutput::proceedAfterDataReceived); });
}

} // namespace NimbraPro
