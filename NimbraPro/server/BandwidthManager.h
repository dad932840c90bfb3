#pragma once

namespace NimbraPro {

// The last measured download speed in megabytes (10^6 bytes) per second; 0 until measured.
// Read by the screen log.
extern double networkBandwidth;

class BandwidthManager
{
public:
    static BandwidthManager &shared();

    // One measurement (NetworkBandwidthTest), stored in networkBandwidth when it ends.
    void measureNetworkBandwidth();

private:
    BandwidthManager() = default;
};

} // namespace NimbraPro
