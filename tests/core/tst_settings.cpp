/*
 * Checks how loosely typed configuration values become typed settings, first one reader at a time
 * and then through applyAppSettings, which fills shared globals that the assertions look at. The
 * table tests come in pairs: a _data function lists the rows, and the function of the same name
 * runs once per row with the value placed in a fresh map. An invalid QVariant in a row stands for
 * an absent key. Because the settings outlive a test, the globals are reset before each run, and
 * the last test checks that reset itself.
 */
#include "CoreFixture.h"
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/ColorHex.h"
#include "NimbraPro/core/CommonConfigurations.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"

#include <QtTest>

using namespace NimbraPro;

// Typed configs readers, the app settings and the consent age.
class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and again before each data row, so a row can't
    // see globals left behind by the row before it.
    void init() { resetKit(); }

    // Qt Test pairs a _data slot with its test by name, so renaming one means renaming both. The
    // column names and types must also match the QFETCH lines, which are checked only at run time.
    void readBool_data();
    void readBool();
    void readString_data();
    void readString();
    void readNumber_data();
    void readNumber();
    void readVerificationMode_data();
    void readVerificationMode();
    void readColor_data();
    void readColor();

    void appSettingsWithoutConfigs();
    void appSettingsReadEveryKey();
    void laterCallResetsMissingKeys();
    void consentAge_data();
    void consentAge();
    void resetRestoresStartValues();
};

// The two expected columns differ only where the value can't be taken as a boolean: missing,
// number 2, null and list give false from readBool and true from readBoolDefaultTrue. Text is
// different: "yes" and "" count as false in both, so the true default doesn't apply to unknown
// text.
void SettingsTest::readBool_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("flagDefaultTrue");

    QTest::newRow("missing") << QVariant() << false << true;
    QTest::newRow("true") << QVariant(true) << true << true;
    QTest::newRow("false") << QVariant(false) << false << false;
    QTest::newRow("text true") << QVariant("true") << true << true;
    QTest::newRow("text TRUE") << QVariant("TRUE") << true << true;
    QTest::newRow("text 1") << QVariant("1") << true << true;
    QTest::newRow("text 0") << QVariant("0") << false << false;
    QTest::newRow("text yes") << QVariant("yes") << false << false;
    QTest::newRow("empty text") << QVariant("") << false << false;
    QTest::newRow("number 1") << QVariant(1) << true << true;
    QTest::newRow("number 0") << QVariant(0) << false << false;
    QTest::newRow("number 2") << QVariant(2) << false << true;
    // This variant is null but still valid, so the key really is inserted. It covers a key that is
    // present with a null value, which the "missing" row doesn't.
    QTest::newRow("null") << QVariant::fromValue(nullptr) << false << true;
    QTest::newRow("list") << QVariant(QVariantList{true}) << false << true;
    // clang-format on
}

void SettingsTest::readBool()
{
    QFETCH(QVariant, value);
    QFETCH(bool, flag);
    QFETCH(bool, flagDefaultTrue);
    QVariantMap dictionary;
    if (value.isValid())
        dictionary.insert(QStringLiteral("key"), value);
    // The NimbraPro:: prefix is needed because inside the class the plain name finds the test slot
    // readBool, which takes no arguments. The other reader tests that share a name with their
    // reader do the same.
    QCOMPARE(NimbraPro::readBool(dictionary, QStringLiteral("key")), flag);
    QCOMPARE(readBoolDefaultTrue(dictionary, QStringLiteral("key")), flagDefaultTrue);
}

void SettingsTest::readString_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    // Keeps empty text apart from no text: "" gives an optional holding an empty string, while a
    // number or a missing key gives an empty optional. The plain reader returns "" in all three
    // cases, so only this column shows the difference.
    QTest::addColumn<std::optional<QString>>("optionalText");

    QTest::newRow("text") << QVariant("abc") << "abc" << std::optional<QString>("abc");
    QTest::newRow("empty text") << QVariant("") << "" << std::optional<QString>("");
    QTest::newRow("number") << QVariant(5) << "" << std::optional<QString>();
    QTest::newRow("missing") << QVariant() << "" << std::optional<QString>();
    // clang-format on
}

void SettingsTest::readString()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, optionalText);
    QVariantMap dictionary;
    if (value.isValid())
        dictionary.insert(QStringLiteral("key"), value);
    QCOMPARE(NimbraPro::readString(dictionary, QStringLiteral("key")), text);
    QCOMPARE(readOptionalString(dictionary, QStringLiteral("key")), optionalText);
}

