/*
 * Exercises the frame-server socket and the auto-capture socket, checking their addresses, connect
 * rules, frame numbering, heartbeat, logging and the consent gate. Some tests run against the
 * simulator's endpoints through SocketFixture and look at what the server received; others install
 * a FakeWebSocketClient factory and feed the manager single events in a chosen order. Both
 * managers are shared objects, and consent, the request reference and the encrypted id are
 * globals, so the tests with a fake client call resetKit() before and after their work. Clock,
 * factory and reachability have to be in place before connect(), which is where the client is
 * created.
 */
#include "SocketFixture.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/FakeWebSocketClient.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketManagerAutoCapture.h"
#include "NimbraPro/server/SocketManagerNSServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

using namespace NimbraPro;
using Endpoint = SocketFixture::Endpoint;

namespace {

// Both callbacks write to one list, so the order of starts and stops can be compared, not just
// their number.
class FrameTimer : public NSSocketFrameDelegate
{
public:
    void startFrameSendTimer() override { calls.append("start"); }
    void stopFrameSendTimer() override { calls.append("stop"); }
    QStringList calls;
};

// One list for the four callbacks lets a test check both their order and that no other callback
// came.
class CaptureScreen : public SocketManagerDelegate
{
public:
    void socketDidReceive(const QString &text) override { calls.append("receive:" + text); }
    void socketDidConnect() override { calls.append("connect"); }
    void socketDidDisconnect() override { calls.append("disconnect"); }
    void socketDidFail() override { calls.append("fail"); }
    QStringList calls;
};

// Only the "frame" value depends on the index, so "f5" on the server's side can be traced back to
// the call that sent it.
QVariantMap frame(int index)
{
    return { { "request_id", "ref" }, { "service_name", "document" }, { "frame", QStringLiteral("f%1").arg(index) } };
}

// The request-log records handed over, as (code, info, screen name).
struct LogCapture
{
    LogCapture()
    {
        // The transport takes the place of real sending and keeps a pointer to this object, which
        // is why the destructor has to remove it: the request log is shared and outlives the test.
        RequestLog::shared().setTransport([this](const QJsonObject &record) {
            const QJsonObject data = record.value("data").toObject();
            // An entry holds four strings. The request id comes last, at index 3, so the first
            // three can be compared with a data row in one go.
            entries.append(
                { data.value("status_code").toString(), data.value("info").toObject().value("data").toString(),
                    record.value("screen_name").toString(), record.value("request_id").toString() });
        });
    }
    ~LogCapture() { RequestLog::shared().setTransport(nullptr); }
    QList<QStringList> entries;
};

} // namespace

class SocketFramesTest : public QObject
{
    Q_OBJECT

private slots:
    void frameServerAddressAndOrigin();
    void framesAreNumberedFromOneAfterEachConnect();
    void openPacketBringsNamespaceConnect();
    void heartbeatStartsOnceWhateverTheOrder_data();
    void heartbeatStartsOnceWhateverTheOrder();
    void pongBringsNextPingThreeSecondsLater();
    void viabilityDrivesTheFrameTimer();
    void unserialisableFrameIsDroppedUncounted();
    void autoCaptureAddresses_data();
    void autoCaptureAddresses();
    void autoCaptureConnectRules();
    void autoCaptureEventsAndLogCodes_data();
    void autoCaptureEventsAndLogCodes();
    void autoCaptureTalksPlainJson();
    void framesWaitForTheConsent();
};

void SocketFramesTest::frameServerAddressAndOrigin()
{
    SocketFixture fixture;
    SocketManagerNSServer::shared().connect();
    QVERIFY(SocketFixture::waitFor([&] { return fixture.connectionCount(Endpoint::FrameServer) == 1; }));
    // Path, query and header are read from the connection the server accepted, so the test covers
    // what really went over the wire and not just what the manager meant to send.
    const auto connection = fixture.endpoints->connections(Endpoint::FrameServer).first();
    QCOMPARE(connection.path, QStringLiteral("/v1.1/"));
    QCOMPARE(connection.query.queryItemValue("EIO"), QStringLiteral("3"));
    QCOMPARE(connection.query.queryItemValue("transport"), QStringLiteral("websocket"));
    QCOMPARE(connection.header("Origin"), QByteArray("https://web.example.test"));
}

