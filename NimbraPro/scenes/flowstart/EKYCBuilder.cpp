#include "EKYCBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *EKYCBuilder::build(NavigationController *navigationController)
{
    Q_UNUSED(navigationController)
    return PlaceholderSceneViewController::forCurrentService(QStringLiteral("EKYC"));
}

} // namespace NimbraPro
