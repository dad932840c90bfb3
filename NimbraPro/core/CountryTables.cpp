/*
 * Turns country dictionaries into typed entries, converts those entries to and from JSON, and
 * picks one allowed country by code. Parsing checks each value's type through DictionaryValues or
 * reads it through readString, and resolves phrase ids into display names at once, so an entry
 * keeps the wording that was loaded when it was parsed. parseAllowedCountries fills the shared
 * table that findCountry searches, while the other parsers return their entry and leave storing it
 * to the caller. The JSON pairs below use the same keys in both directions, so a field that was
 * none comes back as none.
 */
#include "CountryTables.h"

#include "CommonConfigurations.h"
#include "DictionaryValues.h"
#include "PhraseManager.h"
#include "RequestObjectConfiguration.h"
#include "StoredRequestObject.h"

#include <QJsonValue>
#include <algorithm>
#include <limits>

namespace NimbraPro {

CountryTablesState countryTablesState;

namespace {

// Keeps a missing value apart from an empty one: a key that is absent or holds a number gives
// none, while "" stays a present, empty text.
std::optional<QString> optionalText(const QVariantMap &entry, const QString &key)
{
    const QVariant value = entry.value(key);
    // The type is tested before toString because QVariant would otherwise turn the number 17 into
    // the text "17".
    if (!DictionaryValues::isText(value))
        return std::nullopt;
    return value.toString();
}

void putText(QJsonObject &object, const char *key, const std::optional<QString> &value)
{
    // Only none is left out. An empty text is still written, so jsonText reads it back as empty
    // rather than absent.
    if (value)
        object.insert(QLatin1String(key), *value);
}

std::optional<QString> jsonText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A JSON null, a number and a missing key all end here as none, so decoding tolerates
    // incomplete objects.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Code-point order (not UTF-16 code-unit order, which differs beyond U+FFFF).
bool codePointLess(const QString &left, const QString &right)
{
    // toUcs4 joins surrogate pairs before comparing. U+1F600 starts with the unit D83D and would
    // sort before U+FF21 by UTF-16 units, but sorts after it here.
    const QList<uint> a = left.toUcs4();
    const QList<uint> b = right.toUcs4();
    return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend());
}

} // namespace

QJsonObject CountryModel::toJson() const
{
    QJsonObject object;
    putText(object, "isoCode", isoCode);
    putText(object, "name", name);
    putText(object, "nationality", nationality);
    putText(object, "phraseID", phraseID);
    putText(object, "localName", localName);
    putText(object, "localNameCountry", localNameCountry);
    putText(object, "countryPhraseId", countryPhraseId);
    return object;
}

CountryModel CountryModel::fromJson(const QJsonObject &object)
{
    CountryModel country;
    country.isoCode = jsonText(object, "isoCode");
    country.name = jsonText(object, "name");
    country.nationality = jsonText(object, "nationality");
    country.phraseID = jsonText(object, "phraseID");
    country.localName = jsonText(object, "localName");
    country.localNameCountry = jsonText(object, "localNameCountry");
    country.countryPhraseId = jsonText(object, "countryPhraseId");
    return country;
}

QJsonObject CountryCodeModel::toJson() const
{
    QJsonObject object;
    putText(object, "iso", iso);
    putText(object, "nicename", nicename);
    // The dialling code is written as a JSON number, not text, which is the form fromJson expects.
    if (phonecode)
        object.insert(QLatin1String("phonecode"), *phonecode);
    putText(object, "othername", othername);
    putText(object, "localName", localName);
    putText(object, "phraseId", phraseId);
    putText(object, "countryPhraseId", countryPhraseId);
    putText(object, "exampleNumber", exampleNumber);
    putText(object, "countryPhrase", countryPhrase);
    return object;
}

CountryCodeModel CountryCodeModel::fromJson(const QJsonObject &object)
{
    CountryCodeModel country;
    country.iso = jsonText(object, "iso");
    country.nicename = jsonText(object, "nicename");
    const QJsonValue phonecode = object.value(QLatin1String("phonecode"));
    // toInt gives 0 for a number that is fractional or outside int, so comparing it with the
    // double filters those out: 44 equals 44 and is kept, 44.5 is compared with 0 and dropped. A
    // real 0 passes.
    if (phonecode.isDouble() && phonecode.toDouble() == double(phonecode.toInt()))
        country.phonecode = phonecode.toInt();
    country.othername = jsonText(object, "othername");
    country.localName = jsonText(object, "localName");
    country.phraseId = jsonText(object, "phraseId");
    country.countryPhraseId = jsonText(object, "countryPhraseId");
    country.exampleNumber = jsonText(object, "exampleNumber");
    country.countryPhrase = jsonText(object, "countryPhrase");
    return country;
}

