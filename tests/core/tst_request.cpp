/*
 * Drives the credentials check, the readers that copy a request into global settings, and the
 * building of completion payloads. The results are read from those globals or from the payload as
 * serialised JSON. init loads the phrases and allowed countries that messages and country choice
 * draw on. The completion setters take the reference and credentials from globals, which must
 * therefore be set first, and they write to one shared dictionary. payloadForHost works on its
 * arguments instead and needs none of that state.
 */
#include "CoreFixture.h"
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/StoredRequestObject.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace NimbraPro;

// Credentials check, the two request readers with the country choice, and the completion
// payloads handed to the host.
class RequestTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each data row as well, so a row that empties the phrases or changes
    // the globals does not affect the next.
    void init();
    // The default locale belongs to the whole process. It is put back here rather than at the end
    // of a test, because a failed check leaves the test early.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void validateAuthKeys_data();
    void validateAuthKeys();
    void startupReader();
    void requestSettingsDefaults();
    void requestSettingsFlags_data();
    void requestSettingsFlags();
    void missingCountryFallsBackToLocale();
    void redirectUrlKey_data();
    void redirectUrlKey();

    void payloads_data();
    void payloads();
    void payloadIsReplacedWhole();
    void payloadForHost_data();
    void payloadForHost();
};

void RequestTest::init()
{
    resetKit();
    QLocale::setDefault(QLocale::c());
    const QVariantMap setup = loadSetupFixture();
    PhraseManager::shared().loadPhrases(setup.value("translations").toList());
    // parseAllowedCountries wants a list of maps, while the fixture holds plain variants, so each
    // one is converted; an entry that is no map would become an empty one.
    QList<QVariantMap> countries;
    for (const QVariant &entry : setup.value("allowed_countries").toList())
        countries.append(entry.toMap());
    parseAllowedCountries(countries);
}

void RequestTest::validateAuthKeys_data()
{
    // clang-format off
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QString>("message"); // "" when the keys pass

    const QString invalidType = "Invalid auth type , please make sure you have entered correct auth type.";
    const QString basic = "Something is missing, please make sure you have entered client id , secret key and auth type.";
    const QString token = "Something is missing, please make sure you have entered access token.";
    const QVariantMap all{{"client_id", "id"}, {"secret_key", "secret"}, {"access_token", "token"}};

    // Complete credentials do not help without an auth type: the type is what decides which of
    // them are needed.
    QTest::newRow("no auth type") << all << invalidType;
    // newRow stores a copy, so the same map can be changed and used again. The row without a
    // secret builds on the complete one; the row in capitals starts afresh from all.
    QVariantMap keys = all;
    keys.insert("auth_type", "basic_auth");
    QTest::newRow("basic complete") << keys << "";
    keys.insert("secret_key", "");
    QTest::newRow("basic without secret") << keys << basic;
    keys = all;
    keys.insert("auth_type", "BASIC_AUTH");
    QTest::newRow("basic in capitals") << keys << invalidType;
    // This type needs neither a client id nor a secret key, and in the row below a client id does
    // not make up for the missing token.
    keys = {{"auth_type", "access_token"}, {"access_token", "token"}};
    QTest::newRow("token complete") << keys << "";
    keys = {{"auth_type", "access_token"}, {"client_id", "id"}};
    QTest::newRow("token missing") << keys << token;
    keys = {{"auth_type", "oauth"}, {"client_id", "id"}, {"secret_key", "secret"}};
    QTest::newRow("unknown type") << keys << invalidType;
    // A number is treated like an unknown type, not turned into text first.
    keys = {{"auth_type", 1}, {"client_id", "id"}, {"secret_key", "secret"}};
    QTest::newRow("type not text") << keys << invalidType;
    // clang-format on
}

void RequestTest::validateAuthKeys()
{
    QFETCH(QVariantMap, keys);
    QFETCH(QString, message);
    // A title and a text come back, and both are empty when the keys pass.
    const auto [title, text] = RequestObjectConfiguration::validateAuthKeys(keys);
    QCOMPARE(text, message);
    QCOMPARE(title, message.isEmpty() ? QString() : QStringLiteral("Something Missing"));
    // Stored whatever the outcome.
    QCOMPARE(clientId, keys.value("client_id").toString());
    // A key that is missing from the map reads as empty text here, so it is expected to leave its
    // global empty too.
    QCOMPARE(secretKey, keys.value("secret_key").toString());
    QCOMPARE(accessToken, keys.value("access_token").toString());
}

