#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace NimbraPro {

// Whether the last network path a screen's monitor saw was usable; false until the first
// update. Written by the monitors only (main thread); read anywhere.
extern std::atomic<bool> isInternetConnected;

// Whether the device has a network path, and the addresses of its interfaces.
// Observers run on the main thread: once with the status at the time they were added (on the
// next turn of the main queue, as a path monitor does when started), then on every change.
// Observers are added and removed on the main thread; isReachable() may be asked anywhere.
class Reachability
{
public:
    using ObserverId = quint64;
    using Observer = std::function<void(bool reachable)>;

    struct InterfaceAddress
    {
        QString interfaceName;
        QHostAddress address;
        QString text; // numeric form, with the scope for link-local IPv6 ("fe80::1%eth0")
    };

    virtual ~Reachability();

    virtual bool isReachable() const = 0;

    // The observer is dropped when `context` (optional) is destroyed.
    ObserverId addObserver(const QObject *context, Observer observer);
    ObserverId addObserver(Observer observer) { return addObserver(nullptr, std::move(observer)); }
    void removeObserver(ObserverId id);
    int observerCount() const;

    static Reachability &shared();
    // Installs an implementation (not owned), for tests; nullptr restores the system one.
    static void install(Reachability *reachability);

    // IPv4 and IPv6 addresses of every interface, in the order the system lists them.
    static QList<InterfaceAddress> interfaceAddresses();
    // Numeric address of the named interface; the last one listed when it has several;
    // empty when it has none or the list cannot be read.
    static QString getIPAddress(const QString &interfaceName);

protected:
    // Tells the observers when `reachable` differs from the last status told (main thread).
    void publish(bool reachable);
    // Called when the first observer arrives and when the last one leaves.
    virtual void observingChanged(bool observed) { Q_UNUSED(observed); }

private:
    struct Entry
    {
        QPointer<const QObject> context;
        bool hasContext = false;
        Observer observer;
    };
    void prune();

    std::map<ObserverId, Entry> m_observers;
    ObserverId m_nextId = 1;
    int m_lastPublished = -1; // -1 unknown, else 0 or 1
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0); // guards deferred reports
};

} // namespace NimbraPro
