/*
 * Feeds the allowed countries to the question's picker and hands the chosen one to the delegate,
 * announcing changed rows with `reloadData` and a completed choice with `dismissSelf`.
 */
#include "SelectCountryQuestionViewModelImpl.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/platform/Scheduler.h"

namespace NimbraPro {

SelectCountryQuestionViewModelImpl::SelectCountryQuestionViewModelImpl(
    std::unique_ptr<SelectCountryQuestionRouter> router, CountrySelectionDelegate *delegate,
    std::optional<CountryModel> currentCountry)
    : router(std::move(router))
    , m_delegate(delegate)
    , m_countries([](const CountryModel &country) { return country.name; },
          [](const CountryModel &country) { return country.name; },
          [](const CountryModel &country) { return country.isoCode; })
{
    m_countries.setCurrent(std::move(currentCountry));
}

void SelectCountryQuestionViewModelImpl::loadCountries()
{
    m_countries.load(allowedCountries);
    // The rows are in place before this is scheduled; the announcement alone waits 0.2 s, so a
    // search made meanwhile emits its own reload first.
    MainQueue::asyncAfter(LoadReloadDelay, this, [this] { emitOutput(SelectCountryQuestionOutput::reloadData); });
}

void SelectCountryQuestionViewModelImpl::searchCountries(const QString &text)
{
    m_countries.search(text);
    emitOutput(SelectCountryQuestionOutput::reloadData);
}

void SelectCountryQuestionViewModelImpl::selectCountry(int row)
{
    CountrySelectionDelegate *delegate = m_delegate.get();
    // Without a caller the picker stays open until its cross is used.
    if (!delegate)
        return;
    // A row outside the current list gives null: the delegate is not called and the picker stays
    // open.
    const CountryModel *chosen = m_countries.row(row);
    if (!chosen)
        return;
    // The delegate has the country before the picker is asked to close.
    delegate->countrySelected(*chosen);
    emitOutput(SelectCountryQuestionOutput::dismissSelf);
}

} // namespace NimbraPro
