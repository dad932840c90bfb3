#pragma once

#include "NimbraPro/core/CountryCodeModel.h"

#include <optional>

namespace NimbraPro {

class CountryCodeSelectionDelegate;
class NavigationController;
class ViewController;

// Builds the dialling-code picker; the caller presents the controller it returns (animated).
// The choice goes to `delegate` (the phone input), which then shows the country's flag and
// code; `currentCountry` is listed first; `isForNationality` lists nationalities instead.
class SelectCountryWithCodeBuilder
{
public:
    static ViewController *build(NavigationController *navigationController, CountryCodeSelectionDelegate *delegate,
        const std::optional<CountryCodeModel> &currentCountry, bool isForNationality);
};

} // namespace NimbraPro
