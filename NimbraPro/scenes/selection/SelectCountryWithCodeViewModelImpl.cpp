/*
 * Feeds the dialling-code picker from one filtered list and reports the chosen entry to the phone
 * input. Loading and searching both update the list before emitting reloadData, so row numbers
 * sent back by the screen match what it was last told to show.
 */
#include "SelectCountryWithCodeViewModelImpl.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/platform/NavigationController.h"

namespace NimbraPro {

// Both variants give nicename as the list's first text and differ in the second: localName for
// nationalities, nicename again for countries.
SelectCountryWithCodeViewModelImpl::SelectCountryWithCodeViewModelImpl(
    std::unique_ptr<SelectCountryWithCodeRouter> router, CountryCodeSelectionDelegate *delegate,
    std::optional<CountryCodeModel> currentCountry, bool isForNationality)
    : router(std::move(router))
    , m_delegate(delegate)
    , m_isForNationality(isForNationality)
    , m_countries([](const CountryCodeModel &country) { return country.nicename; },
          isForNationality
              ? CountryList<CountryCodeModel>::Text([](const CountryCodeModel &country) { return country.localName; })
              : CountryList<CountryCodeModel>::Text([](const CountryCodeModel &country) { return country.nicename; }),
          [](const CountryCodeModel &country) { return country.iso; })
{
    m_countries.setCurrent(std::move(currentCountry));
}

void SelectCountryWithCodeViewModelImpl::loadCountries()
{
    m_countries.load(dialCodeCountries);
    emitOutput(SelectCountryWithCodeOutput::reloadData);
}

void SelectCountryWithCodeViewModelImpl::search(const QString &text)
{
    m_countries.search(text);
    emitOutput(SelectCountryWithCodeOutput::reloadData);
}

void SelectCountryWithCodeViewModelImpl::selectCountry(int row)
{
    CountryCodeSelectionDelegate *phoneInput = m_delegate.get();
    const CountryCodeModel *chosen = m_countries.row(row);
    if (!phoneInput || !chosen)
        return;
    // The phone input is told before the dismissal is emitted, while the chosen pointer obtained
    // from the list is still current.
    phoneInput->countryCodeSelected(*chosen);
    emitOutput(SelectCountryWithCodeOutput::dismissSelf);
}

} // namespace NimbraPro
