/*
 * Runs registration and verification starts against a local simulator and checks what reaches it
 * over HTTP and the two sockets, what the host's callback gets and when the loader shows. A
 * registration starts the customer poller, the customer socket reports a verification, its ID
 * lands in the global encryptedId, and the main socket then opens with that ID before the kit
 * appears. A start without an ID posts a creation to "/" instead. Since IDs, keys and managers are
 * shared by the whole process, each test builds its CustomerFixture before it touches the kit,
 * then moves virtual time until a condition holds.
 */
#include "EntryFixture.h"
#include "server/SocketFixture.h"

#include "NimbraPro/Nimbra.h"
#include "NimbraPro/TrackingManagerImpl.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/server/CustomerPollingManager.h"
#include "NimbraPro/server/SocketManagerCustomerCreation.h"

#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>
#include <QWidget>

using namespace NimbraPro;
using Endpoint = SocketFixture::Endpoint;

namespace {

// The simulator with its sockets, every host of the kit pointed at it, and the kit's shared
// state fresh on both ends.
class CustomerFixture
{
public:
    // The members are complete before this body runs, so the simulator already has its address
    // when the hosts are set.
    CustomerFixture()
    {
        for (const char *key : { ServiceSettings::ApiHost, ServiceSettings::AppHost, ServiceSettings::ErrorReportHost })
            ServiceSettings::shared().setValue(QString::fromLatin1(key), sockets.simulator.baseUrl().toString());
        resetKit(); // the base URLs follow the hosts
    }
    // Windows close before the shared state is reset, and both happen while the simulator is still
    // there, because members are destroyed after this body.
    ~CustomerFixture()
    {
        Testing::closeKitWindows();
        resetKit();
    }

    // Moves the virtual clock in small steps, letting the network traffic through, until
    // `condition` holds; at most `seconds` of virtual time.
    bool runUntil(const std::function<bool()> &condition, double seconds = 10)
    {
        // The condition is checked before each step, so one that already holds costs no virtual
        // time. The default of 10 seconds gives at most 40 steps of 0.25, a limit of 2 gives 8;
        // 0.25 is exact in binary, so the sum does not drift.
        for (double elapsed = 0; elapsed < seconds; elapsed += 0.25) {
            if (condition())
                return true;
            sockets.advance(0.25);
        }
        // The loop ends on a step and not on a check, so the condition gets its last look here,
        // with some waiting for traffic still on its way.
        return SocketFixture::waitFor(condition, 500);
    }

    // Declared first, so it is built before the sockets and destroyed after them.
    Testing::TemporaryDefaults defaults;
    SocketFixture sockets;
};

} // namespace

// The customer road: a registered customer's verification, reported by the service over the
// customer socket, opens the kit by itself; the host's own call opens it from its widget. And
// what each road's creation asks the service for.
class CustomerTest : public QObject
{
    Q_OBJECT

private slots:
    void registrationStartsTheKitWhenTheCustomerExists();
    void unRegisterStopsThePollerOnly();
    void secondRegistrationReplacesTheFirst();
    void customerVerificationFromTheHostWidget();
    void customerRoadSendsNothingAnEarlierStartLeft_data();
    void customerRoadSendsNothingAnEarlierStartLeft();
    void theHostsRequestIsTheCreationsBody();
    void theCreationCarriesTheRedirectAddress_data();
    void theCreationCarriesTheRedirectAddress();
    void nothingIsCancelledThatTheServiceNeverCreated();
};

