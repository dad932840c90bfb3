// The simulator's socket side: scenario section and event reading, which the other socket
// tests rely on.
#include "simulator/Simulator.h"
#include "simulator/SocketEndpoints.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWebSocket>

using NimbraPro::Sim::Simulator;
using NimbraPro::Sim::SocketEndpoints;
using Endpoint = SocketEndpoints::Endpoint;

namespace {

// A bare client that records what the simulator sends it.
struct Client
{
    // The handler is connected before open(), so even a greeting sent right on connecting is
    // recorded. It captures this, so a Client has to stay where it was built.
    explicit Client(const QUrl &url)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) { texts << text; });
        socket.open(url);
    }
    // The count is the total since the client was made, not the number of new texts: waitFor(3)
    // after waitFor(1) waits for two more. Extra texts also satisfy it, so a test that forbids
    // them has to compare the size or the list as well.
    bool waitFor(int count)
    {
        return NimbraPro::Testing::waitUntil([&] { return texts.size() >= count; });
    }
    QWebSocket socket;
    QStringList texts;
};

// The two parts are joined as plain text, so callers bring the leading slash and a query that is
// already encoded.
QUrl address(const SocketEndpoints &endpoints, const QString &pathAndQuery)
{
    return QUrl(endpoints.hostUrl().toString() + pathAndQuery);
}

} // namespace

class SocketEndpointsTest : public QObject
{
    Q_OBJECT

private slots:
    void parseEvent_data();
    void parseEvent();
    void scenarioSection();
    void scenarioErrorsApplyNothing_data();
    void scenarioErrorsApplyNothing();
    void engineIOEndpointsOpenAndConnect();
};

// The rows fix how a text is split: "42" marks an event, digits after it are the acknowledgement
// number, and a JSON array follows. An empty payload column stands for "no object given".
void SocketEndpointsTest::parseEvent_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isEvent");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("ackId"); // -1: none
    QTest::addColumn<QString>("payload");
    QTest::newRow("named") << "42[\"logs\",{\"a\":1}]" << true << "logs" << qint64(-1) << "{\"a\":1}";
    // Only the first two digits are the packet type, so "4217[" reads as type 42 with number 17.
    QTest::newRow("numbered") << "4217[\"capture_frame\",{\"f\":\"x\"}]" << true << "capture_frame" << qint64(17)
                              << "{\"f\":\"x\"}";
    // An array that starts with an object is still an event: the name stays empty and that object
    // becomes the payload.
    QTest::newRow("nameless") << "42[{\"verification_status\":\"request.received\"}]" << true << "" << qint64(-1)
                              << "{\"verification_status\":\"request.received\"}";
    QTest::newRow("name only") << "42[\"ping\"]" << true << "ping" << qint64(-1) << "";
    QTest::newRow("namespace connect") << "40/," << false << "" << qint64(-1) << "";
    QTest::newRow("plain JSON") << "{\"event\":\"request.pending\"}" << false << "" << qint64(-1) << "";
    // The prefix alone is not enough. The array is cut off here, so the text must not count as an
    // event even though it starts with "42" and a name.
    QTest::newRow("broken") << "42[\"logs\"," << false << "" << qint64(-1) << "";
    // clang-format on
}

void SocketEndpointsTest::parseEvent()
{
    QFETCH(QString, text);
    QFETCH(bool, isEvent);
    QFETCH(QString, name);
    QFETCH(qint64, ackId);
    QFETCH(QString, payload);
    const auto event = SocketEndpoints::parseEvent(text);
    // Comparing this first makes a missing event fail the test before anything is read from it.
    // Rows that expect no event stop at the return below, and their other columns go unused.
    QCOMPARE(bool(event), isEvent);
    if (!event)
        return;
    QCOMPARE(event->name, name);
    QCOMPARE(event->ackId.value_or(-1), ackId);
    const QString written = event->payload.isObject()
        ? QString::fromUtf8(QJsonDocument(event->payload.toObject()).toJson(QJsonDocument::Compact))
        : QString();
    QCOMPARE(written, payload);
}

