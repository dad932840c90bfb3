#include "CancelAPIManager.h"

#include "CustomerPollingManager.h"
#include "ServiceEndpoints.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <cmath>

namespace NimbraPro {

CancelAPIManager &CancelAPIManager::shared()
{
    static CancelAPIManager manager;
    return manager;
}

void CancelAPIManager::cancelVerification()
{
    m_cancellation = ServiceEndpoints::verificationCancelled();
    CustomerPollingManager::shared().pausePolling();
}

bool CancelAPIManager::awaitCancellation(double seconds)
{
    const auto unanswered = [this] {
        const HttpTaskHandle task = m_cancellation.lock();
        return task && !task->isFinished();
    };
    if (!unanswered())
        return true;
    // Not a nested loop's exec(): the host may already have asked its loop to exit, which
    // ends every loop started after it at once.
    const QDeadlineTimer deadline(qint64(std::ceil(seconds * 1000)));
    QTimer wake; // no wait for more events outlasts the deadline by much
    wake.start(20);
    while (unanswered() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    return !unanswered();
}

void CancelAPIManager::handleCancelResponse(const QVariant &reply)
{
    // The service needs no answer from the kit, and the user has already left.
    Q_UNUSED(reply)
}

} // namespace NimbraPro