// Follows one registration from start to end: shared values are set at once, the customer socket
// reports a verification, the main socket opens, the loader shows, and the dismissal is reported
// both to the host and to the service.
void CustomerTest::registrationStartsTheKitWhenTheCustomerExists()
{
    CustomerFixture fixture;
    QVERIFY(fixture.sockets.started);
    // The last path segment of this address, abc123, is what ends up in encryptedId and in the
    // main socket's query.
    fixture.sockets.endpoints->setCustomerVerificationUrl("https://app.example.test/verify/abc123");
    // The user ends the kit on its loader, before the set-up comes.
    fixture.sockets.simulator.addRoute("GET", "/api/v2/verify/data/*", Sim::Reply::never());
    secretKey = "";

    QList<QVariantMap> payloads;
    {
        // The Nimbra object is gone before the service answers; the registration has to live on in
        // the shared managers.
        Nimbra nimbra;
        nimbra.registerWithClientID("client-7", "cust 9", QVariantMap { { "loading_text", "Hold on" } },
            [&payloads](const QVariantMap &payload) { payloads.append(payload); });
    }
    TrackingManagerImpl &tracking = TrackingManagerImpl::shared();
    QCOMPARE(tracking.clientID, QStringLiteral("client-7"));
    QCOMPARE(tracking.customerID, QStringLiteral("cust 9"));
    QCOMPARE(tracking.config, std::optional<QVariantMap>(QVariantMap { { "loading_text", "Hold on" } }));
    QCOMPARE(clientId, QStringLiteral("client-7"));
    QCOMPARE(registeredClientId, QStringLiteral("client-7"));
    QCOMPARE(registeredCustomerId, QStringLiteral("cust 9"));
    // The poller hands its findings to the tracking manager, so this link is what later turns a
    // service message into a kit start.
    QCOMPARE(CustomerPollingManager::shared().delegate.get(), &tracking);
    QVERIFY(CustomerPollingManager::shared().apiPollingTimer);
    QCOMPARE(CustomerPollingManager::shared().apiPollingTimer->interval(), 10.0);
    QVERIFY(!tracking.isCustomerCreated);
    QVERIFY(!Testing::kitNavigation()); // nothing shows before the customer exists

    // The service pushes the pending request as the customer socket opens.
    QVERIFY(fixture.runUntil([] { return TrackingManagerImpl::shared().isCustomerCreated; }));
    QCOMPARE(encryptedId, QStringLiteral("abc123"));
    const auto customer = fixture.sockets.endpoints->connections(Endpoint::Customer).first();
    // The client ID and customer ID are joined without a separator: "client-7" and "cust 9" give
    // "client-7cust 9". Full decoding lets the space compare as a space, whatever its encoding in
    // the URL.
    QCOMPARE(customer.query.queryItemValue("q1", QUrl::FullyDecoded), QStringLiteral("client-7cust 9"));

    // The main socket opens for that verification, then the kit shows in a window of its own.
    QVERIFY(fixture.runUntil([] { return EntryFixture::dataLoadingScreen() != nullptr; }));
    // The customer socket carries the joined IDs in q1, while the main socket carries the
    // verification's ID under the same name.
    const auto main = fixture.sockets.endpoints->connections(Endpoint::Main).first();
    QCOMPARE(main.query.queryItemValue("q1"), QStringLiteral("abc123"));
    QCOMPARE(loadingText, QStringLiteral("Hold on"));
    QCOMPARE(initiatedSource, QStringLiteral("ios_ruzido"));
    QCOMPARE(initiatedSourceVersion, QStringLiteral("1.3.14"));

    // Ending the kit on the customer road reports the reference only, and tells the service.
    EntryFixture::dataLoadingScreen()->runSelfDismissSequence();
    QVERIFY(fixture.runUntil([&payloads] { return !payloads.isEmpty(); }, 2));
    QCOMPARE(payloads.size(), 1);
    // An exact key list, so an "event" key, which the host's own road does send, would fail here.
    QCOMPARE(payloads.first().keys(), QStringList { "reference" });
    // The socket message may come after the host's callback, so it is waited for separately. All
    // received texts are joined because other messages can come before it.
    QVERIFY(fixture.runUntil([&fixture] {
        return fixture.sockets.received(Endpoint::Customer).join('\n').contains("verification.cancelled");
    }));
}

// Unregistering drops both timers of the poller, while the delegate, the IDs and the host's
// handler stay as registration set them.
void CustomerTest::unRegisterStopsThePollerOnly()
{
    CustomerFixture fixture;
    Nimbra nimbra;
    nimbra.registerWithClientID("client-1", "cust-1", std::nullopt, [](const QVariantMap &) {});
    // Connected first, so that the silence checked below comes from unRegister() and not from a
    // socket that never opened.
    QVERIFY(fixture.runUntil([] { return SocketManagerCustomerCreation::shared().isConnected; }));

    nimbra.unRegister();
    QVERIFY(!CustomerPollingManager::shared().apiPollingTimer);
    QVERIFY(!CustomerPollingManager::shared().socketPingTimer);
    QCOMPARE(CustomerPollingManager::shared().delegate.get(), &TrackingManagerImpl::shared());
    QCOMPARE(TrackingManagerImpl::shared().clientID, QStringLiteral("client-1"));
    QVERIFY(TrackingManagerImpl::shared().completionHandler);

    // No more pings or polls.
    const int received = int(fixture.sockets.received(Endpoint::Customer).size());
    const int requests = fixture.sockets.simulator.requestCount();
    // 25 seconds cover two polling intervals of 10, so a timer that survived would have fired by
    // then.
    fixture.sockets.advance(25);
    // Anything already sent must reach the simulator before the counts are compared, or a late
    // message would go unnoticed.
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(int(fixture.sockets.received(Endpoint::Customer).size()), received);
    QCOMPARE(fixture.sockets.simulator.requestCount(), requests);
}