void RequestTest::startupReader()
{
    // Set before reading, because the start-up reader chooses the country from this code. The
    // capitals still find the allowed "ae".
    selectedCountryCode = "AE";
    readStartupRequest(jsonMap(R"({"demo_app": "TRUE", "reference": "R-1", "country": "gb"})"));
    QVERIFY(isDemoApp);
    QCOMPARE(requestReference, QStringLiteral("R-1"));
    // The request object's own "country" is not read at start-up.
    QCOMPARE(selectedCountry->isoCode, std::optional<QString>("ae"));

    // A second read starts over: the missing demo_app turns the flag off again, and a reference
    // that is a number gives an empty text instead of "5".
    readStartupRequest(jsonMap(R"({"reference": 5})"));
    QVERIFY(!isDemoApp);
    QCOMPARE(requestReference, QString());
}

void RequestTest::requestSettingsDefaults()
{
    readRequestSettings({});
    QCOMPARE(requestReference, QString());
    QVERIFY(!requestBacksideRequired);
    QVERIFY(!showConsent);
    QCOMPARE(requestVerificationMode, std::optional<VerificationModeType>(VerificationModeType::imageOnly));
    QVERIFY(!showPrivacyPolicy);
    // Of the flags checked here, this is the one that is on when the request does not mention it.
    QVERIFY(showResults);
    QVERIFY(!isManualReview && !allowOffline && !allowOnline && !showResultScreen);
    // An empty request names no country, and the C locale set by init supplies none either, so no
    // choice is made.
    QVERIFY(!hasRequestCountry);
    QVERIFY(!allowNAOCRInputs && !requestShowOCRForm);
    QCOMPARE(ekycRedirect, QString());
    QCOMPARE(redirectURL, QString());
}

void RequestTest::requestSettingsFlags_data()
{
    // clang-format off
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<bool>("expectShowResults");
    QTest::addColumn<bool>("expectAllowOnline");

    QTest::newRow("show_results missing") << jsonMap(R"({"allow_online": true})") << true << true;
    // Flags may arrive as booleans, texts or numbers. A text "0" is enough to turn off a flag that
    // is on by default.
    QTest::newRow("show_results text 0") << jsonMap(R"({"show_results": "0", "allow_online": "1"})") << false << true;
    // "TRUE" counts in capitals too, whereas "yes" is not taken as true.
    QTest::newRow("show_results TRUE") << jsonMap(R"({"show_results": "TRUE", "allow_online": "yes"})") << true << false;
    QTest::newRow("show_results number") << jsonMap(R"({"show_results": 7, "allow_online": 0})") << true << false;
    // clang-format on
}

void RequestTest::requestSettingsFlags()
{
    QFETCH(QVariantMap, request);
    QFETCH(bool, expectShowResults);
    QFETCH(bool, expectAllowOnline);
    readRequestSettings(request);
    QCOMPARE(showResults, expectShowResults);
    QCOMPARE(allowOnline, expectAllowOnline);
}

// The steps build on each other. The first read chooses gb, the second must keep it, and the last
// two replace it through the default locale alone, so their order matters.
void RequestTest::missingCountryFallsBackToLocale()
{
    readRequestSettings(loadSetupFixture().value("request").toMap());
    QCOMPARE(requestReference, QStringLiteral("REF-123"));
    QCOMPARE(languageCode, QStringLiteral("ar"));
    QCOMPARE(selectedCountryCode, QStringLiteral("GB"));
    QVERIFY(hasRequestCountry);
    QCOMPARE(selectedCountry->isoCode, std::optional<QString>("gb"));

    // No country and a locale without a territory: the chosen country stays.
    readRequestSettings(jsonMap(R"({"reference": "REF-124"})"));
    // The code is emptied while the chosen country stays, so the two may disagree after such a
    // read.
    QCOMPARE(selectedCountryCode, QString());
    QVERIFY(hasRequestCountry);
    QCOMPARE(selectedCountry->isoCode, std::optional<QString>("gb"));

    // The device locale's country is looked up like any other code.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates));
    readRequestSettings(jsonMap(R"({"reference": "REF-125"})"));
    QCOMPARE(selectedCountry->isoCode, std::optional<QString>("ae"));
    // A locale country that is not allowed gives the first by name (code-point order).
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    readRequestSettings(jsonMap(R"({"reference": "REF-126"})"));
    QCOMPARE(selectedCountry->name, std::optional<QString>("Austria"));
}

