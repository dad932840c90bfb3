#include "SupportedDocumentsListBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *SupportedDocumentsListBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    return PlaceholderSceneViewController::forCurrentService(
        QStringLiteral("SupportedDocumentsList"), QString(), delegate);
}

} // namespace NimbraPro
