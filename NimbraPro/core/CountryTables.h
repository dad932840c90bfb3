#pragma once

#include "CountryCodeModel.h"
#include "CountryModel.h"
#include "KYBCountryModel.h"

#include <QList>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace NimbraPro {

struct CountryTablesState
{
    // Country lists of the set-up, in the service's order.
    std::vector<CountryModel> allowedCountries;
    std::vector<CountryCodeModel> dialCodeCountries;
    std::vector<KYBCountryModel> kybCountries;
    // The business country chosen for a KYB check ("" until chosen, or for an entry without one).
    QString kybCountryCode;
};
extern CountryTablesState countryTablesState;

inline std::vector<CountryModel> &allowedCountries = countryTablesState.allowedCountries;
inline std::vector<CountryCodeModel> &dialCodeCountries = countryTablesState.dialCodeCountries;
inline std::vector<KYBCountryModel> &kybCountries = countryTablesState.kybCountries;
inline QString &kybCountryCode = countryTablesState.kybCountryCode;

// Replaces allowedCountries with one parsed entry per dictionary.
void parseAllowedCountries(const QList<QVariantMap> &countries);
// One "allowed_countries" entry; names come from the phrase store, so phrases load first.
CountryModel parseAllowedCountry(const QVariantMap &entry);
// One "phone_number" entry.
CountryCodeModel parseDialCodeCountries(const QVariantMap &entry);
// One "kyb_country_lable_list" entry.
KYBCountryModel parseKYBCountry(const QVariantMap &entry);

// The allowed country whose isoCode equals the code lower-cased and trimmed; when none does,
// the allowed country whose name sorts first (code-point order); none for an empty list.
std::optional<CountryModel> findCountry(const QString &code);

// Forgets the chosen country between services unless the host's request object or the
// service's request named one.
void resetSelectedCountry();

} // namespace NimbraPro
