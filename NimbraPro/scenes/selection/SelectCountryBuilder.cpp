/*
 * Assembles the country scene: the router takes the navigation controller, the view model owns the
 * router and receives the delegates, current country and nationality flag, and the returned
 * controller owns the view model.
 */
#include "SelectCountryBuilder.h"

#include "SelectCountryViewController.h"

namespace NimbraPro {

ViewController *SelectCountryBuilder::build(NavigationController *navigationController,
    CountrySelectionDelegate *delegate, const std::optional<CountryModel> &currentCountry,
    LanguageSelectionDelegate *delegateLanguage, bool isForNationality)
{
    auto router = std::make_unique<SelectCountryRouter>(navigationController);
    auto viewModel = std::make_unique<SelectCountryViewModelImpl>(
        std::move(router), delegate, currentCountry, delegateLanguage, isForNationality);
    return new SelectCountryViewController(std::move(viewModel));
}

} // namespace NimbraPro
