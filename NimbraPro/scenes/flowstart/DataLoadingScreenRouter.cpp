/*
 * Opens the scenes that can follow the loading screen. Each method passes navigate() a lambda that
 * works on the live navigation controller; the result is presented, the form and the requirements
 * are pushed, and the current service is left to the shared routing.
 */
#include "DataLoadingScreenRouter.h"

#include "VerificationRequirementsBuilder.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"

namespace NimbraPro {

void DataLoadingScreenRouter::showResult(const QVariantMap &reply, LanguageSelectionDelegate *delegate)
{
    // `reply` is captured by reference, so this relies on navigate() running the lambda before it
    // returns. A deferred call would need a copy.
    navigate([&reply, delegate](NavigationController &navigation) {
        ViewController *result
            = RoutingSceneBuilders::current().result(&navigation, QString(), nullptr, false, reply, delegate, nullptr);
        presentAfterDismissingAlert(&navigation, result, false);
    });
}

void DataLoadingScreenRouter::showOCRDataInput(LanguageSelectionDelegate *delegate)
{
    navigate([delegate](NavigationController &navigation) {
        navigation.pushViewController(
            RoutingSceneBuilders::current().ocrDataInput(&navigation, {}, delegate, false), false);
    });
}

void DataLoadingScreenRouter::showVerificationRequirements(LanguageSelectionDelegate *delegate)
{
    navigate([delegate](NavigationController &navigation) {
        navigation.pushViewController(VerificationRequirementsBuilder::build(&navigation, delegate), false);
    });
}

void DataLoadingScreenRouter::showCurrentService(LanguageSelectionDelegate *delegate)
{
    navigate([delegate](NavigationController &navigation) {
        NextServiceRouting(RoutingCaller::DataLoading, &navigation, delegate).routeToCurrentService();
    });
}

} // namespace NimbraPro
