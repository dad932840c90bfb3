/*
 * Returns process-wide server state to its starting point by resetting the shared objects in
 * place, one after another.
 */
#include "ServerState.h"

#include "BandwidthManager.h"
#include "CrashHandler.h"
#include "NimbraPro/platform/HttpClient.h"
#include "PollingManager.h"
#include "PollingManagerInternet.h"
#include "RequestLog.h"
#include "SocketsState.h"

namespace NimbraPro {

void resetServerState()
{
    resetSocketsState();
    // Drops the transport too, so later records wait until setTransport is called again.
    RequestLog::shared().reset();
    PollingManager::shared().resetForTesting();
    PollingManagerInternet::shared().stopTimer();
    bandwidthState = {};
    CrashHandler::uninstallHandlers();
    HttpClient::shared().forgetRefusedSizes();
}

} // namespace NimbraPro
