/*
 * Drives the shared SocketHelper through connecting, opening, queueing, closing and reconnecting,
 * and checks the texts that reach the other side. Many tests use a SocketFixture with a simulated
 * server, wait for traffic with waitFor and move virtual time with advance; others install a fake
 * client factory to place each packet by hand. The usual path is that a text is queued, a
 * connection is made, the server's open packet is answered with "40/,", and 0.3 s later the queue
 * is written out in order. The helper, settings and request log are shared objects, so the tests
 * without a fixture call resetKit themselves around their work.
 */
#include "SocketFixture.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/platform/FakeWebSocketClient.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/server/EngineIOFraming.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketHelper.h"

#include <QJsonDocument>
#include <QThread>
#include <QWidget>

using namespace NimbraPro;
using Endpoint = SocketFixture::Endpoint;
using OpenPacket = Sim::SocketEndpoints::OpenPacket;

namespace {

// Keeps each answer in order of arrival, so a test can tell "no answer" (an empty list) from
// "answered false" and can notice an answer given twice.
class Asker : public BacksideProofRequireOrNotDelegate
{
public:
    void backsideProofRequired(bool required) override { answers.append(required); }
    QList<bool> answers;
};

// Texts the kit wrote on the main socket after the namespace connect.
QStringList afterConnect(const QStringList &texts)
{
    // Without a connect text the result is empty, so a caller that takes first() or last() must
    // have waited for texts beyond it. Anything written earlier, such as a pong, is cut off along
    // with the connect text.
    const qsizetype index = texts.indexOf(QStringLiteral("40/,"));
    return index < 0 ? QStringList() : texts.mid(index + 1);
}

} // namespace

class SocketMainTest : public QObject
{
    Q_OBJECT

private slots:
    void addressCarriesEncodedIdAndProtocol_data();
    void addressCarriesEncodedIdAndProtocol();
    void textsWaitForOpenAndKeepTheirOrder();
    void pingIsAnsweredEvenBeforeOpen();
    void openPacketWithoutTextSidNeverOpens_data();
    void openPacketWithoutTextSidNeverOpens();
    void startCompletionRunsOnce_data();
    void startCompletionRunsOnce();
    void secondCheckFindsTheConnectionOpen();
    void startFormsRunTheirWork();
    void oneConnectionAttemptAtATime();
    void disconnectRightAfterOpenKeepsOrderAndReconnects();
    void sendAfterServerCloseReconnects();
    void aClosingClientCountsAsGone();
    void backsideAnswerGoesToLastLivingAsker();
    void backsideAnswerParsing_data();
    void backsideAnswerParsing();
    void requestLogDrainsIntoMainSocket();
    void sendFromAnotherThreadKeepsOrder();
    void queueKeepsNewestTexts();
};

void SocketMainTest::addressCarriesEncodedIdAndProtocol_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("sent"); // how the address carries it
    // The id contains "&q1=x" on purpose. Its ampersand becomes %26 and its equals sign %3D, so
    // the server reads one q1 item holding the whole id, not two items.
    QTest::newRow("id") << QStringLiteral("a+b&q1=x y/é#") << "q1=a%2Bb%26q1%3Dx%20y%2F%C3%A9%23&EIO=4";
    // A start without the host's encrypted id connects before the service has given one.
    QTest::newRow("no id yet") << QString() << "&q1=&EIO=4";
}

void SocketMainTest::addressCarriesEncodedIdAndProtocol()
{
    QFETCH(QString, id);
    QFETCH(QString, sent);
    SocketFixture fixture;
    QVERIFY(fixture.started);
    // Set before connect, because the address built for the connection carries this global.
    encryptedId = id;
    SocketHelper::shared().connect();
    // The wait also guards the next line: first() must not be called on an empty list.
    QVERIFY(SocketFixture::waitFor([&] { return fixture.connectionCount(Endpoint::Main) == 1; }));
    const auto connection = fixture.endpoints->connections(Endpoint::Main).first();
    QCOMPARE(connection.path, QStringLiteral("/v2.0/"));
    QCOMPARE(connection.query.queryItemValue("q1", QUrl::FullyDecoded), encryptedId);
    QCOMPARE(connection.query.queryItemValue("EIO"), QStringLiteral("4"));
    QCOMPARE(connection.query.queryItemValue("transport"), QStringLiteral("websocket"));
    // An unescaped ampersand in the id would raise this count to 4.
    QCOMPARE(connection.query.queryItems().size(), 3);
    // The id cannot add items or a fragment of its own.
    const QString raw = SocketHelper::shared().socketURL()->toString(QUrl::FullyEncoded);
    QVERIFY2(raw.endsWith(sent), qPrintable(raw));
}

