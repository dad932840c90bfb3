/*
 * Assembles the questionnaire scene by passing ownership inward: the router goes into the view
 * model and the view model into the controller, which is returned as a bare pointer.
 */
#include "EDDServiceBuilder.h"

#include "EDDServiceViewController.h"

namespace NimbraPro {

ViewController *EDDServiceBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    auto router = std::make_unique<EDDServiceRouter>(navigationController);
    auto viewModel = std::make_unique<EDDServiceViewModelImpl>(std::move(router));
    return new EDDServiceViewController(std::move(viewModel), delegate);
}

} // namespace NimbraPro
