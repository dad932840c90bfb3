#include "VerificationRequirementsBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *VerificationRequirementsBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    return PlaceholderSceneViewController::forCurrentService(
        QStringLiteral("VerificationRequirements"), QString(), delegate);
}

} // namespace NimbraPro
