#include "VerifyCodeBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *VerifyCodeBuilder::build(
    NavigationController *navigationController, const QString &inputData, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    Q_UNUSED(delegate)
    return PlaceholderSceneViewController::forCurrentService(
        QStringLiteral("VerifyCode"), inputData.isEmpty() ? QString() : QStringLiteral("Sent to: %1").arg(inputData));
}

} // namespace NimbraPro
