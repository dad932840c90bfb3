#include "OCRDataInputBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *OCRDataInputBuilder::build(NavigationController *navigationController,
    const std::vector<OCRFieldModelPtr> &fieldsArray, LanguageSelectionDelegate *delegate, bool isCreditDebitDoc)
{
    Q_UNUSED(navigationController)
    QString details = fieldsArray.empty() ? QStringLiteral("Fields of the service")
                                          : QStringLiteral("%1 fields").arg(fieldsArray.size());
    if (isCreditDebitDoc)
        details += QStringLiteral(", card document");
    return PlaceholderSceneViewController::forCurrentService(QStringLiteral("OCRDataInput"), details, delegate);
}

} // namespace NimbraPro
