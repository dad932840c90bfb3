#pragma once

#include "NimbraPro/platform/Reachability.h"

#include <QObject>
#include <functional>

namespace NimbraPro {

class ViewController;

// Names of the internet notifications on the default notification centre.
inline constexpr const char *InternetConnectedNotification = "InternetConnected";
inline constexpr const char *InternetNotConnectedNotification = "InternetNotConnected";
inline constexpr const char *InternetNotConnectedPresentedNotification = "InternetNotConnectedPresented";
inline constexpr const char *InternetDisconnectedNotification = "InternetDisconnected";
// Posted by requestInternetCheckingPopUp when a retried connection is up again.
inline constexpr const char *InternetCheckingPopUpNotification = "InternetCheckingPopUp";

// The state of the device's network path as a monitor reports it.
struct NetworkPath
{
    enum class Status { satisfied, unsatisfied, requiresConnection };
    Status status = Status::unsatisfied;
};

// Watches the device's network path through the platform reachability. After start() the
// handler runs on the main thread with the path of that moment (on the next turn of the
// main queue) and then with every change. cancel() stops it for good.
class NetworkPathMonitor : public QObject
{
    Q_OBJECT
public:
    using PathUpdateHandler = std::function<void(const NetworkPath &path)>;

    explicit NetworkPathMonitor(QObject *parent = nullptr);
    ~NetworkPathMonitor() override;

    void setPathUpdateHandler(PathUpdateHandler handler) { m_handler = std::move(handler); }
    void start();
    void cancel();
    bool isStarted() const { return m_started; }
    bool isCancelled() const { return m_cancelled; }

private:
    PathUpdateHandler m_handler;
    Reachability *m_reachability = nullptr;
    Reachability::ObserverId m_observer = 0;
    bool m_started = false;
    bool m_cancelled = false;
};

// Starts (or restarts) the screen's path monitor: an earlier monitor of the screen is
// cancelled first, so a screen never has two. Each update sets isInternetConnected and posts
// "InternetConnected", or "InternetNotConnected", "InternetNotConnectedPresented",
// "InternetDisconnected" in this order followed by "RetryClicked" = false.
void startNetworkMonitoring(ViewController *viewController);
// The screen's monitor, or nullptr when it has none.
NetworkPathMonitor *networkMonitor(const ViewController *viewController);
// Cancels and drops the screen's monitor, for screens that stop watching before they go.
void stopNetworkMonitoring(ViewController *viewController);
// What the monitor of `viewController` does with each path; nothing once the screen is gone.
void networkPathDidChange(ViewController *viewController, const NetworkPath &path);

} // namespace NimbraPro
