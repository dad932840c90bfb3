#include "ResultBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *ResultBuilder::build(NavigationController *navigationController, const QString &messageString,
    const VerificationStatusModelPtr &verificationStatus, bool isWaitForStatus,
    const std::optional<QVariantMap> &resultDict, LanguageSelectionDelegate *delegate,
    const std::shared_ptr<PersistentProfileModel> &selectedPersistenProfile)
{
    Q_UNUSED(navigationController)
    Q_UNUSED(delegate)
    Q_UNUSED(selectedPersistenProfile)
    QStringList details;
    if (!messageString.isEmpty())
        details << messageString;
    if (verificationStatus)
        details << QStringLiteral("Status: %1").arg(verificationStatus->status);
    else if (resultDict)
        details << QStringLiteral("Event: %1").arg(resultDict->value(QStringLiteral("event")).toString());
    else if (isWaitForStatus)
        details << QStringLiteral("Waiting for the verification status");
    return new PlaceholderSceneViewController(QStringLiteral("Result"), details.join(QLatin1Char('\n')));
}

} // namespace NimbraPro
