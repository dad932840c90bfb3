#include "EDDServiceBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *EDDServiceBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    return PlaceholderSceneViewController::forCurrentService(QStringLiteral("EDDService"), QString(), delegate);
}

} // namespace NimbraPro
