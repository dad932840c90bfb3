/*
 * Assembles the scene from the inside out: the router moves into the view model and the view model
 * into the controller, which is returned without a parent widget, leaving its lifetime to the
 * caller.
 */
#include "SelectCountryWithCodeBuilder.h"

#include "SelectCountryWithCodeViewController.h"

namespace NimbraPro {

ViewController *SelectCountryWithCodeBuilder::build(NavigationController *navigationController,
    CountryCodeSelectionDelegate *delegate, const std::optional<CountryCodeModel> &currentCountry,
    bool isForNationality)
{
    auto router = std::make_unique<SelectCountryWithCodeRouter>(navigationController);
    auto viewModel = std::make_unique<SelectCountryWithCodeViewModelImpl>(
        std::move(router), delegate, currentCountry, isForNationality);
    return new SelectCountryWithCodeViewController(std::move(viewModel));
}

} // namespace NimbraPro
