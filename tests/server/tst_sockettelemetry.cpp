/*
 * Checks how screen logs and behaviour records travel from BehaviouralManager into the string
 * queue of SocketHelperVKQ, and from there over the logs socket. With the switch off, texts pile
 * up in the queue and no connection is made; with it on, they leave in queue order once the socket
 * has opened. Tests that need a peer use SocketFixture and its simulated endpoints, while the
 * others read the queue or the built JSON directly. The kit's state is global and shared between
 * tests, hence the many resets.
 */
#include "SocketFixture.h"

#include "NimbraPro/KitState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/FakeWebSocketClient.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/SocketHelperVKQ.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace NimbraPro;
using Endpoint = SocketFixture::Endpoint;
using OpenPacket = Sim::SocketEndpoints::OpenPacket;

namespace {

// The payload of a queued or received logs-socket event.
QJsonObject payloadOf(const QString &text, const QString &expectedName)
{
    // Text that does not parse, or an event of another name, gives an empty object. Lookups in the
    // callers then yield undefined values and their comparisons fail, rather than the test
    // crashing on a missing event.
    const auto event = Sim::SocketEndpoints::parseEvent(text);
    if (!event || event->name != expectedName)
        return {};
    return event->payload.toObject();
}

// Clears the kit's global state on both sides of a test. Declare it after the fixture or clock:
// locals are destroyed in reverse order, so the closing reset then runs while those still exist. A
// failing QCOMPARE or QVERIFY returns from the test at once, and the destructor runs even then.
struct CoreReset
{
    CoreReset() { resetKit(); }
    ~CoreReset()
    {
        // The phone profile is put back too, because screenLogContents installs a dark one while
        // brightnessText expects the mode Light.
        resetKit();
        DeviceProfile::setCurrent(DeviceProfile::phone());
    }
};

} // namespace

class SocketTelemetryTest : public QObject
{
    Q_OBJECT

private slots:
    void switchOffKeepsEverythingQueued();
    void queueKeepsNewestThousand();
    void switchOnSendsQueuedTextsAfterOpen();
    void openPacketWithoutSidNeverOpens();
    void sessionCreated_data();
    void sessionCreated();
    void screenLogContents();
    void brightnessText_data();
    void brightnessText();
    void noScreenNoLogNoMeasurement();
    void lifecycleRecordsGoOutInOneList();
    void flushWithoutRecordsSendsNothing();
    void alertActionRecord();
    void wirelessInterfaces_data();
    void wirelessInterfaces();
};

void SocketTelemetryTest::switchOffKeepsEverythingQueued()
{
    SocketFixture fixture;
    CoreReset core;
    // One log per screen makes 100 texts. The resume record below becomes one more when its flush
    // runs, hence the 101 expected.
    for (int index = 0; index < 100; ++index) {
        currentScreenId = QStringLiteral("Screen%1").arg(index);
        sendScreenLog();
    }
    BehaviouralManager::shared().recordAppResumed();
    fixture.advance(1.0);
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(SocketHelperVKQ::shared().stringQueue.size(), 101);
    QVERIFY(!SocketHelperVKQ::shared().socket());
    QCOMPARE(fixture.connectionCount(Endpoint::Logs), 0);
    QCOMPARE(payloadOf(SocketHelperVKQ::shared().stringQueue.elements.at(7), "logs")
                 .value("logs")
                 .toObject()
                 .value("screen_id"),
        QJsonValue("Screen7"));
}

void SocketTelemetryTest::queueKeepsNewestThousand()
{
    Testing::VirtualClock clock;
    FakeWebSocketClient::Factory factory;
    resetKit();
    for (int index = 0; index < 1005; ++index)
        SocketHelperVKQ::shared().send(QString::number(index));
    // The queue holds 1000 texts and drops from the front: of 0 to 1004 the five oldest, 0 to 4,
    // are gone, so 5 comes first and 1004 last.
    QCOMPARE(SocketHelperVKQ::shared().stringQueue.size(), 1000);
    QCOMPARE(SocketHelperVKQ::shared().stringQueue.elements.first(), QStringLiteral("5"));
    QCOMPARE(SocketHelperVKQ::shared().stringQueue.elements.last(), QStringLiteral("1004"));
    QCOMPARE(factory.createdCount(), 0);
    resetKit();
}

