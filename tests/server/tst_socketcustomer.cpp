/*
 * Tests the two watchers that wait for a customer's verification request, run against a simulated
 * server. One is a socket that a two-second tick pings or reconnects, the other an HTTP poll at
 * the interval given to startPolling. Either can bring a "request.pending" event; the last path
 * segment of its URL becomes the global encryptedId and the delegate is told. A filled encryptedId
 * keeps later requests out until pausePolling clears it. Timers follow the fixture's clock, moved
 * by advance, while network traffic needs waitFor or drainEvents to arrive, so the tests alternate
 * between the two.
 */
#include "SocketFixture.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/server/CustomerPollingManager.h"
#include "NimbraPro/server/SocketManagerCustomerCreation.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace NimbraPro;
using Endpoint = SocketFixture::Endpoint;

namespace {

// Counts the calls instead of setting a flag, so that a request delivered twice shows up.
class Listener : public CustomerCreationPollingDelegate
{
public:
    void customerCreated() override { ++created; }
    int created = 0;
};

// The simulator's SDK-URL endpoint, answering with `reply` and counting the requests.
struct SdkUrlEndpoint
{
    // The handler keeps a pointer to this object, so it must stay at the same address for as long
    // as requests can arrive. It reads the reply anew for each request, which lets a test change
    // the answer between two polls.
    explicit SdkUrlEndpoint(Sim::Simulator &simulator)
    {
        simulator.addHandler("POST", "/api/sdk/get/sdk/url", [this](const Sim::Request &request) {
            bodies.append(request.json().object());
            return Sim::Reply::json(200, QJsonDocument(reply));
        });
    }
    // The default event is not "request.pending", so a poll that gets this answer takes nothing
    // and polling goes on.
    QJsonObject reply { { "error", false }, { "event", "request.waiting" } };
    QList<QJsonObject> bodies;
};

} // namespace

class SocketCustomerTest : public QObject
{
    Q_OBJECT

private slots:
    void addressJoinsTheIdsEncoded();
    void socketTickPingsOrReconnects();
    void handshakeUnderWayIsNotRestartedByTicks();
    void pendingRequestIsTakenOnce();
    void sdkUrlPollTakesPendingRequest();
    // QtTest finds this function by its _data suffix and runs sdkUrlReplies once for each row it
    // adds.
    void sdkUrlReplies_data();
    void sdkUrlReplies();
    void pauseHoldsBothWatchersFor30Seconds();
    void connectionLostDuringPauseIsMadeAgain();
    void secondStartReplacesTheTimers();
    void stopPollingEndsTheTicks();
    void statusReportWaitsForTheConnection();
    void statusReportGivesUpAfterTwoMinutes();
};

// Client ID and customer ID are joined without a separator in q1. Their "&", "+", space and "é"
// have to be percent-encoded to come through unchanged.
void SocketCustomerTest::addressJoinsTheIdsEncoded()
{
    SocketFixture fixture;
    registeredClientId = "client&1";
    registeredCustomerId = "cust+2 é";
    SocketManagerCustomerCreation::shared().connect();
    QVERIFY(SocketFixture::waitFor([&] { return fixture.connectionCount(Endpoint::Customer) == 1; }));
    const auto connection = fixture.endpoints->connections(Endpoint::Customer).first();
    QCOMPARE(connection.path, QStringLiteral("/api/sdk/websocket/"));
    QCOMPARE(connection.query.queryItemValue("q1", QUrl::FullyDecoded), QStringLiteral("client&1cust+2 é"));
    QCOMPARE(connection.query.queryItemValue("initiated_source"), QStringLiteral("ios_ruzido"));
    QCOMPARE(connection.query.queryItemValue("initiated_source_version"), QStringLiteral("1.3.14"));
    // An unencoded "&" would end q1 after "client" and turn the rest into a fourth item.
    QCOMPARE(connection.query.queryItems().size(), 3);
    QVERIFY(SocketFixture::waitFor([] { return SocketManagerCustomerCreation::shared().isConnected; }));
}