void CustomerTest::secondRegistrationReplacesTheFirst()
{
    CustomerFixture fixture;
    QStringList calls;
    Nimbra nimbra;
    nimbra.registerWithClientID(
        "client-1", "cust-1", QVariantMap { { "a", 1 } }, [&calls](const QVariantMap &) { calls << "first"; });
    // The shared pointer keeps the first timer alive after the manager has replaced it, so its
    // validity can still be asked below.
    const std::shared_ptr<Timer> firstTimer = CustomerPollingManager::shared().apiPollingTimer;
    nimbra.registerWithClientID(
        "client-2", "cust-2", std::nullopt, [&calls](const QVariantMap &) { calls << "second"; });

    TrackingManagerImpl &tracking = TrackingManagerImpl::shared();
    QCOMPARE(tracking.clientID, QStringLiteral("client-2"));
    QCOMPARE(tracking.customerID, QStringLiteral("cust-2"));
    // The second registration gave no config, and the first one's must not linger.
    QCOMPARE(tracking.config, std::nullopt);
    QCOMPARE(registeredCustomerId, QStringLiteral("cust-2"));
    QVERIFY(!firstTimer->isValid());
    QVERIFY(CustomerPollingManager::shared().apiPollingTimer->isValid());
    // Called directly, without a service round trip, to show which host callback is stored: only
    // the second one runs.
    tracking.completionHandler({});
    QCOMPARE(calls, QStringList { "second" });
}

void CustomerTest::customerVerificationFromTheHostWidget()
{
    CustomerFixture fixture;
    // The globals are set after the fixture, whose constructor resets the kit and would wipe them.
    encryptedId = "known-1";
    clientId = "client-3";
    secretKey = "";
    QWidget host;
    QList<QVariantMap> payloads;
    Nimbra nimbra;
    // With encryptedId already known, the main socket below opens with known-1; neither of the two
    // IDs passed here appears in its q1.
    nimbra.nimbraProCustomerVerification("ignored", "ignored", QVariantMap { { "loading_text", "One moment" } }, &host,
        [&payloads](const QVariantMap &payload) { payloads.append(payload); });
    QVERIFY(!Testing::kitNavigation()); // the kit waits for the main socket
    QCOMPARE(loadingText, QStringLiteral("One moment"));

    QVERIFY(fixture.runUntil([] { return EntryFixture::dataLoadingScreen() != nullptr; }));
    QCOMPARE(fixture.sockets.endpoints->connections(Endpoint::Main).first().query.queryItemValue("q1"),
        QStringLiteral("known-1"));
    // Presented from the host's window.
    QCOMPARE(ViewController::kitWindowRootViewController()->parentWidget(), &host);
    QVERIFY(payloads.isEmpty());
}

// The two rows leave different remains: a refused request was never posted, while an ended
// verification had already posted its creation.
void CustomerTest::customerRoadSendsNothingAnEarlierStartLeft_data()
{
    QTest::addColumn<bool>("refused"); // else a verification that ended
    QTest::newRow("after a refused request") << true;
    QTest::newRow("after a verification that ended") << false;
}