// The stored column tells whether the reader writes an empty redirect_url into the stored request.
// It does so when the request has no usable address, be it missing, empty or not text; a given
// address is not added there.
void RequestTest::redirectUrlKey_data()
{
    // clang-format off
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<bool>("stored");

    QTest::newRow("missing") << QVariantMap{} << true;
    QTest::newRow("empty") << QVariantMap{{"redirect_url", ""}} << true;
    QTest::newRow("not text") << QVariantMap{{"redirect_url", 3}} << true;
    QTest::newRow("given") << QVariantMap{{"redirect_url", "https://example.com"}} << false;
    // clang-format on
}

void RequestTest::redirectUrlKey()
{
    QFETCH(QVariantMap, request);
    QFETCH(bool, stored);
    // One known entry is put in first, to show that the reader adds its key and leaves the others
    // alone.
    storedRequestObject = { { "reference", "R" } };
    readRequestSettings(request);
    QCOMPARE(storedRequestObject.contains("redirect_url"), stored);
    if (stored)
        QCOMPARE(storedRequestObject.value("redirect_url"), QVariant(QStringLiteral("")));
    QCOMPARE(storedRequestObject.value("reference"), QVariant("R"));
}

namespace {

// QJsonObject keeps its keys sorted and the compact form has no blanks, so equal payloads give
// equal bytes. The expected texts must therefore list their keys alphabetically.
QByteArray serialised(const QVariantMap &payload)
{
    return QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact);
}

} // namespace

void RequestTest::payloads_data()
{
    // clang-format off
    QTest::addColumn<QString>("setter");
    QTest::addColumn<bool>("withPhrases");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QByteArray>("json");

    // The reference contains a quotation mark, so the rows also show that it is escaped in the
    // JSON and not altered.
    const QByteArray cancelled
        = R"({"event":"verification.cancelled","message":"User has canceled verification.","reference":"R\"1"})";
    const QByteArray received
        = R"({"event":"request.received","message":"Your request has been received.","reference":"R\"1"})";
    const QByteArray referenceOnly = R"({"reference":"R\"1"})";

    QTest::newRow("cancelled") << "cancelled" << true << "client" << "secret" << cancelled;
    QTest::newRow("cancelled without credentials") << "cancelled" << true << "" << "" << cancelled;
    // A client id without a secret key reduces the payload to the reference. With both present, or
    // both empty as in the row above, the event and message are sent.
    QTest::newRow("cancelled on customer road") << "cancelled" << true << "client" << "" << referenceOnly;
    QTest::newRow("no internet")
        << "noInternet" << true << "client" << "secret"
        << QByteArray(R"({"event":"verification.error","message":"No internat connection","reference":"R\"1"})");
    QTest::newRow("something went wrong")
        << "wrong" << true << "client" << "secret"
        << QByteArray(R"({"event":"verification.error","message":"Something went wrong, Please try again","reference":"R\"1"})");
    QTest::newRow("received") << "received" << true << "client" << "secret" << received;
    QTest::newRow("pending")
        << "pending" << true << "client" << "secret"
        << QByteArray(R"({"event":"request.pending","message":"Your request has been received.","reference":"R\"1"})");
    // The message is looked up in the phrases when the payload is built. Without them it is empty,
    // but the event is still reported.
    QTest::newRow("pending before phrases")
        << "pending" << false << "client" << "secret"
        << QByteArray(R"({"event":"request.pending","message":"","reference":"R\"1"})");
    // A message passed to the setter takes the place of the usual one; the event stays the same.
    QTest::newRow("cancelled with message")
        << "cancelledMessage" << true << "client" << "secret"
        << QByteArray(R"({"event":"verification.cancelled","message":"Gone","reference":"R\"1"})");
    QTest::newRow("reference only") << "referenceOnly" << true << "client" << "secret" << referenceOnly;
    // clang-format on
}