void SocketFramesTest::framesAreNumberedFromOneAfterEachConnect()
{
    SocketFixture fixture;
    // Without consent the frames would be dropped even on an open connection, and the waits below
    // would fail.
    isConsentGiven = true;
    SocketManagerNSServer &frames = SocketManagerNSServer::shared();
    frames.emitCaptureFrame(frame(0)); // not connected: dropped, number used up
    // countInt holds the last number handed out. It goes up even when the frame cannot be sent.
    QCOMPARE(frames.countInt, 1);
    frames.connect();
    // connect() sets the count back at once, before the connection is up, so the number spent
    // above does not shift the first real frame.
    QCOMPARE(frames.countInt, 0);
    QVERIFY(SocketFixture::waitFor([&] { return frames.isConnected; }));
    for (int index = 1; index <= 3; ++index)
        frames.emitCaptureFrame(frame(index));
    QVERIFY(SocketFixture::waitFor(
        [&] { return fixture.endpoints->events(Endpoint::FrameServer, "capture_frame").size() == 3; }));
    auto events = fixture.endpoints->events(Endpoint::FrameServer, "capture_frame");
    // "421" is the event type 42 followed by frame number 1. The keys stand in alphabetical order
    // because the map is sorted, whatever order frame() lists them in.
    QCOMPARE(events.first().text,
        QStringLiteral(
            "421[\"capture_frame\",{\"frame\":\"f1\",\"request_id\":\"ref\",\"service_name\":\"document\"}]"));
    QCOMPARE(events.at(1).ackId, 2);
    QCOMPARE(events.at(2).ackId, 3);

    // Lost connection: frames are dropped but counted, so the server sees a gap.
    fixture.endpoints->dropAll(Endpoint::FrameServer);
    QVERIFY(SocketFixture::waitFor([&] { return !frames.isConnected; }));
    frames.emitCaptureFrame(frame(4));
    // Three frames were sent and one was dropped, which makes 4.
    QCOMPARE(frames.countInt, 4);
    frames.connect();
    QCOMPARE(frames.countInt, 0);
    QVERIFY(SocketFixture::waitFor([&] { return frames.isConnected; }));
    frames.emitCaptureFrame(frame(5));
    QVERIFY(SocketFixture::waitFor(
        [&] { return fixture.endpoints->events(Endpoint::FrameServer, "capture_frame").size() == 4; }));
    // The endpoint keeps events of earlier connections too, so the new frame is the fourth in the
    // list although its own number is 1 again.
    events = fixture.endpoints->events(Endpoint::FrameServer, "capture_frame");
    QCOMPARE(events.last().ackId, 1);
    QCOMPARE(events.last().payload.toObject().value("frame").toString(), QStringLiteral("f5"));
}

void SocketFramesTest::openPacketBringsNamespaceConnect()
{
    SocketFixture fixture;
    SocketManagerNSServer::shared().connect();
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::FrameServer).contains("40/,"); }));
    // Draining gives a second "40/," time to arrive, so the count of one means more than "one so
    // far".
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(fixture.received(Endpoint::FrameServer).count("40/,"), 1);

    // Without a text "sid" nothing is written.
    for (const char *packet : { "0{\"upgrades\":[]}", "0{\"sid\":5}", "0[]", "0nope" }) {
        // The four packets have no sid, a number as sid, an array in place of an object, and text
        // that is not JSON. Each pass takes a new factory and a reset manager, so nothing carries
        // over from the packet before.
        FakeWebSocketClient::Factory factory;
        SocketManagerNSServer::resetForTesting();
        SocketManagerNSServer::shared().connect();
        factory.last()->open();
        // Whatever was written on opening is removed, so any text found afterwards must be a
        // reaction to the packet.
        factory.last()->clearWrittenTexts();
        factory.last()->receive(packet);
        QVERIFY2(factory.last()->writtenTexts().isEmpty(), packet);
    }
}

void SocketFramesTest::heartbeatStartsOnceWhateverTheOrder_data()
{
    // clang-format off
    QTest::addColumn<bool>("viableFirst");
    QTest::newRow("viable, then connected") << true;
    QTest::newRow("connected, then viable") << false;
    // clang-format on
}

