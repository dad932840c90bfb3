#pragma once

#include "NimbraPro/core/OCRFieldModel.h"
#include "NimbraPro/core/VerificationStatusModel.h"
#include "NimbraPro/platform/Scene.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

namespace NimbraPro {

class LanguageClickDelegate;
class LanguageSelectionDelegate;
class ViewController;

// The steps the result scene opens. Scenes of the flow are pushed on the kit's navigation
// controller (under the result screen, which dismisses itself first); the consent and language
// scenes are presented over the result screen itself.
class ResultRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // The result screen, which presents the consent and language scenes; set by the builder.
    QPointer<ViewController> screen;

    void showRetryService(const QStringList &retryReasons, const VerificationStatusModelPtr &status,
        const QString &proofUrl, const QString &additionalProofUrl, bool isMLRetry) const;
    void showDeclineResult(const VerificationStatusModelPtr &status) const;
    void showOCRDataInput(const std::vector<OCRFieldModelPtr> &fields, bool isCreditDebitDoc) const;
    // The next service after the current one; `endOfList` runs when none is left.
    void goToNextService(std::function<void()> endOfList) const;
    // The scene of the current service (after the set-up was read again).
    void routeToCurrentService() const;
    // The consent scene, when it is due.
    void presentConsent(LanguageClickDelegate *delegate) const;
    void presentLanguageSelection(LanguageSelectionDelegate *delegate) const;
};

} // namespace NimbraPro