// The tick comes every 2 s: nothing has been sent at 1.9 s, and one ping follows at 2.0 s. If the
// connection is down, the tick opens a new one instead of pinging.
void SocketCustomerTest::socketTickPingsOrReconnects()
{
    SocketFixture fixture;
    CustomerPollingManager::shared().startPolling(10);
    QVERIFY(SocketFixture::waitFor([] { return SocketManagerCustomerCreation::shared().isConnected; }));
    fixture.advance(1.9);
    QVERIFY(fixture.received(Endpoint::Customer).isEmpty());
    fixture.advance(0.1);
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Customer) == QStringList { "ping" }; }));

    fixture.endpoints->dropAll(Endpoint::Customer);
    // The client has to notice the loss before the clock moves, otherwise the next tick would
    // still see a connection and ping it.
    QVERIFY(SocketFixture::waitFor([] { return !SocketManagerCustomerCreation::shared().isConnected; }));
    fixture.advance(2.0);
    QVERIFY(SocketFixture::waitFor([&] { return fixture.connectionCount(Endpoint::Customer) == 2; }));
    QVERIFY(SocketFixture::waitFor([] { return SocketManagerCustomerCreation::shared().isConnected; }));
    fixture.advance(2.0);
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Customer).size() == 2; }));
    // The fixture's list spans both connections, so the second one is checked by itself: it got
    // one ping, from the tick after the one that opened it.
    QCOMPARE(fixture.endpoints->connections(Endpoint::Customer).last().received, QStringList { "ping" });
}

// The stalled path leaves the handshake unfinished, so isConnected stays false. The ticks must
// tell this state from a lost connection, or each of them would start the handshake over.
void SocketCustomerTest::handshakeUnderWayIsNotRestartedByTicks()
{
    SocketFixture fixture;
    fixture.simulator.socketServer().stallPath("/api/sdk/websocket/");
    CustomerPollingManager::shared().startPolling(10);
    QVERIFY(SocketFixture::waitFor([&] { return fixture.simulator.socketServer().turnedAwayPaths().size() == 1; }));
    // Five ticks in 10 s, yet the server still counts the single attempt that startPolling made.
    for (int tick = 0; tick < 5; ++tick)
        fixture.advance(2.0);
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(fixture.simulator.socketServer().turnedAwayPaths().size(), 1);
    QVERIFY(SocketManagerCustomerCreation::shared().isConnecting());
}

// The first pending request fills encryptedId with "abc123", the text after the last slash. From
// then on neither the socket nor the poll may replace it or call the delegate again.
void SocketCustomerTest::pendingRequestIsTakenOnce()
{
    SocketFixture fixture;
    SdkUrlEndpoint sdk(fixture.simulator);
    Listener listener;
    CustomerPollingManager::shared().delegate = &listener;
    CustomerPollingManager::shared().startPolling(10);
    QVERIFY(SocketFixture::waitFor([] { return SocketManagerCustomerCreation::shared().isConnected; }));

    QCOMPARE(fixture.endpoints->pushCustomerPending("https://app.example.test/verify/abc123"), 1);
    QVERIFY(SocketFixture::waitFor([&] { return listener.created == 1; }));
    QCOMPARE(encryptedId, QStringLiteral("abc123"));

    // A later pending request, from either watcher, changes nothing.
    sdk.reply
        = QJsonObject { { "error", false }, { "event", "request.pending" }, { "verification_url", "https://x/other" } };
    fixture.endpoints->pushCustomerPending("https://app.example.test/verify/second");
    // Hands the second answer straight to the poll's handler, since a poll that is due now would
    // not send a request that could fetch it.
    CustomerPollingManager::shared().handleSDKURLResponse(sdk.reply.toVariantMap());
    fixture.advance(10.0);
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(listener.created, 1);
    QCOMPARE(encryptedId, QStringLiteral("abc123"));
    // With a verification taken, the poll sends nothing.
    QVERIFY(sdk.bodies.isEmpty());
}