// The first ping needs both a viable path and a connection, and the two events can come in either
// order. The first one alone must write nothing; the second one sends the single "2".
void SocketFramesTest::heartbeatStartsOnceWhateverTheOrder()
{
    QFETCH(bool, viableFirst);
    Testing::VirtualClock clock;
    FakeWebSocketClient::Factory factory;
    resetKit();
    SocketManagerNSServer &frames = SocketManagerNSServer::shared();
    frames.connect();
    FakeWebSocketClient *client = factory.last();
    QVERIFY(client);
    if (viableFirst) {
        client->deliver(WebSocketEvent::ViabilityChanged { true });
        QVERIFY(client->writtenTexts().isEmpty());
        client->deliver(WebSocketEvent::Connected {});
    } else {
        client->deliver(WebSocketEvent::Connected {});
        QVERIFY(client->writtenTexts().isEmpty());
        client->deliver(WebSocketEvent::ViabilityChanged { true });
    }
    QCOMPARE(client->writtenTexts(), QStringList { "2" });
    // Viability lost and regained on the same connection: no second heartbeat.
    client->deliver(WebSocketEvent::ViabilityChanged { false });
    client->deliver(WebSocketEvent::ViabilityChanged { true });
    // The fake client never answers with a pong, so no further ping is due however long the clock
    // runs. A second "2" could only come from a heartbeat started again by the regained viability.
    clock.advance(10);
    QCOMPARE(client->writtenTexts(), QStringList { "2" });
    resetKit();
}

// The pong is what schedules the next ping, not the sending of the last one. The fixture's clock
// is moved by hand, so the three seconds are exact and take no real time.
void SocketFramesTest::pongBringsNextPingThreeSecondsLater()
{
    SocketFixture fixture;
    SocketManagerNSServer::shared().connect();
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::FrameServer).contains("2"); }));
    // The simulator's pong has to reach the manager before the clock moves, or the three seconds
    // would be counted from a later point.
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(fixture.received(Endpoint::FrameServer).count("2"), 1);
    // The interval is closed in from both sides: after 2.9 seconds there is still one ping, and
    // the last 0.1 brings the second.
    fixture.advance(2.9);
    QCOMPARE(fixture.received(Endpoint::FrameServer).count("2"), 1);
    fixture.advance(0.1);
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::FrameServer).count("2") == 2; }));
    fixture.advance(3.0);
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::FrameServer).count("2") == 3; }));

    // A server that stops answering ends the heartbeat.
    fixture.endpoints->setAnswerFramePings(false);
    // The fourth ping still goes out because the pong to the third had already scheduled it. It
    // gets no answer, so the nine seconds that follow, three whole intervals, add nothing.
    fixture.advance(3.0);
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::FrameServer).count("2") == 4; }));
    fixture.advance(9.0);
    QCOMPARE(fixture.received(Endpoint::FrameServer).count("2"), 4);

    // A pong of a dropped connection does not ping the next one.
    fixture.endpoints->setAnswerFramePings(true);
    // The heartbeat had ended, so this pong sent by hand gets it going again and leaves a ping
    // pending when the connection is dropped.
    fixture.endpoints->send(Endpoint::FrameServer, "3");
    QVERIFY(NimbraPro::Testing::drainEvents());
    fixture.endpoints->dropAll(Endpoint::FrameServer);
    QVERIFY(SocketFixture::waitFor([] { return !SocketManagerNSServer::shared().isConnected; }));
    SocketManagerNSServer::shared().connect();
    // Only the newest connection is looked at, since the total over the endpoint would include the
    // pings of the dropped one.
    QVERIFY(SocketFixture::waitFor(
        [&] { return fixture.endpoints->connections(Endpoint::FrameServer).last().received.count("2") == 1; }));
    fixture.advance(2.0); // the old pong's ping would fall due here
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(fixture.endpoints->connections(Endpoint::FrameServer).last().received.count("2"), 1);
}

void SocketFramesTest::viabilityDrivesTheFrameTimer()
{
    Testing::VirtualClock clock;
    FakeWebSocketClient::Factory factory;
    resetKit();
    SocketManagerNSServer &frames = SocketManagerNSServer::shared();
    FrameTimer timer;
    // The delegate is set before connecting, so the "start" that comes with the opening is
    // recorded too.
    frames.socketDelegate = &timer;
    frames.connect();
    factory.last()->open();
    QVERIFY(frames.frameSendingStart);
    QVERIFY(frames.isConnected);
    factory.last()->deliver(WebSocketEvent::ViabilityChanged { false });
    QVERIFY(frames.isConnected); // the flags keep their values
    // Cleared by hand, because losing viability leaves the flag set; only then does the next check
    // prove that regained viability sets it.
    frames.frameSendingStart = false;
    factory.last()->deliver(WebSocketEvent::ViabilityChanged { true });
    QVERIFY(frames.frameSendingStart);
    QCOMPARE(timer.calls, (QStringList { "start", "stop", "start" }));
    {
        // The delegate is destroyed while the manager still has it set. The events below would
        // call into a dead object if the manager held a plain pointer that nobody clears.
        FrameTimer gone;
        frames.socketDelegate = &gone;
    }
    factory.last()->deliver(WebSocketEvent::ViabilityChanged { false }); // no delegate left: nothing
    factory.last()->drop();
    QVERIFY(!frames.isConnected);
    resetKit();
}

