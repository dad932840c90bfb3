#include "StatusRoutes.h"

#include "DeclineResultBuilder.h"
#include "ResultBuilder.h"
#include "RetryServiceBuilder.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ViewController.h"

#include <QPointer>

namespace NimbraPro {

VerificationStatusRoutes defaultVerificationStatusRoutes(NavigationController *navigationController)
{
    QPointer<NavigationController> navigation = navigationController;
    VerificationStatusRoutes routes;
    routes.retry = [navigation](const VerificationStatusModelPtr &status) {
        if (navigation)
            navigation->pushViewController(RetryServiceBuilder::build(navigation, {}, status, {}, {}, false), true);
    };
    routes.declined = [navigation](const VerificationStatusModelPtr &status) {
        if (navigation)
            navigation->pushViewController(DeclineResultBuilder::build(navigation, status), false);
    };
    routes.other = [navigation](const VerificationStatusModelPtr &status) {
        if (navigation)
            presentAfterDismissingAlert(navigation,
                ResultBuilder::build(navigation, QString(), status, false, std::nullopt, nullptr, nullptr), false);
    };
    return routes;
}

void passStatusBelowSheet(ViewController *sheet, VerificationStatusDelegateLoan &loan,
    VerificationStatusRouting &routing, const VerificationStatusModelPtr &status,
    const std::function<NavigationController *()> &navigationController)
{
    if (!sheet || !status || routing.hasRouted(status))
        return;
    const WeakDelegate<VerificationStatusDelegate> below = loan.previous();
    loan.handBack();
    if (!below)
        routing.setRoutes(defaultVerificationStatusRoutes(navigationController()));
    // The routing belongs to the sheet: used only while the sheet is there.
    QPointer<ViewController> self = sheet;
    VerificationStatusRouting *sheetRouting = &routing;
    auto route = [self, sheetRouting, below, status] {
        if (VerificationStatusDelegate *screen = below.get())
            screen->didReceiveVerificationStatus(status);
        else if (self)
            sheetRouting->route(status);
    };
    if (!sheet->presentingViewController()) {
        route();
        return;
    }
    sheet->dismiss(false, route);
}

} // namespace NimbraPro