// The first poll is sent after one full interval, not at the start: nothing at 9.9 s, one request
// at 10 s.
void SocketCustomerTest::sdkUrlPollTakesPendingRequest()
{
    SocketFixture fixture;
    SdkUrlEndpoint sdk(fixture.simulator);
    registeredClientId = "client-1";
    registeredCustomerId = "customer-9";
    Listener listener;
    CustomerPollingManager::shared().delegate = &listener;
    CustomerPollingManager::shared().startPolling(10);

    fixture.advance(9.9);
    QVERIFY(NimbraPro::Testing::drainEvents());
    QVERIFY(sdk.bodies.isEmpty());
    fixture.advance(0.1);
    QVERIFY(SocketFixture::waitFor([&] { return sdk.bodies.size() == 1; }));
    // Comparing the whole object makes an extra field fail as well as a missing one.
    QCOMPARE(sdk.bodies.first(),
        (QJsonObject { { "client_id", "client-1" }, { "customer_id", "customer-9" },
            { "initiated_source", "ios_ruzido" }, { "initiated_source_version", "1.3.14" } }));
    QVERIFY(fixture.simulator.lastRequest().header("Authorization").isEmpty());

    // Set between two polls, so the request at 20 s is the first to get this answer.
    sdk.reply = QJsonObject { { "error", false }, { "event", "request.pending" },
        { "verification_url", "https://h/v/enc-9" } };
    fixture.advance(10.0);
    QVERIFY(SocketFixture::waitFor([&] { return listener.created == 1; }));
    QCOMPARE(encryptedId, QStringLiteral("enc-9"));
    // Polls fall due at 30 s and 40 s, but encryptedId is filled by then, so the count stays at
    // the two requests sent before.
    fixture.advance(20.0);
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(sdk.bodies.size(), 2);
}

void SocketCustomerTest::sdkUrlReplies_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<QString>("initialId");
    QTest::addColumn<QString>("expectedId");

    // An invalid QVariant leaves its entry out, so a row can test a missing key as opposed to one
    // with a wrong value.
    auto reply = [](const QVariant &error, const QVariant &event, const QVariant &url) {
        QVariantMap map;
        if (error.isValid())
            map.insert("error", error);
        if (event.isValid())
            map.insert("event", event);
        if (url.isValid())
            map.insert("verification_url", url);
        return QVariant(map);
    };
    const QString url = "https://app.example.test/verify/id-1";
    QTest::newRow("error false") << reply(false, "request.pending", url) << ""
                                 << "id-1";
    QTest::newRow("error \"false\"") << reply("false", "request.pending", url) << ""
                                     << "id-1";
    QTest::newRow("error \"0\"") << reply("0", "request.pending", url) << ""
                                 << "id-1";
    QTest::newRow("error true") << reply(true, "request.pending", url) << ""
                                << "";
    // The error entry has to be the boolean false or one of the texts "false" and "0". The number
    // 0 is refused, and so is a reply without the entry.
    QTest::newRow("error 0 number") << reply(0, "request.pending", url) << ""
                                    << "";
    QTest::newRow("no error entry") << reply(QVariant(), "request.pending", url) << ""
                                    << "";
    // A good reply wrapped in a list is ignored; the list is not searched for it.
    QTest::newRow("not a dictionary") << QVariant(QVariantList { reply(false, "request.pending", url) }) << ""
                                      << "";
    QTest::newRow("other event") << reply(false, "request.received", url) << ""
                                 << "";
    // Nothing follows the last slash, so the ID would be empty and the request is not taken.
    QTest::newRow("trailing slash") << reply(false, "request.pending", "https://h/verify/") << ""
                                    << "";
    // Without any slash the whole text is the ID.
    QTest::newRow("no slash") << reply(false, "request.pending", "bare-id") << ""
                              << "bare-id";
    QTest::newRow("url not text") << reply(false, "request.pending", 42) << ""
                                  << "";
    QTest::newRow("already taken") << reply(false, "request.pending", url) << "taken"
                                   << "taken";
    // clang-format on
}

