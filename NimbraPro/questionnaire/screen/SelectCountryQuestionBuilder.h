#pragma once

#include "NimbraPro/core/CountryModel.h"

#include <optional>

namespace NimbraPro {

class CountrySelectionDelegate;
class NavigationController;
class ViewController;

// Builds the country picker of a "countries_list" question; the caller presents it.
class SelectCountryQuestionBuilder
{
public:
    static ViewController *build(NavigationController *navigationController, CountrySelectionDelegate *delegate,
        const std::optional<CountryModel> &currentCountry);
};

} // namespace NimbraPro
