/*
 * Times one GET of the configured test file; the reply's closure holds its own copies of the start
 * time and the completion, so it needs nothing from the object measure() was called on.
 */
#include "NetworkBandwidthTest.h"

#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ServiceSettings.h"

namespace NimbraPro {

QUrl NetworkBandwidthTest::testFileUrl()
{
    return ServiceSettings::shared().url(QLatin1String(ServiceSettings::BandwidthTestUrl));
}

void NetworkBandwidthTest::measure(std::function<void(double bytesPerSecond)> completion)
{
    // Read before the request is built, so waiting counts as well as transfer: 5,000,000 bytes
    // after 2 s give 2,500,000.
    const double started = Clock::monotonicSeconds();
    HttpRequest request("GET", testFileUrl());
    request.maxResponseBytes = HttpClient::DownloadMaxBytes;
    HttpClient::shared().send(request, [started, completion](const HttpResponse &response) {
        const double elapsed = Clock::monotonicSeconds() - started;
        double speed = 0;
        // No time measured at all means no measurement, not an infinite speed.
        if (!response.isTransportFailure() && response.hasResponse() && !response.body.isEmpty() && elapsed > 0)
            speed = double(response.body.size()) / elapsed;
        if (completion)
            completion(speed);
    });
}

} // namespace NimbraPro
