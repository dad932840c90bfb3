/*
 * Checks, without opening a connection, the text framing, packet classification, text queue,
 * address building and weak delegate slot that socket code is built from. The table-driven slots
 * get their rows from the slot of the same name ending in `_data`, which Qt Test runs first.
 * Frames are already built while the rows are filled, so that test body only compares, whereas the
 * packet and address tests call the code under test once per row. The address test also goes
 * through shared state: it writes the host into the shared service settings, builds the address
 * from there and then resets the settings.
 */
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/WeakDelegate.h"
#include "NimbraPro/server/EngineIOFraming.h"
#include "NimbraPro/server/QueueManager.h"
#include "NimbraPro/server/SocketAddress.h"

#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>
#include <cmath>

using namespace NimbraPro;

namespace {
// Adds nothing of its own: what lets a weak slot notice the end of its target comes from the base
// class.
class Probe : public DelegateLifetime
{ };
} // namespace

class SocketFramingTest : public QObject
{
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void packetTypes_data();
    void packetTypes();
    void compactJsonRefusesWhatJsonCannotHold();
    void queueOrderAndLimit();
    void socketAddresses_data();
    void socketAddresses();
    void weakDelegateEmptiesWithItsDelegate();
};

void SocketFramingTest::frames_data()
{
    // clang-format off
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("expected");
    // "b" is given first but "a" comes out first, because QJsonObject keeps its keys sorted. That
    // fixed order lets the rows compare whole strings. The quote inside the value is escaped,
    // while é stays as it is.
    const QByteArray json = EngineIO::compactJson(QJsonObject { { "b", 1 }, { "a", "é\"x" } });
    QTest::newRow("event") << EngineIO::eventFrame(QLatin1StringView("save-detailed-log"), json)
                           << QString::fromUtf8("42[\"save-detailed-log\",{\"a\":\"é\\\"x\",\"b\":1}]");
    // The number follows the "42" prefix with no separator, so 17 gives "4217[", and the bracket
    // marks where the number ends.
    QTest::newRow("numbered event") << EngineIO::numberedEventFrame(17, QLatin1StringView("capture_frame"), json)
                                    << QString::fromUtf8("4217[\"capture_frame\",{\"a\":\"é\\\"x\",\"b\":1}]");
    QTest::newRow("nameless event") << EngineIO::namelessEventFrame(json)
                                    << QString::fromUtf8("42[{\"a\":\"é\\\"x\",\"b\":1}]");
    QTest::newRow("nameless event from text")
        << EngineIO::namelessEventFrame(QStringView(u"{\"k\":\"v\"}")) << QStringLiteral("42[{\"k\":\"v\"}]");
    // The constants are converted explicitly because a row's value must have exactly the type of
    // its column, here QString.
    QTest::newRow("namespace connect") << QString(EngineIO::ConnectDefaultNamespace) << QStringLiteral("40/,");
    QTest::newRow("ping") << QString(EngineIO::Ping) << QStringLiteral("2");
    QTest::newRow("pong") << QString(EngineIO::Pong) << QStringLiteral("3");
    QTest::newRow("plain ping") << QString(EngineIO::PlainPing) << QStringLiteral("ping");
    // clang-format on
}

void SocketFramingTest::frames()
{
    QFETCH(QString, frame);
    QFETCH(QString, expected);
    QCOMPARE(frame, expected);
}

void SocketFramingTest::packetTypes_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("digit"); // -1: none
    QTest::addColumn<int>("type"); // -1: none
    QTest::newRow("open") << "0{\"sid\":\"x\"}" << 0 << 0;
    QTest::newRow("close") << "1" << 1 << 1;
    QTest::newRow("ping") << "2" << 2 << 2;
    QTest::newRow("pong") << "3probe" << 3 << 3;
    QTest::newRow("message") << "42[\"a\"]" << 4 << 4;
    QTest::newRow("upgrade") << "5" << 5 << 5;
    QTest::newRow("noop") << "6" << 6 << 6;
    // The two columns part here: 7 is read as a digit, yet no packet type belongs to it.
    QTest::newRow("digit beyond the types") << "7" << 7 << -1;
    QTest::newRow("nine") << "9x" << 9 << -1;
    QTest::newRow("empty") << "" << -1 << -1;
    QTest::newRow("letter") << "ping" << -1 << -1;
    // Unicode counts this character as a digit, so a check with QChar::isDigit would accept it.
    // Only ASCII digits may count.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("٣") << -1 << -1;
    QTest::newRow("space first") << " 2" << -1 << -1;
    // clang-format on
}

void SocketFramingTest::packetTypes()
{
    QFETCH(QString, text);
    QFETCH(int, digit);
    QFETCH(int, type);
    // -1 stands for an empty optional; it cannot be mistaken for a digit or a type, which start at
    // 0.
    QCOMPARE(EngineIO::leadingDigit(text).value_or(-1), digit);
    const auto packet = EngineIO::packetType(text);
    const auto packett = EngineIO::packettType(text);
    QCOMPARE(packet ? int(*packet) : -1, type);
    QCOMPARE(packett ? int(*packett) : -1, type);
}

