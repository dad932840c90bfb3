#include "ServerState.h"

#include "BandwidthManager.h"
#include "CrashHandler.h"
#include "PoolingManager.h"
#include "PoolingManagerInternet.h"
#include "RequestLog.h"
#include "SocketsState.h"

namespace NimbraPro {

void resetServerStateForTesting()
{
    resetSocketsForTesting();
    RequestLog::shared().reset();
    PoolingManager::shared().resetForTesting();
    PoolingManagerInternet::shared().stopTimer();
    networkBandwidth = 0;
    CrashHandler::uninstallHandlers();
}

} // namespace NimbraPro
