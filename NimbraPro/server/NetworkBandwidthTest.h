#pragma once

#include <QUrl>
#include <functional>

namespace NimbraPro {

// One timed download of the test file named by the "bandwidthTestUrl" setting.
class NetworkBandwidthTest
{
public:
    // Runs `completion` on the main thread with the speed in bytes per second: the body's
    // length over the elapsed time; 0 when the download fails or brings no body.
    void measure(std::function<void(double bytesPerSecond)> completion);

    static QUrl testFileUrl();
};

} // namespace NimbraPro