// The customer road has no request of its own: its creation carries neither a request the kit
// refused nor what an ended verification left behind.
void CustomerTest::customerRoadSendsNothingAnEarlierStartLeft()
{
    QFETCH(bool, refused);
    CustomerFixture fixture;
    Sim::Simulator &simulator = fixture.sockets.simulator;
    // Creations stay unanswered, so the service never names a verification and the test controls
    // when the first run ends.
    simulator.addRoute("POST", "/", Sim::Reply::never());
    simulator.addRoute("GET", "/api/v2/verify/data/*", Sim::Reply::never());
    QWidget host;
    QList<QVariantMap> first;
    Nimbra nimbra;
    // The country alone decides the row: "GBR" is refused, "GB" is accepted. The reference, face
    // and language are the values that must not turn up in the second creation.
    const QVariantMap request { { "reference", "earlier-ref" }, { "country", refused ? "GBR" : "GB" },
        { "face", QVariantMap() }, { "language", "EN" } };
    nimbra.nimbraProVerification(
        request, basicAuthKeys(), &host, std::nullopt, [&first](const QVariantMap &payload) { first.append(payload); });
    if (refused) {
        QVERIFY(fixture.runUntil([&first] { return !first.isEmpty(); }));
        QCOMPARE(first.first().value("event").toString(), QStringLiteral("request.invalid"));
        // The refusal happens before anything is posted, so the simulator has seen no creation.
        QVERIFY(simulator.requests("POST", "/").isEmpty());
    } else {
        // The creation must have gone out before the loader is dismissed; otherwise this row would
        // not cover a verification that really started.
        QVERIFY(fixture.runUntil([&simulator] { return !simulator.requests("POST", "/").isEmpty(); }));
        QVERIFY(EntryFixture::dataLoadingScreen());
        EntryFixture::dataLoadingScreen()->runSelfDismissSequence();
        QVERIFY(fixture.runUntil([&first] { return !first.isEmpty(); }));
        QCOMPARE(first.first().value("event").toString(), QStringLiteral("verification.cancelled"));
        // The first run's windows go away before the second start.
        Testing::closeKitWindows();
    }
    // Empties the request log, so that the first POST found below belongs to the customer road and
    // not to the earlier start.
    simulator.clearRequests();

    // Without an ID the customer road has to post a creation, and its body is what this test
    // reads.
    encryptedId.clear();
    secretKey = "";
    QList<QVariantMap> payloads;
    nimbra.nimbraProCustomerVerification("client-1", "cust-1", std::nullopt, &host,
        [&payloads](const QVariantMap &payload) { payloads.append(payload); });
    QVERIFY(fixture.runUntil([&simulator] { return !simulator.requests("POST", "/").isEmpty(); }));
    const QJsonObject body = simulator.requests("POST", "/").first().json().object();
    // QJsonObject returns its keys sorted, so this is an exact list: country, face and language
    // are absent, and so is any redirect_url.
    QCOMPARE(body.keys(),
        QStringList({ "initiated_source", "initiated_source_version", "reference", "show_feedback_form" }));
    // The key is sent, but without "earlier-ref" in it.
    QCOMPARE(body.value("reference").toString(), QString());
    QVERIFY(payloads.isEmpty());
}

// What the host asked for is what the service is asked to create, with the kit's own keys.
void CustomerTest::theHostsRequestIsTheCreationsBody()
{
    CustomerFixture fixture;
    Sim::Simulator &simulator = fixture.sockets.simulator;
    simulator.addRoute("POST", "/", Sim::Reply::never());
    QWidget host;
    // Nested maps, a list and plain texts are mixed here, to show that each shape reaches the
    // service unchanged.
    const QVariantMap request { { "reference", "order-1042" }, { "country", "GB" }, { "language", "EN" },
        { "face", QVariantMap { { "verification_mode", "image_only" } } },
        { "document", QVariantMap { { "supported_types", QVariantList { "passport", "id_card" } } } },
        { "consent", QVariantMap { { "text", "I open an account with Acme Bank" } } },
        { "redirect_url", "https://host.example.test/back" }, { "verification_mode", "any" } };
    Nimbra nimbra;
    nimbra.nimbraProVerification(request, basicAuthKeys(), &host, std::nullopt, [](const QVariantMap &) {});
    QVERIFY(fixture.runUntil([&simulator] { return !simulator.requests("POST", "/").isEmpty(); }));
    // The expected body is the request plus three keys of the kit. Whole maps are compared, so a
    // dropped, changed or additional key fails.
    QVariantMap expected = request;
    expected.insert("show_feedback_form", "0");
    expected.insert("initiated_source", "ios_ruzido");
    expected.insert("initiated_source_version", "1.3.14");
    QCOMPARE(simulator.requests("POST", "/").first().json().object().toVariantMap(), expected);
}

