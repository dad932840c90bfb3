/*
 * Moves the app on from the web flow, either forward through NextServiceRouting or back to a
 * data-loading screen already on the navigation stack.
 */
#include "EKYCRouter.h"

#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"

namespace NimbraPro {

void EKYCRouter::goToNextService(std::function<void()> end) const
{
    NextServiceRouting routing(RoutingCaller::EKYC, navigationController);
    routing.setEndOfListHandler(std::move(end));
    routing.goToNextService();
}

bool EKYCRouter::returnToSetup() const
{
    bool found = false;
    navigate([&found](NavigationController &navigation) {
        for (ViewController *controller : navigation.viewControllers()) {
            auto *loading = qobject_cast<DataLoadingScreenViewController *>(controller);
            if (!loading)
                continue;
            // Set before the pop, so the loading screen already carries the flag when it comes
            // back.
            loading->refetchVerificationDetails = true;
            navigation.popToViewController(loading, true);
            found = true;
            // The first loading screen found in the list is the one used.
            return;
        }
    });
    return found;
}

} // namespace NimbraPro