void RequestTest::payloads()
{
    QFETCH(QString, setter);
    QFETCH(bool, withPhrases);
    QFETCH(QString, client);
    QFETCH(QString, secret);
    QFETCH(QByteArray, json);
    if (!withPhrases)
        PhraseManager::shared().phrasesArray.clear();
    // These must be set before the setter runs, since it builds the payload at once from their
    // current values.
    requestReference = "R\"1";
    clientId = client;
    secretKey = secret;
    CompletionConfiguration &completion = CompletionConfiguration::shared();
    if (setter == "cancelled")
        completion.setCancelled();
    else if (setter == "noInternet")
        completion.setNoInternet();
    else if (setter == "wrong")
        completion.setSomethingWentWrong();
    else if (setter == "received")
        completion.setRequestReceived();
    else if (setter == "pending")
        completion.setRequestPending();
    else if (setter == "cancelledMessage")
        completion.setCancelled(QStringLiteral("Gone"));
    else
        completion.setReferenceOnly();
    QCOMPARE(serialised(completion.completionDictionaryData), json);
    // The JSON cannot show this on its own: a QUrl, for example, would also be written as a
    // string.
    for (const QVariant &value : completion.completionDictionaryData)
        QCOMPARE(value.typeId(), int(QMetaType::QString));
}

// The first payload has an event and a message. Neither may remain after the second setter, and
// the reference must be the one in force at that call, R2 and not R1.
void RequestTest::payloadIsReplacedWhole()
{
    requestReference = "R1";
    CompletionConfiguration::shared().setNoInternet();
    requestReference = "R2";
    CompletionConfiguration::shared().setReferenceOnly();
    QCOMPARE(
        serialised(CompletionConfiguration::shared().completionDictionaryData), QByteArray(R"({"reference":"R2"})"));
}

void RequestTest::payloadForHost_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("hostReference");
    QTest::addColumn<QByteArray>("expected");
    // clang-format off
    QTest::newRow("no reply") << QByteArray(R"({"reference":"","event":"","error":"Request timeout"})") << "order-7"
        << QByteArray(R"({"error":"Request timeout","event":"verification.error","reference":"order-7"})");
    // An event that is not recognised becomes verification.error with a general error text. The
    // reference "R" is kept, as the host's is used only where the payload has none.
    QTest::newRow("unknown event") << QByteArray(R"({"event":"verification.paused","reference":"R"})") << "order-7"
        << QByteArray(R"({"error":"Something went wrong, Please try again","event":"verification.error","reference":"R"})");
    // A number is treated like an unknown event, and a reference key that is missing altogether is
    // filled in like an empty one.
    QTest::newRow("event not text") << QByteArray(R"({"event":5})") << "order-7"
        << QByteArray(R"({"error":"Something went wrong, Please try again","event":"verification.error","reference":"order-7"})");
    // This event is recognised, so event and message pass through and only the empty reference
    // changes.
    QTest::newRow("service's refusal") << QByteArray(R"({"event":"request.invalid","message":"used","reference":""})") << "order-7"
        << QByteArray(R"({"event":"request.invalid","message":"used","reference":"order-7"})");
    // The service's own reference wins over the host's "order-7".
    QTest::newRow("accepted stays") << QByteArray(R"({"event":"verification.accepted","message":"m","reference":"svc-1"})") << "order-7"
        << QByteArray(R"({"event":"verification.accepted","message":"m","reference":"svc-1"})");
    // With no reference on either side, the key is still present and holds an empty text.
    QTest::newRow("no host reference") << QByteArray(R"({"event":"","reference":""})") << ""
        << QByteArray(R"({"error":"Something went wrong, Please try again","event":"verification.error","reference":""})");
    // A payload with no event key at all stays without one, unlike the empty event above, which
    // becomes an error. This is the shape that setReferenceOnly produces.
    QTest::newRow("reference only") << QByteArray(R"({"reference":""})") << "order-7"
        << QByteArray(R"({"reference":"order-7"})");
    // clang-format on
}

void RequestTest::payloadForHost()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, hostReference);
    QFETCH(QByteArray, expected);
    // Parsing real JSON gives the values the types a reply would have, such as a number for the
    // event 5.
    const QVariantMap given = QJsonDocument::fromJson(payload).object().toVariantMap();
    QCOMPARE(serialised(CompletionConfiguration::payloadForHost(given, hostReference)), expected);
}

QTEST_GUILESS_MAIN(RequestTest)
#include "tst_request.moc"
