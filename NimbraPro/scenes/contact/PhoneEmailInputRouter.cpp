/*
 * Opens the two scenes reachable from the input screen, each through navigate(), which supplies
 * the navigation controller. The code scene is pushed, while the country picker is presented over
 * the current scene.
 */
#include "PhoneEmailInputRouter.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/selection/SelectCountryWithCodeBuilder.h"

namespace NimbraPro {

void PhoneEmailInputRouter::showVerifyCode(const QString &inputData)
{
    navigate([&inputData](NavigationController &navigation) {
        // The code scene comes from the current set of builders; when that yields null, nothing is
        // pushed.
        if (ViewController *scene = RoutingSceneBuilders::current().verifyCode(&navigation, inputData, nullptr))
            navigation.pushViewController(scene, true);
    });
}

void PhoneEmailInputRouter::showCountryCodePicker(
    CountryCodeSelectionDelegate *delegate, const std::optional<CountryCodeModel> &currentCountry)
{
    navigate([delegate, &currentCountry](NavigationController &navigation) {
        presentAfterDismissingAlert(
            &navigation, SelectCountryWithCodeBuilder::build(&navigation, delegate, currentCountry, false), true);
    });
}

} // namespace NimbraPro
