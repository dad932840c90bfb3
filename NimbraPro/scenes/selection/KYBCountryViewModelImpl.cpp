/*
 * Holds the rows behind the business country screen and opens the data form once one is chosen.
 * Loading and searching both change m_countries and then emit reloadData, which tells the screen
 * to read the rows again.
 */
#include "KYBCountryViewModelImpl.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/server/RequestLog.h"

namespace NimbraPro {

void KYBCountryRouter::showOCRDataInput() const
{
    navigate([](NavigationController &navigation) {
        // A builder that returns no form leaves the stack as it is.
        if (ViewController *form = RoutingSceneBuilders::current().ocrDataInput(&navigation, {}, nullptr, false))
            navigation.pushViewController(form, false);
    });
}

KYBCountryViewModelImpl::KYBCountryViewModelImpl(std::unique_ptr<KYBCountryRouter> router)
    : router(std::move(router))
    , m_countries([](const KYBCountryModel &country) { return country.kybCountryState; },
          [](const KYBCountryModel &country) { return country.kybCountryState; })
{ }

void KYBCountryViewModelImpl::loadCountries()
{
    m_countries.load(kybCountries);
    emitOutput(KYBCountryOutput::reloadData);
}

void KYBCountryViewModelImpl::screenWillAppear()
{
    UserDefaults::standard().set(QStringLiteral("screenName"), QStringLiteral("CountrySelection Screen"));
    RequestLog::shared().sendLog(
        requestReference, QStringLiteral("KQMOB25"), QString(), QStringLiteral("Country Selection Screen"));
}

void KYBCountryViewModelImpl::search(const QString &text)
{
    m_countries.search(text);
    emitOutput(KYBCountryOutput::reloadData);
}

void KYBCountryViewModelImpl::selectCountry(int row)
{
    // The row counts within the current search result: with one match left, row 0 is that match.
    // An index outside it gives null, and nothing is stored or opened.
    const KYBCountryModel *chosen = m_countries.row(row);
    if (!chosen)
        return;
    // Stored before routing, so the form opens with the new choice in place. A country without a
    // code overwrites an earlier choice with an empty string.
    kybCountryCode = chosen->iso.value_or(QString());
    router->showOCRDataInput();
}

} // namespace NimbraPro
