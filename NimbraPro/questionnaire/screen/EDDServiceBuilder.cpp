#include "EDDServiceBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *EDDServiceBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    Q_UNUSED(delegate)
    return PlaceholderSceneViewController::forCurrentService(QStringLiteral("EDDService"));
}

} // namespace NimbraPro
