/*
 * Assembles the input scene by passing ownership down a chain: the router moves into the view
 * model, and the view model into the returned screen.
 */
#include "PhoneEmailInputBuilder.h"

#include "PhoneEmailInputViewController.h"

namespace NimbraPro {

ViewController *PhoneEmailInputBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    auto router = std::make_unique<PhoneEmailInputRouter>(navigationController);
    auto viewModel = std::make_unique<PhoneEmailInputViewModelImpl>(std::move(router));
    return new PhoneEmailInputViewController(std::move(viewModel), delegate);
}

} // namespace NimbraPro
