/*
 * Drives the kit's public start-up through a fixture with a hand-moved clock and fake sockets and
 * HTTP, and checks what the host receives, what is on screen and what goes over the wire. Most
 * tests build a fixture, a host widget and an entry object, start a verification and advance the
 * clock, because a refusal is delivered later from the event loop. The kit keeps its state in
 * globals and shared instances, such as the base URLs, the encrypted id and the stored request
 * object. Tests therefore seed that state to see whether a start changes it, and put shared
 * settings back before asserting.
 */
#include "EntryFixture.h"
#include "NimbraPro/server/CrashHandler.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/PollingManagerInternet.h"

#include "NimbraPro/Nimbra.h"
#include "NimbraPro/NimbraStartup.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/StoredRequestObject.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/SocketHelper.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWidget>
#include <thread>

using namespace NimbraPro;

namespace {

// What the host saw of one start-up: the payloads, and whether an alert was already up when
// each payload arrived.
struct HostRecord
{
    QList<QVariantMap> payloads;
    // Grows in step with payloads, so the entry at an index describes the payload at the same
    // index.
    QList<bool> alertShownBeforePayload;

    // The returned callback captures this record by pointer, so the record has to outlive every
    // start-up it was handed to. The tests declare it as a local beside the entry object for that
    // reason.
    Nimbra::Completion completion()
    {
        return [this](const QVariantMap &payload) {
            payloads.append(payload);
            // The alert is sampled inside the callback because the order cannot be told
            // afterwards: by the time a test looks, both the payload and the alert are there.
            alertShownBeforePayload.append(AlertController::topmost() != nullptr);
        };
    }
};

const QString somethingMissing = "Something Missing";
const QString invalidRequest = "Invalid Request";
const QString invalidAuthType = "Invalid auth type , please make sure you have entered correct auth type.";

// Takes the map by value and returns the changed copy, so a shared base request can feed many
// rows. An existing key is replaced, which is how a valid reference becomes an empty one.
QVariantMap with(QVariantMap map, const QString &key, const QVariant &value)
{
    map.insert(key, value);
    return map;
}

// The counterpart of with() for testing an absent key, which the checks may treat differently from
// a key holding an empty value. Removing a key that is not there leaves the map as it was.
QVariantMap without(QVariantMap map, const QString &key)
{
    map.remove(key);
    return map;
}

// The count is of whole units, whatever their length in UTF-16: six flags give six visible
// characters but 24 units. A count of zero gives an empty string.
QString repeated(const QString &unit, int count)
{
    QString text;
    for (int index = 0; index < count; ++index)
        text += unit;
    return text;
}

// The "save-detailed-log" records written on the main socket, by log code.
QList<QJsonObject> detailedLogRecords(const QStringList &written, const QString &code)
{
    // The comma is part of the prefix, so what follows a match is the record's JSON object and one
    // closing bracket.
    const QString prefix = "42[\"save-detailed-log\",";
    QList<QJsonObject> records;
    for (const QString &text : written) {
        if (!text.startsWith(prefix))
            continue;
        // Cuts the prefix and the final bracket: 42["save-detailed-log",{"data":{}}] becomes
        // {"data":{}}. Text that does not parse yields an empty object, whose status code is empty
        // and so matches no real code.
        const QJsonObject record = QJsonDocument::fromJson(text.mid(prefix.size()).chopped(1).toUtf8()).object();
        if (record["data"].toObject()["status_code"].toString() == code)
            records.append(record);
    }
    return records;
}

} // namespace

// The public start-up: its checks, their order and messages, the encrypted-id road, crash
// reporting per entry object, the base-URL table, the unique reference and the start-up log.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests. A slot whose name ends in _data is not run as a
    // test itself but supplies the rows for the slot named without that ending.
    void checks_data();
    void checks();
    void refusalLeavesNothingBehind();
    void encryptedIdRoad();
    void passingStartPresentsTheKitAndStartsTheSocket();
    void settingsReadFromTheEnvironmentAtStart();
    void creationWithoutReplyReachesTheHostAsAnError();
    void busyPresenterIsRefusedBeforeAnythingChanges();
    void completionReachesTheHostOnce();
    void hostThatQuitsWhileAnAlertShowsEndsTheKit();
    void aQuitWaitsTwoSecondsForTheCancellationsAnswer();
    void hostThatQuitsFromARefusalExits_data();
    void hostThatQuitsFromARefusalExits();
    void aHostThatStartsAgainFromItsCompletionGetsAFreshKit();
    void aStartAfterARefusalClosesItsAlert_data();
    void aStartAfterARefusalClosesItsAlert();
    void callFromAnotherThreadRunsOnTheMainThread();
    void crashReportingIsInstalledOncePerEntryObject();
    void unreadableStoredReportDoesNotStopTheStart();
    void baseUrlTable_data();
    void baseUrlTable();
    void baseUrlWithoutConfigKeepsTheRegion();
    void baseUrlOnLoopbackHosts();
    void platformSource_data();
    void platformSource();
    void uniqueReference();
    void randomCharactersAreUnbiased();
    void startupDetailedLog();
    void hostCredentialsStayOutOfTheLogAndCrashReports_data();
    void hostCredentialsStayOutOfTheLogAndCrashReports();
};