void SocketFramingTest::compactJsonRefusesWhatJsonCannotHold()
{
    QCOMPARE(EngineIO::compactJson(QVariantMap { { "n", 1 }, { "list", QVariantList { true, "x" } } }).value_or("none"),
        QByteArray("{\"list\":[true,\"x\"],\"n\":1}"));
    // JSON has no way to write NaN, so the whole map is refused and no altered value is put in its
    // place.
    QVERIFY(!EngineIO::compactJson(QVariantMap { { "n", std::nan("") } }));
    // The byte array sits one level down, which shows that nested maps are examined too.
    QVERIFY(!EngineIO::compactJson(QVariantMap { { "inner", QVariantMap { { "bytes", QByteArray("x") } } } }));
}

void SocketFramingTest::queueOrderAndLimit()
{
    QueueManager unbounded;
    for (int index = 0; index < 5; ++index)
        QCOMPARE(unbounded.enqueue(QString::number(index)), qsizetype(0));
    QCOMPARE(unbounded.dequeue().value_or(""), QStringLiteral("0"));
    // Puts a text that was taken but not delivered back ahead of the others, so the original order
    // is restored.
    unbounded.requeueFront(QStringLiteral("0"));
    QCOMPARE(unbounded.elements, (QStringList { "0", "1", "2", "3", "4" }));

    // With a limit of 3, adding "3" pushes out "0" and adding "4" pushes out "1". The oldest texts
    // go first, and two drops are counted.
    QueueManager bounded(3);
    for (int index = 0; index < 5; ++index)
        bounded.enqueue(QString::number(index));
    QCOMPARE(bounded.elements, (QStringList { "2", "3", "4" }));
    QCOMPARE(bounded.droppedCount(), qsizetype(2));
    QCOMPARE(bounded.dequeue().value_or(""), QStringLiteral("2"));
    bounded.dequeue();
    bounded.dequeue();
    // An exhausted queue gives an empty optional, which a caller can tell from a queued empty
    // text.
    QVERIFY(!bounded.dequeue());
}

void SocketFramingTest::socketAddresses_data()
{
    // clang-format off
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("secure host") << "wss://app.example.test"
                                 << "a+b&c=d #/é"
                                 << "wss://app.example.test/v2.0/?transport=websocket&q1=a%2Bb%26c%3Dd%20%23%2F%C3%A9";
    QTest::newRow("https stands for wss") << "https://app.example.test:8443"
                                          << "x"
                                          << "wss://app.example.test:8443/v2.0/?transport=websocket&q1=x";
    QTest::newRow("path prefix kept") << "wss://app.example.test/base/"
                                      << ""
                                      << "wss://app.example.test/base/v2.0/?transport=websocket&q1=";
    // A null string gives the same address as an empty one: the item stays, with nothing after its
    // equals sign.
    QTest::newRow("id not given yet") << "wss://app.example.test"
                                      << QString()
                                      << "wss://app.example.test/v2.0/?transport=websocket&q1=";
    QTest::newRow("loopback plain") << "ws://127.0.0.1:4000"
                                    << "id"
                                    << "ws://127.0.0.1:4000/v2.0/?transport=websocket&q1=id";
    QTest::newRow("loopback http") << "http://localhost:4000"
                                   << "id"
                                   << "ws://localhost:4000/v2.0/?transport=websocket&q1=id";
    // clang-format on
}

void SocketFramingTest::socketAddresses()
{
    QFETCH(QString, host);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QVERIFY(ServiceSettings::shared().setValue(ServiceSettings::MainSocketHost, host));
    const std::optional<QUrl> address = socketAddress(
        ServiceSettings::MainSocketHost, QStringLiteral("/v2.0/"), { { "transport", "websocket" }, { "q1", value } });
    QVERIFY(address);
    QCOMPARE(address->toString(QUrl::FullyEncoded), expected);
    // Reading the value back proves that the encoding loses nothing. The row with a null string
    // passes as well, since QString compares null and empty as equal.
    QCOMPARE(QUrlQuery(*address).queryItemValue("q1", QUrl::FullyDecoded), value);
    ServiceSettings::shared().resetToDefaults();
}

void SocketFramingTest::weakDelegateEmptiesWithItsDelegate()
{
    WeakDelegate<Probe> slot;
    QVERIFY(!slot);
    {
        Probe probe;
        slot = &probe;
        QCOMPARE(slot.get(), &probe);
        Probe copy = probe; // a copy lives on its own
        slot = &copy;
    }
    // Both probes ended with the block. The slot pointed at the copy last, so it is the copy's end
    // that empties it.
    QVERIFY(!slot.get());
    slot.reset();
    QVERIFY(!slot);
}

QTEST_GUILESS_MAIN(SocketFramingTest)
#include "tst_socketframing.moc"