void SettingsTest::readNumber_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<std::optional<double>>("number");

    QTest::newRow("integer") << QVariant(20) << std::optional<double>(20.0);
    QTest::newRow("double") << QVariant(12.5) << std::optional<double>(12.5);
    // Takes the number out of parsed JSON, so the reader also meets the type the parser chooses,
    // besides the int and double built directly above.
    QTest::newRow("json integer") << jsonMap(R"({"key": 20})").value("key") << std::optional<double>(20.0);
    QTest::newRow("text") << QVariant("20") << std::optional<double>();
    QTest::newRow("boolean") << QVariant(true) << std::optional<double>();
    QTest::newRow("missing") << QVariant() << std::optional<double>();
    // clang-format on
}

void SettingsTest::readNumber()
{
    QFETCH(QVariant, value);
    QFETCH(std::optional<double>, number);
    QVariantMap dictionary;
    if (value.isValid())
        dictionary.insert(QStringLiteral("key"), value);
    QCOMPARE(NimbraPro::readNumber(dictionary, QStringLiteral("key")), number);
}

// Letter case is ignored, and a value that isn't a known text ends as imageOnly. The number 1 does
// so too: it isn't taken as the index of an enum value.
void SettingsTest::readVerificationMode_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("mode");

    QTest::newRow("video only capitals") << QVariant("VIDEO_ONLY") << int(VerificationModeType::videoOnly);
    QTest::newRow("any") << QVariant("any") << int(VerificationModeType::any);
    QTest::newRow("image only") << QVariant("image_only") << int(VerificationModeType::imageOnly);
    QTest::newRow("unknown text") << QVariant("photo") << int(VerificationModeType::imageOnly);
    QTest::newRow("number") << QVariant(1) << int(VerificationModeType::imageOnly);
    QTest::newRow("missing") << QVariant() << int(VerificationModeType::imageOnly);
    // clang-format on
}

void SettingsTest::readVerificationMode()
{
    QFETCH(QVariant, value);
    QFETCH(int, mode);
    QVariantMap dictionary;
    if (value.isValid())
        dictionary.insert(QStringLiteral("key"), value);
    QCOMPARE(int(NimbraPro::readVerificationMode(dictionary, QStringLiteral("key"))), mode);
}

// Results are compared as upper-case "#RRGGBB" text, so different spellings meet in one form:
// "539FF9" gains its sign, and "fff" has each digit doubled to "#FFFFFF". A QColor passes through
// as it is, (1, 2, 3) giving "#010203". A number is refused even when its hex digits would make a
// valid text.
void SettingsTest::readColor_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected"); // "" for none

    QTest::newRow("with sign") << QVariant("#539FF9") << "#539FF9";
    QTest::newRow("without sign") << QVariant("539FF9") << "#539FF9";
    QTest::newRow("three digits") << QVariant("fff") << "#FFFFFF";
    QTest::newRow("colour object") << QVariant(QColor(1, 2, 3)) << "#010203";
    QTest::newRow("number") << QVariant(0x539FF9) << "";
    // QColor would accept "blue" as a colour name, so the reader must check for hex digits before
    // it hands text to QColor.
    QTest::newRow("not hex falls back") << QVariant("blue") << "";
    QTest::newRow("sign inside") << QVariant("53#9FF9") << "";
    QTest::newRow("empty text") << QVariant("") << "";
    QTest::newRow("missing") << QVariant() << "";
    // clang-format on
}

void SettingsTest::readColor()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QVariantMap dictionary;
    if (value.isValid())
        dictionary.insert(QStringLiteral("key"), value);
    const std::optional<QColor> color = NimbraPro::readColor(dictionary, QStringLiteral("key"));
    if (expected.isEmpty()) {
        QVERIFY(!color.has_value());
    } else {
        // QVERIFY leaves the function when it fails, so the dereference on the next line is
        // reached only with a colour present.
        QVERIFY(color.has_value());
        QCOMPARE(toHexString(*color), std::optional<QString>(expected));
    }
}

