/*
 * Checks how the service's country lists become models, how a country is found by its code and
 * when the chosen one is forgotten. The allowed countries, the selection and the stored request
 * are globals, so init() resets the kit and loads phrases and countries from the setup fixture
 * before each test or row. Dialling-code and business countries are parsed entry by entry and
 * returned, not stored in the allowed table. The JSON round trips and the reset rule are checked
 * on top of that.
 */
#include "CoreFixture.h"
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/StoredRequestObject.h"

#include <QtTest>

using namespace NimbraPro;

namespace {

// A value that is missing or is no list gives an empty list, so a size check fails instead of an
// empty optional being read.
QList<QVariantMap> listOf(const QVariant &value)
{
    return DictionaryValues::dictionaryList(value).value_or(QList<QVariantMap>());
}

} // namespace

// The allowed, dialling-code and business country tables, the lookup by code and the rule
// that forgets the chosen country.
class CountriesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void allowedCountryFields();
    void findCountry_data();
    void findCountry();
    void findCountryInEmptyList();
    void dialCodeCountries();
    void kybCountries();
    void encodingRoundTrip();
    void resetSelectedCountry_data();
    void resetSelectedCountry();
};

// The order matters: the models hold their local names ready resolved, so the phrases have to be
// loaded before the countries are parsed.
void CountriesTest::init()
{
    resetKit();
    const QVariantMap setup = loadSetupFixture();
    PhraseManager::shared().loadPhrases(setup.value("translations").toList());
    parseAllowedCountries(listOf(setup.value("allowed_countries")));
}

void CountriesTest::allowedCountryFields()
{
    QCOMPARE(allowedCountries.size(), std::size_t(5));
    // A reference into the global table, valid until the list is parsed again at the end of this
    // test; the same goes for the two below.
    const CountryModel &emirates = allowedCountries.at(0);
    QCOMPARE(emirates.isoCode, std::optional<QString>("ae"));
    QCOMPARE(emirates.name, std::optional<QString>("United Arab Emirates"));
    // The entry has two phrases: 101 names the nationality and ends up in localName, 102 names the
    // country and ends up in localNameCountry.
    QCOMPARE(emirates.phraseID, std::optional<QString>("101"));
    QCOMPARE(emirates.nationality, std::optional<QString>("Emirati"));
    QCOMPARE(emirates.localName, std::optional<QString>("Emirati"));
    QCOMPARE(emirates.countryPhraseId, std::optional<QString>("102"));
    QCOMPARE(emirates.localNameCountry, std::optional<QString>("United Arab Emirates"));

    // A text "phrase_id" is no number: phrase "0" names it.
    const CountryModel &germany = allowedCountries.at(2);
    QCOMPARE(germany.phraseID, std::optional<QString>("0"));
    QCOMPARE(germany.nationality, std::optional<QString>("Unknown nationality"));
    // An empty text, not none, so code that tests for presence alone would take it as given.
    QCOMPARE(germany.countryPhraseId, std::optional<QString>(""));

    const CountryModel &nameless = allowedCountries.at(3);
    // A missing code is stored as an empty text too, which is why findCountry() can match it with
    // an empty code.
    QCOMPARE(nameless.isoCode, std::optional<QString>(""));
    QCOMPARE(nameless.phraseID, std::optional<QString>("0"));

    // A later list replaces the earlier one.
    parseAllowedCountries({ QVariantMap { { "iso", "fr" } } });
    QCOMPARE(allowedCountries.size(), std::size_t(1));
}

void CountriesTest::findCountry_data()
{
    // clang-format off
    QTest::addColumn<QString>("code");
    QTest::addColumn<std::optional<QString>>("name");

    QTest::newRow("lower case") << "ae" << std::optional<QString>("United Arab Emirates");
    QTest::newRow("upper case") << "GB" << std::optional<QString>("United Kingdom");
    // Blanks and line breaks around the code are dropped before comparing.
    QTest::newRow("blanks and line break") << "  de \n" << std::optional<QString>("germany");
    // "Austria" comes before "germany" because capitals have lower code points, whatever the place
    // in the list.
    QTest::newRow("unknown gives first by code point") << "xx" << std::optional<QString>("Austria");
    // The code is lowered to "at" but the table keeps "AT", so nothing matches. Austria is
    // returned merely because it is also the fallback.
    QTest::newRow("upper-case iso never found") << "AT" << std::optional<QString>("Austria");
    // A real match, not the fallback, which would have been Austria.
    QTest::newRow("empty finds a missing iso") << "" << std::optional<QString>("Zzland");
    // clang-format on
}

void CountriesTest::findCountry()
{
    QFETCH(QString, code);
    QFETCH(std::optional<QString>, name);
    const std::vector<CountryModel> before = allowedCountries;
    // Qualified because the test method of the same name hides the kit's function inside this
    // class.
    const std::optional<CountryModel> country = NimbraPro::findCountry(code);
    QVERIFY(country.has_value());
    QCOMPARE(country->name, name);
    QVERIFY(allowedCountries == before); // the fallback sorts a copy
}