void SocketFramesTest::unserialisableFrameIsDroppedUncounted()
{
    Testing::VirtualClock clock;
    FakeWebSocketClient::Factory factory;
    resetKit();
    SocketManagerNSServer &frames = SocketManagerNSServer::shared();
    frames.connect();
    factory.last()->open();
    factory.last()->clearWrittenTexts();
    // JSON has no NaN and no raw bytes. Qt's own conversion would let both through, as null and as
    // a string, so the manager has to refuse them itself.
    frames.emitCaptureFrame(QVariantMap { { "frame", std::nan("") } });
    frames.emitCaptureFrame(QVariantMap { { "frame", QVariant::fromValue(QByteArray("raw")) } });
    // The count tells this kind of drop from the others: a frame refused for lack of a connection
    // or of consent uses up a number, one that cannot be written as JSON does not.
    QCOMPARE(frames.countInt, 0);
    QVERIFY(factory.last()->writtenTexts().isEmpty());
    resetKit();
}

// An empty address column means that the service type has no auto-capture socket. Only the two
// document types carry the reference; consent and address share the path but go without it.
void SocketFramesTest::autoCaptureAddresses_data()
{
    // clang-format off
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("pathAndQuery");
    QTest::newRow("face") << int(ServiceType::face) << "/face";
    QTest::newRow("document") << int(ServiceType::document) << "/document?reference=enc%2F1%26x%3D2";
    QTest::newRow("document two") << int(ServiceType::documentTwo) << "/document?reference=enc%2F1%26x%3D2";
    QTest::newRow("consent") << int(ServiceType::consent) << "/document";
    QTest::newRow("address") << int(ServiceType::address) << "/document";
    QTest::newRow("phone") << int(ServiceType::phone) << "";
    QTest::newRow("EDD") << int(ServiceType::EDD) << "";
    QTest::newRow("KYB") << int(ServiceType::KYB) << "";
    // clang-format on
}

void SocketFramesTest::autoCaptureAddresses()
{
    QFETCH(int, type);
    QFETCH(QString, pathAndQuery);
    resetKit();
    ServiceSettings::shared().setValue(ServiceSettings::AutoCaptureHost, "wss://capture.example.test");
    // The id holds characters that mean something in a query. Left as they are, "enc/1&x=2" would
    // read as reference "enc/1" and a second item x; encoded, it becomes "enc%2F1%26x%3D2" and
    // stays one value. It has to be set first, because setSocketURL() builds the address at once.
    encryptedId = "enc/1&x=2";
    SocketManagerAutoCapture &capture = SocketManagerAutoCapture::shared();
    capture.setSocketURL(ServiceType(type));
    if (pathAndQuery.isEmpty())
        QVERIFY(capture.socketURL.isEmpty());
    else
        QCOMPARE(capture.socketURL.toString(QUrl::FullyEncoded), "wss://capture.example.test" + pathAndQuery);
    // The host was changed in settings shared by the whole program, so it is put back before the
    // next test runs.
    ServiceSettings::shared().resetToDefaults();
    resetKit();
}

