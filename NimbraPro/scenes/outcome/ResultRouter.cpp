/*
 * Builds each follow-up scene and puts it on show in one of three ways: pushed inside navigate(),
 * left to NextServiceRouting, or presented over `screen` once an alert has gone. The presentations
 * depend on `screen`, which the constructor of ResultViewController fills in, so they do nothing
 * before that or once the screen is destroyed.
 */
#include "ResultRouter.h"

#include "DeclineResultBuilder.h"
#include "RetryServiceBuilder.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/flowstart/SelectLanguageScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingBuilder.h"

namespace NimbraPro {

void ResultRouter::showRetryService(const QStringList &retryReasons, const VerificationStatusModelPtr &status,
    const QString &proofUrl, const QString &additionalProofUrl, bool isMLRetry) const
{
    navigate([&](NavigationController &navigation) {
        // This push is animated, unlike the decline and data-input pushes below.
        navigation.pushViewController(RetryServiceBuilder::build(&navigation, retryReasons, status, proofUrl.toUtf8(),
                                          additionalProofUrl.toUtf8(), isMLRetry),
            true);
    });
}

void ResultRouter::showDeclineResult(const VerificationStatusModelPtr &status) const
{
    navigate([&](NavigationController &navigation) {
        navigation.pushViewController(DeclineResultBuilder::build(&navigation, status), false);
    });
}

void ResultRouter::showOCRDataInput(const std::vector<OCRFieldModelPtr> &fields, bool isCreditDebitDoc) const
{
    navigate([&](NavigationController &navigation) {
        ViewController *form
            = RoutingSceneBuilders::current().ocrDataInput(&navigation, fields, nullptr, isCreditDebitDoc);
        // The registered builder may give back null; the navigation stack is then left as it is.
        if (form)
            navigation.pushViewController(form, false);
    });
}

void ResultRouter::goToNextService(std::function<void()> endOfList) const
{
    NextServiceRouting routing(RoutingCaller::Result, navigationController);
    // Must be set before goToNextService(), which may find the list already at its end.
    routing.setEndOfListHandler(std::move(endOfList));
    routing.goToNextService();
}

void ResultRouter::routeToCurrentService() const
{
    NextServiceRouting(RoutingCaller::Result, navigationController).routeToCurrentService();
}

void ResultRouter::presentConsent(LanguageClickDelegate *delegate) const
{
    // `screen` is a QPointer, so it reads as null once the result screen has been deleted.
    if (!screen || !navigationController)
        return;
    ViewController *consent = UserConsentTakingBuilder::build(navigationController, delegate);
    consent->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverCurrentContext);
    presentAfterDismissingAlert(screen, consent, false);
}

void ResultRouter::presentLanguageSelection(LanguageSelectionDelegate *delegate) const
{
    if (!screen)
        return;
    presentAfterDismissingAlert(screen, SelectLanguageScreenBuilder::build(navigationController, delegate), true);
}

} // namespace NimbraPro