void SocketTelemetryTest::switchOnSendsQueuedTextsAfterOpen()
{
    SocketFixture fixture;
    CoreReset core;
    fixture.endpoints->setSessionId("session-abc");
    currentScreenId = "ConsentViewController";
    sendScreenLog(); // switch off: waits
    // Recording only stores the event; flushEvents turns the stored records into one queued text.
    // With the screen log before it the queue holds two.
    BehaviouralManager::shared().recordLifecycleEvent("on_pause");
    BehaviouralManager::shared().flushEvents();
    QCOMPARE(SocketHelperVKQ::shared().stringQueue.size(), 2);
    QCOMPARE(fixture.connectionCount(Endpoint::Logs), 0);

    isLogsSocketEnabled = true;
    currentScreenId = "ResultViewController";
    sendScreenLog();
    // In Socket.IO's wire format 4 marks an Engine.IO message and 0 a connect request, here for
    // the namespace /. Its arrival shows that the handshake has begun, not that queued texts may
    // go out yet.
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Logs).contains("40/,"); }));
    const auto connection = fixture.endpoints->connections(Endpoint::Logs).first();
    QCOMPARE(connection.path, QStringLiteral("/socket.io/"));
    QCOMPARE(connection.query.queryItemValue("EIO"), QStringLiteral("4"));
    QCOMPARE(connection.query.queryItemValue("transport"), QStringLiteral("websocket"));
    QVERIFY(SocketFixture::waitFor([] { return behaviourSessionId == QLatin1String("session-abc"); }));

    // An Engine.IO 4 client must answer a ping with the packet 3. That pong and the connect
    // request are the two texts counted below, so the queue is still held back at this point.
    fixture.endpoints->ping(Endpoint::Logs);
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Logs).contains("3"); }));
    QCOMPARE(fixture.received(Endpoint::Logs).size(), 2); // nothing else before the open
    // The queue is released after a delay on the virtual clock. Its three texts then join the
    // connect request and the pong, which makes five.
    fixture.advance(0.3);
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Logs).size() == 5; }));
    // Skips the connect request and the pong. The rest must follow queue order: the log made while
    // the switch was off, the list of records, then the log made with it on.
    const QStringList texts = fixture.received(Endpoint::Logs).mid(2);
    QCOMPARE(payloadOf(texts.at(0), "logs").value("logs").toObject().value("screen_id"),
        QJsonValue("ConsentViewController"));
    QCOMPARE(payloadOf(texts.at(1), "user_events").value("logs").toArray().size(), 1);
    QCOMPARE(
        payloadOf(texts.at(2), "logs").value("logs").toObject().value("screen_id"), QJsonValue("ResultViewController"));
}

void SocketTelemetryTest::openPacketWithoutSidNeverOpens()
{
    SocketFixture fixture;
    // An Engine.IO open packet normally carries the session id as sid. Without it the kit may
    // count as connected but not as open, and sending depends on open.
    fixture.endpoints->setOpenPacket(Endpoint::Logs, OpenPacket::WithoutSid);
    isLogsSocketEnabled = true;
    SocketHelperVKQ::shared().send("42[\"logs\",{}]");
    QVERIFY(SocketFixture::waitFor([] { return SocketHelperVKQ::shared().socketConnect; }));
    // Seven seconds go far beyond the 0.3 that release the queue in
    // switchOnSendsQueuedTextsAfterOpen, so a late opening would show. The text must stay queued,
    // not be dropped.
    fixture.advance(7.0);
    QVERIFY(!SocketHelperVKQ::shared().socketOpen);
    QVERIFY(fixture.received(Endpoint::Logs).isEmpty());
    QCOMPARE(SocketHelperVKQ::shared().stringQueue.size(), 1);
}

