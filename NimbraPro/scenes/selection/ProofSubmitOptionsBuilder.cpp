#include "ProofSubmitOptionsBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *ProofSubmitOptionsBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    return PlaceholderSceneViewController::forCurrentService(QStringLiteral("ProofSubmitOptions"), QString(), delegate);
}

} // namespace NimbraPro
