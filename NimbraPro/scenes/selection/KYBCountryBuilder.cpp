/*
 * Wires up the business country screen: the router goes into the view model and the view model
 * into the screen, which then owns both.
 */
#include "KYBCountryBuilder.h"

#include "KYBCountryViewController.h"

namespace NimbraPro {

ViewController *KYBCountryBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    auto router = std::make_unique<KYBCountryRouter>(navigationController);
    auto viewModel = std::make_unique<KYBCountryViewModelImpl>(std::move(router));
    return new KYBCountryViewController(std::move(viewModel), delegate);
}

} // namespace NimbraPro
