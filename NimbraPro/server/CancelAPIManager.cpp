#include "CancelAPIManager.h"

#include "CustomerPollingManager.h"
#include "ServiceEndpoints.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace NimbraPro {

CancelAPIManager &CancelAPIManager::shared()
{
    static CancelAPIManager manager;
    return manager;
}

void CancelAPIManager::cancelVerification()
{
    // A verification the service never created (no id) has nothing to cancel.
    if (encryptedId.isEmpty())
        m_cancellation.reset();
    else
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
    // ends every loop started after it at once. The time is the kit's clock's.
    bool expired = false;
    const QObject context;
    const TaskId deadline = MainQueue::asyncAfter(seconds, &context, [&expired] { expired = true; });
    QTimer wake; // no wait for more events outlasts the deadline by much
    wake.start(20);
    while (unanswered() && !expired)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    MainQueue::cancel(deadline);
    return !unanswered();
}

void CancelAPIManager::handleCancelResponse(const QVariant &reply)
{
    // The service needs no answer from the kit, and the user has already left.
    Q_UNUSED(reply)
}

} // namespace NimbraPro
