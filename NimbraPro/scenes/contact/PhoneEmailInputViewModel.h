#pragma once

#include "NimbraPro/core/CountryCodeModel.h"

#include <QString>
#include <optional>

namespace NimbraPro {

// What the phone and e-mail input screen asks of its view model.
class PhoneEmailInputViewModel
{
public:
    virtual ~PhoneEmailInputViewModel() = default;

    // Once, when the screen has loaded.
    virtual void start() = 0;
    // The dialling-code country shown; none for the e-mail service.
    virtual std::optional<CountryCodeModel> getCurrentCountry() = 0;
    // The dialling code in decimal digits without "+"; "1" when none is known.
    virtual QString dialCode() const = 0;
    // Posts the number ("+", dialling code, digits) or the address as typed.
    virtual void submitInput(const QString &value) = 0;
    // The dialling-code box was tapped: the picker opens on the current country, if any.
    virtual void openCountryCodePicker() = 0;
    // The picker chose a dialling-code country.
    virtual void countryCodeSelected(const CountryCodeModel &country) = 0;
    // The service of the scene is the phone service.
    virtual bool isPhone() const = 0;
};

} // namespace NimbraPro
