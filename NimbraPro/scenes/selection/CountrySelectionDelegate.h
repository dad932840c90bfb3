#pragma once

#include "NimbraPro/core/CountryCodeModel.h"
#include "NimbraPro/core/CountryModel.h"
#include "NimbraPro/platform/WeakDelegate.h"

namespace NimbraPro {

// How the country picker answers the screen that opened it.
class CountrySelectionDelegate : public DelegateLifetime
{
public:
    virtual ~CountrySelectionDelegate() = default;
    virtual void countrySelected(const CountryModel &country) = 0;
};

// How the dialling-code picker answers the phone input.
class CountryCodeSelectionDelegate : public DelegateLifetime
{
public:
    virtual ~CountryCodeSelectionDelegate() = default;
    virtual void countryCodeSelected(const CountryCodeModel &country) = 0;
};

} // namespace NimbraPro
