/*
 * Passes the navigation controller to the next-service routing with this scene named as the
 * caller; without a controller nothing happens.
 */
#include "VerificationRequirementsRouter.h"

#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"

namespace NimbraPro {

void VerificationRequirementsRouter::showCurrentService() const
{
    if (!navigationController)
        return;
    NextServiceRouting(RoutingCaller::VerificationRequirements, navigationController).routeToCurrentService();
}

} // namespace NimbraPro
