/*
 * Chooses one address text in two passes over the same list: the first settles on an interface,
 * the second reads that interface's entries. The overload without arguments supplies the list read
 * from the system.
 */
#include "DeviceIPAddress.h"

namespace NimbraPro {

QString DeviceIPAddress::primaryInterface(const QList<Reachability::InterfaceAddress> &addresses)
{
    for (const Reachability::InterfaceAddress &entry : addresses) {
        if (!entry.interfaceName.isEmpty() && !entry.address.isLoopback())
            return entry.interfaceName;
    }
    return QString();
}

QString DeviceIPAddress::getIPAddress(const QList<Reachability::InterfaceAddress> &addresses)
{
    const QString interfaceName = primaryInterface(addresses);
    QString found;
    if (interfaceName.isEmpty())
        return found;
    for (const Reachability::InterfaceAddress &entry : addresses) {
        if (entry.interfaceName == interfaceName)
            found = entry.text;
    }
    return found;
}

QString DeviceIPAddress::getIPAddress()
{
    return getIPAddress(Reachability::interfaceAddresses());
}

} // namespace NimbraPro