void SocketMainTest::textsWaitForOpenAndKeepTheirOrder()
{
    SocketFixture fixture;
    SocketHelper &helper = SocketHelper::shared();
    // There is no call to connect in this test: sending while no connection exists starts one and
    // keeps the text queued.
    helper.send("42[\"first\",{}]");
    helper.send("42[\"second\",{}]");
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).contains("40/,"); }));
    QVERIFY(NimbraPro::Testing::drainEvents());
    // The two flags mark different stages. The first says the connection stands; the second turns
    // true only once the delay after the open packet is over, and until then texts are held back.
    QVERIFY(helper.socketConnect);
    QVERIFY(!helper.socketOpen);
    helper.send("42[\"third\",{}]");
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(fixture.received(Endpoint::Main), QStringList { "40/," });

    // The delay of 0.3 s is split into 0.29 and 0.01: nothing may leave just before its end, and
    // everything must leave at its end.
    fixture.advance(0.29);
    QCOMPARE(fixture.received(Endpoint::Main), QStringList { "40/," });
    fixture.advance(0.01);
    // Four texts: the connect text and the three queued ones.
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).size() == 4; }));
    QCOMPARE(afterConnect(fixture.received(Endpoint::Main)),
        (QStringList { "42[\"first\",{}]", "42[\"second\",{}]", "42[\"third\",{}]" }));
    QVERIFY(helper.stringQueue.isEmpty());

    // Open: written at once.
    helper.send("42[\"fourth\",{}]");
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).size() == 5; }));
    // Still one connection, so none of the sends made during the opening started another.
    QCOMPARE(fixture.connectionCount(Endpoint::Main), 1);
}

void SocketMainTest::pingIsAnsweredEvenBeforeOpen()
{
    SocketFixture fixture;
    // Without an open packet the connection stands but never counts as open, which separates
    // answering pings from flushing the queue.
    fixture.endpoints->setOpenPacket(Endpoint::Main, OpenPacket::None);
    SocketHelper::shared().send("42[\"waiting\",{}]");
    QVERIFY(SocketFixture::waitFor([&] { return SocketHelper::shared().socketConnect; }));
    QCOMPARE(fixture.endpoints->ping(Endpoint::Main), 1);
    // The whole list is compared: the pong goes past the queue, and neither the connect text nor
    // the waiting text was written before it.
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main) == QStringList { "3" }; }));
    QVERIFY(!SocketHelper::shared().socketOpen);
    QCOMPARE(SocketHelper::shared().stringQueue.size(), 1);
}

void SocketMainTest::openPacketWithoutTextSidNeverOpens_data()
{
    // clang-format off
    QTest::addColumn<int>("packet");
    // The open packet needs an sid that is a text. Without one, or with a number in its place, the
    // helper sends no connect text and schedules no opening.
    QTest::newRow("no sid") << int(OpenPacket::WithoutSid);
    QTest::newRow("numeric sid") << int(OpenPacket::NumericSid);
    // clang-format on
}

void SocketMainTest::openPacketWithoutTextSidNeverOpens()
{
    QFETCH(int, packet);
    SocketFixture fixture;
    fixture.endpoints->setOpenPacket(Endpoint::Main, OpenPacket(packet));
    SocketHelper::shared().send("42[\"a\",{}]");
    QVERIFY(SocketFixture::waitFor([&] { return SocketHelper::shared().socketConnect; }));
    QVERIFY(NimbraPro::Testing::drainEvents());
    // One second is well beyond the 0.3 s delay, so an opening scheduled by mistake would have
    // happened by now.
    fixture.advance(1.0);
    // Sending on a connection that stands but is not open only adds to the queue; the count at the
    // end shows that no second attempt was made.
    SocketHelper::shared().send("42[\"b\",{}]");
    QVERIFY(NimbraPro::Testing::drainEvents());
    QVERIFY(!SocketHelper::shared().socketOpen);
    QVERIFY(fixture.received(Endpoint::Main).isEmpty());
    QCOMPARE(SocketHelper::shared().stringQueue.elements, (QStringList { "42[\"a\",{}]", "42[\"b\",{}]" }));
    QCOMPARE(fixture.connectionCount(Endpoint::Main), 1);
}