void CustomerTest::theCreationCarriesTheRedirectAddress_data()
{
    // A QVariant column can tell an absent value from an empty one: QVariant() is invalid, while a
    // QVariant holding an empty string is valid.
    QTest::addColumn<QVariant>("given"); // invalid: no "redirect_url" in the host's request
    QTest::addColumn<QString>("sent");
    QTest::newRow("missing") << QVariant() << QString();
    QTest::newRow("empty") << QVariant(QStringLiteral("")) << QString();
    QTest::newRow("given") << QVariant(QStringLiteral("https://host.example.test/back"))
                           << QStringLiteral("https://host.example.test/back");
}

// The service is always told where to send the browser back, if only an empty address.
void CustomerTest::theCreationCarriesTheRedirectAddress()
{
    QFETCH(QVariant, given);
    QFETCH(QString, sent);
    CustomerFixture fixture;
    Sim::Simulator &simulator = fixture.sockets.simulator;
    simulator.addRoute("POST", "/", Sim::Reply::never());
    QWidget host;
    QVariantMap request = validRequest();
    // Tests validity and not emptiness, so the "empty" row does put the key into the request and
    // only the "missing" row leaves it out.
    if (given.isValid())
        request.insert("redirect_url", given);
    Nimbra nimbra;
    nimbra.nimbraProVerification(request, basicAuthKeys(), &host, std::nullopt, [](const QVariantMap &) {});
    QVERIFY(fixture.runUntil([&simulator] { return !simulator.requests("POST", "/").isEmpty(); }));
    const QJsonObject body = simulator.requests("POST", "/").first().json().object();
    // Presence is checked on its own, because value() of a missing key turns into an empty string
    // and the "missing" row would then pass without the key. The body is printed on failure.
    QVERIFY2(body.contains("redirect_url"), QJsonDocument(body).toJson(QJsonDocument::Compact).constData());
    // A JSON null would also read as an empty string below, so the type is checked first.
    QVERIFY(body.value("redirect_url").isString());
    QCOMPARE(body.value("redirect_url").toString(), sent);
    QCOMPARE(body.value("reference").toString(), QStringLiteral("ref-1"));
}

// Ended before the service named the verification: neither the customer socket nor the
// service is told of a cancellation, which would name no verification.
void CustomerTest::nothingIsCancelledThatTheServiceNeverCreated()
{
    CustomerFixture fixture;
    Sim::Simulator &simulator = fixture.sockets.simulator;
    // With no answer to the creation, encryptedId stays empty for the whole test, which is the
    // state under examination.
    simulator.addRoute("POST", "/", Sim::Reply::never());
    Nimbra nimbra;
    nimbra.registerWithClientID("client-1", "cust-1", std::nullopt, [](const QVariantMap &) {});
    // The customer socket must be open, or the missing cancellation would only show that there was
    // no channel to send it on.
    QVERIFY(fixture.runUntil([] { return SocketManagerCustomerCreation::shared().isConnected; }));
    secretKey = "";
    QWidget host;
    QList<QVariantMap> payloads;
    nimbra.nimbraProCustomerVerification("client-1", "cust-1", std::nullopt, &host,
        [&payloads](const QVariantMap &payload) { payloads.append(payload); });
    QVERIFY(fixture.runUntil([&simulator] { return !simulator.requests("POST", "/").isEmpty(); }));
    // Confirms the starting point: the creation has gone out, but no verification has an ID yet.
    QVERIFY(encryptedId.isEmpty());
    EntryFixture::dataLoadingScreen()->runSelfDismissSequence();
    // The host is still told that its run ended; only the service side stays quiet.
    QVERIFY(fixture.runUntil([&payloads] { return !payloads.isEmpty(); }, 2));
    // An absence is only worth checking after waiting: another virtual second and a quiet network
    // give a late cancellation the chance to show up.
    fixture.sockets.advance(1);
    QVERIFY(Testing::waitForQuiet());
    QVERIFY(!fixture.sockets.received(Endpoint::Customer).join('\n').contains("verification.cancelled"));
    QVERIFY(simulator.requests("POST", "/api/v2/user_consent").isEmpty());
}

// The moc include below is needed because the Q_OBJECT class is declared in this source and not in
// a header.
QTEST_MAIN(CustomerTest)
#include "tst_customer.moc"
