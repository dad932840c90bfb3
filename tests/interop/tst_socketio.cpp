// The kit's Engine.IO framing against an independent peer: the npm socket.io server (the
// version pinned in package.json beside this file, installed there by scripts/install-deps).
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketHelper.h"
#include "NimbraPro/server/SocketHelperVKQ.h"
#include "NimbraPro/server/SocketManagerNSServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace NimbraPro;

namespace {

// Keeps every answer in order of arrival, so a test can tell one answer from a repeated one.
class Asker : public BacksideProofRequireOrNotDelegate
{
public:
    void backsideProofRequired(bool required) override { answers.append(required); }
    QList<bool> answers;
};

// The socket.io version installed under `prefix`, empty when there is none.
QString socketIoVersion(const QString &prefix)
{
    QFile manifest(prefix + QStringLiteral("/node_modules/socket.io/package.json"));
    if (!manifest.open(QIODevice::ReadOnly))
        return QString();
    // A manifest that is not valid JSON, or has no version, falls through the empty objects to an
    // empty string, the same result as a missing file.
    return QJsonDocument::fromJson(manifest.readAll()).object().value("version").toString();
}

// The version package.json pins.
QString pinnedSocketIoVersion(const QString &prefix)
{
    // The text is returned as written and later compared for equality with the installed version,
    // so package.json has to name an exact version; a range with a caret in front would not match.
    QFile manifest(prefix + QStringLiteral("/package.json"));
    if (!manifest.open(QIODevice::ReadOnly))
        return QString();
    const QJsonObject dependencies
        = QJsonDocument::fromJson(manifest.readAll()).object().value("dependencies").toObject();
    return dependencies.value("socket.io").toString();
}

} // namespace

// One node process runs the servers for the whole class. It prints a JSON line for what each
// server sees; readLines() collects these and the tests query them through seen(). The assertions
// therefore rest on what the peer received as well as on the kit's own state.
class SocketIoInteropTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void mainSocket();
    void logsSocket();
    void frameServerSocket();

private:
    // Lines the servers printed for `server` of `kind` (and, for events, `name`).
    QList<QJsonObject> seen(const QString &server, const QString &kind, const QString &name = QString()) const;
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 8000)
    {
        return Testing::waitUntil(condition, timeoutMs);
    }
    void readLines();

    QProcess m_node;
    // Holds the bytes after the last newline until the rest of that line arrives.
    QByteArray m_buffer;
    QList<QJsonObject> m_lines;
    // Filled once by the servers' ready line and kept between tests, unlike m_lines.
    QJsonObject m_ports;
    FakeReachability m_reachability { true };
    // Takes the address of m_reachability, so it has to be declared after it; it is then also
    // destroyed first.
    ScopedInstall<Reachability> m_installReachability { &m_reachability };
};

void SocketIoInteropTest::initTestCase()
{
    const QString node = QStandardPaths::findExecutable("node");
    // A skip in initTestCase() skips the test functions too, so a machine without node reports no
    // failure.
    if (node.isEmpty())
        QSKIP("node is not installed: the socket.io interop test needs it (scripts/install-deps)");

    const QString prefix = QStringLiteral(NIMBRA_TEST_DATA_DIR);
    const QString pinned = pinnedSocketIoVersion(prefix);
    QVERIFY2(!pinned.isEmpty(), "package.json beside the test pins no socket.io version");
    QVERIFY2(socketIoVersion(prefix) == pinned,
        qPrintable(
            QStringLiteral("socket.io %1 is not installed in %2: run scripts/install-deps").arg(pinned, prefix)));

    connect(&m_node, &QProcess::readyReadStandardOutput, this, &SocketIoInteropTest::readLines);
    // Standard output has to carry nothing but the JSON lines. Standard error stays apart and
    // serves as the failure message below.
    m_node.setProcessChannelMode(QProcess::SeparateChannels);
    m_node.start(node, { QStringLiteral(NIMBRA_TEST_DATA_DIR "/socketio_server.js"), prefix + "/node_modules" });
    QVERIFY2(m_node.waitForStarted(10000), qPrintable(m_node.errorString()));
    // The wait also ends when the process has died, so a script that fails at once is reported
    // without using up the 20 s. The second look at the ports tells the two endings apart.
    QVERIFY2(waitFor([this] { return !m_ports.isEmpty() || m_node.state() == QProcess::NotRunning; }, 20000)
            && !m_ports.isEmpty(),
        m_node.readAllStandardError().constData());
}

