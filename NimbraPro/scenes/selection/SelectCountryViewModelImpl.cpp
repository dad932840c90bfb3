/*
 * Turns list events from the country screen into outputs and, on a choice, into a callback or a
 * route. Loading and searching first change m_countries and then emit ReloadData, so the screen
 * reads its rows from the list as it now stands. A tapped row index is resolved against that same
 * list, which means it must come from the rows currently shown. The mode then decides where the
 * country goes.
 */
#include "SelectCountryViewModelImpl.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/server/RequestLog.h"

namespace NimbraPro {

void SelectCountryRouter::routeToProof(const ProofRouteChoice &choice) const
{
    openProofRoute(navigationController, choice);
}

// The mode is read from the raw delegate pointer once and kept apart from the weak reference. When
// the delegate later expires, m_delegate yields null but m_mode still says picker.
SelectCountryViewModelImpl::SelectCountryViewModelImpl(std::unique_ptr<SelectCountryRouter> router,
    CountrySelectionDelegate *delegate, std::optional<CountryModel> currentCountry,
    LanguageSelectionDelegate *delegateLanguage, bool isForNationality)
    : router(std::move(router))
    , m_mode(delegate ? Mode::picker : Mode::flow)
    , m_delegate(delegate)
    , m_delegateLanguage(delegateLanguage)
    , m_isForNationality(isForNationality)
    , m_countries([](const CountryModel &country) { return country.name; },
          isForNationality
              ? CountryList<CountryModel>::Text([](const CountryModel &country) { return country.localName; })
              : CountryList<CountryModel>::Text([](const CountryModel &country) { return country.localNameCountry; }),
          [](const CountryModel &country) { return country.isoCode; })
{
    m_countries.setCurrent(std::move(currentCountry));
}

void SelectCountryViewModelImpl::prepareScreen()
{
    const bool picker = m_mode == Mode::picker;
    emitOutput(SelectCountryOutput::IsShowBackView { picker });
    emitOutput(SelectCountryOutput::PoweredByPosition { picker });
}

void SelectCountryViewModelImpl::loadCountries()
{
    m_countries.load(allowedCountries);
    emitOutput(SelectCountryOutput::ReloadData {});
}

void SelectCountryViewModelImpl::screenWillAppear()
{
    UserDefaults::standard().set(QStringLiteral("screenName"), QStringLiteral("CountrySelection Screen"));
    RequestLog::shared().sendLog(
        requestReference, QStringLiteral("KQMOB25"), QString(), QStringLiteral("Country Selection Screen"));
}

void SelectCountryViewModelImpl::search(const QString &text)
{
    m_countries.search(text);
    emitOutput(SelectCountryOutput::ReloadData {});
}

void SelectCountryViewModelImpl::selectCountry(int row)
{
    const CountryModel *chosen = m_countries.row(row);
    // An index without a country ends here, before the mode is looked at, so nothing is stored,
    // sent or closed.
    if (!chosen)
        return;
    if (m_mode == Mode::picker) {
        // A caller that is gone hears nothing; the picker still closes.
        if (CountrySelectionDelegate *caller = m_delegate.get())
            caller->countrySelected(*chosen);
        emitOutput(SelectCountryOutput::DismissSelf {});
        return;
    }
    // Stored before routing, so the choice is already in place when the proof scene opens.
    selectedCountry = *chosen;
    continueAfterSelection();
}

void SelectCountryViewModelImpl::continueAfterSelection()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    // Exactly one supported type leads on to the proof scene. With two types, or none, the country
    // stays stored and no route is taken here.
    if (!service || service->supportedTypes.size() != 1)
        return;
    router->routeToProof(proofRouteFor(*service));
}

} // namespace NimbraPro