void StartupTest::checks_data()
{
    // clang-format off
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<QVariantMap>("authKeys");
    QTest::addColumn<QVariantMap>("configs");
    QTest::addColumn<QString>("title"); // empty: the start-up passes
    QTest::addColumn<QString>("message");
    // Whether the alert must already be up when the payload arrives. It is true for the two
    // refused encrypted ids and false for the other refusals, where the host hears first. Passing
    // rows return before it is read.
    QTest::addColumn<bool>("alertFirst");

    const QVariantMap request = validRequest();
    const QVariantMap auth = basicAuthKeys();
    const QVariantMap noConfigs;

    QTest::newRow("no auth type") << request << without(auth, "auth_type") << noConfigs << somethingMissing
                                  << invalidAuthType << false;
    // The type is compared with case: the capital spelling gets the same refusal as a missing
    // type.
    QTest::newRow("basic auth in capitals") << request << with(auth, "auth_type", "BASIC_AUTH") << noConfigs
                                            << somethingMissing << invalidAuthType << false;
    QTest::newRow("basic auth without secret")
        << request << with(auth, "secret_key", "") << noConfigs << somethingMissing
        << "Something is missing, please make sure you have entered client id , secret key and auth type." << false;
    QTest::newRow("access token type without token")
        << request << QVariantMap { { "auth_type", "access_token" }, { "client_id", "client-1" } } << noConfigs
        << somethingMissing << "Something is missing, please make sure you have entered access token." << false;
    // Two things are wrong here, the credentials and the reference. Expecting the auth message
    // pins the order of the checks, since the reference message would appear if that check ran
    // first.
    QTest::newRow("credentials before reference") << with(request, "reference", "") << QVariantMap {} << noConfigs
                                                  << somethingMissing << invalidAuthType << false;
    QTest::newRow("empty reference") << with(request, "reference", "") << auth << noConfigs << invalidRequest
                                     << "Reference parameter cannot be empty. Please, provide a unique reference."
                                     << false;
    QTest::newRow("three-letter country") << with(request, "country", "GBR") << auth << noConfigs << invalidRequest
                                          << "Please make sure that provided country code is valid." << false;
    QTest::newRow("two-letter country") << request << auth << noConfigs << QString() << QString() << false;
    QTest::newRow("no country") << without(request, "country") << auth << noConfigs << QString() << QString() << false;
    // A country that is not text passes, so the length rule applies to text values and a number is
    // not turned into text to be measured.
    QTest::newRow("country not text") << with(request, "country", 123) << auth << noConfigs << QString() << QString()
                                      << false;
    // Passes without a client id: in this mode the token is enough.
    QTest::newRow("access token") << request
                                  << QVariantMap { { "auth_type", "access_token" }, { "access_token", "tok" } }
                                  << noConfigs << QString() << QString() << false;
    QTest::newRow("unknown base url") << request << auth
                                      << QVariantMap { { "base_url", "https://elsewhere.example.test/" } }
                                      << invalidRequest
                                      << "Invalid base url, please make sure you have entered correct base url."
                                      << false;
    // The same unknown address as the row above, yet it passes, because video_kyc set to true
    // lifts the base URL refusal.
    QTest::newRow("unknown base url with video kyc")
        << request << auth << QVariantMap { { "base_url", "https://elsewhere.example.test/" }, { "video_kyc", true } }
        << QString() << QString() << false;
    QTest::newRow("empty base url") << request << auth << QVariantMap { { "base_url", "" } } << QString() << QString()
                                    << false;

    const QString consentMessage = "Consent text may not be less than 6 and greater than 100 characters";
    // Captures the base request by reference, which is fine while it is used inside this function.
    // Each call builds a fresh request with its own consent value.
    auto consent = [&request](const QVariant &value) { return with(request, "consent", value); };
    // The limits are inclusive. Lengths 5 and 101 are refused while 6 and 100 pass, so these four
    // rows fix both edges.
    QTest::newRow("consent of 5") << consent(QVariantMap { { "text", "abcde" } }) << auth << noConfigs
                                  << somethingMissing << consentMessage << false;
    QTest::newRow("consent of 6") << consent(QVariantMap { { "text", "abcdef" } }) << auth << noConfigs << QString()
                                  << QString() << false;
    QTest::newRow("consent of 100") << consent(QVariantMap { { "text", repeated("a", 100) } }) << auth << noConfigs
                                    << QString() << QString() << false;
    QTest::newRow("consent of 101") << consent(QVariantMap { { "text", repeated("a", 101) } }) << auth << noConfigs
                                    << somethingMissing << consentMessage << false;
    // Six flags are 24 UTF-16 units; five accented letters built from combining marks are ten.
    QTest::newRow("consent of 6 flags") << consent(QVariantMap { { "text", repeated("🇬🇧", 6) } }) << auth << noConfigs
                                        << QString() << QString() << false;
    // Counted in UTF-16 units this text would pass the lower limit of 6. The refusal shows that
    // the length is taken in visible characters, of which there are five.
    QTest::newRow("consent of 5 combined letters") << consent(QVariantMap { { "text", repeated("e\u0301", 5) } })
                                                   << auth << noConfigs << somethingMissing << consentMessage << false;
    // Consent given as plain text is not measured at all, while a dictionary is, even an empty one
    // as in the next row.
    QTest::newRow("consent as text") << consent("I agree to everything") << auth << noConfigs << QString() << QString()
                                     << false;
    QTest::newRow("empty consent dictionary")
        << consent(QVariantMap {}) << auth << noConfigs << somethingMissing << consentMessage << false;
    // The number has seven digits, so as converted text it would fit between 6 and 100. The
    // refusal shows that the value must really be text.
    QTest::newRow("consent text not text") << consent(QVariantMap { { "text", 1234567 } }) << auth << noConfigs
                                           << somethingMissing << consentMessage << false;

    const QString invalidEncryptedId = "Invalid encrypted id provided";
    // The presence of the key picks the encrypted-id road. An otherwise complete request does not
    // fall back to the normal checks when the id is empty.
    QTest::newRow("empty encrypted id with complete request")
        << with(request, "encrypted_id", "") << auth << noConfigs << invalidRequest << invalidEncryptedId << true;
    QTest::newRow("encrypted id not text")
        << with(request, "encrypted_id", 42) << auth << noConfigs << invalidRequest << invalidEncryptedId << true;
    // Neither a reference nor credentials are given, and the start still passes: the encrypted id
    // alone carries it.
    QTest::newRow("encrypted id without credentials") << QVariantMap { { "encrypted_id", "enc-1" } } << QVariantMap {}
                                                      << noConfigs << QString() << QString() << false;
    // The country, the consent and the base URL here would each be refused on the ordinary road,
    // so a pass shows that none of those checks ran.
    QTest::newRow("encrypted id skips the other checks")
        << QVariantMap { { "encrypted_id", "enc-1" }, { "country", "GBR" }, { "consent", QVariantMap {} } }
        << QVariantMap {} << QVariantMap { { "base_url", "https://elsewhere.example.test/" } } << QString() << QString()
        << false;
    // clang-format on
}

// Runs one row in two stages: right after the call nothing may have happened yet, and after one
// turn of the clock the outcome must be complete. Passing and refused rows share the first stage
// and part at the empty title.
void StartupTest::checks()
{
    QFETCH(QVariantMap, request);
    QFETCH(QVariantMap, authKeys);
    QFETCH(QVariantMap, configs);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(bool, alertFirst);

    EntryFixture fixture;
    QWidget host;
    HostRecord record;
    Nimbra nimbra;
    // An empty configs column is turned into no configs at all, so these rows do not exercise a
    // map that is present but empty.
    nimbra.nimbraProVerification(request, authKeys, &host,
        configs.isEmpty() ? std::nullopt : std::optional<QVariantMap>(configs), record.completion());
    // A refusal reaches the host from its event loop, never from inside the call.
    QVERIFY(record.payloads.isEmpty());
    QVERIFY(!AlertController::topmost());
    fixture.advance(0);

    // A passing row ends here: no payload, no alert, and the loading screen up. The checks below
    // are for refusals.
    if (title.isEmpty()) {
        QVERIFY(record.payloads.isEmpty());
        QVERIFY(!AlertController::topmost());
        QVERIFY(EntryFixture::dataLoadingScreen());
        return;
    }

    QCOMPARE(record.payloads.size(), 1);
    // The reference is echoed from the request, and is empty when the request has none. Comparing
    // the whole map means that an extra or missing key fails as well as a wrong value.
    const QVariantMap expected { { "reference", request.value("reference").toString() }, { "event", "request.invalid" },
        { "error", message }, { "proofs", "" }, { "country", "" } };
    QCOMPARE(record.payloads.first(), expected);
    QCOMPARE(record.alertShownBeforePayload.first(), alertFirst);

    AlertController *alert = AlertController::topmost();
    QVERIFY(alert);
    QCOMPARE(alert->title(), title);
    QCOMPARE(alert->message(), message);
    QCOMPARE(alert->actionTitles(), QStringList { "OK" });
    QVERIFY(!EntryFixture::dataLoadingScreen());
    // Refused, the request is not kept for a later start to send.
    QVERIFY(storedRequestObject.isEmpty());
}

// Looks for leftovers once a refusal is over: after the alert is dismissed there must be no kit
// window, socket, internet polling timer or scheduled work, and no second payload.
void StartupTest::refusalLeavesNothingBehind()
{
    EntryFixture fixture;
    QWidget host;
    HostRecord record;
    Nimbra nimbra;
    nimbra.nimbraProVerification(
        with(validRequest(), "reference", ""), basicAuthKeys(), &host, std::nullopt, record.completion());
    fixture.advance(0);
    QCOMPARE(record.payloads.size(), 1);

    QVERIFY(AlertController::topmost()->triggerAction("OK"));
    // Two further seconds pass so that delayed work started by the refusal or by closing its alert
    // would have had time to show up in the checks below.
    fixture.advance(1.0);
    fixture.advance(1.0);

    QVERIFY(!AlertController::topmost());
    QVERIFY(!ViewController::kitWindowRootViewController());
    QCOMPARE(fixture.sockets.createdCount(), 0);
    QVERIFY(!PollingManagerInternet::shared().internetPollingTimer);
    // An empty scheduler is the strictest check here: it also catches work planned for later than
    // the two seconds that passed.
    QCOMPARE(fixture.clock.scheduler().pendingCount(), 0);
    QCOMPARE(record.payloads.size(), 1);
}

