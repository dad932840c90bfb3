#include "RetryServiceBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *RetryServiceBuilder::build(NavigationController *navigationController, const QStringList &retryReasons,
    const VerificationStatusModelPtr &verificationStatusRetry, const QByteArray &fProof, const QByteArray &bProof,
    bool isMLRetry)
{
    Q_UNUSED(navigationController)
    Q_UNUSED(fProof)
    Q_UNUSED(bProof)
    Q_UNUSED(isMLRetry)
    QStringList details;
    if (verificationStatusRetry)
        details
            << QStringLiteral("Status: %1").arg(verificationStatusRetry->status)
            << QStringLiteral("Services: %1").arg(verificationStatusRetry->retryServices.join(QStringLiteral(", ")));
    details << retryReasons;
    return new PlaceholderSceneViewController(QStringLiteral("RetryService"), details.join(QLatin1Char('\n')));
}

} // namespace NimbraPro
