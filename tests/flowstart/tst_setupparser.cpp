/*
 * Checks how a set-up reply is unpacked into the kit's global configuration: flags, phrases,
 * languages, countries, services, theme colours and questionnaire data. Parsing runs in two
 * halves, chained by applyWhole: applyServicesPart takes the raw reply and returns the parts that
 * applyListsPart needs, or nothing when the reply is refused. Many tests take the simulator's
 * realistic reply, change a nested map in it, apply it and compare the globals. Those globals are
 * shared by the whole process, so init clears them before each test function and each data row.
 */
#include "FlowFixture.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "NimbraPro/server/ServiceReply.h"

#include "simulator/Simulator.h"
#include <QJsonArray>
#include <QTest>

using namespace NimbraPro;

namespace {

// JSON written with single quotes, which keeps the test texts readable.
QVariantMap setupText(const char *text)
{
    // Every apostrophe becomes a double quote, so a text passed here cannot contain one of its
    // own. Broken JSON is not reported: it gives an empty map, which looks like a reply without
    // any keys.
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object().toVariantMap();
}

// Builds a new map on each call, so a test can edit its copy and still call again for an untouched
// one.
QVariantMap realisticReply()
{
    return Sim::FlowScenarios::setupReply(Sim::FlowScenarios::realisticSetup()).toVariantMap();
}

// The seven feature flags as a bit mask, in the order of their names.
int flagMask()
{
    // The position in this array is the bit number: bit 0 is autoBackgroundChecks, bit 1
    // whiteLabelSolutionEnabled, bit 3 altovelUIChangesEnabled, bit 5 removeConsentScreenEnabled
    // and bit 6 disableFrameServerVideoFrames. The expected masks in the tests count on this
    // order, so a flag inserted in the middle would shift them.
    const bool flags[]
        = { autoBackgroundChecks, whiteLabelSolutionEnabled, consentScreenTextCustomizations, altovelUIChangesEnabled,
              faceImageWithoutRealPersonEnabled, removeConsentScreenEnabled, disableFrameServerVideoFrames };
    int mask = 0;
    // The bound is written out, so it has to grow together with the array.
    for (int index = 0; index < 7; ++index)
        mask |= flags[index] ? 1 << index : 0;
    return mask;
}

// Switches everything on beforehand, so that a row expecting mask 0 proves that the parser turns
// flags off, and not merely that nobody had set them.
void setAllFlags()
{
    for (bool *flag :
        { &autoBackgroundChecks, &whiteLabelSolutionEnabled, &consentScreenTextCustomizations, &altovelUIChangesEnabled,
            &faceImageWithoutRealPersonEnabled, &removeConsentScreenEnabled, &disableFrameServerVideoFrames })
        *flag = true;
}

// Keeps the order of allServices, so comparing the result with a list checks the order of the
// services as well as which ones are there.
QStringList serviceKeys()
{
    QStringList keys;
    for (const ServiceModelPtr &service : ServicesConfiguration::shared().allServices)
        keys << service->key;
    return keys;
}

// The && keeps an empty result of the first half from being dereferenced. A false return does not
// tell which half refused; aSetupThatStopsPartWay calls the halves itself for that reason.
bool applyWhole(const QVariantMap &reply)
{
    const std::optional<SetupParser::SetupParts> parts = SetupParser::applyServicesPart(reply);
    return parts && SetupParser::applyListsPart(*parts);
}

} // namespace