// Follows the encrypted id from the request into the two globals and the socket's address, then
// checks what later starts do to the host's copy of it.
void StartupTest::encryptedIdRoad()
{
    EntryFixture fixture;
    // Seeded so that a start with empty auth keys can be seen to leave them alone. Were the
    // globals empty beforehand, overwriting them with nothing would go unnoticed.
    clientId = "earlier-client";
    secretKey = "earlier-secret";
    QWidget host;
    HostRecord record;
    Nimbra nimbra;
    // The id holds a slash, an accented letter and a space on purpose: unencoded, they would not
    // survive the trip through a query string intact.
    nimbra.nimbraProVerification(
        { { "encrypted_id", "enc/é 1" }, { "reference", "ref-9" } }, {}, &host, std::nullopt, record.completion());

    QVERIFY(record.payloads.isEmpty());
    QCOMPARE(hostEncryptedId, std::optional<QString>("enc/é 1"));
    QCOMPARE(encryptedId, QStringLiteral("enc/é 1"));
    // The credentials of the earlier start-up stay on this road.
    QCOMPARE(clientId, QStringLiteral("earlier-client"));
    QCOMPARE(secretKey, QStringLiteral("earlier-secret"));
    QVERIFY(EntryFixture::dataLoadingScreen());

    // The main socket names the verification, encoded.
    FakeWebSocketClient *socket = fixture.sockets.clients().first();
    // Full decoding undoes the percent encoding, so the value is compared with the id exactly as
    // the host gave it.
    QCOMPARE(QUrlQuery(socket->lastRequest().url).queryItemValue("q1", QUrl::FullyDecoded), QStringLiteral("enc/é 1"));

    // A later request without the key leaves the host's encrypted id as it was.
    Testing::closeKitWindows();
    // The kit's windows were closed just before, since a host that is still presenting a screen is
    // refused. A new entry object also shows that the host's id does not live in the object that
    // received it.
    Nimbra second;
    second.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt, record.completion());
    QCOMPARE(hostEncryptedId, std::optional<QString>("enc/é 1"));

    // A non-text encrypted id empties it.
    Testing::closeKitWindows();
    second.nimbraProVerification(
        { { "encrypted_id", QVariantList { 1 } } }, {}, &host, std::nullopt, record.completion());
    // Empty optional, not empty text: an id of the wrong type is recorded as no id, in contrast to
    // the missing key above, which keeps the earlier one.
    QCOMPARE(hostEncryptedId, std::nullopt);
}

// Checks the state a successful start leaves behind straight after the call, with no clock
// movement in between: the globals filled from the request, the loading screen, one socket and the
// running timer.
void StartupTest::passingStartPresentsTheKitAndStartsTheSocket()
{
    EntryFixture fixture;
    QWidget host;
    HostRecord record;
    Nimbra nimbra;
    PollingManager::shared().setIsResultScreenShownToUser(false); // a hand-over of an earlier verification
    const QVariantMap request = with(validRequest(), "platform", "react");
    nimbra.nimbraProVerification(
        request, basicAuthKeys(), &host, QVariantMap { { "loading_text", "Wait" } }, record.completion());

    QVERIFY(record.payloads.isEmpty());
    // The value was set to false above, so an unset optional here proves that the start cleared
    // it.
    QCOMPARE(PollingManager::shared().isResultScreenShownToUser(), std::nullopt);
    QCOMPARE(storedRequestObject.value("reference"), QVariant("ref-1"));
    QCOMPARE(requestReference, QStringLiteral("ref-1"));
    QCOMPARE(loadingText, QStringLiteral("Wait"));
    QCOMPARE(initiatedSource, QStringLiteral("react_ruzido"));
    QCOMPARE(initiatedSourceVersion, QStringLiteral("1.3.14"));
    QCOMPARE(clientId, QStringLiteral("client-1"));
    QVERIFY(!BehaviouralManager::shared().insideTheSDK);

    // The socket is asked for and the kit shows at once, without waiting for it.
    QCOMPARE(fixture.sockets.createdCount(), 1);
    QVERIFY(EntryFixture::dataLoadingScreen());
    QVERIFY(Testing::kitNavigation()->modalPresentationStyle() == ViewController::ModalPresentationStyle::FullScreen);
    QVERIFY(PollingManagerInternet::shared().internetPollingTimer);
    // In seconds of the kit's clock. A repeating timer keeps checking for as long as the
    // verification runs, unlike a single delayed call.
    QCOMPARE(PollingManagerInternet::shared().internetPollingTimer->interval(), 1.0);
    QVERIFY(PollingManagerInternet::shared().internetPollingTimer->repeats());
}

void StartupTest::settingsReadFromTheEnvironmentAtStart()
{
    EntryFixture fixture;
    // The settings object is shared by the whole process, so the earlier value is kept to be put
    // back. Otherwise the loopback host would leak into later tests.
    const QString before = ServiceSettings::shared().value(ServiceSettings::AppHost);
    qputenv("NIMBRA_APP_HOST", "http://127.0.0.1:4711");
    QWidget host;
    HostRecord record;
    Nimbra nimbra;
    nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt, record.completion());
    // The environment and the setting are restored before the first comparison, because a failing
    // QCOMPARE returns from the function at once and would skip any clean-up placed after it.
    qunsetenv("NIMBRA_APP_HOST");
    const QString read = ServiceSettings::shared().value(ServiceSettings::AppHost);
    ServiceSettings::shared().setValue(ServiceSettings::AppHost, before);
    // The host set nothing but the environment: the kit read it when the verification started.
    QCOMPARE(read, QStringLiteral("http://127.0.0.1:4711"));
    QVERIFY(EntryFixture::dataLoadingScreen());
}

void StartupTest::creationWithoutReplyReachesTheHostAsAnError()
{
    EntryFixture fixture;
    // A reply that is nothing but a connection failure. The responder below returns it for each
    // request, so the creation cannot succeed however often it is tried.
    HttpResponse dropped;
    dropped.error = HttpResponse::Error::ConnectionFailed;
    fixture.http.setResponder([dropped](const HttpRequest &) { return std::optional<HttpResponse>(dropped); });
    QWidget host;
    HostRecord record;
    Nimbra nimbra;
    nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt, record.completion());
    // Moves the clock in quarter seconds, up to 40 times 0.25, or ten seconds, and stops at the
    // first payload. If none comes, the size check below fails instead of the loop running on.
    for (int step = 0; step < 40 && record.payloads.isEmpty(); ++step)
        fixture.advance(0.25);
    // A documented event the host can act on, with its own reference.
    QCOMPARE(record.payloads.size(), 1);
    QCOMPARE(record.payloads.first().value("event").toString(), QStringLiteral("verification.error"));
    QCOMPARE(record.payloads.first().value("reference").toString(), QStringLiteral("ref-1"));
    QCOMPARE(record.payloads.first().value("error").toString(), QStringLiteral("Request timeout"));
}

