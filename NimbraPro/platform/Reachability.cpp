/*
 * Keeps the observers and tells them when the network status changes, and reads the interface
 * addresses from the system. addObserver queues a first report on the main queue; later changes
 * come in through publish, which drops a value equal to the last one told. Both work with
 * observingChanged, so that an implementation can learn when it starts and stops being observed.
 * shared() gives the installed instance, else a system one made on first use.
 */
#include "Reachability.h"

#include "QtReachability.h"
#include "Scheduler.h"

#include <atomic>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace NimbraPro {

std::atomic<bool> isInternetConnected { false };

namespace {
std::atomic<Reachability *> installedReachability { nullptr };

// Numeric host text of a socket address, as getnameinfo gives it.
QString numericHost(const sockaddr *address)
{
    // getnameinfo needs the length that fits the family; the caller passes only IPv4 and IPv6, so
    // whatever is not AF_INET is IPv6.
    const socklen_t length
        = address->sa_family == AF_INET ? socklen_t(sizeof(sockaddr_in)) : socklen_t(sizeof(sockaddr_in6));
    char host[NI_MAXHOST] = {};
    if (getnameinfo(address, length, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return QString::fromLatin1(host);
}
} // namespace

Reachability::~Reachability()
{
    // An installed implementation that goes away is uninstalled.
    Reachability *self = this;
    // Clears the slot only if it still holds this object, so destroying a replaced instance leaves
    // its successor installed.
    installedReachability.compare_exchange_strong(self, nullptr);
}

Reachability::ObserverId Reachability::addObserver(const QObject *context, Observer observer)
{
    const ObserverId id = m_nextId++;
    const bool wasObserved = observerCount() > 0;
    m_observers.emplace(id, Entry { QPointer<const QObject>(context), context != nullptr, std::move(observer) });
    // The current status becomes the baseline: if reachable now, a later publish(true) is silent
    // and publish(false) is reported.
    if (m_lastPublished < 0)
        m_lastPublished = isReachable() ? 1 : 0;
    // The first report comes on the next turn, with the status of that moment.
    MainQueue::async([this, id, alive = std::weak_ptr<int>(m_lifetime)] {
        if (alive.expired())
            return;
        // Looked up again by id, because the observer may have been removed, or its context
        // destroyed, before this turn.
        auto found = m_observers.find(id);
        if (found == m_observers.end() || (found->second.hasContext && !found->second.context))
            return;
        // A copy, since an observer that removes itself would otherwise destroy the function while
        // it runs.
        auto observer = found->second.observer;
        observer(isReachable());
    });
    if (!wasObserved)
        observingChanged(true);
    return id;
}

void Reachability::removeObserver(ObserverId id)
{
    if (m_observers.erase(id) > 0 && observerCount() == 0)
        observingChanged(false);
}

int Reachability::observerCount() const
{
    int count = 0;
    for (const auto &entry : m_observers) {
        if (!entry.second.hasContext || entry.second.context)
            ++count;
    }
    return count;
}

void Reachability::prune()
{
    std::erase_if(m_observers, [](const auto &entry) { return entry.second.hasContext && !entry.second.context; });
}

void Reachability::publish(bool reachable)
{
    const int value = reachable ? 1 : 0;
    if (value == m_lastPublished)
        return;
    m_lastPublished = value;
    // Taken before prune(), so losing the last observers to destroyed contexts still ends in
    // observingChanged(false).
    const bool wasObserved = !m_observers.empty();
    prune();
    // Observers may change the map while they run, so the loop walks a snapshot of ids; one added
    // meanwhile gets only its own first report.
    std::vector<ObserverId> ids;
    for (const auto &entry : m_observers)
        ids.push_back(entry.first);
    for (ObserverId id : ids) {
        auto found = m_observers.find(id); // an observer may remove others
        if (found == m_observers.end())
            continue;
        auto observer = found->second.observer;
        observer(reachable);
    }
    if (wasObserved && m_observers.empty())
        observingChanged(false);
}

Reachability &Reachability::shared()
{
    if (Reachability *reachability = installedReachability.load())
        return *reachability;
    static QtReachability *system = new QtReachability;
    return *system;
}

void Reachability::install(Reachability *reachability)
{
    installedReachability.store(reachability);
}

QList<Reachability::InterfaceAddress> Reachability::interfaceAddresses()
{
    QList<InterfaceAddress> result;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return result;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_name)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        const QString text = numericHost(entry->ifa_addr);
        if (text.isEmpty())
            continue;
        QHostAddress address(entry->ifa_addr);
        result.append({ QString::fromLocal8Bit(entry->ifa_name), address, text });
    }
    freeifaddrs(list);
    return result;
}

QString Reachability::getIPAddress(const QString &interfaceName)
{
    QString found;
    for (const InterfaceAddress &entry : interfaceAddresses()) {
        if (entry.interfaceName == interfaceName)
            found = entry.text;
    }
    return found;
}

} // namespace NimbraPro
