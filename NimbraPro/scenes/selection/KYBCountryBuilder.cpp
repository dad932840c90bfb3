#include "KYBCountryBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *KYBCountryBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    return PlaceholderSceneViewController::forCurrentService(QStringLiteral("KYBCountry"), QString(), delegate);
}

} // namespace NimbraPro
