#include "ServerState.h"

#include "BandwidthManager.h"
#include "CrashHandler.h"
#include "NimbraPro/platform/HttpClient.h"
#include "PoolingManager.h"
#include "PoolingManagerInternet.h"
#include "RequestLog.h"
#include "SocketsState.h"

namespace NimbraPro {

void resetServerState()
{
    resetSocketsState();
    RequestLog::shared().reset();
    PoolingManager::shared().resetForTesting();
    PoolingManagerInternet::shared().stopTimer();
    bandwidthState = {};
    CrashHandler::uninstallHandlers();
    HttpClient::shared().forgetRefusedSizes();
}

} // namespace NimbraPro