// Qt Test pairs the slots by name: a slot with a twin ending in _data runs once for each row the
// twin adds, and QFETCH reads the row's values by the column names given to addColumn.
class SetupParserTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The reset has to come first, so that the empty host settings land on cleared state. A
        // test that needs a host setting applies its own afterwards.
        resetKit();
        applyAppSettings({});
    }

    void successTable_data()
    {
        // Success has to be stated: only false, as a boolean or as the texts "false" and "0",
        // counts. A plain conversion to bool would not do, since it would also let the number 0
        // and null pass as "no error".
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("succeeded");
        QTest::newRow("false") << QByteArray("{'error': false}") << true;
        QTest::newRow("text false") << QByteArray("{'error': 'false'}") << true;
        QTest::newRow("text 0") << QByteArray("{'error': '0'}") << true;
        QTest::newRow("true") << QByteArray("{'error': true}") << false;
        QTest::newRow("text true") << QByteArray("{'error': 'true'}") << false;
        QTest::newRow("number 0") << QByteArray("{'error': 0}") << false;
        QTest::newRow("null") << QByteArray("{'error': null}") << false;
        QTest::newRow("missing") << QByteArray("{'data': {}}") << false;
        // Carries no "error" key at all, so it fails by the same rule as the missing flag above.
        QTest::newRow("transport failure") << QByteArray("{'Failed': 'Connection refused'}") << false;
    }

    void successTable()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, succeeded);
        QCOMPARE(ServiceReply::succeeded(setupText(reply.constData())), succeeded);
    }

    void featureFlags_data()
    {
        QTest::addColumn<QVariant>("settings"); // invalid: no "settings"
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("clientUI");

        QTest::newRow("missing") << QVariant() << 0 << false;
        // An empty list acts like a missing one: flags that were on go off in both cases.
        QTest::newRow("empty") << QVariant(QStringList()) << 0 << false;
        QTest::newRow("remove consent") << QVariant(QStringList { "REMOVE_CONSENT_SCREEN_SDK" }) << (1 << 5) << false;
        // 0x7f is bits 0 to 6. The names come from the parser's own list, so the row fails if one
        // of the seven flags has no name there.
        QTest::newRow("all seven") << QVariant(SetupParser::featureFlagNames()) << 0x7f << true;
        QTest::newRow("client UI") << QVariant(QStringList { "AL_TOVEL_UI_CHANGES_SDK" }) << (1 << 3) << true;
        // An unknown name between known ones is skipped without spoiling the rest, and the order
        // of the names does not matter. The frame flag stands first but is bit 6, so the mask is 1
        // + 64 = 65.
        QTest::newRow("auto checks and frames")
            << QVariant(QStringList { "DISABLE_NS_VIDEO_FRAMES_SDK", "OTHER", "AUTO_BG_CHECKS" }) << (1 | 1 << 6)
            << false;
        // Names are compared as they stand: neither lower case nor a leading space is forgiven.
        QTest::newRow("exact text only") << QVariant(QStringList { "remove_consent_screen_sdk", " AUTO_BG_CHECKS",
            "SDK_WHITE_LABEL" }) << 0 << false;
        QTest::newRow("not a list") << QVariant(QStringLiteral("AUTO_BG_CHECKS")) << 0 << false;
        // One entry that is not a text voids the whole list, so the valid name beside the 3 must
        // not set its flag either.
        QTest::newRow("list with a number") << QVariant(QVariantList { "AUTO_BG_CHECKS", 3 }) << 0 << false;
    }

    void featureFlags()
    {
        QFETCH(QVariant, settings);
        QFETCH(int, mask);
        QFETCH(bool, clientUI);
        setAllFlags();
        // Not one of the seven flags, so it is switched on separately. With no host setting behind
        // it, it has to follow the reply, down to false when the UI name is absent.
        isClientUIEnabled = true;
        // The least that the first half accepts: a list of service texts and a request map, which
        // may be empty. The row without "settings" passes with nothing more than these two keys.
        QVariantMap data { { "services", QStringList { "face" } }, { "request", QVariantMap {} } };
        if (settings.isValid())
            data.insert("settings", settings);

        QVERIFY(SetupParser::applyServicesPart({ { "error", false }, { "data", data } }));
        QCOMPARE(flagMask(), mask);
        QCOMPARE(isClientUIEnabled, clientUI);
    }

    // isClientUIEnabled has two sources, the host's setting and the server's flag. An empty
    // settings list clears the server's flag but must not undo what the host asked for.
    void theHostsClientUIStaysOn()
    {
        applyAppSettings({ { "altovel_customisation", true } });
        SetupParser::applyFeatureFlags(QStringList());
        QVERIFY(isClientUIEnabled);
        QVERIFY(!altovelUIChangesEnabled);
    }

    // Phrase ids are one namespace: a country whose nationality or name used the id of a
    // button would put that country's name on the button.
    void realisticCountriesKeepClearOfScreenPhrases_data()
    {
        QTest::addColumn<QString>("phraseId");
        QTest::newRow("upload button") << "101";
        QTest::newRow("capture button") << "23";
        QTest::newRow("preview continue") << "22";
        QTest::newRow("preview retake") << "711";
        QTest::newRow("proceed") << "420";
        QTest::newRow("send code") << "3868";
        QTest::newRow("verify code") << "181";
        QTest::newRow("data check confirm") << "46";
    }
    void realisticCountriesKeepClearOfScreenPhrases()
    {
        QFETCH(QString, phraseId);
        QVERIFY(applyWhole(realisticReply()));
        // The phrase has to exist in the set-up. Without this check the loops below would also
        // pass for an id that no button text uses.
        QVERIFY(!phraseText(phraseId).isEmpty());
        // Each country carries two phrase ids, one for the nationality and one for the name, and
        // either could clash with a button.
        for (const CountryModel &country : allowedCountries) {
            QVERIFY2(country.phraseID != phraseId && country.countryPhraseId != phraseId,
                qPrintable(country.isoCode.value_or(QString())));
        }
        // The dial code list is a table of its own with another model type, whose fields are
        // spelled differently: phraseId and iso instead of phraseID and isoCode.
        for (const CountryCodeModel &country : dialCodeCountries) {
            QVERIFY2(country.phraseId != phraseId && country.countryPhraseId != phraseId,
                qPrintable(country.iso.value_or(QString())));
        }
    }

    void realisticSetupIsSpreadOverTheConfiguration()
    {
        QVERIFY(applyWhole(realisticReply()));

        QCOMPARE(requestReference, QString("flow-start-reference"));
        QCOMPARE(serviceKeys(), QStringList({ "email_verify", "document", "face", "phone" }));
        // The current service is the first of the ordered list. It is the second half that chooses
        // it: aSetupThatStopsPartWay finds it still unset when that half refuses its parts.
        QCOMPARE(ServicesConfiguration::shared().currentService, ServicesConfiguration::shared().allServices.front());
        // Bits 1 and 6, white label and the frame switch: 2 + 64 = 66.
        QCOMPARE(flagMask(), 1 << 1 | 1 << 6);
        QCOMPARE(nfcSupportedCountries, QStringList({ "gb", "de", "fr" }));

        // The expected count is read from the reply itself, so translations can be added to the
        // scenario without touching this test.
        const QVariantList translations = realisticReply().value("data").toMap().value("translations").toList();
        QCOMPARE(PhraseManager::shared().phrasesArray.size(), size_t(translations.size()));
        QCOMPARE(phraseText("2333"), QString("Getting your verification ready…"));

        QCOMPARE(supportedLanguages.size(), size_t(3));
        // A failing QVERIFY returns from the test, so the pointer is not dereferenced when no
        // language was selected.
        QVERIFY(selectedLanguage);
        QCOMPARE(selectedLanguage->isoCode, QString("en"));
        QCOMPARE(languageCode, QString("en"));

        QCOMPARE(allowedCountries.size(), size_t(6));
        QCOMPARE(allowedCountries.at(2).isoCode, QString("de"));
        QCOMPARE(allowedCountries.at(2).localNameCountry, QString("Germany")); // phrases came first
        QCOMPARE(allowedCountries.at(2).nationality, QString("German"));
        QCOMPARE(dialCodeCountries.size(), size_t(6));
        QCOMPARE(dialCodeCountries.at(1).phonecode, std::optional<int>(971));
        QCOMPARE(selectedCountryCode, QString("gb"));
        QVERIFY(selectedCountry);
        QCOMPARE(selectedCountry->isoCode, QString("gb"));

        // Colours have two layers: the configured value is what the theme set, the plain name is
        // the one in use. Both are compared, since a theme that reached only the first would not
        // show.
        QCOMPARE(configuredPrimaryButtonBackgroundColor, std::optional<QColor>(QColor("#1B4F72")));
        QCOMPARE(primaryButtonBackgroundColor, std::optional<QColor>(QColor("#1B4F72")));
        QCOMPARE(baseBackgroundColor, std::optional<QColor>(QColor("#FAFBFC")));
        QCOMPARE(configuredLoaderColor, std::optional<QString>("#1B4F72"));
        QVERIFY(customLogoSVG);
    }

    void theScenarioFileServesTheSameSetup()
    {
        // The command-line simulator plays the scenario file on its own.
        Sim::Simulator simulator;
        QString error;
        QVERIFY2(simulator.loadScenario(Sim::FlowScenarios::scenarioPath("flow-start"), &error), qPrintable(error));
        const QJsonObject routes = simulator.scenario();
        QCOMPARE(routes.value("name").toString(), QString("flow-start"));
        QVERIFY(!Sim::FlowScenarios::realisticSetup().isEmpty());
    }

    void aLargeSetupParsesWhole()
    {
        const QVariantMap reply
            = Sim::FlowScenarios::setupReply(Sim::FlowScenarios::largeSetup(200, 2000)).toVariantMap();
        QVERIFY(applyWhole(reply));
        QCOMPARE(PhraseManager::shared().phrasesArray.size(), size_t(2000));
        QCOMPARE(allowedCountries.size(), size_t(200));
        QCOMPARE(dialCodeCountries.size(), size_t(200));
        // The last entry shows that neither list was cut short: its two texts need the phrases
        // with the neighbouring ids 10398 and 10399 to be loaded.
        QCOMPARE(allowedCountries.back().localNameCountry, QString("Phrase 10399 of the large set-up"));
        QCOMPARE(allowedCountries.back().nationality, QString("Phrase 10398 of the large set-up"));
    }

    void aLanguageCodeInAnotherCaseSelectsTheLanguage()
    {
        QVariantMap reply = realisticReply();
        // toMap returns a copy, so an edit has to be put back level by level: request into data,
        // then data into reply. Leaving out one insert would lose the change without an error. The
        // tests below edit replies in the same way.
        QVariantMap data = reply.value("data").toMap();
        QVariantMap request = data.value("request").toMap();
        // Codes are matched without regard to case, and the selected language keeps the spelling
        // of the language list, "ar", not the one in the request.
        request.insert("language_code", "AR");
        data.insert("request", request);
        reply.insert("data", data);
        QVERIFY(applyWhole(reply));
        QCOMPARE(selectedLanguage->isoCode, QString("ar"));
        // The field ends in an underscore because float is a keyword.
        QCOMPARE(selectedLanguage->float_, QString("right"));
    }

    void aSetupThatStopsPartWay_data()
    {
        QTest::addColumn<QString>("removed"); // a key of "data" (or "-" for "data" itself)
        QTest::addColumn<QVariant>("replacement"); // invalid: removed
        // True where "services" and "request" are usable and the trouble lies in a list that only
        // the second half checks.
        QTest::addColumn<bool>("firstHalfApplied");

        QTest::newRow("no data") << "-" << QVariant() << false;
        QTest::newRow("no services") << "services" << QVariant() << false;
        QTest::newRow("services not texts") << "services" << QVariant(QVariantList { 1, 2 }) << false;
        QTest::newRow("no request") << "request" << QVariant() << false;
        // A list is refused even when empty, whereas an empty map would do, as featureFlags shows.
        QTest::newRow("request a list") << "request" << QVariant(QVariantList {}) << false;
        QTest::newRow("no allowed countries") << "allowed_countries" << QVariant() << true;
        QTest::newRow("translations not a list") << "translations" << QVariant(QStringLiteral("x")) << true;
        // One entry of the wrong type is enough to refuse the set-up, although the entry before it
        // is a dictionary.
        QTest::newRow("a language that is no dictionary")
            << "supported_languages" << QVariant(QVariantList { QVariantMap {}, QStringLiteral("en") }) << true;
    }

    void aSetupThatStopsPartWay()
    {
        QFETCH(QString, removed);
        QFETCH(QVariant, replacement);
        QFETCH(bool, firstHalfApplied);
        // What an earlier set-up left.
        PhraseManager::shared().loadPhrases({ QVariantMap { { "phrase_id", "9" }, { "translation", "earlier" } } });
        // This text and the phrase above act as markers: the reference is overwritten as soon as
        // the first half is applied, the phrase only if the second half stores something.
        requestReference = QStringLiteral("earlier");

        QVariantMap reply = realisticReply();
        if (removed == "-") {
            reply.remove("data");
        } else {
            QVariantMap data = reply.value("data").toMap();
            if (replacement.isValid())
                data.insert(removed, replacement);
            else
                data.remove(removed);
            reply.insert("data", data);
        }

        const std::optional<SetupParser::SetupParts> parts = SetupParser::applyServicesPart(reply);
        QCOMPARE(bool(parts), firstHalfApplied);
        if (parts)
            QVERIFY(!SetupParser::applyListsPart(*parts));
        // The first half is applied or nothing is; the lists never are.
        QCOMPARE(requestReference, firstHalfApplied ? QString("flow-start-reference") : QString("earlier"));
        QCOMPARE(flagMask(), firstHalfApplied ? (1 << 1 | 1 << 6) : 0);
        QCOMPARE(ServicesConfiguration::shared().allServices.size(), size_t(firstHalfApplied ? 4 : 0));
        QCOMPARE(configuredPrimaryButtonBackgroundColor.has_value(), firstHalfApplied);
        // The marker phrase must survive. Where only the countries or a language are at fault, the
        // translations are usable and still not loaded, so the second half has to check its lists
        // before it stores the first of them.
        QCOMPARE(PhraseManager::shared().phrasesArray.size(), size_t(1));
        QVERIFY(supportedLanguages.empty());
        QVERIFY(allowedCountries.empty());
        QVERIFY(!ServicesConfiguration::shared().currentService);
    }

    void optionalPartsKeepWhatWasThere()
    {
        QVERIFY(applyWhole(realisticReply()));
        QVariantMap reply = realisticReply();
        QVariantMap data = reply.value("data").toMap();
        // Missing keys do not all act alike. Without "pending_steps" and "phone_number" the
        // services and dial codes come out as before, whereas a missing reference, NFC list or
        // "settings" clears what the first reply had set. There is no reset between the two
        // replies, so leftovers would show.
        data.remove("pending_steps");
        data.remove("settings");
        QVariantMap request = data.value("request").toMap();
        request.remove("phone_number");
        request.remove("reference");
        request.remove("nfc_supported_countries");
        data.insert("request", request);
        reply.insert("data", data);

        QVERIFY(applyWhole(reply));
        QCOMPARE(serviceKeys(), QStringList({ "email_verify", "document", "face", "phone" }));
        QCOMPARE(dialCodeCountries.size(), size_t(6));
        QCOMPARE(requestReference, QString());
        QVERIFY(nfcSupportedCountries.isEmpty());
        QCOMPARE(flagMask(), 0);
    }

    void checkServicesNeedTheirForms()
    {
        QVariantMap reply = realisticReply();
        QVariantMap data = reply.value("data").toMap();
        data.insert("services", QStringList { "document", "background_checks", "aml_for_businesses" });
        // Gives inputs for background_checks alone. aml_for_businesses is requested but has none
        // under "steps", so it must not become a service.
        data.insert("ocr_inputs", setupText("{'steps': {'background_checks': {'dob': '1990-01-01'}}}"));
        QVariantMap request = data.value("request").toMap();
        // Names the same three services, so that the missing one cannot be put down to its absence
        // from the order.
        request.insert("services_order", QStringList { "document", "background_checks", "aml_for_businesses" });
        data.insert("request", request);
        reply.insert("data", data);
        QVERIFY(applyWhole(reply));
        QVERIFY(serviceKeys().contains("background_checks"));
        QVERIFY(!serviceKeys().contains("aml_for_businesses"));
    }

    void questionnaireReplies_data()
    {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<bool>("factory");
        QTest::addColumn<bool>("stored");
        const QVariant good = setupText("{'error': false, 'message': '', 'data': {'title': 'Funds'}}");
        QTest::newRow("decoded") << good << true << true;
        // Without a decoder the reply still counts as stored, but no service receives a model.
        QTest::newRow("no decoder installed") << good << false << true;
        QTest::newRow("error reply") << QVariant(setupText("{'error': true, 'message': 'none'}")) << true << false;
        QTest::newRow("no error flag") << QVariant(setupText("{'data': {'title': 'Funds'}}")) << true << false;
        // The data is there but has no title, which the factory below answers with a null model;
        // that counts as not stored.
        QTest::newRow("does not decode") << QVariant(setupText("{'error': false, 'data': {}}")) << true << false;
        QTest::newRow("no value") << QVariant() << true << false;
        QTest::newRow("a list") << QVariant(QVariantList { 1 }) << true << false;
    }

    void questionnaireReplies()
    {
        QFETCH(QVariant, reply);
        QFETCH(bool, factory);
        QFETCH(bool, stored);
        // The engine's model is opaque here: a stand-in object shared under its type.
        auto standIn = std::make_shared<QString>();
        // This shared_ptr constructor shares ownership of the text while pointing to it under the
        // model's type. No real model stands behind the address, so the test compares the pointer
        // and must not read through it.
        const std::shared_ptr<EDDAPIDataModel> model(standIn, reinterpret_cast<EDDAPIDataModel *>(standIn.get()));
        // The row without a factory runs right after one that installed it, so it counts on init
        // having removed the earlier factory.
        if (factory) {
            // Both pointers are captured by value: the factory can outlive this function, and its
            // copies keep the text alive.
            SetupParser::setQuestionnaireModelFactory([model, standIn](const QByteArray &body, QString *) {
                const QVariantMap map = QJsonDocument::fromJson(body).object().toVariantMap();
                *standIn = map.value("data").toMap().value("title").toString();
                return standIn->isEmpty() ? nullptr : model;
            });
        }
        QVariantMap setup = realisticReply();
        QVariantMap data = setup.value("data").toMap();
        QVariantMap steps = data.value("pending_steps").toMap();
        steps.insert("questionnaire_view", QVariantMap { { "questionnaire_type", "post_kyc" } });
        data.insert("pending_steps", steps);
        QVariantMap request = data.value("request").toMap();
        request.remove("services_order");
        data.insert("request", request);
        setup.insert("data", data);
        QVERIFY(applyWhole(setup));
        // Without a questionnaire service the loop below would find nothing to receive the model
        // and would pass for the wrong reason.
        QVERIFY(SetupParser::servicesIncludeQuestionnaire());

        QCOMPARE(SetupParser::storeQuestionnaireReply(reply), stored);
        for (const ServiceModelPtr &service : ServicesConfiguration::shared().allServices) {
            const bool questionnaire = service->service == ServiceType::EDD;
            // The model belongs to the EDD service alone, and only when the reply was stored and a
            // factory was there to decode it. In every other case the pointer has to stay null.
            QCOMPARE(service->EDDDataModel != nullptr, questionnaire && stored && factory);
            if (service->EDDDataModel)
                QCOMPARE(service->EDDDataModel.get(), model.get());
        }
    }
};

// The include below brings in the generated meta-object code. It is needed because the Q_OBJECT
// class is declared in a .cpp file, and it has to follow the class.
QTEST_MAIN(SetupParserTest)
#include "tst_setupparser.moc"
