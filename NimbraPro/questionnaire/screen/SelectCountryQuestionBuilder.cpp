/*
 * Wires up the country picker: the router is moved into the view model and the view model into the
 * view controller, which is returned without a parent, so the caller must take charge of it.
 */
#include "SelectCountryQuestionBuilder.h"

#include "SelectCountryQuestionViewController.h"

namespace NimbraPro {

ViewController *SelectCountryQuestionBuilder::build(NavigationController *navigationController,
    CountrySelectionDelegate *delegate, const std::optional<CountryModel> &currentCountry)
{
    auto router = std::make_unique<SelectCountryQuestionRouter>(navigationController);
    auto viewModel = std::make_unique<SelectCountryQuestionViewModelImpl>(std::move(router), delegate, currentCountry);
    return new SelectCountryQuestionViewController(std::move(viewModel));
}

} // namespace NimbraPro