void SocketMainTest::startCompletionRunsOnce_data()
{
    // clang-format off
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("packet");
    QTest::addColumn<double>("expectedAt");
    QTest::addColumn<bool>("expectedFlag");
    // The helper looks at the connection every 2 s, up to three times. An opening after 0.3 s is
    // found at 2.0, and a connection that never opens is given up at the third look, 6.0, with
    // false.
    QTest::newRow("opens: first check") << true << int(OpenPacket::Normal) << 2.0 << true;
    QTest::newRow("never opens: third check") << true << int(OpenPacket::None) << 6.0 << false;
    QTest::newRow("offline: at once, once") << false << int(OpenPacket::Normal) << 0.0 << false;
    // clang-format on
}

void SocketMainTest::startCompletionRunsOnce()
{
    QFETCH(bool, online);
    QFETCH(int, packet);
    QFETCH(double, expectedAt);
    QFETCH(bool, expectedFlag);
    SocketFixture fixture;
    // Set before connect, since being offline is answered during that call, at time 0.0.
    fixture.reachability.setReachable(online);
    fixture.endpoints->setOpenPacket(Endpoint::Main, OpenPacket(packet));

    QList<QPair<double, bool>> calls;
    const double start = fixture.clock.scheduler().now();
    SocketHelper::shared().connect([&](bool open) { calls.append({ fixture.clock.scheduler().now() - start, open }); });
    // The offline row waits here as well: its completion is told false at once, yet the connection
    // is still made and the connect text is written.
    if (packet == int(OpenPacket::Normal))
        QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).contains("40/,"); }));
    else
        QVERIFY(SocketFixture::waitFor([&] { return SocketHelper::shared().socketConnect; }));
    // Twenty steps of 0.5 s make 10 s, past the last check at 6 s, so a completion that ran again
    // would show up as a second entry.
    for (int step = 0; step < 20; ++step)
        fixture.advance(0.5);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().first, expectedAt);
    QCOMPARE(calls.first().second, expectedFlag);
}

// Uses a fake client, not the server, so that the open packet can arrive between the first check
// at 2 s and the second at 4 s.
void SocketMainTest::secondCheckFindsTheConnectionOpen()
{
    Testing::VirtualClock clock;
    // Installed before the helper connects, so the client it creates is the fake one that last()
    // returns.
    FakeWebSocketClient::Factory factory;
    FakeReachability reachability(true);
    ScopedInstall<Reachability> installReachability(&reachability);
    resetKit();
    ServiceSettings::shared().setValue(ServiceSettings::MainSocketHost, "ws://127.0.0.1:9");
    QList<double> calledAt;
    SocketHelper::shared().connect([&](bool open) {
        QVERIFY(open);
        calledAt.append(clock.scheduler().now());
    });
    const double start = clock.scheduler().now();
    factory.last()->open();
    clock.advance(2.5);
    QVERIFY(calledAt.isEmpty());
    // Arrives at 2.5 s, so the connection counts as open at 2.8 s. The connect text is written at
    // once; only the queue waits for the delay.
    factory.last()->receive("0{\"sid\":\"late\"}");
    QCOMPARE(factory.last()->writtenTexts(), QStringList { "40/," });
    // Runs to 12.5 s, beyond where a third check would fall. The single entry at 4.0 shows that
    // the checks stop once one has succeeded.
    clock.advance(10.0);
    QCOMPARE(calledAt, QList<double> { start + 4.0 });
    // Done while the fake factory, the reachability and the clock still exist, as they are locals
    // that end with this function.
    resetKit();
    ServiceSettings::shared().resetToDefaults();
}