// Feeds each reply straight to the poller, with no server or clock. The starting ID is set after
// resetKit, so that the reset cannot undo it.
void SocketCustomerTest::sdkUrlReplies()
{
    QFETCH(QVariant, reply);
    QFETCH(QString, initialId);
    QFETCH(QString, expectedId);
    resetKit();
    encryptedId = initialId;
    Listener listener;
    CustomerPollingManager::shared().delegate = &listener;
    CustomerPollingManager::shared().checkSDKURLReply(reply);
    QCOMPARE(encryptedId, expectedId);
    // The delegate is called exactly when the ID changes, so the "already taken" row expects no
    // call.
    QCOMPARE(listener.created, expectedId != initialId ? 1 : 0);
    resetKit();
}

// After a cancellation both watchers ignore requests for 30 s. The leftover ID shows that pausing
// clears it, which is what allows a new request to be taken later.
void SocketCustomerTest::pauseHoldsBothWatchersFor30Seconds()
{
    SocketFixture fixture;
    SdkUrlEndpoint sdk(fixture.simulator);
    Listener listener;
    CustomerPollingManager &poller = CustomerPollingManager::shared();
    poller.delegate = &listener;
    poller.startPolling(10);
    QVERIFY(SocketFixture::waitFor([] { return SocketManagerCustomerCreation::shared().isConnected; }));
    encryptedId = "finished";

    poller.pausePolling();
    QVERIFY(encryptedId.isEmpty());
    QVERIFY(poller.isResultReceivedSDKExit);
    // This request is dropped, not kept for later: the ID taken after the pause is the one pushed
    // then.
    fixture.endpoints->pushCustomerPending("https://h/v/during-pause");
    fixture.advance(20.0);
    // A second cancellation starts the pause again.
    poller.pausePolling();
    // 40 s have passed. The first pause alone would have ended at 30 s, but the second call at 20
    // s moved the end to 50 s. encryptedId is empty all this time, so it is the pause that keeps
    // the polls from being sent.
    fixture.advance(20.0);
    QVERIFY(NimbraPro::Testing::drainEvents());
    QVERIFY(sdk.bodies.isEmpty());
    QCOMPARE(listener.created, 0);
    QVERIFY(encryptedId.isEmpty());
    // The socket tick runs on through the pause.
    QVERIFY(fixture.received(Endpoint::Customer).count("ping") >= 19);

    // Reaches 50 s, the end of the restarted pause.
    fixture.advance(10.0);
    QVERIFY(!poller.isResultReceivedSDKExit);
    fixture.endpoints->pushCustomerPending("https://h/v/after-pause");
    QVERIFY(SocketFixture::waitFor([&] { return listener.created == 1; }));
    QCOMPARE(encryptedId, QStringLiteral("after-pause"));
}

// A pause holds back requests, not the upkeep of the socket. The tick 2 s into the pause already
// makes the new connection, well before the 30 s are over.
void SocketCustomerTest::connectionLostDuringPauseIsMadeAgain()
{
    SocketFixture fixture;
    CustomerPollingManager::shared().startPolling(10);
    QVERIFY(SocketFixture::waitFor([] { return SocketManagerCustomerCreation::shared().isConnected; }));
    CustomerPollingManager::shared().pausePolling();
    fixture.endpoints->dropAll(Endpoint::Customer);
    QVERIFY(SocketFixture::waitFor([] { return !SocketManagerCustomerCreation::shared().isConnected; }));
    fixture.advance(2.0);
    QVERIFY(SocketFixture::waitFor([&] { return fixture.connectionCount(Endpoint::Customer) == 2; }));
}

// A second start must not leave the first pair of timers running. Over 10 s a single pair gives
// one poll and five pings; two pairs would give two and ten.
void SocketCustomerTest::secondStartReplacesTheTimers()
{
    SocketFixture fixture;
    SdkUrlEndpoint sdk(fixture.simulator);
    CustomerPollingManager::shared().startPolling(10);
    CustomerPollingManager::shared().startPolling(10);
    QVERIFY(SocketFixture::waitFor([] { return SocketManagerCustomerCreation::shared().isConnected; }));
    fixture.advance(10.0);
    QVERIFY(SocketFixture::waitFor([&] { return sdk.bodies.size() == 1; }));
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(sdk.bodies.size(), 1);
    QCOMPARE(fixture.received(Endpoint::Customer).count("ping"), 5);
    // The second start came before the socket was connected and still did not open another
    // connection.
    QCOMPARE(fixture.connectionCount(Endpoint::Customer), 1);
}

