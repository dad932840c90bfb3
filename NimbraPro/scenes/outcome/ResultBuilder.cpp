/*
 * Wires the result scene from the inside out: the router is moved into the view model and the view
 * model into the screen, which then owns it.
 */
#include "ResultBuilder.h"

#include "ResultViewController.h"

namespace NimbraPro {

ViewController *ResultBuilder::build(NavigationController *navigationController, const QString &messageString,
    const VerificationStatusModelPtr &verificationStatus, bool isWaitForStatus,
    const std::optional<QVariantMap> &resultDict, LanguageSelectionDelegate *delegate,
    const std::shared_ptr<PersistentProfileModel> &selectedPersistentProfile)
{
    auto router = std::make_unique<ResultRouter>(navigationController);
    auto viewModel = std::make_unique<ResultViewModelImpl>(std::move(router), messageString, verificationStatus,
        isWaitForStatus, resultDict, delegate, selectedPersistentProfile);
    // Built without a parent widget, so whoever receives the pointer has to take it over.
    return new ResultViewController(std::move(viewModel));
}

} // namespace NimbraPro