// connect() makes a client only when the network is reachable, an address is set and no attempt or
// connection exists. The factory's count shows whether a call got that far.
void SocketFramesTest::autoCaptureConnectRules()
{
    Testing::VirtualClock clock;
    FakeWebSocketClient::Factory factory;
    FakeReachability reachability(false);
    ScopedInstall<Reachability> installReachability(&reachability);
    resetKit();
    SocketManagerAutoCapture &capture = SocketManagerAutoCapture::shared();
    capture.setSocketURL(ServiceType::face);
    capture.connect(); // offline
    QCOMPARE(factory.createdCount(), 0);
    reachability.setReachable(true);
    // A type without a socket also clears the address set for the face check before it; otherwise
    // this connect() would go there.
    capture.setSocketURL(ServiceType::phone);
    capture.connect(); // no address
    QCOMPARE(factory.createdCount(), 0);
    capture.socketURL = SocketManagerAutoCapture::documentChipURL();
    QCOMPARE(capture.socketURL.path(), QStringLiteral("/document"));
    capture.connect();
    capture.connect(); // an attempt is under way
    QCOMPARE(factory.createdCount(), 1);
    factory.last()->open();
    capture.connect(); // connected
    QCOMPARE(factory.createdCount(), 1);
    QCOMPARE(factory.last()->lastRequest().url, capture.socketURL);
    // The request carries no headers of its own, unlike the frame server's, which sends an Origin.
    QVERIFY(factory.last()->lastRequest().headers.isEmpty());
    resetKit();
}

// The rows differ in which of three effects an event has: on the connected flag, on the delegate
// and on the request log. An error keeps the flag set, a peer close is logged but not passed to
// the delegate, and a plain disconnect is passed on but not logged.
void SocketFramesTest::autoCaptureEventsAndLogCodes_data()
{
    // clang-format off
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("connectedAfter");
    QTest::addColumn<QStringList>("delegateCalls");
    QTest::addColumn<QStringList>("log"); // code, info, screen name

    QTest::newRow("connected") << "connected" << true << QStringList { "connect" }
                               << QStringList { "KQMOB38", "Autocapture Socket connected", "Socket Connected" };
    QTest::newRow("disconnected") << "disconnected" << false << QStringList { "disconnect" } << QStringList {};
    QTest::newRow("text") << "text" << true << QStringList { "receive:{\"result\":1}" } << QStringList {};
    QTest::newRow("error") << "error" << true << QStringList { "fail" }
                           << QStringList { "KQMOB18", "onFailure: refused", "" };
    // A cancelled socket reaches the delegate through the same callback as an error; the log code
    // and the connected flag tell the two apart.
    QTest::newRow("cancelled") << "cancelled" << false << QStringList { "fail" }
                               << QStringList { "KQMOB38", "Autocapture Socket cancelled", "Socket Canceld" };
    QTest::newRow("peer closed") << "peer closed" << false << QStringList {}
                                 << QStringList { "KQMOB38", "Autocapture Socket peer closed", "Socket Peer closed" };
    QTest::newRow("not viable") << "not viable" << true << QStringList {} << QStringList {};
    // clang-format on
}

void SocketFramesTest::autoCaptureEventsAndLogCodes()
{
    QFETCH(QString, event);
    QFETCH(bool, connectedAfter);
    QFETCH(QStringList, delegateCalls);
    QFETCH(QStringList, log);

    Testing::VirtualClock clock;
    FakeWebSocketClient::Factory factory;
    resetKit();
    requestReference = "ref-42";
    // The log capture and the delegate are in place before connect(), so nothing the socket
    // reports can be missed.
    LogCapture logs;
    CaptureScreen screen;
    SocketManagerAutoCapture &capture = SocketManagerAutoCapture::shared();
    capture.delegate = &screen;
    capture.setSocketURL(ServiceType::face);
    capture.connect();
    FakeWebSocketClient *client = factory.last();
    client->deliver(WebSocketEvent::ViabilityChanged { true });
    // Viability alone already sets the flag, before any Connected event. The "connected" row
    // therefore tests the callback and the log record, not the change of the flag.
    QVERIFY(capture.isConnected);
    // The other events are meant to hit a socket that is fully connected. The traces of connecting
    // are cleared, so what is left afterwards comes from the event under test.
    if (event != "connected") {
        client->deliver(WebSocketEvent::Connected {});
        screen.calls.clear();
        logs.entries.clear();
    }

    if (event == "connected")
        client->deliver(WebSocketEvent::Connected {});
    else if (event == "disconnected")
        client->closeFromServer(1000);
    else if (event == "text")
        client->receive("{\"result\":1}");
    else if (event == "error")
        client->deliver(WebSocketEvent::Error { "refused" });
    else if (event == "cancelled")
        client->deliver(WebSocketEvent::Cancelled {});
    else if (event == "peer closed")
        client->deliver(WebSocketEvent::PeerClosed {});
    else if (event == "not viable")
        client->deliver(WebSocketEvent::ViabilityChanged { false });

    QCOMPARE(capture.isConnected, connectedAfter);
    QCOMPARE(screen.calls, delegateCalls);
    if (log.isEmpty()) {
        QVERIFY(logs.entries.isEmpty());
    } else {
        // Exactly one record is allowed, so an event that logged twice would fail here. The
        // reference set at the top must come along as its request id.
        QCOMPARE(logs.entries.size(), 1);
        QCOMPARE(logs.entries.first().mid(0, 3), log);
        QCOMPARE(logs.entries.first().at(3), QStringLiteral("ref-42"));
    }
    resetKit();
}

