#include "VerifyCodeBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *VerifyCodeBuilder::build(
    NavigationController *navigationController, const QString &inputData, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    return PlaceholderSceneViewController::forCurrentService(QStringLiteral("VerifyCode"),
        inputData.isEmpty() ? QString() : QStringLiteral("Sent to: %1").arg(inputData), delegate);
}

} // namespace NimbraPro
