#pragma once

#include "Reachability.h"

#include <QHostAddress>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>

namespace NimbraPro {

class Timer;

// One network interface as the reachability rule sees it.
struct NetworkInterfaceInfo
{
    QString name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    QList<QHostAddress> addresses;
};

// The system's reachability: Qt's network-information backend when one loads and knows the
// state, otherwise the interfaces themselves (any up and running interface other than
// loopback with an address beyond link-local). While observed, the status is checked again
// on a periodic scheduler timer, and at once when the backend reports a change.
class QtReachability final : public Reachability
{
public:
    using InterfaceSource = std::function<QList<NetworkInterfaceInfo>()>;

    static constexpr double CheckIntervalSeconds = 2.0;

    QtReachability();
    // Decides from `source` alone, without the system backend (tests).
    explicit QtReachability(InterfaceSource source);
    ~QtReachability() override;

    bool isReachable() const override;

    static bool hasUsableInterface(const QList<NetworkInterfaceInfo> &interfaces);
    static QList<NetworkInterfaceInfo> systemInterfaces();

protected:
    void observingChanged(bool observed) override;

private:
    // Whether the backend knows the state; fills `reachable` when it does.
    bool backendDecides(bool *reachable) const;
    void loadBackend();
    void check();

    InterfaceSource m_source;
    bool m_useBackend = false;
    bool m_backendTried = false;
    QMetaObject::Connection m_backendConnection;
    std::shared_ptr<Timer> m_timer;
};

} // namespace NimbraPro