void SocketIoInteropTest::init()
{
    // The reset comes first, so the consent and the reference set after it are what the test runs
    // with.
    resetKit();
    isConsentGiven = true; // what is sent here goes after the person's consent
    requestReference = QStringLiteral("interop-ref");
    // seen() counts from the start of this list, so lines left by an earlier test would upset the
    // exact counts.
    m_lines.clear();
}

void SocketIoInteropTest::cleanup()
{
    resetKit();
    ServiceSettings::shared().resetToDefaults();
    QVERIFY(NimbraPro::Testing::drainEvents());
}

void SocketIoInteropTest::cleanupTestCase()
{
    // Closing its standard input gives the script the chance to leave by itself; only after 3 s is
    // it killed. When the test was skipped nothing was started and there is nothing to stop.
    if (m_node.state() != QProcess::NotRunning) {
        m_node.closeWriteChannel();
        if (!m_node.waitForFinished(3000)) {
            m_node.kill();
            m_node.waitForFinished(3000);
        }
    }
}

void SocketIoInteropTest::readLines()
{
    m_buffer += m_node.readAllStandardOutput();
    qsizetype end;
    // A read can bring half a line or several. With one full line and the start of a second in the
    // buffer, the loop takes the first and leaves the rest for the next read.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        // A line that is no JSON object becomes an empty one. It is stored too, but it names no
        // server, so the queries in these tests do not match it.
        const QJsonObject line = QJsonDocument::fromJson(m_buffer.left(end)).object();
        m_buffer.remove(0, end + 1);
        if (line.value("ready").toBool())
            m_ports = line.value("ports").toObject();
        else
            m_lines.append(line);
    }
}

// Matches keep their order of arrival, which the tests use when they look at the first or second
// event. An empty name matches any.
QList<QJsonObject> SocketIoInteropTest::seen(const QString &server, const QString &kind, const QString &name) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &line : m_lines) {
        if (line.value("server").toString() == server && line.value("kind").toString() == kind
            && (name.isEmpty() || line.value("name").toString() == name))
            found.append(line);
    }
    return found;
}

void SocketIoInteropTest::mainSocket()
{
    // Set before the connect, as the port differs from run to run and is known only from the ready
    // line.
    ServiceSettings::shared().setValue(
        ServiceSettings::MainSocketHost, QStringLiteral("ws://127.0.0.1:%1").arg(m_ports.value("main").toInt()));
    // Has characters with a meaning in a query: a bare & would end the value and a bare + may be
    // read as a space. The server must decode exactly this text, so it must have been
    // percent-encoded.
    encryptedId = QStringLiteral("enc+id/=&é");
    bool started = false;
    SocketHelper::shared().connect([&started](bool open) { started = open; });
    // Both logs and the question are sent without waiting for the connection to open, so they have
    // to be kept and delivered once it does.
    RequestLog::shared().sendLog("KQMOB46", QVariantMap { { "url", "first" } });
    RequestLog::shared().sendLog("KQMOB46", QVariantMap { { "url", "second" } });
    // Lives on the stack, so it has to stay in scope until its answer has come.
    Asker asker;
    SocketHelper::shared().askBacksideRequired(&asker, "passport", "GB");

    // The question was sent last and one socket keeps the order, so once it has arrived the two
    // logs have too and can be counted without a further wait.
    QVERIFY(waitFor([this] { return seen("main", "event", "is-backside-required").size() == 1; }));
    const QJsonObject connection = seen("main", "engine-connection").first();
    QCOMPARE(connection.value("protocol").toInt(), 4);
    QCOMPARE(connection.value("query").toObject().value("q1").toString(), encryptedId);

    const auto logs = seen("main", "event", "save-detailed-log");
    QCOMPARE(logs.size(), 2);
    QCOMPARE(logs.at(0).value("payload").toObject().value("data").toObject().value("info").toObject().value("data"),
        QJsonValue(QJsonObject { { "url", "first" } }));
    QCOMPARE(logs.at(1).value("payload").toObject().value("request_id").toString(), QStringLiteral("interop-ref"));
    // The country went in as "GB" and has to arrive in lower case; the type is passed on
    // unchanged.
    QCOMPARE(seen("main", "event", "is-backside-required").first().value("payload").toObject(),
        (QJsonObject { { "country", "gb" }, { "supported_types", "passport" } }));
    QVERIFY(waitFor([&asker] { return asker.answers == QList<bool> { true }; }));

    // The server pings every 200 ms and closes without an answer within 400 ms.
    QVERIFY(waitFor([this] { return seen("main", "pong").size() >= 5; }));
    // Five pongs at 200 ms apart cover about a second, well past the 400 ms allowed for one
    // answer, so a connection still open shows that the pings were answered.
    QVERIFY(seen("main", "close").isEmpty());
    QVERIFY(SocketHelper::shared().socketOpen);
    QVERIFY(waitFor([&started] { return started; }));
}

