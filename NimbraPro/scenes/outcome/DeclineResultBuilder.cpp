#include "DeclineResultBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *DeclineResultBuilder::build(
    NavigationController *navigationController, const VerificationStatusModelPtr &verificationStatus)
{
    Q_UNUSED(navigationController)
    QStringList details;
    if (verificationStatus) {
        details << QStringLiteral("Status: %1").arg(verificationStatus->status);
        if (!verificationStatus->reason.isEmpty())
            details << verificationStatus->reason;
    }
    return new PlaceholderSceneViewController(QStringLiteral("DeclineResult"), details.join(QLatin1Char('\n')));
}

} // namespace NimbraPro