void SocketMainTest::startFormsRunTheirWork()
{
    SocketFixture fixture;
    QList<QVariantMap> logged;
    const QVariantMap request { { "reference", "ref-9" } };
    // Each call adds two entries, the request and then the configs. Missing configs would show up
    // as a map with "none", so they cannot be mistaken for the ones passed in.
    SocketHelper::shared().startVerification(nullptr, request, QVariantMap { { "base_url", "" } }, QVariantMap {},
        [&](const QVariantMap &requestObject, const std::optional<QVariantMap> &configs) {
            logged << requestObject << configs.value_or(QVariantMap { { "none", true } });
        });
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).contains("40/,"); }));
    // 1.9 s and then 0.1 s close in on the first check at 2 s: the work must not run earlier, even
    // though the connection has long been open.
    fixture.advance(1.9);
    QVERIFY(logged.isEmpty());
    fixture.advance(0.1);
    // Two entries in all, so the work ran exactly once.
    QCOMPARE(logged, (QList<QVariantMap> { request, QVariantMap { { "base_url", "" } } }));

    // The customer road presents from the view controller it was given, once.
    QWidget host;
    QList<QWidget *> presentedFrom;
    SocketHelper::shared().startCustomerVerification(&host, [&](QWidget *parent) { presentedFrom << parent; });
    // The connection is already open, but this start also waits for its own first check 2 s later.
    fixture.advance(2.0);
    QCOMPARE(presentedFrom, QList<QWidget *> { &host });
    QCOMPARE(SocketHelper::shared().parentViewController(), &host);
    // Goes past the times of the second and third checks, where a repeated presentation would
    // show.
    fixture.advance(6.0);
    QCOMPARE(presentedFrom.size(), 1);
    // The same address: the open connection is kept.
    QCOMPARE(fixture.connectionCount(Endpoint::Main), 1);
}

void SocketMainTest::oneConnectionAttemptAtATime()
{
    SocketFixture fixture;
    // Keeps the handshake from completing, so the helper stays in its connecting state. It is set
    // before the first send because that send starts the attempt.
    fixture.simulator.socketServer().stallPath("/v2.0/");
    SocketHelper &helper = SocketHelper::shared();
    helper.send("42[\"a\",{}]");
    QVERIFY(SocketFixture::waitFor([&] { return fixture.simulator.socketServer().turnedAwayPaths().size() == 1; }));
    for (int index = 0; index < 5; ++index) {
        helper.send(QStringLiteral("42[\"b%1\",{}]").arg(index));
        fixture.advance(1.0);
    }
    // An explicit flush must not start a second attempt either while one is under way.
    helper.flushQueue();
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(fixture.simulator.socketServer().turnedAwayPaths().size(), 1);
    QVERIFY(helper.isConnecting());
    // Six texts: "a" and the five from the loop, all kept while the attempt hangs.
    QCOMPARE(helper.stringQueue.size(), 6);

    // The handshake times out after 60 s; the next send starts the next attempt.
    fixture.advance(60.0);
    QVERIFY(SocketFixture::waitFor([&] { return !helper.isConnecting(); }));
    // The server has to accept again before the next send, because that send starts the new
    // attempt immediately. The failed attempt did not empty the queue.
    fixture.simulator.socketServer().setAdmission("/v2.0/", Sim::SocketServer::Admission::Accept);
    helper.send("42[\"c\",{}]");
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).contains("40/,"); }));
    fixture.advance(0.3);
    // Eight texts: the connect text, "a", the five from the loop and "c".
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).size() == 8; }));
    QCOMPARE(afterConnect(fixture.received(Endpoint::Main)).first(), QStringLiteral("42[\"a\",{}]"));
    QCOMPARE(afterConnect(fixture.received(Endpoint::Main)).last(), QStringLiteral("42[\"c\",{}]"));
}