// A host that already shows a screen must be refused without touching the running verification:
// its reference, its sockets and its completion stay as they were. The case is tried with a widget
// as the host and then with one of the kit's own screens.
void StartupTest::busyPresenterIsRefusedBeforeAnythingChanges()
{
    EntryFixture fixture;
    QWidget host;
    HostRecord first;
    Nimbra nimbra;
    nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt, first.completion());
    QVERIFY(EntryFixture::dataLoadingScreen());
    // Taken before the second start, so that the later comparison shows the refused request opened
    // no connection of its own.
    const int socketsBefore = fixture.sockets.createdCount();

    HostRecord second;
    nimbra.nimbraProVerification(
        with(validRequest(), "reference", "ref-2"), basicAuthKeys(), &host, std::nullopt, second.completion());
    QVERIFY(second.payloads.isEmpty());
    fixture.advance(0);
    QCOMPARE(second.payloads.size(), 1);
    QCOMPARE(second.payloads.first().value("event"), QVariant("request.invalid"));
    QCOMPARE(second.payloads.first().value("error"),
        QVariant("The presenting view controller is already presenting a screen."));
    // The refusal carries this request's reference; the verification on show keeps its own.
    QCOMPARE(second.payloads.first().value("reference"), QVariant("ref-2"));
    QCOMPARE(requestReference, QStringLiteral("ref-1"));
    // The entry alert, as for every refusal, over what the host shows.
    AlertController *alert = AlertController::topmost();
    QVERIFY(alert);
    QCOMPARE(alert->attributedTitle()->text, invalidRequest);
    QCOMPARE(alert->message(), QString("The presenting view controller is already presenting a screen."));
    QVERIFY(alert->triggerAction("OK"));
    fixture.advance(0.5);
    QCOMPARE(fixture.sockets.createdCount(), socketsBefore);
    // The first verification's host has heard nothing: neither the refusal nor closing its alert
    // ended the verification on show.
    QVERIFY(first.payloads.isEmpty());

    // The same for a kit screen that already presents something.
    NavigationController *navigation = Testing::kitNavigation();
    ViewController *screen = navigation->topViewController();
    auto *covering = new ViewController;
    // Presenting without animation makes the screen busy at once, before it is passed as the host
    // of the third start.
    screen->present(covering, false);
    HostRecord third;
    nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), screen, std::nullopt, third.completion());
    fixture.advance(0);
    QCOMPARE(third.payloads.size(), 1);
    QCOMPARE(third.payloads.first().value("event"), QVariant("request.invalid"));
}

// Starts a second verification from inside the first one's completion, that is, while the first is
// still closing. The second must not be refused as busy, and the rest of the first one's clean-up
// must not wipe what the second has just set.
void StartupTest::aHostThatStartsAgainFromItsCompletionGetsAFreshKit()
{
    EntryFixture fixture;
    QWidget host;
    Nimbra nimbra;
    HostRecord second;
    QList<QVariantMap> firstPayloads;
    // Captures the locals by reference, so they have to live until the completion has run. The
    // inner start hands over a different completion, which keeps the end of the second
    // verification from starting a third.
    nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt, [&](const QVariantMap &payload) {
        firstPayloads.append(payload);
        nimbra.nimbraProVerification(
            with(validRequest(), "reference", "ref-2"), basicAuthKeys(), &host, std::nullopt, second.completion());
    });
    // A QPointer turns null when its object is deleted, which lets the check further down tell
    // that the first screen is really gone.
    QPointer<DataLoadingScreenViewController> first = EntryFixture::dataLoadingScreen();
    QVERIFY(first);
    first->runSelfDismissSequence(); // the user cancelled
    fixture.advance(0.5);

    QCOMPARE(firstPayloads.size(), 1);
    QCOMPARE(firstPayloads.first().value("event"), QVariant("verification.cancelled"));
    // The second verification runs: not refused, and nothing of the first undid its start.
    QVERIFY(second.payloads.isEmpty());
    QVERIFY(!first);
    // Looked up again after the first screen is destroyed, so this must be the screen of the
    // second start.
    DataLoadingScreenViewController *fresh = EntryFixture::dataLoadingScreen();
    QVERIFY(fresh);
    QCOMPARE(requestReference, QStringLiteral("ref-2"));
    QCOMPARE(storedRequestObject.value("reference"), QVariant("ref-2"));
}

void StartupTest::completionReachesTheHostOnce()
{
    EntryFixture fixture;
    QWidget host;
    HostRecord record;
    {
        Nimbra nimbra; // the host may drop its entry object while the kit is on screen
        nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt, record.completion());
    }
    // The entry object is already destroyed at this point, so the screen and the completion must
    // not depend on it.
    DataLoadingScreenViewController *screen = EntryFixture::dataLoadingScreen();
    QVERIFY(screen);
    // Marks the outcome before the screen closes, which is the outcome the payload is expected to
    // report.
    CompletionConfiguration::shared().setCancelled();
    screen->viewModel->close();
    // Closing a second time must not reach the host again, as the payload count below shows.
    screen->viewModel->close();
    QCOMPARE(record.payloads.size(), 1);
    QCOMPARE(record.payloads.first().value("event"), QVariant("verification.cancelled"));
    QCOMPARE(record.payloads.first().value("reference"), QVariant("ref-1"));
}

// The host quits while the kit is asking whether to cancel. The loop must end normally, the host
// must hear of a cancellation once, and the kit must not stay on screen.
void StartupTest::hostThatQuitsWhileAnAlertShowsEndsTheKit()
{
    EntryFixture fixture;
    QWidget host;
    host.show();
    HostRecord record;
    Nimbra nimbra;
    nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt, record.completion());
    DataLoadingScreenViewController *screen = EntryFixture::dataLoadingScreen();
    QVERIFY(screen);
    screen->swipeRightGesture(); // the cancel question
    fixture.advance(0.5);
    QVERIFY(AlertController::topmost());
    // Asking the question does not cancel anything yet: the host hears nothing until the
    // verification really ends.
    QVERIFY(record.payloads.isEmpty());

    // The host's own quit, from its event loop; a quit that the kit's windows refuse would
    // leave the loop running until the guard ends it.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    // Zero is the code that quit() ends the loop with, so it shows that the host's own quit was
    // carried out.
    QCOMPARE(Testing::execGuarded(), 0);
    QCOMPARE(record.payloads.size(), 1);
    QCOMPARE(record.payloads.first().value("event"), QVariant("verification.cancelled"));
    // Half a second more for late callbacks; the count must still be one.
    fixture.advance(0.5);
    QCOMPARE(record.payloads.size(), 1);
    // Either outcome is accepted: the navigation is gone, or it still exists with its window
    // hidden.
    QVERIFY(!Testing::kitNavigation() || !Testing::kitNavigation()->window()->isVisible());
}

