#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/platform/QtHttpClient.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "simulator/Simulator.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define NIMBRA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIMBRA_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef NIMBRA_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Sim::Reply;
using Error = HttpResponse::Error;

namespace {

// Collects what a completion receives.
struct HttpOutcome
{
    int calls = 0;
    HttpResponse response;
    bool allOnMainThread = true;

    HttpClient::Completion completion()
    {
        return [this](const HttpResponse &response) {
            ++calls;
            this->response = response;
            allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }
    bool wait(int timeoutMs = 5000)
    {
        return waitUntil([this] { return calls > 0; }, timeoutMs);
    }
};

// Serves a reply of 2 GiB to every connection from a thread of its own, a block at a time as
// the peer takes them, so that the test process holds no more of it than the client buffers;
// announced by its length, chunked, or delimited by the connection's close.
class LongReplyServer
{
public:
    explicit LongReplyServer(const QByteArray &framing)
        : m_framing(framing)
    {
        m_thread.start();
        m_server.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_server,
            [this] {
                QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { serve(); });
                m_server.listen(QHostAddress::LocalHost);
            },
            Qt::BlockingQueuedConnection);
    }
    ~LongReplyServer()
    {
        QMetaObject::invokeMethod(
            &m_server,
            [this] {
                m_server.close();
                qDeleteAll(m_server.findChildren<QTcpSocket *>());
                m_server.moveToThread(QCoreApplication::instance()->thread());
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/long").arg(m_server.serverPort())); }
    bool replyStarted() const { return m_started.load(); }
    qint64 bodyBytesSent() const { return m_sent.load(); }

private:
    static constexpr qint64 Total = qint64(2) << 30;
    static constexpr qint64 Block = 64 * 1024;

    void serve()
    {
        QTcpSocket *socket = m_server.nextPendingConnection();
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            const bool headed = request->contains("\r\n\r\n");
            request->append(socket->readAll());
            if (headed || !request->contains("\r\n\r\n"))
                return;
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
            if (m_framing == "announced")
                head += "Content-Length: " + QByteArray::number(Total) + "\r\n";
            else if (m_framing == "chunked")
                head += "Transfer-Encoding: chunked\r\n";
            else
                head += "Connection: close\r\n";
            socket->write(head + "\r\n");
            m_started.store(true);
            feed(socket);
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
    }

    void feed(QTcpSocket *socket)
    {
        static const QByteArray block(Block, 'x');
        static const QByteArray chunk = QByteArray::number(Block, 16) + "\r\n" + block + "\r\n";
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * Block
            && m_sent.load() < Total) {
            socket->write(m_framing == "chunked" ? chunk : block);
            m_sent.fetch_add(Block);
        }
        if (m_sent.load() >= Total && m_framing == "chunked" && !std::exchange(m_ended, true))
            socket->write("0\r\n\r\n");
    }

    const QByteArray m_framing;
    QThread m_thread;
    QTcpServer m_server;
    std::atomic<bool> m_started { false };
    std::atomic<qint64> m_sent { 0 };
    bool m_ended = false; // the server's thread only
};

// The highest resident size of the process while it lives, read every millisecond. Under the
// address sanitizer freed blocks wait in its quarantine and stay resident, so there the heap's
// live bytes are read instead.
class ResidentPeak
{
public:
    ResidentPeak()
        : m_start(current())
        , m_peak(m_start)
        , m_reader([this] {
            while (!m_stop.load()) {
                const qint64 now = current();
                if (now > m_peak.load())
                    m_peak.store(now);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    { }
    ~ResidentPeak()
    {
        m_stop.store(true);
        m_reader.join();
    }
    qint64 addedBytes() const { return m_peak.load() - m_start; }

private:
    static qint64 current()
    {
#ifdef NIMBRA_ADDRESS_SANITIZER
        return qint64(__sanitizer_get_current_allocated_bytes());
#else
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = statm.readAll().split(' ');
        return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
#endif
    }

    const qint64 m_start;
    std::atomic<qint64> m_peak;
    std::atomic<bool> m_stop { false };
    std::thread m_reader;
};

} // namespace

class HttpClientTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_sim.start(0, &error), qPrintable(error));
    }
    void init() { m_sim.clear(); }

    void requestArrivesExactly_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<HttpHeaders>("headers");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("json post, basic")
            << QByteArray("POST") << QString("/api/v2/user_consent")
            << HttpHeaders { { "Content-Type", "application/json" }, { "Authorization", "Basic Y2xpZW50OnNlY3JldA==" } }
            << QByteArray(R"({"request_id":"enc-1","consent_status":"1","source":"user"})");
        QTest::newRow("get with query, bearer")
            << QByteArray("GET") << QString("/api/v2/verify/data/enc%2F2/en?version=sdk")
            << HttpHeaders { { "Authorization", "Bearer token-123" } } << QByteArray();
        QTest::newRow("binary put") << QByteArray("PUT") << QString("/upload")
                                    << HttpHeaders { { "Content-Type", "application/octet-stream" },
                                           { "X-Trace", "a b c" } }
                                    << QByteArray("\x00\xff\xfe\r\n\x01 end", 10);
    }
    void requestArrivesExactly()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(HttpHeaders, headers);
        QFETCH(QByteArray, body);