// 30 s would have held three polls and fifteen pings. Stopping clears both timers but leaves the
// socket open, so ending the connection is a separate step.
void SocketCustomerTest::stopPollingEndsTheTicks()
{
    SocketFixture fixture;
    SdkUrlEndpoint sdk(fixture.simulator);
    CustomerPollingManager &poller = CustomerPollingManager::shared();
    poller.startPolling(10);
    QVERIFY(SocketFixture::waitFor([] { return SocketManagerCustomerCreation::shared().isConnected; }));
    poller.stopPolling();
    QVERIFY(!poller.apiPollingTimer && !poller.socketPingTimer);
    fixture.advance(30.0);
    QVERIFY(NimbraPro::Testing::drainEvents());
    QVERIFY(sdk.bodies.isEmpty());
    QVERIFY(fixture.received(Endpoint::Customer).isEmpty());
    // The socket itself stays.
    QVERIFY(SocketManagerCustomerCreation::shared().isConnected);
}

// A report sent without a connection is kept and tried again as the clock moves. It survives 5 s
// offline and goes out within half a second of clock time once the socket is connected.
void SocketCustomerTest::statusReportWaitsForTheConnection()
{
    SocketFixture fixture;
    encryptedId = "enc-1";
    registeredClientId = "client-1";
    registeredCustomerId = "customer-1";
    SocketManagerCustomerCreation &socket = SocketManagerCustomerCreation::shared();
    socket.sendRequestReceived();
    QCOMPARE(socket.pendingSendCount(), 1);
    fixture.advance(5.0);
    QCOMPARE(socket.pendingSendCount(), 1);
    socket.connect();
    QVERIFY(SocketFixture::waitFor([&] { return socket.isConnected; }));
    fixture.advance(0.5);
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Customer).size() == 1; }));
    QCOMPARE(socket.pendingSendCount(), 0);
    // The frame is the text "42" and an array holding just the payload object, with its keys in
    // alphabetical order. No event name precedes the payload, which is why the parsed name below
    // is empty.
    QCOMPARE(fixture.received(Endpoint::Customer).first(),
        QStringLiteral("42[{\"client_id\":\"client-1\",\"customer_id\":\"customer-1\",\"request_id\":\"enc-1\","
                       "\"verification_status\":\"request.received\"}]"));
    // The socket is connected now, so this report goes out without the clock being moved.
    socket.sendVerificationCancelled();
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Customer).size() == 2; }));
    const auto event = Sim::SocketEndpoints::parseEvent(fixture.received(Endpoint::Customer).last());
    QVERIFY(event && event->name.isEmpty());
    QCOMPARE(
        event->payload.toObject().value("verification_status").toString(), QStringLiteral("verification.cancelled"));
}

// With no connection the report is still waiting at 119 s and has been given up by 120.5 s.
void SocketCustomerTest::statusReportGivesUpAfterTwoMinutes()
{
    SocketFixture fixture;
    SocketManagerCustomerCreation &socket = SocketManagerCustomerCreation::shared();
    socket.sendVerificationCancelled();
    fixture.advance(119.0);
    QCOMPARE(socket.pendingSendCount(), 1);
    fixture.advance(1.5);
    QCOMPARE(socket.pendingSendCount(), 0);
    // Polling was not started here, so an empty scheduler shows that the retry timer ended along
    // with the report.
    QCOMPARE(fixture.clock.scheduler().pendingCount(), 0);
    socket.connect();
    QVERIFY(SocketFixture::waitFor([&] { return socket.isConnected; }));
    // Leaves time for a late retry: a connection made after the report was given up must not bring
    // it back.
    fixture.advance(5.0);
    QVERIFY(fixture.received(Endpoint::Customer).isEmpty());
}

// Starts the tests with a QCoreApplication, which gives the sockets their event loop without
// needing a display.
QTEST_GUILESS_MAIN(SocketCustomerTest)
#include "tst_socketcustomer.moc"