// One scenario is checked through five kinds of connection, since its settings surface in
// different places: on connecting, after the namespace connect, or only as a reply to a text.
void SocketEndpointsTest::scenarioSection()
{
    Simulator simulator;
    QVERIFY(simulator.start());
    SocketEndpoints endpoints(simulator.socketServer());
    const QByteArray scenario = R"({"routes": [], "sockets": {
        "backsideRequired": false, "sessionId": "s-9",
        "customerVerificationUrl": "https://app.example.test/verify/abc",
        "autoCaptureReplies": [{"result": "wait"}, "plain"], "answerFramePings": false}})";
    QVERIFY(simulator.loadScenarioData(scenario));
    QString error;
    // The section has to be applied before the first client opens, because the customer endpoint
    // uses the verification address as soon as someone connects.
    QVERIFY2(endpoints.applyScenario(simulator.scenario(), &error), qPrintable(error));

    Client customer(address(endpoints, "/api/sdk/websocket/?q1=x"));
    QVERIFY(customer.waitFor(1));
    QCOMPARE(customer.texts.first(),
        QStringLiteral("{\"event\":\"request.pending\",\"verification_url\":\"https://app.example.test/verify/abc\"}"));

    // This endpoint sends no greeting, so there is no first text to wait for; the socket state
    // shows when sending may begin.
    Client capture(address(endpoints, "/face"));
    QVERIFY(NimbraPro::Testing::waitUntil([&] { return capture.socket.state() == QAbstractSocket::ConnectedState; }));
    capture.socket.sendTextMessage("{\"frame\":1}");
    capture.socket.sendTextMessage("{\"frame\":2}");
    capture.socket.sendTextMessage("{\"frame\":3}");
    // Replies are used up in order, one for a frame. Three frames meet two replies, so the third
    // gets none, and draining the events gives a surplus reply time to show up before the exact
    // comparison. An object in the list goes out as compact JSON, a string as it stands without
    // quotes.
    QVERIFY(capture.waitFor(2));
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(capture.texts, (QStringList { "{\"result\":\"wait\"}", "plain" }));
    QCOMPARE(endpoints.received(Endpoint::AutoCapture).size(), 3);

    Client main(address(endpoints, "/v2.0/?EIO=4&transport=websocket"));
    QVERIFY(main.waitFor(1));
    main.socket.sendTextMessage("40/,");
    main.socket.sendTextMessage("42[\"is-backside-required\",{\"country\":\"gb\",\"supported_types\":\"passport\"}]");
    // The event's reply is at index 2 because the open packet and the answer to "40/," come before
    // it.
    QVERIFY(main.waitFor(3));
    QCOMPARE(main.texts.at(2), QStringLiteral("42[\"is-backside-required\",{\"isBacksideProofRequired\":false}]"));

    Client logs(address(endpoints, "/socket.io/?EIO=4&transport=websocket"));
    QVERIFY(logs.waitFor(1));
    // The session is announced only after the namespace connect, so without this text the third
    // message would not come.
    logs.socket.sendTextMessage("40/,");
    QVERIFY(logs.waitFor(3));
    QCOMPARE(logs.texts.at(2), QStringLiteral("42[\"sessionCreated\",{\"message\":\"s-9\"}]"));

    Client frames(address(endpoints, "/v1.1/?EIO=3&transport=websocket"));
    // Two texts arrive here without the client writing: the open packet and the "40". A size still
    // at 2 after the ping therefore means that nothing answered it.
    QVERIFY(frames.waitFor(2));
    frames.socket.sendTextMessage("2");
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(frames.texts.size(), 2); // no pong: pings go unanswered
}

// The object rows also carry a valid sessionId, so a section applied only up to its faulty entry
// would give itself away by announcing session "s".
void SocketEndpointsTest::scenarioErrorsApplyNothing_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("sockets");
    QTest::newRow("unknown key") << QByteArray(R"({"sessionId": "s", "sessionIdd": "t"})");
    QTest::newRow("not an object") << QByteArray(R"([])");
    QTest::newRow("wrong type") << QByteArray(R"({"sessionId": "s", "backsideRequired": "yes"})");
    QTest::newRow("bad reply") << QByteArray(R"({"sessionId": "s", "autoCaptureReplies": [1]})");
    // clang-format on
}

void SocketEndpointsTest::scenarioErrorsApplyNothing()
{
    QFETCH(QByteArray, sockets);
    Simulator simulator;
    QVERIFY(simulator.start());
    SocketEndpoints endpoints(simulator.socketServer());
    // Wrapping the text as the value of "s" lets the array row and the object rows pass through
    // the same parsing and come out as one JSON value.
    const QJsonObject scenario { { "sockets",
        QJsonDocument::fromJson("{\"s\":" + sockets + "}").object().value("s") } };
    QString error;
    QVERIFY(!endpoints.applyScenario(scenario, &error));
    QVERIFY(error.startsWith("sockets") || error.contains("\"sockets\""));

    Client logs(address(endpoints, "/socket.io/"));
    QVERIFY(logs.waitFor(1));
    logs.socket.sendTextMessage("40/,");
    QVERIFY(logs.waitFor(2));
    // The two texts are the open packet and the connect answer. Draining gives a wrongly announced
    // session time to arrive before the size is compared.
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(logs.texts.size(), 2); // no session announced
}

// No EIO query is given, so the form of the open packet follows from the path alone: "/v2.0/"
// answers with maxPayload, "/v1.1/" without it and with an unasked "40" behind it.
void SocketEndpointsTest::engineIOEndpointsOpenAndConnect()
{
    Simulator simulator;
    QVERIFY(simulator.start());
    SocketEndpoints endpoints(simulator);
    Client main(address(endpoints, "/v2.0/"));
    Client frames(address(endpoints, "/v1.1/"));
    QVERIFY(main.waitFor(1));
    QVERIFY(frames.waitFor(2));
    // The open packet is the digit 0 followed by JSON, so the first character is cut off before
    // parsing.
    const QJsonObject open4 = QJsonDocument::fromJson(main.texts.first().mid(1).toUtf8()).object();
    QVERIFY(main.texts.first().startsWith('0'));
    QVERIFY(open4.value("sid").isString());
    QVERIFY(open4.contains("maxPayload"));
    const QJsonObject open3 = QJsonDocument::fromJson(frames.texts.first().mid(1).toUtf8()).object();
    QVERIFY(open3.value("sid").isString());
    QVERIFY(!open3.contains("maxPayload"));
    QCOMPARE(frames.texts.at(1), QStringLiteral("40"));
    // The direction of the heartbeat differs: on the frame server the client sends "2" and gets
    // "3" back, while on the main endpoint the "2" comes from the server.
    frames.socket.sendTextMessage("2");
    QVERIFY(frames.waitFor(3));
    QCOMPARE(frames.texts.at(2), QStringLiteral("3"));
    QCOMPARE(endpoints.ping(Endpoint::Main), 1);
    QVERIFY(main.waitFor(2));
    QCOMPARE(main.texts.at(1), QStringLiteral("2"));
    QCOMPARE(endpoints.connections(Endpoint::Main).size(), 1);
    QCOMPARE(endpoints.connections(Endpoint::FrameServer).first().received, QStringList { "2" });
}

QTEST_GUILESS_MAIN(SocketEndpointsTest)
#include "tst_socketendpoints.moc"