// The host quits over a verification the service created, and the service holds its answer to
// the cancellation: the host's loop ends once two seconds of the kit's clock have passed, no
// sooner and no later.
void StartupTest::aQuitWaitsTwoSecondsForTheCancellationsAnswer()
{
    EntryFixture fixture;
    QWidget host;
    host.show();
    HostRecord record;
    Nimbra nimbra;
    nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt, record.completion());
    QVERIFY(EntryFixture::dataLoadingScreen());
    // Nothing answers the creation in this test, so the id is set by hand. It is what the
    // cancellation is later expected to send as its request_id.
    encryptedId = QStringLiteral("enc-quit"); // as the creation's reply names it

    // The kit's clock moves while the quit waits, a twentieth of a second each turn of the loop.
    std::optional<Testing::TickingClock> ticking;
    double quitAt = -1;
    // Queued to run inside the loop, so that quitAt is read at the moment of the quit and does not
    // include time spent before the loop started.
    QTimer::singleShot(0, qApp, [&] {
        quitAt = fixture.clock.scheduler().now();
        // Started before quit() is called, so the clock is already moving when the wait begins. On
        // a clock that stands still, the two seconds would never pass.
        ticking.emplace(fixture.clock);
        QCoreApplication::quit();
    });
    QCOMPARE(Testing::execGuarded(), 0);
    // Ends the ticking before the clock is read, so that the measured time does not go on growing
    // after the loop has ended.
    ticking.reset();
    const double waited = fixture.clock.scheduler().now() - quitAt;
    // The lower bound catches a quit that gives up early. The upper one leaves a quarter of a
    // second, five ticks of a twentieth, for the loop to notice that the time is up.
    QVERIFY2(waited >= 2.0 && waited < 2.25, qPrintable(QString::number(waited)));

    // The cancellation went, and is still unanswered; the host heard once.
    QCOMPARE(fixture.http.pendingCount(), 2); // the creation's and the cancellation's
    // Index 1 is the second request sent; the creation, sent first, is at index 0.
    const HttpRequest cancellation = fixture.http.pendingRequest(1);
    QVERIFY(cancellation.url.path().endsWith(QLatin1String("/user_consent")));
    QCOMPARE(
        QJsonDocument::fromJson(cancellation.body).object().value("request_id").toString(), QStringLiteral("enc-quit"));
    QCOMPARE(record.payloads.size(), 1);
    QCOMPARE(record.payloads.first().value("event"), QVariant("verification.cancelled"));
}

// Calls the start from a worker thread and checks that the completion runs on the application's
// thread. The request is one that is refused, so the answer comes without any service reply.
void StartupTest::callFromAnotherThreadRunsOnTheMainThread()
{
    EntryFixture fixture;
    QWidget host;
    QList<QThread *> threads;
    Nimbra nimbra;
    std::thread caller([&] {
        nimbra.nimbraProVerification(with(validRequest(), "reference", ""), basicAuthKeys(), &host, std::nullopt,
            [&threads](const QVariantMap &) { threads.append(QThread::currentThread()); });
    });
    // Joining first means that the worker has left the call before the main thread reads the list,
    // so the list is not touched from two threads at once.
    caller.join();
    QVERIFY(threads.isEmpty());
    // The main thread has to handle its events for the queued call to run, so this waits with the
    // loop turning, for two seconds at most.
    QVERIFY(Testing::waitUntil([&threads] { return !threads.isEmpty(); }, 2000));
    // Comparing whole lists checks two things together: the completion ran exactly once, and on
    // the application's thread.
    QCOMPARE(threads, QList<QThread *> { QCoreApplication::instance()->thread() });
    QVERIFY(NimbraStartup::crashHandlersSet(nimbra)); // the call ran on the object the host holds
}

// Uses the posting of a stored crash report as a sign of installation. The report goes out at an
// entry object's first start, even a refused one, not at that object's later starts, and once more
// for a new object.
void StartupTest::crashReportingIsInstalledOncePerEntryObject()
{
    EntryFixture fixture;
    // Counts the POST requests whose body holds the marker text of the report stored below, so
    // other traffic of the start is not counted.
    auto errorReports = [&fixture] {
        int count = 0;
        for (const HttpRequest &request : fixture.http.requests())
            count += request.method == "POST" && request.body.contains("stored-crash") ? 1 : 0;
        return count;
    };
    // Has to be stored before the first start, because that is the start that posts it.
    QVERIFY(CrashHandler::storeReport({ { "Crash Reason", "stored-crash" } }));
    QWidget host;
    HostRecord record;

    Nimbra first;
    QVERIFY(!NimbraStartup::crashHandlersSet(first));
    // A refused start-up installs all the same.
    first.nimbraProVerification(
        with(validRequest(), "reference", ""), basicAuthKeys(), &host, std::nullopt, record.completion());
    QVERIFY(NimbraStartup::crashHandlersSet(first));
    QVERIFY(CrashHandler::handlersInstalled());
    QCOMPARE(errorReports(), 1);

    fixture.advance(0);
    // The refusal's alert is closed and given a second to go, so that the next start on the same
    // object is an ordinary, passing one.
    AlertController::topmost()->triggerAction("OK");
    fixture.advance(1.0);
    first.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt, record.completion());
    // Still one: the object had its crash reporting set up at its first start, and the second
    // start does not post the report again.
    QCOMPARE(errorReports(), 1);

    Testing::closeKitWindows();
    Nimbra second;
    second.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt, record.completion());
    QVERIFY(NimbraStartup::crashHandlersSet(second));
    // The new entry object posts the report for itself, which takes the count from one to two.
    QCOMPARE(errorReports(), 2);
}

void StartupTest::hostThatQuitsFromARefusalExits_data()
{
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<bool>("busy");
    QTest::newRow("refused request") << with(validRequest(), "reference", "") << false;
    // The request is valid here, so the refusal can only come from the verification already on
    // show.
    QTest::newRow("busy presenter") << validRequest() << true;
}

// The refusal must arrive through the host's event loop. If it were delivered inside the call,
// exit() would run before the loop had started, and the loop would not end with the host's code.
void StartupTest::hostThatQuitsFromARefusalExits()
{
    QFETCH(QVariantMap, request);
    QFETCH(bool, busy);
    EntryFixture fixture;
    QWidget host;
    Nimbra nimbra;
    // Occupies the host for the busy row. Its completion is empty, so the payloads gathered below
    // belong to the second start alone.
    if (busy)
        nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt, {});
    // The host's documented pattern: start, then run the loop, and quit from the completion.
    QList<QVariantMap> payloads;
    nimbra.nimbraProVerification(
        request, basicAuthKeys(), &host, std::nullopt, [&payloads](const QVariantMap &payload) {
            payloads.append(payload);
            // A code other than zero lets the check below tell this exit from an ordinary quit.
            QCoreApplication::exit(3);
        });
    QCOMPARE(Testing::execGuarded(), 3);
    QCOMPARE(payloads.size(), 1);
    QCOMPARE(payloads.first().value("event"), QVariant("request.invalid"));
}

// Two flags give four rows: either kind of host combined with either kind of new start.
void StartupTest::aStartAfterARefusalClosesItsAlert_data()
{
    QTest::addColumn<bool>("kitScreenHost"); // the host presents from a kit screen, not a widget
    QTest::addColumn<bool>("customerRoad"); // the new start is the customer road's
    QTest::newRow("host widget") << false << false;
    QTest::newRow("host screen") << true << false;
    QTest::newRow("host widget, customer road") << false << true;
    QTest::newRow("host screen, customer road") << true << true;
}