        QtHttpClient client;
        HttpRequest request(method, m_sim.url(target));
        request.headers = headers;
        request.body = body;
        HttpOutcome outcome;
        client.send(request, outcome.completion());
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.response.error, Error::None);
        QCOMPARE(outcome.response.statusCode, 404); // no route: the simulator's own reply

        QCOMPARE(m_sim.requestCount(), 1);
        const Sim::Request received = m_sim.lastRequest();
        QCOMPARE(received.method, method);
        QCOMPARE(QString::fromLatin1(received.target), target);
        for (const auto &field : headers)
            QCOMPARE(received.header(field.first), field.second);
        QCOMPARE(received.body, body);
        QCOMPARE(received.header("Content-Length").toInt(), body.size());
    }

    // A body in parts goes as the parts one after the other, wherever Qt's reads of it start and
    // end: in a small part, in a large one, or across one into the next.
    void bodyPartsArriveInOrder_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("small, large, small, large, small") << QList<int> { 7, 100 * 1024, 13, 100 * 1024, 5 };
        QTest::newRow("large, then small ones") << QList<int> { 100 * 1024, 1, 2, 3 };
        QTest::newRow("one part") << QList<int> { 300 * 1024 };
    }
    void bodyPartsArriveInOrder()
    {
        QFETCH(QList<int>, sizes);
        m_sim.addRoute("POST", "/parts", Reply::text(200, "ok"));
        QRandomGenerator random(11);
        HttpRequest request("POST", m_sim.url("/parts"));
        QByteArray whole;
        for (int size : sizes) {
            QByteArray part(size, Qt::Uninitialized);
            for (char &byte : part)
                byte = char(random.bounded(256));
            request.bodyParts.append(part);
            whole += part;
        }

        QtHttpClient client;
        HttpOutcome outcome;
        client.send(request, outcome.completion());
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.response.statusCode, 200);
        QCOMPARE(m_sim.lastRequest().header("Content-Length").toLongLong(), whole.size());
        QCOMPARE(m_sim.lastRequest().body.size(), whole.size());
        QVERIFY(m_sim.lastRequest().body == whole);
    }

    void replyDeliveredAsSent_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("parsed");

        QTest::newRow("200 object") << 200 << QByteArray(R"({"error":false,"data":{"status":"accepted"}})")
                                    << QJsonValue(QJsonObject {
                                           { "error", false }, { "data", QJsonObject { { "status", "accepted" } } } });
        QTest::newRow("400 array") << 400 << QByteArray("[1,\"two\"]") << QJsonValue(QJsonArray { 1, "two" });
        QTest::newRow("500 text") << 500 << QByteArray("\"Server down\"") << QJsonValue("Server down");
        QTest::newRow("401 number") << 401 << QByteArray("42") << QJsonValue(42);
        QTest::newRow("503 no json") << 503 << QByteArray("<html>busy</html>") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("204 empty") << 204 << QByteArray() << QJsonValue(QJsonValue::Undefined);
    }
    void replyDeliveredAsSent()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, parsed);

        Reply reply = Reply::text(status, body, "application/json");
        reply.headers.emplaceBack("X-Request-Id", "r-77");
        m_sim.addRoute("POST", "/reply", reply);

        QtHttpClient client;
        HttpRequest request("POST", m_sim.url("/reply"));
        request.setJsonBody(QJsonDocument(QJsonObject { { "reference", "ref-1" } }));
        HttpOutcome outcome;
        client.send(request, outcome.completion());
        QVERIFY(outcome.wait());

        const HttpResponse &response = outcome.response;
        QCOMPARE(response.error, Error::None);
        QVERIFY(!response.isTransportFailure());
        QCOMPARE(response.statusCode, status);
        QCOMPARE(response.body, body);
        QCOMPARE(response.header("x-request-id"), QByteArray("r-77"));
        QCOMPARE(response.url, m_sim.url("/reply"));
        const auto value = response.jsonValue();
        QCOMPARE(value.has_value(), !parsed.isUndefined());
        if (value)
            QCOMPARE(*value, parsed);
        QCOMPARE(m_sim.lastRequest().json().object().value("reference").toString(), QString("ref-1"));
    }

    void jsonValueOfBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("parses");
        QTest::newRow("object") << QByteArray("{\"a\":1}") << true;
        QTest::newRow("text with spaces") << QByteArray("  \"a\"  ") << true;
        QTest::newRow("two values") << QByteArray("1,2") << false;
        QTest::newRow("break out of wrapper") << QByteArray("1],[2") << false;
        QTest::newRow("bare word") << QByteArray("accepted") << false;
        QTest::newRow("broken object") << QByteArray("{\"a\":") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void jsonValueOfBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, parses);
        QCOMPARE(HttpResponse::reply(200, body).jsonValue().has_value(), parses);
    }

    void uploadProgressIsReported()
    {
        m_sim.addRoute("POST", "/upload", Reply::text(200, "ok"));
        const QByteArray body(3 * 1024 * 1024, 'x');

        QtHttpClient client;
        HttpRequest request("POST", m_sim.url("/upload"));
        request.body = body;
        QList<QPair<qint64, qint64>> progress;
        bool progressOnMain = true;
        int progressAfterCompletion = 0;
        HttpOutcome outcome;
        client.send(request, outcome.completion(), [&](qint64 sent, qint64 total) {
            progress.append({ sent, total });
            progressOnMain = progressOnMain && QThread::currentThread() == QCoreApplication::instance()->thread();
            if (outcome.calls > 0)
                ++progressAfterCompletion;
        });
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.response.statusCode, 200);
        QCOMPARE(m_sim.lastRequest().body.size(), body.size());

        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), qMakePair(qint64(body.size()), qint64(body.size())));
        for (qsizetype i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i].first >= progress[i - 1].first);
        QVERIFY(progressOnMain);
        QCOMPARE(progressAfterCompletion, 0);
    }

    void timesOutOnTheSchedulerClock_data()
    {
        QTest::addColumn<double>("timeout");
        QTest::addColumn<double>("expected");
        QTest::newRow("short 5 s") << 5.0 << 5.0;
        QTest::newRow("status 10 s") << 10.0 << 10.0;
        QTest::newRow("default 60 s") << 60.0 << 60.0;
        QTest::newRow("long 500 s") << 500.0 << 500.0;
        QTest::newRow("not positive means 60 s") << -0.000002 << 60.0;
        QTest::newRow("zero means 60 s") << 0.0 << 60.0;
    }
    void timesOutOnTheSchedulerClock()
    {
        QFETCH(double, timeout);
        QFETCH(double, expected);
        m_sim.addRoute("POST", "/hang", Reply::never());

        VirtualClock clock;
        QtHttpClient client;
        HttpRequest request("POST", m_sim.url("/hang"), timeout);
        request.body = "{}";
        HttpOutcome outcome;
        client.send(request, outcome.completion());
        QVERIFY(waitUntil([this] { return m_sim.requestCount() == 1; }));

        clock.advance(expected - 0.01);
        QCOMPARE(outcome.calls, 0);
        clock.advance(0.02);
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(outcome.response.error, Error::TimedOut);
        QCOMPARE(outcome.response.statusCode, 0);
        QVERIFY(outcome.response.isTransportFailure());
        // The connection is given up, and nothing more is delivered.
        QVERIFY(waitUntil([this] { return m_sim.httpServer().connectionCount() == 0; }));
        clock.advance(1000);
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(outcome.calls, 1);
    }

    void completionRunsOnMainThreadWhenSentFromWorker()
    {
        m_sim.addRoute("GET", "/status", Reply::json(200, QJsonDocument(QJsonObject { { "error", false } })));
        QtHttpClient client;
        HttpOutcome outcome;
        HttpTaskHandle task;
        QThread *worker = QThread::create(
            [&] { task = client.send(HttpRequest("GET", m_sim.url("/status")), outcome.completion()); });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QVERIFY(outcome.wait());
        QVERIFY(outcome.allOnMainThread);
        QCOMPARE(outcome.response.statusCode, 200);
        QVERIFY(task->isFinished());
    }

    void cancelEndsOnceWithCancelled_data()
    {
        QTest::addColumn<bool>("fromWorker");
        QTest::newRow("main thread") << false;
        QTest::newRow("worker thread") << true;
    }
    void cancelEndsOnceWithCancelled()
    {
        QFETCH(bool, fromWorker);
        m_sim.addRoute("GET", "/hang", Reply::never());
        QtHttpClient client;
        HttpOutcome outcome;
        HttpTaskHandle task = client.send(HttpRequest("GET", m_sim.url("/hang")), outcome.completion());
        QVERIFY(waitUntil([this] { return m_sim.requestCount() == 1; }));

        if (fromWorker) {
            QThread *worker = QThread::create([task] { task->cancel(); });
            worker->start();
            QVERIFY(worker->wait(5000));
            delete worker;
        } else {
            task->cancel();
            QCOMPARE(outcome.calls, 0); // never inside cancel()
            QVERIFY(task->isFinished());
        }
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.response.error, Error::Cancelled);
        QVERIFY(outcome.allOnMainThread);
        task->cancel();
        QVERIFY(waitUntil([this] { return m_sim.httpServer().connectionCount() == 0; }));
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(outcome.calls, 1);
    }

    void idleConnectionsAreReleasedOnlyWhenNothingIsInFlight()
    {
        m_sim.addRoute("GET", "/ok", Reply::text(200, "fine"));
        m_sim.addRoute("GET", "/hang", Reply::never());
        QtHttpClient client;
        HttpOutcome done;
        client.send(HttpRequest("GET", m_sim.url("/ok")), done.completion());
        QVERIFY(done.wait());
        QCOMPARE(m_sim.httpServer().connectionCount(), 1); // kept alive

        HttpOutcome hanging;
        HttpTaskHandle task = client.send(HttpRequest("GET", m_sim.url("/hang")), hanging.completion());
        QVERIFY(waitUntil([this] { return m_sim.requestCount() == 2; }));
        QVERIFY(!client.releaseIdleConnections());
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(hanging.calls, 0);
        task->cancel();
        QVERIFY(hanging.wait());

        QVERIFY(client.releaseIdleConnections());
        QVERIFY(waitUntil([this] { return m_sim.httpServer().connectionCount() == 0; }));
        QVERIFY(!client.releaseIdleConnections());

        // The next request goes out as before.
        HttpOutcome again;
        client.send(HttpRequest("GET", m_sim.url("/ok")), again.completion());
        QVERIFY(again.wait());
        QCOMPARE(again.response.body, QByteArray("fine"));
    }

    void cancelAfterCompletionChangesNothing()
    {
        m_sim.addRoute("GET", "/ok", Reply::text(200, "fine"));
        QtHttpClient client;
        HttpOutcome outcome;
        HttpTaskHandle task = client.send(HttpRequest("GET", m_sim.url("/ok")), outcome.completion());
        QVERIFY(outcome.wait());
        task->cancel();
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(outcome.response.body, QByteArray("fine"));
    }

    void destroyingTheClientCancelsItsRequests()
    {
        m_sim.addRoute("GET", "/hang", Reply::never());
        HttpOutcome outcome;
        {
            QtHttpClient client;
            client.send(HttpRequest("GET", m_sim.url("/hang")), outcome.completion());
            QVERIFY(waitUntil([this] { return m_sim.requestCount() == 1; }));
        }
        QCOMPARE(outcome.calls, 0);
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.response.error, Error::Cancelled);
        QVERIFY(waitUntil([this] { return m_sim.httpServer().connectionCount() == 0; }));
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(outcome.calls, 1);
    }

    void droppedHandleStillCompletes()
    {
        m_sim.addRoute("GET", "/ok", Reply::text(200, "fine"));
        QtHttpClient client;
        HttpOutcome outcome;
        client.send(HttpRequest("GET", m_sim.url("/ok")), outcome.completion()); // handle dropped at once
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.response.statusCode, 200);
    }

    void transportFailuresAreNotStatuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<Error>("expected");
        QTest::newRow("closed port") << "closed" << true << Error::ConnectionFailed;
        QTest::newRow("closed port while offline, loopback") << "closed" << false << Error::ConnectionFailed;
        QTest::newRow("dropped without reply") << "dropped" << true << Error::ConnectionFailed;
        QTest::newRow("other host, online") << "otherhost" << true << Error::ConnectionFailed;
        QTest::newRow("other host, offline") << "otherhost" << false << Error::NotConnected;
    }
    void transportFailuresAreNotStatuses()
    {
        QFETCH(QString, kind);
        QFETCH(bool, reachable);
        QFETCH(Error, expected);

        FakeReachability reachability(reachable);
        ScopedInstall<Reachability> installReachability(&reachability);
        QTcpServer probe; // a port that was free a moment ago
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closedPort = probe.serverPort();
        probe.close();

        QUrl url;
        if (kind == "closed") {
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort));
        } else if (kind == "dropped") {
            m_sim.addRoute("GET", "/drop", Reply::dropped());
            url = m_sim.url("/drop");
        } else {
            // 0.0.0.0 is not a loopback name, yet a connection to it stays on this machine.
            url = QUrl(QStringLiteral("https://0.0.0.0:%1/x").arg(closedPort));
        }
        QtHttpClient client;
        HttpOutcome outcome;
        client.send(HttpRequest("GET", url), outcome.completion());
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.response.error, expected);
        QCOMPARE(outcome.response.statusCode, 0);
        QVERIFY(!outcome.response.errorString.isEmpty());
    }

    void insecureAddressesAreRefusedWithoutNetwork_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("http to a host that is not loopback") << "http://0.0.0.0:%1/api";
        QTest::newRow("ftp") << "ftp://127.0.0.1:%1/api";
        QTest::newRow("websocket") << "ws://127.0.0.1:%1/api";
        QTest::newRow("local file") << "file:///etc/hostname";
        QTest::newRow("no host") << "http:///api";
        QTest::newRow("empty") << "";
    }
    void insecureAddressesAreRefusedWithoutNetwork()
    {
        QFETCH(QString, url);
        m_sim.addRoute("*", "/*", Reply::text(200, "reached"));
        QtHttpClient client;
        HttpOutcome outcome;
        HttpRequest request("GET", QUrl(url.contains("%1") ? url.arg(m_sim.port()) : url));
        client.send(request, outcome.completion());
        QCOMPARE(outcome.calls, 0); // never inside send()
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.response.error, Error::InsecureAddress);
        QVERIFY(outcome.response.body.isEmpty());
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(m_sim.requestCount(), 0);
        QCOMPARE(outcome.calls, 1);
    }

    void malformedRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("line break in a header value")
            << QByteArray("GET") << QByteArray("Authorization") << QByteArray("Bearer t\r\nX-Forged: 1");
        QTest::newRow("space in a header name") << QByteArray("GET") << QByteArray("Bad Name") << QByteArray("1");
        QTest::newRow("line break in the method")
            << QByteArray("GET /x HTTP/1.1\r\nX-Forged: 1\r\n") << QByteArray("A") << QByteArray("1");
        QTest::newRow("no method") << QByteArray() << QByteArray("A") << QByteArray("1");
    }
    void malformedRequestsAreRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        m_sim.addRoute("*", "/*", Reply::text(200, "reached"));
        QtHttpClient client;
        HttpRequest request(method, m_sim.url("/x"));
        request.headers.emplaceBack(name, value);
        HttpOutcome outcome;
        client.send(request, outcome.completion());
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.response.error, Error::InvalidRequest);
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(m_sim.requestCount(), 0);
    }

    void loopbackNamesMayUsePlainHttp()
    {
        m_sim.addRoute("GET", "/ok", Reply::text(200, "fine"));
        QtHttpClient client;
        HttpOutcome outcome;
        client.send(
            HttpRequest("GET", QUrl(QStringLiteral("http://localhost:%1/ok").arg(m_sim.port()))), outcome.completion());
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.response.error, Error::None);
        QCOMPARE(outcome.response.body, QByteArray("fine"));
    }

    void redirectsFollowOnlyAllowedAddresses_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("followed");
        QTest::newRow("same loopback service") << "http://127.0.0.1:%1/target" << true;
        QTest::newRow("relative") << "/target" << true;
        QTest::newRow("plain http elsewhere") << "http://0.0.0.0:%1/target" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1:%1/target" << false;
    }
    void redirectsFollowOnlyAllowedAddresses()
    {
        QFETCH(QString, location);
        QFETCH(bool, followed);
        Reply redirect = Reply::text(302, "");
        redirect.headers.emplaceBack(
            "Location", (location.contains("%1") ? location.arg(m_sim.port()) : location).toUtf8());
        m_sim.addRoute("GET", "/start", redirect);
        m_sim.addRoute("GET", "/target", Reply::text(200, "arrived"));

        QtHttpClient client;
        HttpOutcome outcome;
        client.send(HttpRequest("GET", m_sim.url("/start")), outcome.completion());
        QVERIFY(outcome.wait());
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        if (followed) {
            QCOMPARE(outcome.response.error, Error::None);
            QCOMPARE(outcome.response.body, QByteArray("arrived"));
            QCOMPARE(outcome.response.url.path(), QString("/target"));
        } else {
            QCOMPARE(outcome.response.error, Error::InsecureAddress);
            QVERIFY(outcome.response.body.isEmpty());
        }
        QCOMPARE(m_sim.requests("GET", "/target").size(), followed ? 1 : 0);
    }

    void credentialsStayWithTheirOrigin_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("otherOrigin");
        QTest::addColumn<bool>("followed");
        QTest::newRow("Authorization, other origin") << QByteArray("Authorization") << true << false;
        QTest::newRow("Cookie, other origin") << QByteArray("Cookie") << true << false;
        QTest::newRow("Authorization, same origin") << QByteArray("Authorization") << false << true;
        QTest::newRow("no credentials, other origin") << QByteArray() << true << true;
    }
    void credentialsStayWithTheirOrigin()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, otherOrigin);
        QFETCH(bool, followed);
        // Another port on loopback is another origin.
        Sim::Simulator elsewhere;
        QString error;
        QVERIFY2(elsewhere.start(0, &error), qPrintable(error));
        Sim::Simulator &target = otherOrigin ? elsewhere : m_sim;
        Reply redirect = Reply::text(302, "");
        redirect.headers.emplaceBack("Location", target.url("/target").toString().toUtf8());
        m_sim.addRoute("GET", "/start", redirect);
        target.addRoute("GET", "/target", Reply::text(200, "arrived"));

        QtHttpClient client;
        HttpOutcome outcome;
        HttpRequest request("GET", m_sim.url("/start"));
        if (!header.isEmpty())
            request.setHeader(header, "Basic Y2xpZW50OnNlY3JldA==");
        client.send(request, outcome.completion());
        QVERIFY(outcome.wait());
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(outcome.response.error, followed ? Error::None : Error::InsecureAddress);
        QCOMPARE(target.requests("GET", "/target").size(), followed ? 1 : 0);
        if (followed && !header.isEmpty())
            QCOMPARE(
                target.requests("GET", "/target").first().header(header), QByteArray("Basic Y2xpZW50OnNlY3JldA=="));
    }

    void downloadsAreCapped_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<Error>("expected");
        QTest::newRow("at the limit") << HttpClient::DownloadMaxBytes << true << Error::None;
        QTest::newRow("one byte over, announced")
            << HttpClient::DownloadMaxBytes + 1 << true << Error::ResponseTooLarge;
        QTest::newRow("one byte over, not announced")
            << HttpClient::DownloadMaxBytes + 1 << false << Error::ResponseTooLarge;
    }
    void downloadsAreCapped()
    {
        QFETCH(qint64, size);
        QFETCH(bool, announced);
        QFETCH(Error, expected);
        Reply reply = Reply::text(200, QByteArray(size, 'p'), "image/png");
        reply.omitContentLength = !announced;
        m_sim.addRoute("GET", "/thumbnail.png", reply);

        QtHttpClient client;
        HttpOutcome outcome;
        client.download(m_sim.url("/thumbnail.png"), outcome.completion());
        QVERIFY(outcome.wait(20000));
        QCOMPARE(outcome.response.error, expected);
        QCOMPARE(outcome.response.body.size(), expected == Error::None ? size : 0);
        QCOMPARE(m_sim.lastRequest().method, QByteArray("GET"));
    }

    // A reply refused as too large is fetched again only after a pause that doubles with every
    // refusal (1 s, 2 s, 4 s ...); asked within it, it fails at once without a fetch, so a caller
    // re-asking 1 s after each failure for two minutes fetches it 7 times instead of 120. A reply
    // within the limit ends the pause.
    void refusedSizesAreFetchedAgainOnlyAfterADoublingPause()
    {
        bool tooLarge = true;
        m_sim.addHandler("GET", "/status", [&tooLarge](const Sim::Request &) {
            Reply reply = Reply::text(200, tooLarge ? QByteArray(HttpClient::JsonReplyMaxBytes + 1, 'x') : "{}");
            reply.omitContentLength = true;
            return reply;
        });
        VirtualClock clock;
        QtHttpClient client;
        HttpRequest request("GET", m_sim.url("/status"));
        request.maxResponseBytes = HttpClient::JsonReplyMaxBytes;
        QList<Error> errors;
        const auto ask
            = [&] { client.send(request, [&](const HttpResponse &response) { errors.append(response.error); }); };
        const auto answered = [&](qsizetype count) { return waitUntil([&] { return errors.size() == count; }, 20000); };

        ask();
        QVERIFY(answered(1));
        QCOMPARE(errors.last(), Error::ResponseTooLarge);
        for (double pause : { 1.0, 2.0, 4.0, 8.0 }) {
            const int fetched = m_sim.requestCount();
            clock.advance(pause - 0.1);
            ask();
            QVERIFY(answered(errors.size() + 1));
            QCOMPARE(errors.last(), Error::ResponseTooLarge);
            QCOMPARE(m_sim.requestCount(), fetched);
            clock.advance(0.2);
            ask();
            QVERIFY(answered(errors.size() + 1));
            QCOMPARE(errors.last(), Error::ResponseTooLarge);
            QVERIFY(m_sim.requestCount() > fetched); // Qt may send a GET twice on a reused connection
        }

        tooLarge = false;
        const int fetched = m_sim.requestCount();
        clock.advance(16.1);
        ask();
        QVERIFY(answered(errors.size() + 1));
        QCOMPARE(errors.last(), Error::None);
        ask();
        QVERIFY(answered(errors.size() + 1)); // no pause after a reply that fits
        QCOMPARE(errors.last(), Error::None);
        QVERIFY(m_sim.requestCount() >= fetched + 2);
    }

    // One address serves several kinds of request: a reply refused as too large pauses its own
    // kind only, and the others are sent and answered meanwhile.
    void refusedSizePausesOnlyTheKindThatWasAsked()
    {
        m_sim.addHandler("POST", "/", [](const Sim::Request &request) {
            const bool large = request.body == "{\"ask\":\"large\"}";
            return Reply::text(200, large ? QByteArray(HttpClient::JsonReplyMaxBytes + 1, 'x') : "{}");
        });
        VirtualClock clock;
        QtHttpClient client;
        QList<Error> errors;
        const auto ask = [&](const QByteArray &kind, const QByteArray &body) {
            HttpRequest request("POST", m_sim.url("/"));
            request.maxResponseBytes = HttpClient::JsonReplyMaxBytes;
            request.kind = kind;
            request.body = body;
            client.send(request, [&](const HttpResponse &response) { errors.append(response.error); });
            return waitUntil([&, count = errors.size() + 1] { return errors.size() == count; }, 20000);
        };

        QVERIFY(ask("contact-input", "{\"ask\":\"large\"}"));
        QCOMPARE(errors.last(), Error::ResponseTooLarge);
        const int fetched = m_sim.requestCount();
        QVERIFY(ask("ocr-values", "{\"ask\":\"small\"}"));
        QCOMPARE(errors.last(), Error::None);
        QCOMPARE(m_sim.requestCount(), fetched + 1);
        QVERIFY(ask("contact-input", "{\"ask\":\"small\"}")); // within its pause: not sent
        QCOMPARE(errors.last(), Error::ResponseTooLarge);
        QCOMPARE(m_sim.requestCount(), fetched + 1);
        clock.advance(1.1);
        QVERIFY(ask("contact-input", "{\"ask\":\"small\"}"));
        QCOMPARE(errors.last(), Error::None);
    }

    // The limit holds while the main thread is held up: Qt's network thread stops reading a
    // little past what waits unread, so what the process holds meanwhile stays near the limit,
    // and the reply is refused once the main thread is back.
    void longRepliesStopBeingReadWhileTheMainThreadIsBusy_data()
    {
        QTest::addColumn<QByteArray>("framing");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("length announced") << QByteArray("announced") << QByteArray();
        QTest::newRow("chunked") << QByteArray("chunked") << QByteArray();
        QTest::newRow("until the connection closes") << QByteArray("close") << QByteArray();
        QTest::newRow("chunked, to a request with a body") << QByteArray("chunked") << QByteArray("{\"a\":1}");
    }
    void longRepliesStopBeingReadWhileTheMainThreadIsBusy()
    {
        QFETCH(QByteArray, framing);
        QFETCH(QByteArray, body);
        LongReplyServer server(framing);
        QtHttpClient client;
        HttpOutcome outcome;
        HttpRequest request(body.isEmpty() ? "GET" : "POST", server.url());
        request.body = body;
        request.maxResponseBytes = HttpClient::JsonReplyMaxBytes;
        const ResidentPeak peak;
        client.send(request, outcome.completion());
        QVERIFY(waitUntil([&] { return server.replyStarted(); }, 10000));

        // The main thread takes no event for 2 s.
        QThread::msleep(2000);
        const qint64 sentWhileBusy = server.bodyBytesSent();
        QVERIFY(outcome.wait(20000));
        QCOMPARE(outcome.response.error, Error::ResponseTooLarge);
        QVERIFY(outcome.response.body.isEmpty());
        constexpr qint64 bound = 50 * 1000 * 1000;
        QVERIFY2(sentWhileBusy <= bound,
            qPrintable(QStringLiteral("%1 MB read while busy").arg(sentWhileBusy / 1e6, 0, 'f', 1)));
        QVERIFY2(peak.addedBytes() <= bound,
            qPrintable(QStringLiteral("%1 MB more resident").arg(peak.addedBytes() / 1e6, 0, 'f', 1)));
    }

    void downloadTimesOutAfterThirtySeconds()
    {
        m_sim.addRoute("GET", "/slow.png", Reply::never());
        VirtualClock clock;
        QtHttpClient client;
        HttpOutcome outcome;
        client.download(m_sim.url("/slow.png"), outcome.completion());
        QVERIFY(waitUntil([this] { return m_sim.requestCount() == 1; }));
        clock.advance(29.9);
        QCOMPARE(outcome.calls, 0);
        clock.advance(0.2);
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(outcome.response.error, Error::TimedOut);
    }

    void sharedClientCanBeReplaced()
    {
        QtHttpClient replacement;
        HttpClient::install(&replacement);
        QCOMPARE(&HttpClient::shared(), static_cast<HttpClient *>(&replacement));
        HttpClient::install(nullptr);
        QVERIFY(&HttpClient::shared() != static_cast<HttpClient *>(&replacement));
        {
            QtHttpClient shortLived;
            HttpClient::install(&shortLived);
        }
        QVERIFY(dynamic_cast<QtHttpClient *>(&HttpClient::shared()) != nullptr); // uninstalled on destruction
    }

private:
    Sim::Simulator m_sim;
};

QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_httpclient.moc"
