#include "PollingManager.h"

#include "NimbraPro/core/DictionaryValues.h"
#include "RequestLog.h"
#include "ServiceEndpoints.h"
#include "ServiceReply.h"

namespace NimbraPro {

PollingManager &PollingManager::shared()
{
    static PollingManager manager;
    return manager;
}

void PollingManager::setIsResultScreenShownToUser(std::optional<bool> value)
{
    if (value == false) {
        m_isResultScreenShownToUser = false;
        return;
    }
    stopTimer(statusResponseShownTimer);
    m_isResultScreenShownToUser.reset();
}

void PollingManager::markStatusShown()
{
    if (m_isResultScreenShownToUser.has_value())
        setIsResultScreenShownToUser(true);
}

void PollingManager::startPolling(double interval)
{
    if (isPollingStart)
        return;
    stopTimer(apiPollingTimer);
    isPollingStart = true;
    apiPollingTimer = Timer::scheduled(interval, true, [](Timer &) { PollingManager::shared().pollingInterval(); });
    pollStatus();
}

void PollingManager::pollingInterval()
{
    pollStatus();
}

void PollingManager::pollStatus()
{
    // A reply to a poll sent before polling stopped would hand over a second status object,
    // which screens then route again; such late replies are dropped.
    const quint64 round = m_pollRound;
    ServiceEndpoints::fetchVerificationStatus([round](const QVariant &reply) {
        PollingManager &poller = PollingManager::shared();
        if (round == poller.m_pollRound)
            poller.handlePollReply(reply);
    });
}

void PollingManager::handlePollReply(const QVariant &reply)
{
    const std::optional<QVariantMap> dictionary = DictionaryValues::dictionary(reply);
    if (!dictionary)
        return;
    RequestLog::shared().sendLog(QStringLiteral("KQMOB59"), *dictionary);
    // Only a reply that reports no error carries a status to act on; any other keeps polling.
    if (!ServiceReply::succeeded(*dictionary))
        return;
    const std::optional<QVariantMap> data = DictionaryValues::dictionary(dictionary->value(QStringLiteral("data")));
    if (!data)
        return;
    VerificationStatusModelPtr status = VerificationStatusModel::fromData(*data);
    if (!status)
        return;
    verificationStatus = std::move(status);
    setIsResultScreenShownToUser(false);
    stopPolling();
}

void PollingManager::stopPolling()
{
    isPollingStart = false;
    ++m_pollRound;
    stopTimer(apiPollingTimer);
    // Replies arrive on the main thread already, so the hand-over timer starts here; a timer
    // left from an earlier hand-over is stopped rather than left running unowned.
    stopTimer(statusResponseShownTimer);
    statusResponseShownTimer
        = Timer::scheduled(HandOverIntervalSeconds, true, [](Timer &) { PollingManager::shared().statusShowToUser(); });
}

void PollingManager::statusShowToUser()
{
    if (m_isResultScreenShownToUser != false || !verificationStatus)
        return;
    if (VerificationStatusDelegate *target = delegate.get())
        target->didReceiveVerificationStatus(verificationStatus);
}

void PollingManager::reset()
{
    isPollingStart = false;
    ++m_pollRound;
    stopTimer(apiPollingTimer);
    setIsResultScreenShownToUser(std::nullopt);
}

void PollingManager::resetForTesting()
{
    reset();
    apiPollingCounter = 0;
    verificationStatus.reset();
    delegate.reset();
}

} // namespace NimbraPro