void SocketMainTest::disconnectRightAfterOpenKeepsOrderAndReconnects()
{
    SocketFixture fixture;
    SocketHelper &helper = SocketHelper::shared();
    helper.send("42[\"a\",{}]");
    helper.send("42[\"b\",{}]");
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).contains("40/,"); }));
    // The server closes inside the 0.3 s before the connection counts as open.
    fixture.endpoints->closeAll(Endpoint::Main, 1000);
    // The connection is gone, but the flush scheduled by its open packet is still pending and runs
    // when the clock moves on.
    QVERIFY(SocketFixture::waitFor([&] { return !helper.socketConnect; }));
    fixture.advance(0.3);
    // The flush found the connection gone: nothing lost, order kept, a new connection made.
    QCOMPARE(helper.stringQueue.elements, (QStringList { "42[\"a\",{}]", "42[\"b\",{}]" }));
    // No new send was needed: the flush itself starts the second connection because it finds texts
    // waiting.
    QVERIFY(SocketFixture::waitFor([&] { return fixture.connectionCount(Endpoint::Main) == 2; }));
    QVERIFY(SocketFixture::waitFor(
        [&] { return fixture.endpoints->connections(Endpoint::Main).last().received.contains("40/,"); }));
    fixture.advance(0.3);
    QVERIFY(SocketFixture::waitFor(
        [&] { return fixture.endpoints->connections(Endpoint::Main).last().received.size() == 3; }));
    // Each text appears once and in its first order, so the failed flush neither lost nor doubled
    // anything.
    QCOMPARE(fixture.endpoints->connections(Endpoint::Main).last().received,
        (QStringList { "40/,", "42[\"a\",{}]", "42[\"b\",{}]" }));
}

void SocketMainTest::aClosingClientCountsAsGone()
{
    Testing::VirtualClock clock;
    FakeWebSocketClient::Factory factory;
    FakeReachability reachability(true);
    ScopedInstall<Reachability> installReachability(&reachability);
    resetKit();
    ServiceSettings::shared().setValue(ServiceSettings::MainSocketHost, "ws://127.0.0.1:9");
    SocketHelper &helper = SocketHelper::shared();
    helper.connect();
    FakeWebSocketClient *first = factory.last();
    first->open();
    first->receive("0{\"sid\":\"one\"}");
    // Takes the delay from the helper's own constant, so this test still opens the connection if
    // the delay is changed.
    clock.advance(SocketHelper::OpenDelaySeconds);
    QVERIFY(helper.socketOpen);

    // Copied now because the send below releases the first client, after which its pointer must
    // not be used.
    const QUrl address = first->lastRequest().url;

    // The closing handshake has begun; the client has not reported the end yet. The next
    // text opens a new client to the same address at once (the closing one is released).
    helper.disconnect();
    // 1000 is the WebSocket code for a normal closure.
    QCOMPARE(first->disconnectCodes(), QList<quint16> { 1000 });
    helper.send("42[\"after\",{}]");
    QCOMPARE(factory.createdCount(), 2);
    // Two clients were created but one is left, so the closing client was released when its
    // successor was made.
    QCOMPARE(factory.clients().size(), 1);
    FakeWebSocketClient *second = factory.last();
    QCOMPARE(second->lastRequest().url, address);
    second->open();
    second->receive("0{\"sid\":\"two\"}");
    clock.advance(SocketHelper::OpenDelaySeconds);
    // The text sent during the closing went to the new client only, after its connect text and the
    // opening delay.
    QCOMPARE(second->writtenTexts(), (QStringList { "40/,", "42[\"after\",{}]" }));
    resetKit();
    ServiceSettings::shared().resetToDefaults();
}

void SocketMainTest::sendAfterServerCloseReconnects()
{
    SocketFixture fixture;
    SocketHelper &helper = SocketHelper::shared();
    helper.connect();
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).contains("40/,"); }));
    fixture.advance(0.3);
    QVERIFY(helper.socketOpen);
    fixture.endpoints->dropAll(Endpoint::Main);
    // Both flags must fall. If the open flag stayed set, the next send would try to write to a
    // connection that is gone.
    QVERIFY(SocketFixture::waitFor([&] { return !helper.socketConnect && !helper.socketOpen; }));
    // No reconnect timer: nothing happens until something is sent.
    fixture.advance(10.0);
    QCOMPARE(fixture.connectionCount(Endpoint::Main), 1);
    // The text is kept in the queue, starts the second connection and is written there once that
    // one is open.
    helper.send("42[\"after\",{}]");
    QVERIFY(SocketFixture::waitFor([&] { return fixture.connectionCount(Endpoint::Main) == 2; }));
    QVERIFY(SocketFixture::waitFor(
        [&] { return fixture.endpoints->connections(Endpoint::Main).last().received.contains("40/,"); }));
    fixture.advance(0.3);
    QVERIFY(SocketFixture::waitFor(
        [&] { return fixture.endpoints->connections(Endpoint::Main).last().received.contains("42[\"after\",{}]"); }));
}

