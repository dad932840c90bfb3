#include "ProofSubmitOptionsBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *ProofSubmitOptionsBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    Q_UNUSED(delegate)
    return PlaceholderSceneViewController::forCurrentService(QStringLiteral("ProofSubmitOptions"));
}

} // namespace NimbraPro