// The refusal's alert has said why and its payload has gone out: the person pressing the host's
// button again gets a verification, not a refusal because that alert still shows.
void StartupTest::aStartAfterARefusalClosesItsAlert()
{
    QFETCH(bool, kitScreenHost);
    QFETCH(bool, customerRoad);
    EntryFixture fixture;
    QWidget window;
    window.show();
    ViewController screen;
    QWidget *host = &window;
    if (kitScreenHost) {
        // The kit screen is itself presented over the window first, then takes the window's place
        // as the host for both starts.
        QVERIFY(ViewController::presentFromHost(&window, &screen, false));
        host = &screen;
    }
    HostRecord record;
    Nimbra nimbra;
    nimbra.nimbraProVerification(
        with(validRequest(), "reference", ""), basicAuthKeys(), host, std::nullopt, record.completion());
    fixture.advance(2);
    QCOMPARE(record.payloads.size(), 1);
    // Held weakly because the next start may hide the alert or delete it. The checks below accept
    // both.
    QPointer<AlertController> refusal = AlertController::topmost();
    QVERIFY(refusal);

    const int socketsBefore = fixture.sockets.createdCount();
    if (customerRoad) {
        // The customer start below is given empty strings, so the ids it is to work with are put
        // into the globals first.
        encryptedId = QStringLiteral("known-1");
        clientId = QStringLiteral("client-1");
        secretKey.clear();
        nimbra.nimbraProCustomerVerification(QString(), QString(), std::nullopt, host, record.completion());
    } else {
        nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), host, std::nullopt, record.completion());
    }
    fixture.advance(1);
    // Still the one payload of the refusal: a second one would mean that the new start had been
    // refused too, because of the alert.
    QCOMPARE(record.payloads.size(), 1);
    QVERIFY(!refusal || !refusal->isVisible());
    if (customerRoad) {
        // The customer road opens its loader once the service's socket answers.
        QVERIFY(fixture.sockets.createdCount() > socketsBefore);
        return;
    }
    // Where the loading screen hangs depends on the host: a kit screen presents it directly, while
    // for a plain widget it is presented by the root controller of the kit's own window.
    ViewController *presenter = kitScreenHost ? &screen : ViewController::kitWindowRootViewController();
    // A missing presenter becomes a null pointer, and qobject_cast passes null through, so the
    // test fails at the check below instead of crashing.
    auto *navigation = qobject_cast<NavigationController *>(presenter ? presenter->presentedViewController() : nullptr);
    QVERIFY(navigation);
    // value(0) gives null for an empty list, where direct indexing would be out of range.
    QVERIFY(qobject_cast<DataLoadingScreenViewController *>(navigation->viewControllers().value(0)));
    QVERIFY(!refusal || !refusal->isVisible());
}

void StartupTest::unreadableStoredReportDoesNotStopTheStart()
{
    EntryFixture fixture;
    // Bytes that do not parse as JSON, put where the start looks for a stored report.
    UserDefaults::standard().set(CrashHandler::StorageKey, QByteArray("{not json"));
    QWidget host;
    HostRecord record;
    Nimbra nimbra;
    // Must be set before the start. It also works as a check: Qt Test fails the test when the
    // announced warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to retrieve crash log from UserDefaults: "));
    nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt, record.completion());
    QVERIFY(NimbraStartup::crashHandlersSet(nimbra));
    QVERIFY(EntryFixture::dataLoadingScreen());
    // The unreadable bytes are neither removed nor rewritten by the start.
    QCOMPARE(UserDefaults::standard().value(CrashHandler::StorageKey).toByteArray(), QByteArray("{not json"));
}

void StartupTest::baseUrlTable_data()
{
    // clang-format off
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("region"); // "production", "us" or "" for a refusal

    // The production and US hosts are accepted in four spellings each: with or without https, and
    // with or without the closing slash.
    QTest::newRow("production host") << "api.example.test"
                                     << "production";
    QTest::newRow("production host slash") << "api.example.test/"
                                           << "production";
    QTest::newRow("production url slash") << "https://api.example.test/"
                                          << "production";
    QTest::newRow("production url") << "https://api.example.test"
                                    << "production";
    QTest::newRow("empty") << ""
                           << "production";
    // Staging is accepted in this one spelling and is expected to give the production base URLs.
    // The two rows after it, without the slash or without the scheme, are refused.
    QTest::newRow("staging url slash") << "https://staging.example.test/"
                                       << "production";
    QTest::newRow("staging url") << "https://staging.example.test"
                                 << "";
    QTest::newRow("staging host") << "staging.example.test"
                                  << "";
    QTest::newRow("us host") << "api-us.example.test"
                             << "us";
    QTest::newRow("us host slash") << "api-us.example.test/"
                                   << "us";
    QTest::newRow("us url slash") << "https://api-us.example.test/"
                                  << "us";
    QTest::newRow("us url") << "https://api-us.example.test"
                            << "us";
    // Matching is exact about case, in the scheme here and in the host in the next row, although
    // URLs in general treat both as case-insensitive.
    QTest::newRow("capital scheme") << "HTTPS://api.example.test/"
                                    << "";
    QTest::newRow("capital host") << "https://API.example.test/"
                                  << "";
    QTest::newRow("plain http") << "http://api.example.test/"
                                << "";
    QTest::newRow("double slash") << "https://api.example.test//"
                                  << "";
    QTest::newRow("path") << "https://api.example.test/v1/"
                          << "";
    // The address begins with the whole production URL, so a match by prefix would accept it. The
    // refusal shows that the complete text has to match.
    QTest::newRow("lookalike") << "https://api.example.test.evil.test/"
                               << "";
    // Configured as a service host in the test, but not one that a client may give as base_url.
    QTest::newRow("app host") << "https://app.example.test/"
                              << "";
    // clang-format on
}

void StartupTest::baseUrlTable()
{
    QFETCH(QString, candidate);
    QFETCH(QString, region);

    EntryFixture fixture;
    ServiceSettings &settings = ServiceSettings::shared();
    settings.setValue(ServiceSettings::ApiHost, "https://api.example.test");
    // This host alone is given with a closing slash. The expected results have exactly one slash
    // at that place either way, so the code that joins the paths must cope with both forms.
    settings.setValue(ServiceSettings::AppHost, "https://app.example.test/");
    settings.setValue(ServiceSettings::ApiHostUS, "https://api-us.example.test");
    settings.setValue(ServiceSettings::AppHostUS, "https://app-us.example.test");
    settings.setValue(ServiceSettings::StagingApiHost, "https://staging.example.test");
    // Marker values that no accepted address produces, so a refusal that still changed one of the
    // globals would be seen.
    apiBaseURL = "before";
    appApiV2BaseURL = "before-v2";

    const bool accepted = NimbraStartup::checkBaseURL(QVariantMap { { "base_url", candidate } });
    // The settings are reset before any comparison, since a failing one returns at once and would
    // leave the test hosts in place. The two globals are copied out first and written back
    // afterwards, so the checks below see what checkBaseURL chose, whatever the reset does to
    // them.
    const QString chosenApiBaseURL = apiBaseURL;
    const QString chosenAppApiV2BaseURL = appApiV2BaseURL;
    settings.resetToDefaults();
    apiBaseURL = chosenApiBaseURL;
    appApiV2BaseURL = chosenAppApiV2BaseURL;

    QCOMPARE(accepted, !region.isEmpty());
    if (region == "production") {
        QCOMPARE(apiBaseURL, QStringLiteral("https://api.example.test/"));
        // The second base URL is built from the app host of the same region, not from the API
        // host, with the path api/v2/ added.
        QCOMPARE(appApiV2BaseURL, QStringLiteral("https://app.example.test/api/v2/"));
    } else if (region == "us") {
        QCOMPARE(apiBaseURL, QStringLiteral("https://api-us.example.test/"));
        QCOMPARE(appApiV2BaseURL, QStringLiteral("https://app-us.example.test/api/v2/"));
    } else {
        QCOMPARE(apiBaseURL, QStringLiteral("before"));
        QCOMPARE(appApiV2BaseURL, QStringLiteral("before-v2"));
    }
}

