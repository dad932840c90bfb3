#include "PoolingManager.h"

#include "NimbraPro/core/DictionaryValues.h"
#include "RequestLog.h"
#include "ServiceEndpoints.h"
#include "ServiceReply.h"

namespace NimbraPro {

PoolingManager &PoolingManager::shared()
{
    static PoolingManager manager;
    return manager;
}

void PoolingManager::setIsResultScreenShowdTouser(std::optional<bool> value)
{
    if (value == false) {
        m_isResultScreenShowdTouser = false;
        return;
    }
    stopTimer(statusResposeShowedTimer);
    m_isResultScreenShowdTouser.reset();
}

void PoolingManager::markStatusShown()
{
    if (m_isResultScreenShowdTouser.has_value())
        setIsResultScreenShowdTouser(true);
}

void PoolingManager::startPooling(double interval)
{
    if (isPoolingStart)
        return;
    stopTimer(apiPoolingTimer);
    isPoolingStart = true;
    apiPoolingTimer = Timer::scheduled(interval, true, [](Timer &) { PoolingManager::shared().poolingInterval(); });
    pollStatus();
}

void PoolingManager::poolingInterval()
{
    pollStatus();
}

void PoolingManager::pollStatus()
{
    // A reply to a poll sent before polling stopped would hand over a second status object,
    // which screens then route again; such late replies are dropped.
    const quint64 round = m_pollRound;
    ServiceEndpoints::fetchVerificationStatus([round](const QVariant &reply) {
        PoolingManager &poller = PoolingManager::shared();
        if (round == poller.m_pollRound)
            poller.handlePollReply(reply);
    });
}

void PoolingManager::handlePollReply(const QVariant &reply)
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
    setIsResultScreenShowdTouser(false);
    stopPooling();
}

void PoolingManager::stopPooling()
{
    isPoolingStart = false;
    ++m_pollRound;
    stopTimer(apiPoolingTimer);
    // Replies arrive on the main thread already, so the hand-over timer starts here; a timer
    // left from an earlier hand-over is stopped rather than left running unowned.
    stopTimer(statusResposeShowedTimer);
    statusResposeShowedTimer
        = Timer::scheduled(HandOverIntervalSeconds, true, [](Timer &) { PoolingManager::shared().statusShowToUser(); });
}

void PoolingManager::statusShowToUser()
{
    if (m_isResultScreenShowdTouser != false || !verificationStatus)
        return;
    if (VerificationStatusDelegate *target = delegate.get())
        target->didReceiveVerificationStatus(verificationStatus);
}

void PoolingManager::reset()
{
    isPoolingStart = false;
    ++m_pollRound;
    stopTimer(apiPoolingTimer);
    setIsResultScreenShowdTouser(std::nullopt);
}

void PoolingManager::resetForTesting()
{
    reset();
    apiPoolingCounter = 0;
    verificationStatus.reset();
    delegate.reset();
}

} // namespace NimbraPro