void SettingsTest::appSettingsWithoutConfigs()
{
    // Both flags are raised first so that the last check shows applyAppSettings clearing them,
    // even when no configuration is given.
    isVerificationDetailsRefetched = true;
    isReturningToDataLoading = true;
    applyAppSettings({});
    QVERIFY(!isVideoKYC && !isDravenkGlobal && !quorvantaCustomisation && !nimbraProLightIcon);
    QVERIFY(!showRequirementPage && !altovelCustomisation && !darkModeEnabled && !isAsync);
    QVERIFY(!encryptRequestEnabled && !allowPassportAdditionalPage);
    QVERIFY(!configuredBackgroundColor && !configuredStrokeColor && !configuredCardBackgroundColor);
    QVERIFY(!configuredIconColor && !configuredThemeColor && !configuredThemeLightColor);
    QVERIFY(!configuredThemeBackgroundColor && !configuredLoaderColor && !configuredLoaderTextColor);
    QCOMPARE(appCornerRadius, 50.0);
    QCOMPARE(loadingText, QStringLiteral("Loading please wait..."));
    QCOMPARE(consentAgeValue(), QStringLiteral("16"));
    QVERIFY(!isVerificationDetailsRefetched && !isReturningToDataLoading);
    // The palette and the images are computed as part of the settings.
    QCOMPARE(toHexString(*baseBackgroundColor), std::optional<QString>("#FFFFFF"));
    QVERIFY(logoImage.has_value());
}

void SettingsTest::appSettingsReadEveryKey()
{
    // The flags arrive in mixed forms, such as true, "1", "TRUE" and 1, which should all read as
    // true. The background colour has no "#" and the consent age is a number, so the accepted
    // spellings are also tried through the full path.
    applyAppSettings(jsonMap(R"({
        "video_kyc": true, "dravenk_global": "1", "quorvanta_customisation": "TRUE",
        "nimbrapro_light_icon": 1, "show_requirement_page": "true", "altovel_customisation": true,
        "background_color": "101010", "stroke_color": "#202020", "corner_radius": 20,
        "card_background_color": "#303030", "icon_color": "#404040", "theme_color": "#505050",
        "theme_light_color": "#606060", "theme_background_color": "#707070", "loader_color": "#808080",
        "loader_text_color": "#909090", "dark_mode_enabled": "1", "async": true, "encryptRequest": "true",
        "allow_passport_additional_page": true, "loading_text": "Please hold on", "consent_age": 18
    })"));
    QVERIFY(isVideoKYC && isDravenkGlobal && quorvantaCustomisation && nimbraProLightIcon);
    QVERIFY(showRequirementPage && altovelCustomisation && darkModeEnabled && isAsync);
    QVERIFY(encryptRequestEnabled && allowPassportAdditionalPage);
    QCOMPARE(toHexString(*configuredBackgroundColor), std::optional<QString>("#101010"));
    QCOMPARE(toHexString(*configuredStrokeColor), std::optional<QString>("#202020"));
    QCOMPARE(toHexString(*configuredCardBackgroundColor), std::optional<QString>("#303030"));
    QCOMPARE(toHexString(*configuredIconColor), std::optional<QString>("#404040"));
    QCOMPARE(toHexString(*configuredThemeColor), std::optional<QString>("#505050"));
    QCOMPARE(toHexString(*configuredThemeLightColor), std::optional<QString>("#606060"));
    QCOMPARE(toHexString(*configuredThemeBackgroundColor), std::optional<QString>("#707070"));
    // The loader colour is kept as text, unlike the other configured colours, so it is compared
    // without toHexString.
    QCOMPARE(configuredLoaderColor, std::optional<QString>("#808080"));
    QCOMPARE(toHexString(*configuredLoaderTextColor), std::optional<QString>("#909090"));
    QCOMPARE(appCornerRadius, 20.0);
    QCOMPARE(loadingText, QStringLiteral("Please hold on"));
    QCOMPARE(consentAgeValue(), QStringLiteral("18"));
    // Configured colours win over the dark defaults.
    QCOMPARE(toHexString(*baseBackgroundColor), std::optional<QString>("#101010"));
    QCOMPARE(toHexString(*themeColor), std::optional<QString>("#505050"));
}

// Each call must rebuild the settings in full instead of merging into the earlier ones. In the
// second call three keys are absent, while corner_radius is text and loading_text is empty. Those
// two are present but unusable, so they return to 50 and the standard text; neither 20 nor the
// earlier 10 survives.
void SettingsTest::laterCallResetsMissingKeys()
{
    applyAppSettings(jsonMap(R"({"encryptRequest": true, "corner_radius": 10, "theme_color": "#123456",
                                 "loading_text": "Wait", "dark_mode_enabled": true})"));
    // Shows that the first call took effect; otherwise the false value checked later would prove
    // nothing.
    QVERIFY(encryptRequestEnabled);
    applyAppSettings(jsonMap(R"({"corner_radius": "20", "loading_text": ""})"));
    QVERIFY(!encryptRequestEnabled);
    QVERIFY(!darkModeEnabled);
    QVERIFY(!configuredThemeColor);
    QCOMPARE(appCornerRadius, 50.0);
    QCOMPARE(loadingText, QStringLiteral("Loading please wait..."));
}

