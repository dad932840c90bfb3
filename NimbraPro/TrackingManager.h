#pragma once

#include "NimbraPro/Nimbra.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace NimbraPro {

// The customer registration, shared by the whole process. Nimbra::registerWithClientID hands
// its four arguments to it; a host may call it directly to the same effect: the kit watches
// the service every 10 s for the verification it creates for the customer, shows it over the
// application's top-most window once there is one, and reports each such verification to the
// completion once. Main thread.
class NIMBRAPRO_EXPORT TrackingManager
{
public:
    static TrackingManager &shared();

    // Registers the customer, replacing an earlier registration, and returns at once.
    virtual void nimbraProVerificationnData(const QString &clientID, const QString &customerID,
        const std::optional<QVariantMap> &configs, Nimbra::Completion completion)
        = 0;

    TrackingManager(const TrackingManager &) = delete;
    TrackingManager &operator=(const TrackingManager &) = delete;

protected:
    TrackingManager() = default;
    virtual ~TrackingManager() = default;
};

} // namespace NimbraPro
