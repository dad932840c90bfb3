#include "PhoneEmailInputBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *PhoneEmailInputBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    Q_UNUSED(delegate)
    return PlaceholderSceneViewController::forCurrentService(QStringLiteral("PhoneEmailInput"));
}

} // namespace NimbraPro
