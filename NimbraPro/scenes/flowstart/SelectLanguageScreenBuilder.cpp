/*
 * Wires the language scene from the inside out: the router moves into the view model and the view
 * model into the screen. The caller gets a new screen that has no parent yet.
 */
#include "SelectLanguageScreenBuilder.h"

#include "SelectLanguageScreenRouter.h"
#include "SelectLanguageScreenViewController.h"
#include "SelectLanguageScreenViewModelImpl.h"

namespace NimbraPro {

ViewController *SelectLanguageScreenBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    auto router = std::make_unique<SelectLanguageScreenRouter>(navigationController);
    auto viewModel = std::make_unique<SelectLanguageScreenViewModelImpl>(std::move(router), delegate);
    return new SelectLanguageScreenViewController(std::move(viewModel));
}

} // namespace NimbraPro