void SocketMainTest::backsideAnswerGoesToLastLivingAsker()
{
    SocketFixture fixture;
    fixture.endpoints->setBacksideAnswer(true);
    SocketHelper &helper = SocketHelper::shared();
    Asker first;
    auto second = std::make_unique<Asker>();
    // Asking also makes the asker the current delegate, so the second call replaces the first
    // asker before any answer has come.
    helper.askBacksideRequired(&first, "id_card", "GB");
    helper.askBacksideRequired(second.get(), "passport", "Fr");
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).contains("40/,"); }));
    fixture.advance(0.3);
    // Both answers reach the second asker, including the one to the first asker's question:
    // answers go to the current delegate and are not matched to questions.
    QVERIFY(SocketFixture::waitFor([&] { return second->answers.size() == 2; }));
    QCOMPARE(first.answers, QList<bool>());
    const auto questions = fixture.endpoints->events(Endpoint::Main, "is-backside-required");
    QCOMPARE(questions.size(), 2);
    // The country code is sent in lower case: "GB" becomes "gb", and "Fr" becomes "fr" in the
    // second question.
    QCOMPARE(questions.at(0).text,
        QStringLiteral("42[\"is-backside-required\",{\"country\":\"gb\",\"supported_types\":\"id_card\"}]"));
    QCOMPARE(questions.at(1).payload.toObject().value("country").toString(), QStringLiteral("fr"));

    // An asker that is gone hears nothing, and nothing breaks.
    second.reset();
    fixture.endpoints->sendEvent(
        Endpoint::Main, "is-backside-required", QJsonObject { { "isBacksideProofRequired", false } });
    // A ping behind it on the same connection: once its answer is back, the event was handled.
    const qsizetype pongs = fixture.received(Endpoint::Main).count("3");
    fixture.endpoints->ping(Endpoint::Main);
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).count("3") > pongs; }));
    // There is no fallback to the earlier asker once the current one is gone.
    QCOMPARE(first.answers, QList<bool>());
    // Setting the delegate directly is enough to receive later answers, without asking a question.
    helper.delegate = &first;
    fixture.endpoints->sendEvent(
        Endpoint::Main, "is-backside-required", QJsonObject { { "isBacksideProofRequired", false } });
    QVERIFY(SocketFixture::waitFor([&] { return first.answers == QList<bool> { false }; }));
}

void SocketMainTest::backsideAnswerParsing_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<bool>>("expected");
    QTest::newRow("true") << "42[\"is-backside-required\",{\"isBacksideProofRequired\":true}]" << QList<bool> { true };
    QTest::newRow("false") << "42[\"is-backside-required\",{\"isBacksideProofRequired\":false}]"
                           << QList<bool> { false };
    // The text "true" is not converted: only a real JSON Boolean counts as an answer.
    QTest::newRow("text, not Boolean") << "42[\"is-backside-required\",{\"isBacksideProofRequired\":\"true\"}]"
                                       << QList<bool> {};
    QTest::newRow("array payload") << "42[\"is-backside-required\",[true]]" << QList<bool> {};
    QTest::newRow("no entry") << "42[\"is-backside-required\",{}]" << QList<bool> {};
    // The payload is valid here, so only the event name keeps it from being taken as an answer.
    QTest::newRow("other event") << "42[\"other\",{\"isBacksideProofRequired\":true}]" << QList<bool> {};
    QTest::newRow("no JSON") << "42[\"is-backside-required\",nope]" << QList<bool> {};
    // clang-format on
}

void SocketMainTest::backsideAnswerParsing()
{
    QFETCH(QString, text);
    QFETCH(QList<bool>, expected);
    // Needs neither a server nor a clock, since the whole frame with its "42" prefix is handed
    // directly to the handler.
    resetKit();
    Asker asker;
    SocketHelper::shared().delegate = &asker;
    SocketHelper::shared().handleBacksideAnswer(text);
    QCOMPARE(asker.answers, expected);
    // Runs while the asker is still alive, although the helper's delegate points to it.
    resetKit();
}

