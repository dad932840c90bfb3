#pragma once

namespace NimbraPro {

struct BandwidthState
{
    // The last measured download speed in megabytes (10^6 bytes) per second; 0 until measured.
    // Read by the screen log.
    double networkBandwidth = 0;
};
extern BandwidthState bandwidthState;

inline double &networkBandwidth = bandwidthState.networkBandwidth;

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
