/*
 * Carries out the two ways onward from the profile list: the result scene for a chosen profile, or
 * the current service through the shared routing.
 */
#include "PersistentProfilesRouter.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"

namespace NimbraPro {

void PersistentProfilesRouter::showResult(const std::shared_ptr<PersistentProfileModel> &profile) const
{
    navigate([&profile](NavigationController &navigation) {
        ViewController *result = RoutingSceneBuilders::current().result(
            &navigation, QString(), nullptr, false, std::nullopt, nullptr, profile);
        presentAfterDismissingAlert(&navigation, result, false);
    });
}

void PersistentProfilesRouter::showCurrentService() const
{
    // Checks the controller here because this step does not go through navigate().
    if (navigationController)
        NextServiceRouting(RoutingCaller::PersistentProfiles, navigationController).routeToCurrentService();
}

} // namespace NimbraPro