void SocketTelemetryTest::sessionCreated_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    // A row expecting "before" describes a text that must leave the session id alone, since the
    // test sets that value first. Only a sessionCreated event whose payload is an object with a
    // text under message replaces it.
    QTest::addColumn<QString>("expected");
    QTest::newRow("message") << "42[\"sessionCreated\",{\"message\":\"abc\"}]"
                             << "abc";
    QTest::newRow("no message") << "42[\"sessionCreated\",{\"other\":\"abc\"}]"
                                << "before";
    QTest::newRow("message not text") << "42[\"sessionCreated\",{\"message\":7}]"
                                      << "before";
    QTest::newRow("other event") << "42[\"other\",{\"message\":\"abc\"}]"
                                 << "before";
    QTest::newRow("not an object") << "42[\"sessionCreated\",\"abc\"]"
                                   << "before";
    // clang-format on
}

void SocketTelemetryTest::sessionCreated()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    resetKit();
    behaviourSessionId = "before";
    SocketHelperVKQ::shared().handleSessionCreated(text);
    QCOMPARE(behaviourSessionId, expected);
    resetKit();
}

void SocketTelemetryTest::screenLogContents()
{
    Testing::VirtualClock clock;
    resetKit();
    CoreReset core;
    auto service = std::make_shared<ServiceModel>();
    service->service = ServiceType::document;
    ServicesConfiguration::shared().currentService = service;
    // The service name is looked up through the phrase whose id serviceScreenId gives. The phrase
    // is HTML: its bold tags must vanish and its entity become a plain ampersand.
    PhraseManager::shared().phrasesArray
        = { PhraseModel { serviceScreenId(ServiceType::document), "<b>Document</b> &amp; check" } };
    DeviceProfile profile = DeviceProfile::phone();
    profile.darkMode = true;
    DeviceProfile::setCurrent(profile);
    requestReference = "ref-7";
    currentScreenId = "ProofCapturingViewController";
    // Opened 1500 ms before the virtual now. The clock stands still from here to the checks, so
    // open and close time differ by exactly 1500.
    screenOpenTime = clock.scheduler().nowMs() - 1500;

    const QJsonObject log = BehaviouralManager::shared().makeScreenLog();
    const qint64 now = clock.scheduler().nowMs();
    QCOMPARE(log.value("reference"), QJsonValue("ref-7"));
    QCOMPARE(log.value("source"), QJsonValue("ios"));
    QCOMPARE(log.value("end_time").toInteger(), now);
    const QJsonObject logs = log.value("logs").toObject();
    QCOMPARE(logs.value("screen_id"), QJsonValue("ProofCapturingViewController"));
    QCOMPARE(logs.value("service_name"), QJsonValue("Document & check"));
    QCOMPARE(logs.value("screen_open_time").toInteger(), now - 1500);
    QCOMPARE(logs.value("screen_close_time").toInteger(), now);
    const QJsonObject device = logs.value("device_info").toObject();
    QCOMPARE(device.value("time_stamp").toInteger(), now);
    QCOMPARE(device.value("display").toObject(), (QJsonObject { { "mode", "Dark" }, { "screenbrightness", "1.0" } }));
    const QJsonObject network = device.value("network_state").toObject();
    QCOMPARE(network.value("network_mode"), QJsonValue(""));
    QVERIFY(network.value("network_bandwidth").isDouble());
    QCOMPARE(network.value("network_bandwidth").toDouble(), 0.0);
    QCOMPARE(network.value("ip_address"), QJsonValue(BehaviouralManager::deviceIPAddress()));
    // QJsonObject returns its keys sorted, hence the alphabetical list. An extra key fails here as
    // well as a missing one.
    QCOMPARE(log.keys(), (QStringList { "end_time", "logs", "reference", "source" }));

    // No current service kind, or no phrase for it: an empty name.
    service->service.reset();
    QCOMPARE(
        BehaviouralManager::shared().makeScreenLog().value("logs").toObject().value("service_name"), QJsonValue(""));
    resetKit();
}