// Without a usable base_url, the region chosen earlier stays in force. The test first moves to the
// US, then repeats the check with configs that name no address.
void StartupTest::baseUrlWithoutConfigKeepsTheRegion()
{
    EntryFixture fixture;
    QVERIFY(NimbraStartup::checkBaseURL(
        QVariantMap { { "base_url", ServiceSettings::shared().value(ServiceSettings::ApiHostUS) } }));
    const QString us = apiBaseURL;
    // Makes sure the two regions differ; if they were equal, the later comparisons would hold
    // whichever region was chosen.
    QVERIFY(us != productionApiBaseURL());

    // No configs, configs without the key, or a key that is no text: the current base decides.
    QVERIFY(NimbraStartup::checkBaseURL(std::nullopt));
    QCOMPARE(apiBaseURL, us);
    QVERIFY(NimbraStartup::checkBaseURL(QVariantMap { { "theme_color", "#000000" } }));
    // A number is ignored like a missing key and not refused as an invalid address.
    QVERIFY(NimbraStartup::checkBaseURL(QVariantMap { { "base_url", 12 } }));
    QCOMPARE(apiBaseURL, us);

    // With the globals back at their start values there is no earlier choice to keep, and the same
    // call now gives production.
    resetEntryGlobals();
    QVERIFY(NimbraStartup::checkBaseURL(std::nullopt));
    QCOMPARE(apiBaseURL, productionApiBaseURL());
    QCOMPARE(appApiV2BaseURL, productionAppApiV2BaseURL());
}

void StartupTest::baseUrlOnLoopbackHosts()
{
    EntryFixture fixture;
    ServiceSettings::shared().setValue(ServiceSettings::ApiHost, "http://127.0.0.1:8123");
    ServiceSettings::shared().setValue(ServiceSettings::AppHost, "http://127.0.0.1:8123");
    // Given without a scheme, yet the resulting base begins with http, as the configured host
    // does. The scheme is not fixed to https.
    const bool hostAlone = NimbraStartup::checkBaseURL(QVariantMap { { "base_url", "127.0.0.1:8123" } });
    const QString base = apiBaseURL;
    const bool withScheme = NimbraStartup::checkBaseURL(QVariantMap { { "base_url", "http://127.0.0.1:8123/" } });
    // The port counts as part of the host: the same address on 9999 is refused when 8123 is
    // configured.
    const bool otherPort = NimbraStartup::checkBaseURL(QVariantMap { { "base_url", "http://127.0.0.1:9999/" } });
    ServiceSettings::shared().resetToDefaults();
    QVERIFY(hostAlone);
    QCOMPARE(base, QStringLiteral("http://127.0.0.1:8123/"));
    QVERIFY(withScheme);
    QVERIFY(!otherPort);
}

void StartupTest::platformSource_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("platform");
    QTest::addColumn<QString>("source");
    QTest::newRow("none") << QVariant() << "ios_ruzido";
    QTest::newRow("flutter") << QVariant("flutter") << "flutter_ruzido";
    QTest::newRow("react") << QVariant("react") << "react_ruzido";
    // Compared with case, so the capital spelling falls back to the default source, as a value
    // that is not text does.
    QTest::newRow("capital Flutter") << QVariant("Flutter") << "ios_ruzido";
    QTest::newRow("not text") << QVariant(1) << "ios_ruzido";
    // clang-format on
}

void StartupTest::platformSource()
{
    QFETCH(QVariant, platform);
    QFETCH(QString, source);
    Nimbra nimbra;
    QVariantMap request;
    // An invalid variant stands for no platform at all, so the key is left out instead of being
    // inserted with an empty value.
    if (platform.isValid())
        request.insert("platform", platform);
    NimbraStartup::applyPlatformSource(nimbra, request);
    QCOMPARE(NimbraStartup::initiatedSourceStr(nimbra), source);
    // The source only ever moves away from the default: a later request without it keeps it.
    NimbraStartup::applyPlatformSource(nimbra, {});
    QCOMPARE(NimbraStartup::initiatedSourceStr(nimbra), source);
}

// Checks the layout of the reference, that two calls differ, and that the version in it belongs to
// the entry object, not to the whole program.
void StartupTest::uniqueReference()
{
    EntryFixture fixture;
    Nimbra nimbra;
    const QRegularExpression format("^1\\.3\\.14:ios_ruzido:SDK-iOS-[A-Za-z0-9]{10}$");
    const QString first = nimbra.getUniqueReference();
    QVERIFY2(format.match(first).hasMatch(), qPrintable(first));
    // 6 for the version, 10 for the source, 8 for the fixed text, 10 random characters and two
    // colons make 36.
    QCOMPARE(first.size(), 36);
    QVERIFY(nimbra.getUniqueReference() != first);

    // A demo application's start-up changes the version of that entry object.
    QWidget host;
    HostRecord record;
    nimbra.nimbraProVerification(
        with(validRequest(), "demo_app", "true"), basicAuthKeys(), &host, std::nullopt, record.completion());
    QVERIFY(nimbra.getUniqueReference().startsWith("1.0.20:ios_ruzido:SDK-iOS-"));
    QCOMPARE(initiatedSourceVersion, QStringLiteral("1.0.20"));
    // A fresh entry object still has the default version, although the global beside it was
    // changed by the demo start.
    QVERIFY(Nimbra().getUniqueReference().startsWith("1.3.14:"));
    QVERIFY(!nimbra.stagingCheck());
}

void StartupTest::randomCharactersAreUnbiased()
{
    // 200 characters: a draw that reduced a random byte modulo 200 would pick the first 56
    // twice as often as the others.
    QString alphabet;
    // Consecutive characters from U+0100 on, each a single UTF-16 unit, so subtracting 0x100 from
    // a drawn character gives back its index.
    for (int index = 0; index < 200; ++index)
        alphabet += QChar(0x100 + index);
    const QString drawn = randomCharacters(60000, alphabet);
    QCOMPARE(drawn.size(), 60000);
    QList<int> counts(200, 0);
    for (const QChar character : drawn) {
        const int index = character.unicode() - 0x100;
        // Checked before the count is raised, because a character from outside the alphabet would
        // index past the list.
        QVERIFY(index >= 0 && index < 200);
        ++counts[index];
    }
    double low = 0;
    double high = 0;
    // Gathers the counts into two sums: the first 56 characters, which a modulo draw would favour,
    // and the other 144.
    for (int index = 0; index < 200; ++index)
        (index < 56 ? low : high) += counts[index];
    // Each sum is divided by its number of characters, so an even draw gives about 1 and the
    // modulo draw about 2.
    const double ratio = (low / 56) / (high / 144);
    // About 16800 of the 60000 draws are expected in the first group, and chance moves the ratio
    // by roughly one percent. Seven percent is wide enough not to fail at random and far from 2.
    QVERIFY2(ratio > 0.93 && ratio < 1.07, qPrintable(QString::number(ratio)));

    // An empty alphabet gives empty text even though five characters are asked for, as there is
    // nothing to draw from.
    QCOMPARE(randomCharacters(5, QString()), QString());
    QCOMPARE(randomCharacters(0, "ab"), QString());
}