void CountriesTest::findCountryInEmptyList()
{
    allowedCountries.clear();
    // With no countries there is nothing to fall back to, so this is the case without a result.
    QVERIFY(!NimbraPro::findCountry("ae").has_value());
    // Equal names keep their list order; upper case sorts before lower case.
    parseAllowedCountries({ QVariantMap { { "iso", "b1" }, { "nicename", "beta" } },
        QVariantMap { { "iso", "a1" }, { "nicename", "Same" } },
        QVariantMap { { "iso", "a2" }, { "nicename", "Same" } } });
    // "zz" is unknown, so the names are sorted: "Same" twice, then "beta", as S (0x53) is below b
    // (0x62). The stable order puts a1 before a2.
    QCOMPARE(NimbraPro::findCountry("zz")->isoCode, std::optional<QString>("a1"));
}

void CountriesTest::dialCodeCountries()
{
    // These entries come from the "request" part of the setup, not from the allowed countries that
    // init() loads.
    const QList<QVariantMap> entries = listOf(loadSetupFixture().value("request").toMap().value("phone_number"));
    QCOMPARE(entries.size(), 2);
    const CountryCodeModel emirates = parseDialCodeCountries(entries.at(0));
    QCOMPARE(emirates.iso, std::optional<QString>("ae"));
    QCOMPARE(emirates.nicename, std::optional<QString>("United Arab Emirates"));
    QCOMPARE(emirates.phonecode, std::optional<int>(971));
    // This model has one phrase, and it names the country: 102, not the 101 of the nationality.
    QCOMPARE(emirates.phraseId, std::optional<QString>("102"));
    QCOMPARE(emirates.localName, std::optional<QString>("United Arab Emirates"));
    QCOMPARE(emirates.exampleNumber, std::optional<QString>("501234567"));
    QCOMPARE(emirates.othername, std::nullopt);
    QCOMPARE(emirates.countryPhrase, std::nullopt);

    const CountryCodeModel kingdom = parseDialCodeCountries(entries.at(1));
    QCOMPARE(kingdom.phonecode, std::nullopt); // a text is no number
    QCOMPARE(kingdom.othername, std::optional<QString>("UK"));
    // Stays none, whereas an allowed country without a usable "phrase_id" gets "0".
    QCOMPARE(kingdom.phraseId, std::nullopt);
    // A missing "phrase_id" looks up the empty key.
    QCOMPARE(kingdom.localName, std::optional<QString>("numeric key"));
}

void CountriesTest::kybCountries()
{
    const QList<QVariantMap> entries = listOf(
        loadSetupFixture().value("pending_steps").toMap().value("kyb_view").toMap().value("kyb_country_lable_list"));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(parseKYBCountry(entries.at(0)), (KYBCountryModel { QStringLiteral("ae"), QStringLiteral("Dubai") }));
    // Values that cannot be used leave both fields none; the entry itself is still returned.
    QCOMPARE(parseKYBCountry(entries.at(1)), (KYBCountryModel { std::nullopt, std::nullopt }));
}

void CountriesTest::encodingRoundTrip()
{
    // A copy, so it does not depend on the global table staying as it is.
    const CountryModel country = allowedCountries.at(0);
    const QJsonObject json = country.toJson();
    QCOMPARE(json.value("isoCode").toString(), QStringLiteral("ae"));
    QCOMPARE(json.value("localNameCountry").toString(), QStringLiteral("United Arab Emirates"));
    QCOMPARE(CountryModel::fromJson(json), country);
    // A number where a text belongs is ignored, which leaves the same model as one built from
    // nothing.
    QCOMPARE(CountryModel::fromJson(QJsonObject { { "name", 5 } }), CountryModel {});

    const CountryCodeModel code = parseDialCodeCountries(QVariantMap { { "iso", "ae" }, { "phonecode", 971 } });
    QCOMPARE(code.toJson().value("phonecode").toInt(), 971);
    QCOMPARE(CountryCodeModel::fromJson(code.toJson()), code);

    // One field is left out on purpose: none has to come back as none, not as an empty text.
    const KYBCountryModel kyb { QStringLiteral("ae"), std::nullopt };
    QCOMPARE(KYBCountryModel::fromJson(kyb.toJson()), kyb);
}

// The country is kept if the host passed a non-empty text or the service's request named a
// country. An empty text and the number 7 both count as no host country.
void CountriesTest::resetSelectedCountry_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("hostCountry");
    QTest::addColumn<bool>("requestHadCountry");
    QTest::addColumn<bool>("kept");

    QTest::newRow("host names a country") << QVariant("ae") << false << true;
    QTest::newRow("service named a country") << QVariant() << true << true;
    QTest::newRow("neither") << QVariant() << false << false;
    QTest::newRow("host country empty") << QVariant("") << false << false;
    QTest::newRow("host country not text") << QVariant(7) << false << false;
    // clang-format on
}

void CountriesTest::resetSelectedCountry()
{
    QFETCH(QVariant, hostCountry);
    QFETCH(bool, requestHadCountry);
    QFETCH(bool, kept);
    // An invalid QVariant stands for a host that passed no country, so the key is left out
    // altogether.
    if (hostCountry.isValid())
        storedRequestObject.insert("country", hostCountry);
    hasRequestCountry = requestHadCountry;
    // Code and model are both filled, so the checks below can show that they are kept or cleared
    // together.
    selectedCountryCode = "ae";
    selectedCountry = NimbraPro::findCountry("ae");
    NimbraPro::resetSelectedCountry();
    QCOMPARE(selectedCountry.has_value(), kept);
    // When forgotten, the code becomes an empty text, while the model becomes none.
    QCOMPARE(selectedCountryCode, kept ? QStringLiteral("ae") : QString());
}

QTEST_GUILESS_MAIN(CountriesTest)
#include "tst_countries.moc"
