#include "VerificationRequirementsBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *VerificationRequirementsBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    Q_UNUSED(delegate)
    return PlaceholderSceneViewController::forCurrentService(QStringLiteral("VerificationRequirements"));
}

} // namespace NimbraPro
