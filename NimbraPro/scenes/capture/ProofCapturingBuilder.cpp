#include "ProofCapturingBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

namespace {
QString modeName(VerificationModeType mode)
{
    switch (mode) {
    case VerificationModeType::videoOnly:
        return QStringLiteral("video only");
    case VerificationModeType::imageOnly:
        return QStringLiteral("image only");
    case VerificationModeType::any:
        break;
    }
    return QStringLiteral("any");
}
} // namespace

ViewController *ProofCapturingBuilder::build(NavigationController *navigationController,
    VerificationModeType proofSelectionMode, LanguageSelectionDelegate *delegate)
{
    Q_UNUSED(navigationController)
    return PlaceholderSceneViewController::forCurrentService(
        QStringLiteral("ProofCapturing"), QStringLiteral("Mode: %1").arg(modeName(proofSelectionMode)), delegate);
}

} // namespace NimbraPro
