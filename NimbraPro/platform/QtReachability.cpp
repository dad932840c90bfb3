/*
 * Answers whether the machine has a usable network, from Qt's network-information backend when
 * that knows the state and from a scan of the interfaces otherwise. isReachable() tries to load
 * the backend on first need, then asks the two in that order. While someone observes, a repeating
 * timer and the backend's change signal both lead to check(), which publishes a fresh answer. The
 * backend is loaded on the main thread only.
 */
#include "QtReachability.h"

#include "Scheduler.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

namespace NimbraPro {

QtReachability::QtReachability()
    : m_source(&QtReachability::systemInterfaces)
    , m_useBackend(true)
{ }

// m_useBackend keeps its false default here, so loadBackend() and backendDecides() return at once
// and `source` alone is asked.
QtReachability::QtReachability(InterfaceSource source)
    : m_source(std::move(source))
{ }

QtReachability::~QtReachability()
{
    // The connection's context is the process-wide backend, not this object, so it would outlive
    // us and call check() on a destroyed object.
    QObject::disconnect(m_backendConnection);
    stopTimer(m_timer);
}

bool QtReachability::hasUsableInterface(const QList<NetworkInterfaceInfo> &interfaces)
{
    for (const NetworkInterfaceInfo &info : interfaces) {
        if (!info.up || !info.running || info.loopback)
            continue;
        for (const QHostAddress &address : info.addresses) {
            // A link-local address alone reaches no service.
            if (!address.isNull() && !address.isLoopback() && !address.isLinkLocal())
                return true;
        }
    }
    return false;
}

QList<NetworkInterfaceInfo> QtReachability::systemInterfaces()
{
    QList<NetworkInterfaceInfo> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        NetworkInterfaceInfo info;
        info.name = interface.name();
        const auto flags = interface.flags();
        info.up = flags.testFlag(QNetworkInterface::IsUp);
        info.running = flags.testFlag(QNetworkInterface::IsRunning);
        info.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            info.addresses.append(entry.ip());
        result.append(info);
    }
    return result;
}

void QtReachability::loadBackend()
{
    // The backend is a process-wide object of the main thread.
    if (m_backendTried || !m_useBackend || !MainQueue::isMainThread())
        return;
    // Set before loading, so a failed load is not tried again. A call from another thread returns
    // above without setting it, which leaves the load to a later main-thread call.
    m_backendTried = true;
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return;
    if (auto *information = QNetworkInformation::instance()) {
        m_backendConnection = QObject::connect(
            information, &QNetworkInformation::reachabilityChanged, information, [this] { check(); });
    }
}

bool QtReachability::backendDecides(bool *reachable) const
{
    if (!m_useBackend || !m_backendTried)
        return false;
    auto *information = QNetworkInformation::instance();
    if (!information)
        return false;
    switch (information->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        *reachable = false;
        return true;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        *reachable = true;
        return true;
    // Unknown leaves `reachable` untouched and ends in false, so isReachable() goes on to the
    // interfaces.
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return false;
}

bool QtReachability::isReachable() const
{
    const_cast<QtReachability *>(this)->loadBackend();
    bool reachable = false;
    if (backendDecides(&reachable))
        return reachable;
    return hasUsableInterface(m_source ? m_source() : QList<NetworkInterfaceInfo>());
}

void QtReachability::check()
{
    // The backend's signal stays connected after the last observer leaves, so a change can still
    // arrive with nobody to publish to.
    if (observerCount() == 0) {
        stopTimer(m_timer);
        return;
    }
    publish(isReachable());
}

void QtReachability::observingChanged(bool observed)
{
    if (!observed) {
        stopTimer(m_timer);
        return;
    }
    if (m_timer)
        return;
    loadBackend();
    m_timer = Timer::scheduled(CheckIntervalSeconds, true, [this](Timer &) { check(); });
}

} // namespace NimbraPro
