#pragma once

#include "NimbraPro/KitState.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QObject>
#include <memory>
#include <optional>

namespace NimbraPro::Testing {

// The ground of a test of one scene's screen: the kit reset, a virtual clock, scripted HTTP, a
// network that is there, and the kit's window the screen goes into.
class KitScreenTest : public QObject
{
protected:
    std::unique_ptr<VirtualClock> clock;
    FakeHttpClient http;
    FakeReachability reachability { true };
    std::optional<ScopedInstall<HttpClient>> installHttp;
    std::optional<ScopedInstall<Reachability>> installReachability;
    std::unique_ptr<KitWindow> window;

    // For init(): the kit reset, a fresh clock, HTTP with no requests, online, both installed.
    void setUpKit()
    {
        resetKit();
        clock = std::make_unique<VirtualClock>();
        http.clear();
        reachability.setReachable(true);
        installHttp.emplace(&http);
        installReachability.emplace(&reachability);
    }

    // For cleanup(): the windows closed, the installs undone, the clock gone.
    void tearDownKit()
    {
        window.reset();
        closeKitWindows();
        installReachability.reset();
        installHttp.reset();
        clock.reset();
    }

    // Lets `seconds` of virtual time pass in five steps.
    void settle(double seconds = 0.05)
    {
        for (int i = 0; i < 5; ++i)
            clock->advance(seconds / 5);
    }

    // Lets virtual time pass in short steps until `condition` holds (false after `timeoutMs` of
    // real time without it).
    bool settleUntil(const std::function<bool()> &condition, int timeoutMs = 30000)
    {
        return stepUntil(
            condition, [this] { settle(); }, timeoutMs);
    }
};

} // namespace NimbraPro::Testing
