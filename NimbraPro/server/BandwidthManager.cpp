/*
 * Publishes a measured download speed in the shared networkBandwidth, scaled to megabytes:
 * 2,500,000 bytes per second is stored as 2.5.
 */
#include "BandwidthManager.h"

#include "NetworkBandwidthTest.h"

namespace NimbraPro {

BandwidthState bandwidthState;

BandwidthManager &BandwidthManager::shared()
{
    static BandwidthManager manager;
    return manager;
}

void BandwidthManager::measureNetworkBandwidth()
{
    NetworkBandwidthTest().measure([](double bytesPerSecond) { networkBandwidth = bytesPerSecond / 1000000.0; });
}

} // namespace NimbraPro
