#include "PhoneEmailInputRouter.h"

#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"

namespace NimbraPro {

void PhoneEmailInputRouter::showVerifyCode(const QString &inputData)
{
    navigate([&inputData](NavigationController &navigation) {
        if (ViewController *scene = RoutingSceneBuilders::current().verifyCode(&navigation, inputData, nullptr))
            navigation.pushViewController(scene, true);
    });
}

} // namespace NimbraPro