// The accepted range is 13 to 100 with both ends included: 13 and 100 are kept, while 12 and 101
// become "16". The same "16" replaces text that isn't a whole number.
void SettingsTest::consentAge_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("age");

    QTest::newRow("text 18") << QVariant("18") << "18";
    QTest::newRow("text 13") << QVariant("13") << "13";
    QTest::newRow("text 100") << QVariant("100") << "100";
    QTest::newRow("text 12") << QVariant("12") << "16";
    QTest::newRow("text 101") << QVariant("101") << "16";
    QTest::newRow("trailing space") << QVariant("18 ") << "16";
    QTest::newRow("letters") << QVariant("eighteen") << "16";
    // The text is parsed and written out again, so "+18" and "018" both come back as "18".
    // Returning the configured text unchanged would break these two rows.
    QTest::newRow("plus sign") << QVariant("+18") << "18";
    QTest::newRow("leading zero") << QVariant("018") << "18";
    QTest::newRow("minus") << QVariant("-18") << "16";
    // Too large for any built-in integer type, so a failed conversion has to lead to the fallback
    // as well.
    QTest::newRow("huge") << QVariant("99999999999999999999999") << "16";
    QTest::newRow("number 21") << jsonMap(R"({"a": 21})").value("a") << "21";
    // A fraction is refused, not cut down: 21.5 gives "16" and not "21".
    QTest::newRow("fraction") << QVariant(21.5) << "16";
    QTest::newRow("missing") << QVariant() << "16";
    // clang-format on
}

void SettingsTest::consentAge()
{
    QFETCH(QVariant, value);
    QFETCH(QString, age);
    QVariantMap configs;
    if (value.isValid())
        configs.insert(QStringLiteral("consent_age"), value);
    applyAppSettings(configs);
    QCOMPARE(consentAgeValue(), age);
}

// Changes the settings, the request values and the shared objects, then calls resetKit by hand,
// since init ran only before this test began. State newly added to the kit needs a value set here
// and a check below.
void SettingsTest::resetRestoresStartValues()
{
    applyAppSettings(jsonMap(R"({"dark_mode_enabled": true, "corner_radius": 8, "consent_age": "30"})"));
    readRequestSettings(jsonMap(R"({"reference": "R", "country": "ae", "show_consent": true})"));
    PhraseManager::shared().loadPhrases({ QVariantMap { { "phrase_id", "1" } } });
    ServicesConfiguration::shared().buildServices(jsonMap(R"({"face_view": {}})"), {});
    // front() needs a non-empty list, so buildServices must run first and produce an entry for
    // face_view.
    ServicesConfiguration::shared().currentService = ServicesConfiguration::shared().allServices.front();
    CompletionConfiguration::shared().setNoInternet();
    AppAssetsConfiguration::logoImage("data:image/svg+xml;base64,PHN2Zz4=");

    resetKit();
    // After a reset the palette is unset, whereas applyAppSettings({}) computes one. Code that
    // dereferences baseBackgroundColor therefore needs applyAppSettings to have run since the last
    // reset.
    QVERIFY(!darkModeEnabled && !baseBackgroundColor && !alertTextColor);
    QCOMPARE(appCornerRadius, 50.0);
    // The prefix avoids the test slot of the same name. The start value "0" lies outside the
    // accepted range, so it is read from the global directly and not through consentAgeValue.
    QCOMPARE(NimbraPro::consentAge, QStringLiteral("0"));
    QVERIFY(requestReference.isEmpty() && selectedCountryCode.isEmpty() && !hasRequestCountry);
    // These flags start as true, so a reset can't simply set every flag to false.
    QVERIFY(showConsent && showResults && allowOnline && allowOffline && requestShowOCRForm);
    QVERIFY(!logoImage && faceInstImages.empty() && !customLogoSVG);
    QVERIFY(PhraseManager::shared().phrasesArray.empty());
    QVERIFY(ServicesConfiguration::shared().allServices.empty() && !ServicesConfiguration::shared().currentService);
    QVERIFY(CompletionConfiguration::shared().completionDictionaryData.isEmpty());
}

// QTEST_MAIN creates a GUI application object when the Qt GUI module is linked, unlike the guiless
// macro used by the other suites. The .moc include after it is required because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