void SocketMainTest::requestLogDrainsIntoMainSocket()
{
    SocketFixture fixture;
    requestReference = "ref-1";
    // Logged before the main socket exists: waits in the request log.
    RequestLog::shared().sendLog("KQMOB46", QVariantMap { { "url", "x" } });
    RequestLog::shared().sendLog("ref-1", "KQMOB38", QString("second"), "Socket Connected");
    QCOMPARE(RequestLog::shared().pendingRecords().size(), 2);
    // The call alone matters: creating the helper moves the waiting records out of the request
    // log.
    SocketHelper::shared();
    // Empty before anything was written to the server, because the records now wait in the
    // helper's own text queue.
    QVERIFY(RequestLog::shared().pendingRecords().isEmpty());
    RequestLog::shared().sendLog("KQMOB59", QVariantMap { { "n", 3 } });
    // The drained records start the connection, just as ordinary sends do.
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).contains("40/,"); }));
    fixture.advance(0.3);
    // Four texts: the connect text and three records, the last of which was logged after the
    // helper existed.
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).size() == 4; }));
    const QStringList logs = afterConnect(fixture.received(Endpoint::Main));
    QStringList codes;
    for (const QString &text : logs) {
        QVERIFY(text.startsWith("42[\"save-detailed-log\",{"));
        const auto event = Sim::SocketEndpoints::parseEvent(text);
        QVERIFY(event);
        QCOMPARE(event->name, QStringLiteral("save-detailed-log"));
        codes << event->payload.toObject().value("data").toObject().value("status_code").toString();
    }
    // Records logged before the helper existed come first, and the later one follows them.
    QCOMPARE(codes, (QStringList { "KQMOB46", "KQMOB38", "KQMOB59" }));
}

void SocketMainTest::sendFromAnotherThreadKeepsOrder()
{
    SocketFixture fixture;
    SocketHelper &helper = SocketHelper::shared();
    helper.connect();
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).contains("40/,"); }));
    fixture.advance(0.3);
    // QThread::create leaves ownership with the caller, and the captured reference stays valid
    // because the helper is a shared object that outlasts the worker.
    QThread *worker = QThread::create([&helper] {
        for (int index = 0; index < 50; ++index)
            helper.send(QStringLiteral("42[\"n\",%1]").arg(index));
    });
    worker->start();
    // This blocks the main thread and its event loop, so the sends must be able to return without
    // waiting for it. What they handed over is handled during the waitFor below.
    QVERIFY(worker->wait(5000));
    // Only after the wait, since destroying a QThread that is still running ends the program.
    delete worker;
    // 51 texts: the connect text and the 50 from the worker.
    QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).size() == 51; }));
    QStringList expected;
    for (int index = 0; index < 50; ++index)
        expected << QStringLiteral("42[\"n\",%1]").arg(index);
    QCOMPARE(afterConnect(fixture.received(Endpoint::Main)), expected);
}

void SocketMainTest::queueKeepsNewestTexts()
{
    FakeWebSocketClient::Factory factory;
    resetKit();
    ServiceSettings::shared().setValue(ServiceSettings::MainSocketHost, "ws://127.0.0.1:9");
    SocketHelper &helper = SocketHelper::shared();
    // Five more than fit, so the texts "0" to "4" are pushed out and "5" becomes the oldest one
    // kept.
    const qsizetype total = SocketHelper::QueueLimit + 5;
    for (qsizetype index = 0; index < total; ++index)
        helper.send(QString::number(index));
    // The fake client is never opened, so every text stays queued, and the many sends share that
    // one attempt.
    QCOMPARE(factory.createdCount(), 1);
    QCOMPARE(helper.stringQueue.size(), SocketHelper::QueueLimit);
    QCOMPARE(helper.stringQueue.elements.first(), QStringLiteral("5"));
    QCOMPARE(helper.stringQueue.elements.last(), QString::number(total - 1));
    QCOMPARE(helper.stringQueue.droppedCount(), qsizetype(5));
    resetKit();
    ServiceSettings::shared().resetToDefaults();
}

// A test above creates a QWidget, which needs a QApplication, so the main function without a GUI
// would not do here.
QTEST_MAIN(SocketMainTest)
#include "tst_socketmain.moc"
