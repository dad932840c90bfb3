#pragma once

#include "NimbraPro/platform/Scheduler.h"

#include <memory>

namespace NimbraPro {

class ViewController;

// While the kit runs, checks once a second whether the network is back (the screens' network
// monitor's isInternetConnected) and, when it is, dismisses the no-internet alert (the alert
// titled with phrase "1304") if it is on top.
// Main thread.
class PollingManagerInternet
{
public:
    static constexpr double IntervalSeconds = 1.0;

    static PollingManagerInternet &shared();

    std::shared_ptr<Timer> internetPollingTimer;

    // The start-up's restart: stops the timer and schedules a new repeating one.
    void restartTimer();
    // The kit's reset when it closes.
    void stopTimer();

    // The timer's action.
    void pollingInterval();
    void dismissNoInternetAlert();
    // The top-most controller reached from `controller`: the visible controller of a
    // navigation controller, else the presented one, until neither applies.
    static ViewController *topViewController(ViewController *controller);

private:
    PollingManagerInternet() = default;
};

} // namespace NimbraPro