// Whole values keep their decimal, 1.0 and not 1, and 0.3, which has no exact binary form, must
// not show a rounding tail.
void SocketTelemetryTest::brightnessText_data()
{
    // clang-format off
    QTest::addColumn<double>("brightness");
    QTest::addColumn<QString>("text");
    QTest::newRow("full") << 1.0 << "1.0";
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("none") << 0.0 << "0.0";
    QTest::newRow("fraction") << 0.3 << "0.3";
    // clang-format on
}

void SocketTelemetryTest::brightnessText()
{
    QFETCH(double, brightness);
    QFETCH(QString, text);
    resetKit();
    BehaviouralManager::shared().screenBrightness = brightness;
    const QJsonObject display = BehaviouralManager::shared()
                                    .makeScreenLog()
                                    .value("logs")
                                    .toObject()
                                    .value("device_info")
                                    .toObject()
                                    .value("display")
                                    .toObject();
    QCOMPARE(display.value("screenbrightness").toString(), text);
    QCOMPARE(display.value("mode").toString(), QStringLiteral("Light"));
    resetKit();
}

void SocketTelemetryTest::noScreenNoLogNoMeasurement()
{
    SocketFixture fixture;
    CoreReset core;
    int downloads = 0;
    fixture.simulator.addHandler("GET", "/bandwidth", [&downloads](const Sim::Request &) {
        ++downloads;
        return Sim::Reply::text(200, QByteArray(1000, 'x'), "application/octet-stream");
    });
    // After the reset no screen is set, so this call must neither queue a log nor start a
    // download. Draining the events lets a request that was started anyway reach the handler
    // before the count is read.
    sendScreenLog();
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(downloads, 0);
    QVERIFY(SocketHelperVKQ::shared().stringQueue.isEmpty());

    currentScreenId = "ResultViewController";
    sendScreenLog();
    QVERIFY(SocketFixture::waitFor([&] { return downloads == 1; }));
    QCOMPARE(SocketHelperVKQ::shared().stringQueue.size(), 1);
}

void SocketTelemetryTest::lifecycleRecordsGoOutInOneList()
{
    Testing::VirtualClock clock;
    FakeWebSocketClient::Factory factory;
    resetKit();
    requestReference = "ref-life";
    currentScreenId = "ResultViewController";
    behaviourSessionId = "s-1";
    BehaviouralManager &manager = BehaviouralManager::shared();
    // Each cycle stores two records one virtual second apart. The queue is still empty after six,
    // because recording alone does not flush.
    for (int cycle = 0; cycle < 3; ++cycle) {
        manager.recordLifecycleEvent("on_pause");
        clock.advance(1.0);
        manager.recordLifecycleEvent("on_resume");
    }
    QVERIFY(SocketHelperVKQ::shared().stringQueue.isEmpty());
    // Stores a seventh record, another on_resume, and schedules a flush instead of running it at
    // once.
    manager.recordAppResumed();
    QVERIFY(SocketHelperVKQ::shared().stringQueue.isEmpty()); // the flush runs on the next turn
    clock.runDue();
    // The seven records travel as one text, and the flush empties the manager's array so that they
    // are not sent again.
    QCOMPARE(SocketHelperVKQ::shared().stringQueue.size(), 1);
    QVERIFY(manager.eventObjectsArray.isEmpty());

    const QString text = SocketHelperVKQ::shared().stringQueue.elements.first();
    QVERIFY(text.startsWith("42[\"user_events\",{"));
    const QJsonObject list = payloadOf(text, "user_events");
    QCOMPARE(list.value("source"), QJsonValue("ios"));
    QCOMPARE(list.value("reference"), QJsonValue("ref-life"));
    const QJsonArray records = list.value("logs").toArray();
    QStringList types;
    for (const QJsonValue &record : records) {
        const QJsonObject data = record.toObject().value("data").toObject();
        QCOMPARE(data.value("behavior_type"), QJsonValue("lifecycle_event"));
        QCOMPARE(data.value("screen_id"), QJsonValue("ResultViewController"));
        QCOMPARE(data.value("session_id"), QJsonValue("s-1"));
        QCOMPARE(data.value("event_data"), QJsonValue(QJsonArray()));
        QVERIFY(record.toObject().value("time_stamp").isDouble());
        types << data.value("type").toString();
    }
    QCOMPARE(types,
        (QStringList { "on_pause", "on_resume", "on_pause", "on_resume", "on_pause", "on_resume", "on_resume" }));
    // Time stamps are in milliseconds. The first pause is at t, the clock moves one second in each
    // of three cycles, and the last resume is at t + 3000.
    QCOMPARE(records.first().toObject().value("time_stamp").toInteger() + 3000,
        records.last().toObject().value("time_stamp").toInteger());
    resetKit();
}

