/*
 * Runs Qt Test cases against the kit's shared singletons, mostly with a fake HTTP client and a
 * virtual clock, so timers fire and replies arrive only when a test moves the time. A status poll
 * goes out through the client, its reply may set the poller's status, and a second timer then
 * offers that status to a delegate until the delegate takes it. The singletons and the global
 * credentials and flags are shared by the tests, so the setup before and the teardown after each
 * one must put them back to a known state. The loopback bandwidth case steps out of this
 * arrangement and uses real time and a real endpoint.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/server/BandwidthManager.h"
#include "NimbraPro/server/CancelAPIManager.h"
#include "NimbraPro/server/CustomerPollingManager.h"
#include "NimbraPro/server/DeviceIPAddress.h"
#include "NimbraPro/server/NetworkBandwidthTest.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/PollingManagerInternet.h"
#include "ServerFixture.h"
#include "support/KitWindow.h"

#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// Records the text of every status handed over, in order, so the length of the list also counts
// the ticks that reached the delegate. A null status becomes a visible marker instead of a crash.
class StatusDelegate : public VerificationStatusDelegate
{
public:
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override
    {
        statuses.append(status ? status->status : QStringLiteral("<null>"));
        // Runs inside the poller's own callback, so the hand-over timer is stopped while its tick
        // is still being handled. With the switch on, this happens on every delivery; the list has
        // a single entry because the first one ends the hand-over.
        if (takeOnFirst)
            PollingManager::shared().setIsResultScreenShownToUser(true);
    }
    QStringList statuses;
    bool takeOnFirst = false;
};

// Builds the smallest reply that carries a usable status: "accepted" gives
// {"error":false,"data":{"status":"accepted"}}. The text is pasted in without escaping, so it must
// hold no quotes or backslashes.
QByteArray statusReply(const char *status)
{
    return QByteArray(R"({"error":false,"data":{"status":")") + status + R"("}})";
}

} // namespace

// The status poller and its hand-over, the connectivity timer, the cancellation, the
// bandwidth measurement and the device address; timed on the virtual clock.
class PollingTest : public QObject
{
    Q_OBJECT

    ServerFixture fixture;
    // Null while the loopback bandwidth test runs on real time.
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<FakeHttpClient> client;
    std::optional<ScopedInstall<HttpClient>> installClient; // from init to cleanup
    QList<QByteArray> replies; // answers to the status polls, in turn; empty: {"error":false,"data":{}}

    // Counts polls sent, whether or not they were answered, since the client was created in init.
    // Other traffic, such as a cancellation, is left out by its path.
    int pollRequests() const
    {
        int count = 0;
        for (const HttpRequest &request : client->requests())
            count += request.url.path().contains("/verification/status/") ? 1 : 0;
        return count;
    }
    PollingManager &poller() { return PollingManager::shared(); }

private slots:
    // Qt Test runs this once before everything else; if the check fails, no test function is run.
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }
    // Qt Test calls this before each test function and again for each data row, so a row never
    // sees the client, clock or queued replies of the one before.
    void init()
    {
        fixture.setUp();
        clock = std::make_unique<VirtualClock>();
        client = std::make_unique<FakeHttpClient>();
        installClient.emplace(client.get());
        replies.clear();
        // The list is read when a request arrives, not when this is set up, so a test can fill it
        // later and even between two polls. Once it is used up, polls get a reply without a
        // status, which keeps the poller going.
        client->setResponder([this](const HttpRequest &request) -> std::optional<HttpResponse> {
            if (!request.url.path().contains("/verification/status/"))
                return HttpResponse::reply(200, R"({"error":false})");
            const QByteArray body
                = replies.isEmpty() ? QByteArray(R"({"error":false,"data":{}})") : replies.takeFirst();
            return HttpResponse::reply(200, body, { { "Content-Type", "application/json" } });
        });
        // The two ids differ on purpose: "enc-7" appears in the poll's path and the cancellation's
        // body, "ref-7" in the log record, so a mix-up between them shows.
        encryptedId = QStringLiteral("enc-7");
        requestReference = QStringLiteral("ref-7");
    }
    // Runs after each test, also after a failed one. The installation refers to the client by raw
    // pointer, so it has to end before the client is destroyed. The kit is reset while client and
    // clock are still in place.
    void cleanup()
    {
        isInternetConnected = false;
        resetKit();
        installClient.reset();
        client.reset();
        closeKitWindows();
        clock.reset();
    }

    // Pins the poll times: 0 s at once, then 10, 20 and 30 s. The request is already counted when
    // startPolling returns, without running the clock.
    void pollsAtOnceThenEveryInterval()
    {
        poller().startPolling(10);
        QCOMPARE(pollRequests(), 1);
        QCOMPARE(client->lastRequest().url.path(), QString("/api/v2/verification/status/enc-7"));
        QCOMPARE(client->lastRequest().url.query(), QString("version=sdk"));
        QVERIFY(client->lastRequest().header("Authorization").isEmpty());
        poller().startPolling(10); // already polling: no second timer, no extra request
        // Stops just short of the interval, so a timer that fires early is caught; the next 0.1 s
        // reaches 10 s exactly.
        clock->advance(9.9);
        QCOMPARE(pollRequests(), 1);
        clock->advance(0.1);
        QCOMPARE(pollRequests(), 2);
        // Covers the polls at 20 s and 30 s, which makes four, and with two log records for each
        // the eight checked below.
        clock->advance(20);
        QCOMPARE(pollRequests(), 4);
        QVERIFY(poller().isPollingStart);
        QVERIFY(!poller().verificationStatus);
        // Each poll logs the request (text form) and the reply (dictionary form).
        QCOMPARE(fixture.recordsWithCode("KQMOB59").size(), 8);
        QCOMPARE(ServerFixture::details(fixture.recordsWithCode("KQMOB59").at(0)).toString(), QString());
        QCOMPARE(ServerFixture::details(fixture.recordsWithCode("KQMOB59").at(1)).toObject(),
            QJsonObject({ { "error", false }, { "data", QJsonObject() } }));
    }

    // Follows one status from poll to hand-over: finding it ends the polling, sets the flag to
    // false and starts the one-second timer. The delegate is first called a second later, not when
    // the reply comes in.
    void statusIsHandedOverEverySecondUntilTaken()
    {
        StatusDelegate delegate;
        poller().delegate = &delegate;
        // The second reply gives its error as the text "0", which counts as no error.
        replies = { R"({"error":false,"data":{}})", R"({"error":"0","data":{"status":"declined"}})" };
        poller().startPolling(5);
        // Delivers the reply to the poll sent at once; it has no status, so the poll at 5 s is
        // still needed.
        clock->runDue();
        QVERIFY(!poller().verificationStatus);
        clock->advance(5); // the second poll finds the status
        QVERIFY(poller().verificationStatus);
        QCOMPARE(poller().verificationStatus->status, QString("declined"));
        QVERIFY(!poller().isPollingStart);
        QVERIFY(!poller().apiPollingTimer);
        QCOMPARE(poller().isResultScreenShownToUser(), std::optional<bool>(false));
        QVERIFY(poller().statusResponseShownTimer);
        QVERIFY(delegate.statuses.isEmpty());

        clock->advance(1);
        QCOMPARE(delegate.statuses, QStringList { "declined" });
        clock->advance(2);
        QCOMPARE(delegate.statuses, QStringList({ "declined", "declined", "declined" }));
        // Ticks add up to 1 + 2 + 30 = 33, one for each second since the status was found.
        clock->advance(30);
        QCOMPARE(pollRequests(), 2); // no polling during the hand-over
        QCOMPARE(delegate.statuses.size(), 33);

        // Setting true does not store true: it turns the pending false into no value and stops the
        // timer, so no further tick follows.
        poller().setIsResultScreenShownToUser(true);
        QCOMPARE(poller().isResultScreenShownToUser(), std::nullopt);
        QVERIFY(!poller().statusResponseShownTimer);
        clock->advance(5);
        QCOMPARE(delegate.statuses.size(), 33);
    }

    // Two polls were out when the first found the status: the late one neither replaces the
    // status a screen may have routed already nor restarts a hand-over that screen ended.
    void replyToAPollSentBeforeTheStopIsDropped()
    {
        StatusDelegate delegate;
        delegate.takeOnFirst = true;
        poller().delegate = &delegate;
        // Returning no response leaves each request open, so the test decides when a reply comes
        // in.
        client->setResponder([](const HttpRequest &) { return std::optional<HttpResponse>(); });
        poller().startPolling(1);
        // The polls at 0 s and 1 s are now both waiting.
        clock->advance(1);
        QCOMPARE(client->pendingCount(), 2);
        QVERIFY(client->respond(HttpResponse::reply(200, statusReply("declined"))));
        clock->runDue();
        // Kept to compare the object itself later. Both replies say "declined", so the text alone
        // could not show that the status had been replaced.
        const VerificationStatusModelPtr taken = poller().verificationStatus;
        QVERIFY(taken);
        clock->advance(1);
        QCOMPARE(delegate.statuses, QStringList { "declined" });
        QCOMPARE(poller().isResultScreenShownToUser(), std::nullopt);

        QVERIFY(client->respond(HttpResponse::reply(200, statusReply("declined"))));
        // Long enough for several ticks, so a hand-over started again by the late reply would show
        // up in the delegate's list.
        clock->advance(5);
        QCOMPARE(poller().verificationStatus, taken);
        QCOMPARE(poller().isResultScreenShownToUser(), std::nullopt);
        QCOMPARE(delegate.statuses, QStringList { "declined" });
    }

    // The only tick comes at 1 s; the remaining nine seconds show that no further tick and no
    // further poll is scheduled.
    void delegateThatTakesTheStatusEndsTheHandOver()
    {
        StatusDelegate delegate;
        delegate.takeOnFirst = true;
        poller().delegate = &delegate;
        replies = { statusReply("accepted") };
        poller().startPolling(10);
        clock->runDue();
        clock->advance(10);
        QCOMPARE(delegate.statuses, QStringList { "accepted" });
        QVERIFY(!poller().statusResponseShownTimer);
        QCOMPARE(clock->scheduler().pendingCount(), 0); // no timer left behind
    }

    // The poller's delegate pointer has to become null by itself when the object is destroyed, or
    // the ticks at 2, 3 and 4 s would call a dead object. Other tests depend on this too: their
    // delegates are locals, gone before cleanup resets the kit.
    void goneDelegateIsNotCalled()
    {
        auto delegate = std::make_unique<StatusDelegate>();
        poller().delegate = delegate.get();
        replies = { statusReply("accepted") };
        poller().startPolling(10);
        clock->runDue();
        clock->advance(1);
        QCOMPARE(delegate->statuses.size(), 1);
        delegate.reset();
        clock->advance(3); // ticks go on, and find no delegate
        QVERIFY(!poller().delegate);
    }

    // The second column is the number of log records the reply itself adds. A body that is not a
    // JSON object adds none; an object is logged even when it is then turned down.
    void repliesWithoutAStatusKeepPolling_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("logged");
        QTest::newRow("not json") << QByteArray("<html>") << 0;
        QTest::newRow("array") << QByteArray("[1]") << 0;
        // A status that comes with an error is no status to act on.
        QTest::newRow("error true") << QByteArray(R"({"error":true,"data":{"status":"accepted"}})") << 1;
        QTest::newRow("error text true") << QByteArray(R"({"error":"true","data":{"status":"accepted"}})") << 1;
        // The number 0 is not read as false, although the texts "0" and "false" are.
        QTest::newRow("error a number") << QByteArray(R"({"error":0,"data":{"status":"accepted"}})") << 1;
        // A missing error is not taken as false either: the reply has to say that there was none.
        QTest::newRow("no error") << QByteArray(R"({"data":{"status":"accepted"}})") << 1;
        QTest::newRow("data not a dictionary") << QByteArray(R"({"error":false,"data":"accepted"})") << 1;
        QTest::newRow("no status in data") << QByteArray(R"({"error":false,"data":{"reason":"x"}})") << 1;
    }
    // The one queued reply answers the first poll; the second gets the default reply.
    void repliesWithoutAStatusKeepPolling()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, logged);
        replies = { reply };
        poller().startPolling(10);
        clock->runDue();
        QVERIFY(poller().isPollingStart);
        QVERIFY(!poller().verificationStatus);
        // One record is for the request, the rest for the reply. This has to be checked before the
        // clock moves on, since the next poll writes records of its own.
        QCOMPARE(fixture.recordsWithCode("KQMOB59").size(), 1 + logged);
        clock->advance(10);
        QCOMPARE(pollRequests(), 2);
    }

    void transportFailureKeepsPolling()
    {
        fixture.reachability.setReachable(false); // polls go out all the same
        client->setResponder(
            [](const HttpRequest &) { return HttpResponse::failure(HttpResponse::Error::NotConnected, "offline"); });
        poller().startPolling(10);
        clock->runDue();
        // The "Failed" dictionary has no "error": logged, and polling goes on.
        QCOMPARE(fixture.recordsWithCode("KQMOB59").size(), 2);
        QCOMPARE(ServerFixture::details(fixture.recordsWithCode("KQMOB59").last()).toObject(),
            QJsonObject({ { "Failed", "offline" } }));
        clock->advance(10);
        QCOMPARE(pollRequests(), 2);
    }

    // Counterpart of the "error text true" row: the value of the text decides, not the mere
    // presence of a string.
    void errorFalseAsText()
    {
        replies = { R"({"error":"false","data":{"status":"accepted"}})" };
        poller().startPolling(10);
        clock->runDue();
        QVERIFY(poller().verificationStatus);
        QCOMPARE(poller().verificationStatus->status, QString("accepted"));
    }

    // The flag has two lasting states: no value when no hand-over is pending, and false while one
    // is. True is a signal rather than a state: from either of them it leads to no value.
    void flagRule()
    {
        poller().setIsResultScreenShownToUser(true); // none before: stays none, no timer
        QCOMPARE(poller().isResultScreenShownToUser(), std::nullopt);
        QVERIFY(!poller().statusResponseShownTimer);
        poller().setIsResultScreenShownToUser(false);
        QCOMPARE(poller().isResultScreenShownToUser(), std::optional<bool>(false));
        poller().setIsResultScreenShownToUser(std::nullopt);
        QCOMPARE(poller().isResultScreenShownToUser(), std::nullopt);
    }

    // Polling and hand-over have separate timers, so both can run at once. The new poll gets the
    // default reply without a status, and the tick at 1 s still delivers the earlier "accepted".
    void newPollingDuringHandOverKeepsTheHandOver()
    {
        StatusDelegate delegate;
        poller().delegate = &delegate;
        replies = { statusReply("accepted") };
        poller().startPolling(10);
        clock->runDue();
        poller().startPolling(10);
        QVERIFY(poller().isPollingStart);
        QVERIFY(poller().statusResponseShownTimer);
        clock->advance(1);
        QCOMPARE(delegate.statuses, QStringList { "accepted" });
        // Has to stop both timers: in the 30 s that follow, neither a poll nor a delivery may be
        // added.
        poller().reset();
        QVERIFY(!poller().isPollingStart);
        QVERIFY(!poller().apiPollingTimer);
        QVERIFY(!poller().statusResponseShownTimer);
        const int before = pollRequests();
        clock->advance(30);
        QCOMPARE(pollRequests(), before);
        QCOMPARE(delegate.statuses.size(), 1);
    }

    // Both statuses are found at 0 s, before any tick. If the first timer were left running beside
    // the second, each second would add two entries instead of one.
    void secondHandOverReplacesTheFirstTimer()
    {
        StatusDelegate delegate;
        poller().delegate = &delegate;
        replies = { statusReply("accepted") };
        poller().startPolling(10);
        clock->runDue();
        replies = { statusReply("declined") };
        poller().startPolling(10);
        clock->runDue();
        clock->advance(1);
        // One hand-over timer, offering the newer status once a second.
        QCOMPARE(delegate.statuses, QStringList { "declined" });
        clock->advance(1);
        QCOMPARE(delegate.statuses, QStringList({ "declined", "declined" }));
    }

    // A dismissal needs both a connection and the matching title; each of the last three rows
    // breaks one of these conditions. The second row changes only where the alert sits.
    void noInternetAlertIsDismissedWhenTheNetworkIsBack_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("inPresentedNavigation");
        QTest::addColumn<bool>("dismissed");
        QTest::newRow("no-internet alert") << "No internet connection" << true << false << true;
        QTest::newRow("found through a presented navigation") << "No internet connection" << true << true << true;
        QTest::newRow("still offline") << "No internet connection" << false << false << false;
        QTest::newRow("other alert") << "Cancel Verification" << true << false << false;
        QTest::newRow("untitled alert") << "" << true << false << false;
    }
    void noInternetAlertIsDismissedWhenTheNetworkIsBack()
    {
        QFETCH(QString, title);
        QFETCH(bool, online);
        QFETCH(bool, inPresentedNavigation);
        QFETCH(bool, dismissed);
        // The phrase carries bold tags while the alert's title is plain text, so the rows that
        // expect a dismissal hold only if markup does not count in the comparison.
        PhraseManager::shared().loadPhrases(QVariantList {
            QVariantMap { { "phrase_id", "1304" }, { "translation", "<b>No internet connection</b>" } } });
        auto *navigation = new NavigationController(new ViewController);
        QVERIFY(ViewController::presentFromHost(nullptr, navigation, false));
        ViewController *screen = navigation->topViewController();
        // Nests the screens one level deeper: the outer navigation's screen presents a second
        // navigation, whose own screen presents the alert. The search has to follow both the
        // navigation stacks and the presentations to reach it.
        if (inPresentedNavigation) {
            auto *inner = new NavigationController(new ViewController);
            screen->present(inner, false);
            screen = inner->topViewController();
        }
        auto *alert = new AlertController(title, "Please check your connection");
        alert->addAction(AlertAction("OK"));
        screen->present(alert, false);
        // Checks the search on its own first, so that a failure further down points to the timer
        // or the title and not to the lookup.
        QCOMPARE(PollingManagerInternet::topViewController(ViewController::kitWindowRootViewController()), alert);

        isInternetConnected = online;
        PollingManagerInternet::shared().restartTimer();
        // The timer does not act at the start: the alert must still be up at 0.9 s.
        clock->advance(0.9);
        QCOMPARE(AlertController::topmost(), alert);
        // Brings the time to 1.1 s, past the one-second tick, and adds the transition, since the
        // alert stays topmost until its dismissal has finished.
        clock->advance(0.2 + ViewController::transitionDuration);
        QCOMPARE(AlertController::topmost() == nullptr, dismissed);
        PollingManagerInternet::shared().stopTimer();
        QVERIFY(!PollingManagerInternet::shared().internetPollingTimer);
    }

    // The id is cleared and the customer poll paused as soon as the call returns, before the reply
    // is delivered. The body's request_id carries the encrypted id "enc-7", while the log's field
    // of the same name carries the reference "ref-7".
    void cancellationUsesTheAccessTokenAndPausesTheCustomerPoll()
    {
        clientId = QStringLiteral("client");
        secretKey = QStringLiteral("secret");
        accessToken = QStringLiteral("token-9");
        CancelAPIManager::shared().cancelVerification();
        QCOMPARE(client->requestCount(), 1);
        const HttpRequest request = client->lastRequest();
        QCOMPARE(request.url.path(), QString("/api/v2/user_consent"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer token-9"));
        QCOMPARE(QJsonDocument::fromJson(request.body).object(),
            QJsonObject({ { "request_id", "enc-7" }, { "consent_status", "0" }, { "source", "user" } }));
        QCOMPARE(fixture.recordsWithCode("KQMOB65").size(), 1);
        QCOMPARE(fixture.recordsWithCode("KQMOB65").first().value("request_id").toString(), QString("ref-7"));
        QVERIFY(CustomerPollingManager::shared().isResultReceivedSDKExit);
        QVERIFY(encryptedId.isEmpty());
        clock->runDue(); // the reply reaches the manager, which acts on nothing

        // Offline nothing is sent; the customer poll is paused all the same.
        CustomerPollingManager::resetForTesting();
        fixture.reachability.setReachable(false);
        CancelAPIManager::shared().cancelVerification();
        QCOMPARE(client->requestCount(), 1);
        QVERIFY(CustomerPollingManager::shared().isResultReceivedSDKExit);
    }

    void noCancellationWithoutAVerificationId_data()
    {
        QTest::addColumn<QString>("id");
        // Records which kind of empty string the row is meant to hold, because Qt keeps null and
        // empty apart in isNull() but treats them as equal in a comparison.
        QTest::addColumn<bool>("null");
        QTest::newRow("none") << QString() << true;
        // As the service's "" reads from JSON: empty, but not null.
        QTest::newRow("empty text") << QJsonDocument::fromJson(R"({"id":""})").object().value("id").toString() << false;
    }

    // A verification the service never named has nothing to cancel; the customer poll is
    // paused all the same.
    void noCancellationWithoutAVerificationId()
    {
        QFETCH(QString, id);
        QFETCH(bool, null);
        // Guards the row itself: if the JSON text were read as null, the second row would merely
        // repeat the first.
        QCOMPARE(id.isNull(), null);
        // The credentials are filled in so that the missing id is the only thing that can hold the
        // request back.
        clientId = QStringLiteral("client");
        secretKey = QStringLiteral("secret");
        accessToken = QStringLiteral("token-9");
        encryptedId = id;
        const int before = client->requestCount();
        CancelAPIManager::shared().cancelVerification();
        clock->runDue();
        QCOMPARE(client->requestCount(), before);
        QVERIFY(fixture.recordsWithCode("KQMOB65").isEmpty());
        QVERIFY(CustomerPollingManager::shared().isResultReceivedSDKExit);
    }

    // The result is in millions of bytes per second: 1,500,000 bytes in 2.0 s are 750,000 a
    // second, stored as 0.75. A failed download overwrites the earlier value with 0 rather than
    // leaving it in place.
    void bandwidth()
    {
        // Takes out the responder from init, which would answer with a short JSON body, so that
        // the queued replies and their delays serve the measurements.
        client->setResponder(nullptr);
        client->enqueue(HttpResponse::reply(200, QByteArray(1500000, 'x')), 2.0);
        BandwidthManager::shared().measureNetworkBandwidth();
        QCOMPARE(
            client->lastRequest().url, ServiceSettings::shared().url(QLatin1String(ServiceSettings::BandwidthTestUrl)));
        clock->advance(2.0);
        QCOMPARE(networkBandwidth, 0.75);

        client->enqueue(HttpResponse::failure(HttpResponse::Error::TimedOut, "timed out"), 1.0);
        BandwidthManager::shared().measureNetworkBandwidth();
        clock->advance(1.0);
        QCOMPARE(networkBandwidth, 0.0);

        client->enqueue(HttpResponse::reply(200, QByteArray(1000, 'x')), 0.0);
        BandwidthManager::shared().measureNetworkBandwidth();
        clock->runDue();
        QCOMPARE(networkBandwidth, 0.0); // no time passed: no measurement, not infinity
    }

    // Measures a real download of 200,000 bytes, so the fake client and the virtual clock must
    // both go first: on a clock that nobody advances, no time would pass between start and end.
    void bandwidthOverLoopback()
    {
        installClient.reset();
        clock.reset();
        fixture.endpoints->setBandwidthFileSize(200000);
        // A negative value means no answer yet. Zero is a possible result, so the wait ends at
        // zero or above and the separate check then demands a real speed.
        double speed = -1;
        // The measuring object is a temporary, destroyed at the end of this statement, so the
        // download has to go on and report without it.
        NetworkBandwidthTest().measure([&speed](double bytesPerSecond) { speed = bytesPerSecond; });
        QVERIFY(waitUntil([&speed] { return speed >= 0; }));
        QVERIFY(speed > 0);
        // Puts a virtual clock back, so cleanup resets the kit under the same conditions as after
        // the other tests.
        clock = std::make_unique<VirtualClock>();
    }

    // The order of the list decides, not the address family: the later of the two eth0 addresses
    // wins, as the first two rows show with IPv6 last and then IPv4 last. Loopback does not count,
    // so a list with nothing else gives an empty text, just like an empty list.
    void deviceAddress_data()
    {
        using Address = Reachability::InterfaceAddress;
        QTest::addColumn<QList<Address>>("addresses");
        QTest::addColumn<QString>("expected");
        const Address loopback { "lo", QHostAddress("127.0.0.1"), "127.0.0.1" };
        const Address v4 { "eth0", QHostAddress("192.0.2.10"), "192.0.2.10" };
        const Address v6 { "eth0", QHostAddress("2001:db8::10"), "2001:db8::10" };
        const Address other { "wlan0", QHostAddress("198.51.100.4"), "198.51.100.4" };
        QTest::newRow("later of IPv4 and IPv6") << QList<Address> { loopback, v4, other, v6 } << "2001:db8::10";
        QTest::newRow("IPv6 listed first") << QList<Address> { v6, v4 } << "192.0.2.10";
        QTest::newRow("loopback only") << QList<Address> { loopback } << "";
        QTest::newRow("nothing") << QList<Address> {} << "";
    }
    void deviceAddress()
    {
        QFETCH(QList<Reachability::InterfaceAddress>, addresses);
        QFETCH(QString, expected);
        QCOMPARE(DeviceIPAddress::getIPAddress(addresses), expected);
    }
};

// Supplies the main function that runs the slots of the class. The class is declared in a source
// file, so the code moc generates for Q_OBJECT has to be included after it; without that the
// program would not link.
QTEST_MAIN(PollingTest)
#include "tst_polling.moc"
