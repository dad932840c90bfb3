#include "CancelAPIManager.h"

#include "CustomerPollingManager.h"
#include "ServiceEndpoints.h"

namespace NimbraPro {

CancelAPIManager &CancelAPIManager::shared()
{
    static CancelAPIManager manager;
    return manager;
}

void CancelAPIManager::cancelVerification()
{
    ServiceEndpoints::verificationCancelled();
    CustomerPollingManager::shared().pausePolling();
}

void CancelAPIManager::handleCancelResponse(const QVariant &reply)
{
    // The service needs no answer from the kit, and the user has already left.
    Q_UNUSED(reply)
}

} // namespace NimbraPro