void SocketTelemetryTest::flushWithoutRecordsSendsNothing()
{
    Testing::VirtualClock clock;
    resetKit();
    // Both ways into a flush are tried, the direct call and the scheduled one. Neither may queue a
    // text with an empty list.
    BehaviouralManager::shared().flushEvents();
    BehaviouralManager::shared().scheduleFlush();
    clock.runDue();
    QVERIFY(SocketHelperVKQ::shared().stringQueue.isEmpty());
    resetKit();
}

void SocketTelemetryTest::alertActionRecord()
{
    Testing::VirtualClock clock;
    resetKit();
    BehaviouralManager &manager = BehaviouralManager::shared();
    // The details come back unchanged under event_data. These times do not fit in 32 bits, hence
    // qint64 here and toInteger below.
    manager.recordAlertAction("InternetIssuePopUp",
        { { "presnetationTime", qint64(1767225600000) }, { "actionType", "confirm" },
            { "dismisstime", qint64(1767225601234) } });
    const QJsonObject data = manager.eventObject.value("data").toObject();
    QCOMPARE(data.value("behavior_type"), QJsonValue("alertActions"));
    QCOMPARE(data.value("type"), QJsonValue("InternetIssuePopUp"));
    QCOMPARE(data.value("event_data").toObject().value("presnetationTime").toInteger(), qint64(1767225600000));
    QCOMPARE(data.value("event_data").toObject().value("dismisstime").toInteger(), qint64(1767225601234));
    QCOMPARE(manager.eventObjectsArray.size(), 1);
    clock.runDue();
    QVERIFY(SocketHelperVKQ::shared().stringQueue.isEmpty()); // no flush of its own
    resetKit();
}

// en0 counts and en2 does not, so the letters en alone cannot be the rule.
void SocketTelemetryTest::wirelessInterfaces_data()
{
    // clang-format off
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("wireless");
    QTest::newRow("phone Wi-Fi") << "en0" << true;
    QTest::newRow("phone cellular") << "pdp_ip0" << true;
    QTest::newRow("Linux Wi-Fi") << "wlp2s0" << true;
    QTest::newRow("Linux mobile broadband") << "wwan0" << true;
    QTest::newRow("phone second interface") << "en2" << false;
    QTest::newRow("loopback") << "lo" << false;
    QTest::newRow("wired") << "eth0" << false;
    // clang-format on
}

void SocketTelemetryTest::wirelessInterfaces()
{
    QFETCH(QString, name);
    QFETCH(bool, wireless);
    QCOMPARE(BehaviouralManager::isWirelessInterface(name), wireless);
}

QTEST_GUILESS_MAIN(SocketTelemetryTest)
#include "tst_sockettelemetry.moc"
