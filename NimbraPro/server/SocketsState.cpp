#include "SocketsState.h"

#include "BehaviouralManager.h"
#include "CustomerPoolingManager.h"
#include "SocketHelper.h"
#include "SocketHelperVKQ.h"
#include "SocketManagerAutoCapture.h"
#include "SocketManagerCustomerCreation.h"
#include "SocketManagerNSServer.h"

namespace NimbraPro {

void resetSocketsForTesting()
{
    SocketHelper::resetForTesting();
    SocketHelperVKQ::resetForTesting();
    CustomerPoolingManager::resetForTesting();
    SocketManagerCustomerCreation::resetForTesting();
    SocketManagerNSServer::resetForTesting();
    SocketManagerAutoCapture::resetForTesting();
    BehaviouralManager::resetForTesting();

    isLogsSocketEnabled = false;
    behaviourSessionId.clear();
    currentScreenId.clear();
    previousScreenId.clear();
    screenOpenTime = 0;
    networkMode.clear();
    registeredClientId.clear();
    registeredCustomerId.clear();
}

} // namespace NimbraPro