// Opens the fake socket by hand and follows the two start-up records: when they are written, in
// what order, and what they hold.
void StartupTest::startupDetailedLog()
{
    EntryFixture fixture;
    QWidget host;
    HostRecord record;
    Nimbra nimbra;
    const QVariantMap request = with(validRequest(), "note", "first");
    const QVariantMap configs { { "theme_color", "#112233" } };
    nimbra.nimbraProVerification(request, basicAuthKeys(), &host, configs, record.completion());

    FakeWebSocketClient *socket = fixture.sockets.clients().first();
    socket->open();
    // The service's opening message, with a session id and the ping times, has to follow the
    // opening of the socket before the kit can use the connection.
    socket->receive("0{\"sid\":\"s1\",\"pingInterval\":25000,\"pingTimeout\":20000}");
    // Shortly after the connection opens nothing is logged yet. The records wait for the start's
    // own check, which the next step of two seconds reaches.
    fixture.advance(0.3);
    QVERIFY(detailedLogRecords(socket->writtenTexts(), "KQMOB0").isEmpty());
    fixture.advance(2.0); // the socket start's first check finds the connection open

    const QList<QJsonObject> requestRecords = detailedLogRecords(socket->writtenTexts(), "KQMOB0");
    const QList<QJsonObject> deviceRecords = detailedLogRecords(socket->writtenTexts(), "KQMOB76");
    QCOMPARE(requestRecords.size(), 1);
    QCOMPARE(deviceRecords.size(), 1);
    const QString written = socket->writtenTexts().join('\n');
    // Both records were counted above, so both positions are real ones, and comparing them proves
    // that the request goes before the device.
    QVERIFY(written.indexOf("\"KQMOB0\"") < written.indexOf("\"KQMOB76\""));

    const QJsonObject requestData = requestRecords.first()["data"].toObject()["info"].toObject()["data"].toObject();
    // The whole map is compared after its way through JSON, so the extra note must arrive
    // unchanged together with the other values.
    QCOMPARE(requestData["requestObject"].toObject().toVariantMap(), request);
    QCOMPARE(requestData["configs"].toObject().toVariantMap(), configs);
    QCOMPARE(requestRecords.first()["request_id"].toString(), QStringLiteral("ref-1"));

    const QJsonObject device = deviceRecords.first()["data"].toObject()["info"].toObject()["data"].toObject();
    // QJsonObject returns its keys sorted, so the expected list is written in that order. A
    // further field in the device record would fail here too.
    QCOMPARE(device.keys(), (QStringList { "device", "device_id", "iOS_version", "user_ip" }));
    const QString deviceId = device["device_id"].toString();
    // The identifier may be missing; otherwise it is a UUID in capitals, in groups of 8, 4, 4, 4
    // and 12 digits.
    QVERIFY(deviceId.isEmpty()
        || QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$").match(deviceId).hasMatch());
    QCOMPARE(deviceId, NimbraStartup::deviceVendorIdentifier());
    QVERIFY(!written.contains("secret-1234567"));

    // A request object JSON cannot carry drops its record, not the device record.
    socket->clearWrittenTexts();
    // Called directly, past the start-up. The connection is already open, so the records are
    // expected at once and the clock is not moved.
    NimbraStartup::sendStartupDetailedLog(
        { { "widget", QVariant::fromValue(static_cast<void *>(&host)) } }, std::nullopt);
    QCOMPARE(detailedLogRecords(socket->writtenTexts(), "KQMOB0").size(), 0);
    QCOMPARE(detailedLogRecords(socket->writtenTexts(), "KQMOB76").size(), 1);
}

// Whichever mode and road the host chose, a credential it handed over stays out of the
// detailed log and out of the crash report the start posts, when the host or an exception
// quotes it: on the encrypted-id road the credentials are never validated, and the report
// of an earlier crash goes out before they are.
void StartupTest::hostCredentialsStayOutOfTheLogAndCrashReports_data()
{
    QTest::addColumn<QVariantMap>("authKeys");
    QTest::addColumn<QString>("credential");
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("shape");
    // Each mode also carries the credential of the other mode, which it does not use. Masking just
    // the credentials in use would let these through.
    const QVariantMap token { { "auth_type", "access_token" }, { "client_id", "client-1" },
        { "access_token", "tok-active-7654321" }, { "secret_key", "s3cr3t-unused-7654321" } };
    const QVariantMap basic = with(basicAuthKeys(), "access_token", "tok-unused-7654321");
    // Two roads, three shapes and four credentials give 24 rows.
    for (const char *road : { "reference", "encrypted id" }) {
        for (const char *shape : { "host note", "nested list", "exception reason" }) {
            QTest::addRow("access-token mode, its secret key, %s, %s", road, shape)
                << token << "s3cr3t-unused-7654321" << QString(road) << QString(shape);
            QTest::addRow("access-token mode, its token, %s, %s", road, shape)
                << token << "tok-active-7654321" << QString(road) << QString(shape);
            QTest::addRow("basic mode, its access token, %s, %s", road, shape)
                << basic << "tok-unused-7654321" << QString(road) << QString(shape);
            // The header value is the Base64 form of id and secret. It gives the secret away
            // without containing it as text, so a search for the plain secret alone would not find
            // it.
            QTest::addRow("basic mode, its Basic header, %s, %s", road, shape)
                << basic << QString::fromLatin1(QByteArray("client-1:secret-1234567").toBase64()) << QString(road)
                << QString(shape);
        }
    }
}

void StartupTest::hostCredentialsStayOutOfTheLogAndCrashReports()
{
    QFETCH(QVariantMap, authKeys);
    QFETCH(QString, credential);
    QFETCH(QString, road);
    QFETCH(QString, shape);
    EntryFixture fixture;
    QWidget host;
    HostRecord record;
    Nimbra nimbra;
    QVariantMap request = validRequest();
    if (road == "encrypted id")
        request.insert("encrypted_id", "enc-1");
    // The words around the credential let the last check tell masking from dropping: the text must
    // arrive as "key *** here".
    const QString quoted = "key " + credential + " here";
    // The note sits at the top level of the request, while the nested shape hides the text in a
    // map inside two lists, so the masking has to go through the whole structure. The exception
    // shape leaves the request as it is.
    if (shape == "host note")
        request.insert("note", quoted);
    else if (shape == "nested list")
        request.insert("notes", QVariantList { QVariantList { QVariantMap { { "text", quoted } } } });
    QFile pending(CrashHandler::pendingReportPath());
    if (shape == "exception reason") {
        // The host's own exception ended the last run; its report goes out at this start.
        QVERIFY(pending.open(QIODevice::WriteOnly));
        // The file consists of two header lines followed by the report as JSON. The credential is
        // quoted twice, in the reason and in the stack trace, so masking one of these fields is
        // not enough.
        pending.write("nimbra-crash-report 1\nkind exception\n"
            + QJsonDocument(QJsonObject { { "Exception", "std::runtime_error" }, { "Reason", "login: " + quoted },
                                { "Filtered Stack Trace", QJsonArray { quoted } } })
                  .toJson());
        // Closing writes the data out, so that the start can read the complete file.
        pending.close();
    }
    nimbra.nimbraProVerification(request, authKeys, &host, std::nullopt, record.completion());
    FakeWebSocketClient *socket = fixture.sockets.clients().first();
    socket->open();
    socket->receive("0{\"sid\":\"s1\",\"pingInterval\":25000,\"pingTimeout\":20000}");
    fixture.advance(2.5);

    QString written;
    if (shape == "exception reason") {
        // The filter is wide, taking a request by its address or by its body, so that a report
        // sent in another form is still examined.
        for (const HttpRequest &sent : fixture.http.requests()) {
            if (sent.url.toString().contains(QLatin1String("error")) || sent.body.contains("Exception"))
                written += QString::fromUtf8(sent.body);
        }
        // The report is removed from the file and from the stored defaults before the final
        // checks, which may return early. Otherwise a later row could pick it up and post it
        // again.
        QFile::remove(CrashHandler::pendingReportPath());
        UserDefaults::standard().remove(QLatin1String(CrashHandler::StorageKey));
    } else {
        // Requires the request record to have been written; without it, the search for the
        // credential would pass on unrelated texts.
        QCOMPARE(detailedLogRecords(socket->writtenTexts(), "KQMOB0").size(), 1);
        written = socket->writtenTexts().join('\n');
    }
    // An empty text contains no credential either, so this keeps the next check from passing when
    // nothing was sent.
    QVERIFY2(!written.isEmpty(), "nothing was logged or reported");
    QVERIFY2(!written.contains(credential), qPrintable(written));
    QVERIFY2(written.contains("key *** here"), qPrintable(written));
}

// The test class is declared with Q_OBJECT in a source file, so the code that moc generates for it
// has to be included at the end of this same file.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
