/*
 * Wires the requirements scene: the view model owns the router, and the returned controller,
 * created without a parent widget, owns the view model.
 */
#include "VerificationRequirementsBuilder.h"

#include "VerificationRequirementsViewController.h"

namespace NimbraPro {

ViewController *VerificationRequirementsBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    auto router = std::make_unique<VerificationRequirementsRouter>(navigationController);
    auto viewModel = std::make_unique<VerificationRequirementsViewModelImpl>(std::move(router));
    return new VerificationRequirementsViewController(std::move(viewModel), delegate);
}

} // namespace NimbraPro
