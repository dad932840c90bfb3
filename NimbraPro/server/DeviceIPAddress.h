#pragma once

#include "NimbraPro/platform/Reachability.h"

#include <QList>
#include <QString>

namespace NimbraPro {

// The device's address for the start-up log. A phone reports its primary network interface;
// here that is the first interface the system lists that is not a loopback interface. Of its
// addresses (IPv4 and IPv6) the one listed last is taken; empty when there is none or the
// list cannot be read.
class DeviceIPAddress
{
public:
    static QString getIPAddress();
    static QString getIPAddress(const QList<Reachability::InterfaceAddress> &addresses);
    // The interface chosen from the list; empty when there is none.
    static QString primaryInterface(const QList<Reachability::InterfaceAddress> &addresses);
};

} // namespace NimbraPro
