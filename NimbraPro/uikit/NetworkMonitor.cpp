/*
 * Passes reachability changes on to the app as a shared flag and notifications. Each screen owns
 * at most one monitor, kept as a named child and found again by that name. A reachability callback
 * becomes a NetworkPath, goes through the monitor's handler and ends in networkPathDidChange(),
 * which updates the flag before it posts.
 */
#include "NetworkMonitor.h"

#include "ViewControllerAlerts.h"

#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewController.h"

#include <QPointer>

namespace NimbraPro {

namespace {

const QString monitorObjectName = QStringLiteral("networkMonitor");

} // namespace

NetworkPathMonitor::NetworkPathMonitor(QObject *parent)
    : QObject(parent)
{ }

NetworkPathMonitor::~NetworkPathMonitor()
{
    cancel();
}

void NetworkPathMonitor::start()
{
    // A monitor runs once: a second start() does nothing, and neither does one after cancel().
    if (m_started || m_cancelled)
        return;
    m_started = true;
    m_reachability = &Reachability::shared();
    m_observer = m_reachability->addObserver(this, [this](bool reachable) {
        // Checked at each update, so one that arrives after cancel() is dropped.
        if (m_cancelled || !m_handler)
            return;
        NetworkPath path;
        path.status = reachable ? NetworkPath::Status::satisfied : NetworkPath::Status::unsatisfied;
        // A handler may replace this monitor; keep it alive while it runs.
        const PathUpdateHandler handler = m_handler;
        handler(path);
    });
}

void NetworkPathMonitor::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    // The reachability the monitor registered with may have been replaced since (tests).
    if (m_reachability && m_reachability == &Reachability::shared())
        m_reachability->removeObserver(m_observer);
    // Forgotten in both cases, so the pointer is not used again after cancelling.
    m_reachability = nullptr;
}

NetworkPathMonitor *networkMonitor(const ViewController *viewController)
{
    if (!viewController)
        return nullptr;
    // Limited to direct children, so a monitor that belongs to an object nested deeper is not
    // taken for this screen's own.
    return viewController->findChild<NetworkPathMonitor *>(monitorObjectName, Qt::FindDirectChildrenOnly);
}

void stopNetworkMonitoring(ViewController *viewController)
{
    if (NetworkPathMonitor *monitor = networkMonitor(viewController)) {
        monitor->cancel();
        // It may be the one whose update is running now: delete it on a later turn.
        monitor->setParent(nullptr);
        monitor->deleteLater();
    }
}

void startNetworkMonitoring(ViewController *viewController)
{
    if (!viewController)
        return;
    stopNetworkMonitoring(viewController);
    auto *monitor = new NetworkPathMonitor(viewController);
    monitor->setObjectName(monitorObjectName);
    // The handler holds the screen weakly; once the screen is deleted it passes null, and
    // networkPathDidChange() returns without touching the flag.
    monitor->setPathUpdateHandler([receiver = QPointer<ViewController>(viewController)](
                                      const NetworkPath &path) { networkPathDidChange(receiver, path); });
    monitor->start();
}

void networkPathDidChange(ViewController *viewController, const NetworkPath &path)
{
    if (!viewController)
        return;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (path.status == NetworkPath::Status::satisfied) {
        // Set before posting, so observers that read the flag see the new state.
        isInternetConnected = true;
        center.post(QLatin1String(InternetConnectedNotification));
        return;
    }
    isInternetConnected = false;
    center.post(QLatin1String(InternetNotConnectedNotification));
    center.post(QLatin1String(InternetNotConnectedPresentedNotification));
    center.post(QLatin1String(InternetDisconnectedNotification));
    UserDefaults::standard().set(QLatin1String(RetryClickedKey), false);
}

} // namespace NimbraPro
