#include "UserConsentTakingBuilder.h"

#include "UserConsentTakingRouter.h"
#include "UserConsentTakingViewController.h"
#include "UserConsentTakingViewModelImpl.h"

#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/NavigationController.h"

namespace NimbraPro {

ViewController *UserConsentTakingBuilder::build(
    NavigationController *navigationController, LanguageClickDelegate *delegate)
{
    auto router = std::make_unique<UserConsentTakingRouter>(navigationController);
    auto viewModel = std::make_unique<UserConsentTakingViewModelImpl>(std::move(router), delegate);
    return new UserConsentTakingViewController(std::move(viewModel));
}

ViewController *UserConsentTakingBuilder::presentIfDue(
    NavigationController *navigationController, LanguageClickDelegate *delegate)
{
    if (!consentDue() || !navigationController)
        return nullptr;
    ViewController *presented = navigationController->presentedViewController();
    if (auto *consent = qobject_cast<UserConsentTakingViewController *>(presented);
        consent && !consent->isBeingDismissed())
        return consent;
    // Another screen (not an alert) stays presented: it would refuse a second presentation. One
    // on its way out (the language list closing) is followed by the consent once it has gone.
    if (presented && !presented->isBeingDismissed() && !qobject_cast<AlertController *>(presented))
        return nullptr;
    ViewController *controller = build(navigationController, delegate);
    controller->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverCurrentContext);
    presentAfterDismissingAlert(navigationController, controller, false);
    return controller;
}

} // namespace NimbraPro