void SocketIoInteropTest::logsSocket()
{
    ServiceSettings::shared().setValue(
        ServiceSettings::LogsSocketHost, QStringLiteral("ws://127.0.0.1:%1").arg(m_ports.value("logs").toInt()));
    isLogsSocketEnabled = true;
    currentScreenId = QStringLiteral("ResultViewController");
    sendScreenLog();
    // Two events recorded one after the other have to arrive as a single message with two records,
    // not as two messages.
    BehaviouralManager::shared().recordLifecycleEvent("on_pause");
    BehaviouralManager::shared().recordAppResumed();

    QVERIFY(waitFor([this] { return seen("logs", "event", "user_events").size() == 1; }));
    const auto screenLogs = seen("logs", "event", "logs");
    QCOMPARE(screenLogs.size(), 1);
    QCOMPARE(screenLogs.first().value("payload").toObject().value("logs").toObject().value("screen_id").toString(),
        QStringLiteral("ResultViewController"));
    const QJsonArray records
        = seen("logs", "event", "user_events").first().value("payload").toObject().value("logs").toArray();
    QCOMPARE(records.size(), 2);
    // Nothing in this test sets the session id, so it has to wait for the kit to take it over.
    QVERIFY(waitFor([] { return behaviourSessionId == QLatin1String("interop-session"); }));
    QVERIFY(waitFor([this] { return seen("logs", "pong").size() >= 5; }));
    QVERIFY(seen("logs", "close").isEmpty());
}

void SocketIoInteropTest::frameServerSocket()
{
    ServiceSettings::shared().setValue(
        ServiceSettings::FrameServerHost, QStringLiteral("ws://127.0.0.1:%1").arg(m_ports.value("frames").toInt()));
    ServiceSettings::shared().setValue(ServiceSettings::FrameServerOrigin, "https://web.example.test");
    SocketManagerNSServer &frames = SocketManagerNSServer::shared();
    frames.connect();
    // The frames are sent only once the kit reports the connection, unlike the main socket's test,
    // which sends straight away.
    QVERIFY(waitFor([&frames] { return frames.isConnected; }));
    QVERIFY(waitFor([this] { return seen("frames", "connect").size() == 1; }));
    for (int index = 1; index <= 3; ++index)
        frames.emitCaptureFrame(
            QVariantMap { { "request_id", "interop-ref" }, { "frame", QStringLiteral("frame-%1").arg(index) } });

    QVERIFY(waitFor([this] { return seen("frames", "event", "capture_frame").size() == 3; }));
    // This server is spoken to in protocol 3, the main one in protocol 4, so the two tests cover
    // both handshakes.
    const QJsonObject connection = seen("frames", "engine-connection").first();
    QCOMPARE(connection.value("protocol").toInt(), 3);
    QCOMPARE(connection.value("origin").toString(), QStringLiteral("https://web.example.test"));
    const auto events = seen("frames", "event", "capture_frame");
    for (int index = 0; index < 3; ++index) {
        QVERIFY(events.at(index).value("acknowledged").toBool());
        QCOMPARE(events.at(index).value("payload").toObject().value("frame").toString(),
            QStringLiteral("frame-%1").arg(index + 1));
    }
    // The digits before the bracket are the Socket.IO packet type and the acknowledgement id: "21"
    // is an event, type 2, that asks for acknowledgement 1. The three frames therefore have to
    // carry ids 1, 2 and 3.
    QStringList numbers;
    for (const QJsonObject &message : seen("frames", "message")) {
        const QString data = message.value("data").toString();
        if (data.contains("capture_frame"))
            numbers << data.left(data.indexOf('['));
    }
    QCOMPARE(numbers, (QStringList { "21", "22", "23" }));
    // The kit's "40/," reached the server as a connect to the default namespace.
    QCOMPARE(seen("frames", "repeated-connect").size(), 1);

    // Engine.IO 3: the client pings; the server answers and would close after 6 s without one.
    QVERIFY(waitFor([this] { return seen("frames", "ping").size() >= 2; }, 10000));
    QVERIFY(seen("frames", "close").isEmpty());
    QVERIFY(frames.isConnected);
}

// Makes a QCoreApplication only, so no widget can be created in these tests.
QTEST_GUILESS_MAIN(SocketIoInteropTest)
#include "tst_socketio.moc"