void SocketFramesTest::autoCaptureTalksPlainJson()
{
    SocketFixture fixture;
    isConsentGiven = true;
    // The simulator hands these out in order, one for each text it gets, so two writes bring two
    // replies.
    fixture.endpoints->setAutoCaptureReplies({ "{\"result\":\"wait\"}", "{\"result\":\"capture\"}" });
    CaptureScreen screen;
    SocketManagerAutoCapture &capture = SocketManagerAutoCapture::shared();
    capture.delegate = &screen;
    // The space has to survive encoding in the address and decoding on the server's side.
    encryptedId = "enc 7";
    capture.setSocketURL(ServiceType::document);
    capture.connect();
    QVERIFY(SocketFixture::waitFor([&] { return capture.isConnected; }));
    QCOMPARE(fixture.endpoints->connections(Endpoint::AutoCapture)
                 .first()
                 .query.queryItemValue("reference", QUrl::FullyDecoded),
        QStringLiteral("enc 7"));
    QVERIFY(capture.write("{\"frame\":1}"));
    QVERIFY(capture.write("{\"frame\":2}"));
    // Three calls are expected: the connect and one for each reply. Waiting for both replies makes
    // the exact list below independent of timing.
    QVERIFY(SocketFixture::waitFor([&] { return screen.calls.size() == 3; }));
    QCOMPARE(
        screen.calls, (QStringList { "connect", "receive:{\"result\":\"wait\"}", "receive:{\"result\":\"capture\"}" }));
    // The texts arrive exactly as written, without the "42" prefix, event name or number that the
    // frame server's messages carry.
    QCOMPARE(fixture.received(Endpoint::AutoCapture), (QStringList { "{\"frame\":1}", "{\"frame\":2}" }));
}

// Connected sockets carry no frame and no proof while the person's consent is due: the frame
// server's are dropped (their numbers used up), the auto-capture socket writes nothing. Once
// consent is given the next ones go.
void SocketFramesTest::framesWaitForTheConsent()
{
    SocketFixture fixture;
    SocketManagerNSServer &frames = SocketManagerNSServer::shared();
    SocketManagerAutoCapture &capture = SocketManagerAutoCapture::shared();
    capture.setSocketURL(ServiceType::document);
    frames.connect();
    capture.connect();
    QVERIFY(SocketFixture::waitFor([&] { return frames.isConnected && capture.isConnected; }));

    frames.emitCaptureFrame(frame(1));
    // The two managers report a refusal differently: write() returns false, while
    // emitCaptureFrame() returns nothing and the lost frame shows only as a used number.
    QVERIFY(!capture.write("{\"frame\":1}"));
    QCOMPARE(frames.countInt, 1);

    // Both sockets are already open, so consent must be looked up at each send and not just once
    // on connecting.
    isConsentGiven = true;
    frames.emitCaptureFrame(frame(2));
    QVERIFY(capture.write("{\"frame\":2}"));
    QVERIFY(SocketFixture::waitFor([&] {
        return fixture.endpoints->events(Endpoint::FrameServer, "capture_frame").size() == 1
            && fixture.received(Endpoint::AutoCapture).size() == 1;
    }));
    const auto events = fixture.endpoints->events(Endpoint::FrameServer, "capture_frame");
    QCOMPARE(events.first().payload.toObject().value("frame").toString(), QStringLiteral("f2"));
    // Number 1 went to the frame that was held back, so the first one the server sees is number 2.
    QCOMPARE(events.first().ackId, 2);
    // The text refused earlier is not kept for later: after consent only the second one arrives.
    QCOMPARE(fixture.received(Endpoint::AutoCapture), QStringList { "{\"frame\":2}" });
}

QTEST_GUILESS_MAIN(SocketFramesTest)
#include "tst_socketframes.moc"