QJsonObject KYBCountryModel::toJson() const
{
    QJsonObject object;
    putText(object, "iso", iso);
    putText(object, "kybCountryState", kybCountryState);
    return object;
}

KYBCountryModel KYBCountryModel::fromJson(const QJsonObject &object)
{
    // The braces fill the fields by position, so the order here must follow the order in which the
    // struct declares them.
    return { jsonText(object, "iso"), jsonText(object, "kybCountryState") };
}

void parseAllowedCountries(const QList<QVariantMap> &countries)
{
    // The old entries are destroyed before the new ones are parsed, so pointers into the table do
    // not survive this call. An empty list leaves the table empty, and findCountry then returns
    // none.
    allowedCountries.clear();
    allowedCountries.reserve(countries.size());
    for (const QVariantMap &entry : countries)
        allowedCountries.push_back(parseAllowedCountry(entry));
}

CountryModel parseAllowedCountry(const QVariantMap &entry)
{
    // This id is taken as a number and then written out as text: 1290 becomes "1290". A value that
    // is missing, text or fractional becomes "0", so phraseID is set in every case.
    const std::optional<qint64> phraseNumber = DictionaryValues::wholeNumber(entry.value(QStringLiteral("phrase_id")));
    const QString phraseId = QString::number(phraseNumber.value_or(0));
    const QString countryPhraseId = readString(entry, QStringLiteral("country_phrase_id"));
    // One lookup serves both nationality and localName, while localNameCountry comes from the
    // separate country phrase.
    const QString nationality = phraseText(phraseId);

    CountryModel country;
    country.isoCode = readString(entry, QStringLiteral("iso"));
    country.name = readString(entry, QStringLiteral("nicename"));
    country.nationality = nationality;
    country.phraseID = phraseId;
    country.localName = nationality;
    country.localNameCountry = phraseText(countryPhraseId);
    country.countryPhraseId = countryPhraseId;
    return country;
}

CountryCodeModel parseDialCodeCountries(const QVariantMap &entry)
{
    CountryCodeModel country;
    country.iso = optionalText(entry, QStringLiteral("iso"));
    country.nicename = optionalText(entry, QStringLiteral("nicename"));
    const std::optional<qint64> phonecode = DictionaryValues::wholeNumber(entry.value(QStringLiteral("phonecode")));
    // wholeNumber returns 64 bits, so the range is checked before narrowing: 3000000000 is above
    // 2147483647 and leaves phonecode none instead of wrapping to another code.
    if (phonecode && *phonecode >= std::numeric_limits<int>::min() && *phonecode <= std::numeric_limits<int>::max())
        country.phonecode = int(*phonecode);
    country.othername = optionalText(entry, QStringLiteral("othername"));
    // The lookup result is stored whatever the id was, so localName is set even when phraseId,
    // read from the same key as optional text, stays none.
    country.localName = phraseText(readString(entry, QStringLiteral("phrase_id")));
    country.phraseId = optionalText(entry, QStringLiteral("phrase_id"));
    country.countryPhraseId = optionalText(entry, QStringLiteral("country_phrase_id"));
    country.exampleNumber = optionalText(entry, QStringLiteral("example_number"));
    country.countryPhrase = optionalText(entry, QStringLiteral("country_phrase"));
    return country;
}

KYBCountryModel parseKYBCountry(const QVariantMap &entry)
{
    return { optionalText(entry, QStringLiteral("iso_code")),
        optionalText(entry, QStringLiteral("kyb_country_state")) };
}

std::optional<CountryModel> findCountry(const QString &code)
{
    // front() below needs at least one element, so the empty table has to leave here.
    if (allowedCountries.empty())
        return std::nullopt;
    // Only the argument is normalised: " GB " becomes "gb" and is then compared with each isoCode
    // exactly as stored. An entry without an isoCode cannot match, not even for an empty code.
    const QString wanted = code.toLower().trimmed();
    for (const CountryModel &country : allowedCountries) {
        if (country.isoCode == wanted)
            return country;
    }
    // No match: the country whose name sorts first; the earliest among equal names.
    const CountryModel *first = &allowedCountries.front();
    for (const CountryModel &country : allowedCountries) {
        // A country without a name counts as empty text and so sorts before every named one. The
        // strict comparison is what keeps the earlier of two equal names.
        if (codePointLess(country.name.value_or(QString()), first->name.value_or(QString())))
            first = &country;
    }
    // The result is a copy, so it stays valid after the table is parsed again.
    return *first;
}

void resetSelectedCountry()
{
    if (!readString(storedRequestObject, QStringLiteral("country")).isEmpty())
        return;
    if (hasRequestCountry)
        return;
    // Code and country are cleared together so that neither is left describing a choice the other
    // no longer holds.
    selectedCountryCode = QString();
    selectedCountry.reset();
}

} // namespace NimbraPro
