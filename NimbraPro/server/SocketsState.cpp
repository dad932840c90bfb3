/*
 * Returns the socket layer to its starting state by destroying the shared managers and then
 * overwriting the shared value structs with empty ones.
 */
#include "SocketsState.h"

#include "BehaviouralManager.h"
#include "CustomerPollingManager.h"
#include "SocketHelper.h"
#include "SocketHelperVKQ.h"
#include "SocketManagerAutoCapture.h"
#include "SocketManagerCustomerCreation.h"
#include "SocketManagerNSServer.h"

namespace NimbraPro {

void resetSocketsState()
{
    SocketHelper::resetForTesting();
    SocketHelperVKQ::resetForTesting();
    CustomerPollingManager::resetForTesting();
    SocketManagerCustomerCreation::resetForTesting();
    SocketManagerNSServer::resetForTesting();
    SocketManagerAutoCapture::resetForTesting();
    BehaviouralManager::resetForTesting();

    logsSocketState = {};
    screenTrackingState = {};
    // Assigned in place, so registeredClientId and registeredCustomerId, which refer into this
    // struct, stay valid and read empty.
    customerRegistrationState = {};
}

} // namespace NimbraPro
