#include "StatusRoutes.h"

#include "DeclineResultBuilder.h"
#include "ResultBuilder.h"
#include "RetryServiceBuilder.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/NavigationController.h"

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

} // namespace NimbraPro
