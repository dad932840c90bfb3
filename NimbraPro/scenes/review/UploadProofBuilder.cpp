#include "UploadProofBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *UploadProofBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    Q_UNUSED(delegate)
    return PlaceholderSceneViewController::forCurrentService(QStringLiteral("UploadProof"));
}

} // namespace NimbraPro
