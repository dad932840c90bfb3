#pragma once

#include "NimbraPro/core/CountryModel.h"

#include <optional>

namespace NimbraPro {

class CountrySelectionDelegate;
class LanguageSelectionDelegate;
class NavigationController;
class ViewController;

// Builds the country-selection scene on the kit's navigation controller; the caller pushes or
// presents the controller it returns. Without a country delegate the scene is a step of the
// flow and goes on to the proof route after the choice; with one it is a picker that answers
// that delegate. `currentCountry` is shown as chosen; `delegateLanguage` is told about a
// language chosen from the scene; `isForNationality` asks for a nationality.
class SelectCountryBuilder
{
public:
    static ViewController *build(NavigationController *navigationController, CountrySelectionDelegate *delegate,
        const std::optional<CountryModel> &currentCountry, LanguageSelectionDelegate *delegateLanguage,
        bool isForNationality);
};

} // namespace NimbraPro
