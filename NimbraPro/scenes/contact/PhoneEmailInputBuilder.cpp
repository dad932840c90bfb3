#include "PhoneEmailInputBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *PhoneEmailInputBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    return PlaceholderSceneViewController::forCurrentService(QStringLiteral("PhoneEmailInput"), QString(), delegate);
}

} // namespace NimbraPro
