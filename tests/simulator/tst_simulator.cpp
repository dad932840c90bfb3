/*
 * Tests the HTTP simulator from the outside, over real loopback connections. Scenarios, routes and
 * handlers are loaded into one shared server, requests are sent to it with fetch() or as raw bytes
 * with rawExchange(), and the replies and the server's record of requests are then compared.
 * initTestCase() has to start that server first, and init() empties it before each test and data
 * row, so no test may count on what another one left behind. The set-up reference test starts a
 * server of its own, the command line test runs the tool as a separate process, and the dialling
 * code and questionnaire tests only inspect fixture data.
 */
#include "NimbraPro/platform/QtHttpClient.h"
#include "simulator/FlowScenarios.h"
#include "simulator/QuestionnaireFixtures.h"
#include "simulator/ServiceEndpoints.h"
#include "simulator/Simulator.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTcpSocket>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Sim::Reply;

namespace {

// NIMBRA_SOURCE_DIR must expand to a string literal, because it is joined with the rest of the
// path at compile time.
const QString scenarioDir = QStringLiteral(NIMBRA_SOURCE_DIR "/tools/simulator/scenarios");

// Sends one request with the kit's client and waits for the reply.
HttpResponse fetch(
    const QUrl &url, const QByteArray &method = "GET", const QByteArray &body = {}, const HttpHeaders &headers = {})
{
    QtHttpClient client;
    HttpRequest request(method, url);
    request.body = body;
    request.headers = headers;
    std::optional<HttpResponse> result;
    client.send(request, [&result](const HttpResponse &response) { result = response; });
    // The outcome of the wait is not looked at here: after a timeout the optional is still empty,
    // and the line below turns that into a failure reply, so the caller's comparison fails instead
    // of the test hanging.
    waitUntil([&result] { return result.has_value(); });
    return result.value_or(HttpResponse::failure(HttpResponse::Error::Other, "no reply in time"));
}

// Writes raw bytes on a fresh connection and collects what comes back until the server closes
// the connection or `until` is seen.
QByteArray rawExchange(quint16 port, const QByteArray &bytes, const QByteArray &until = {}, bool *closed = nullptr)
{
    // Declared before the socket: closing the socket on the way out still reports to it.
    bool disconnected = false;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Blocking here works although the server runs in this same process: the system completes the
    // connection for a listening port before the server's event loop has accepted it.
    if (!socket.waitForConnected(2000))
        return {};
    // This only queues the bytes. They are sent once events are processed in the wait below, so
    // connecting to the disconnected signal after this line is early enough.
    socket.write(bytes);
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::disconnected, [&disconnected] { disconnected = true; });
    waitUntil(
        [&] {
            // Each poll adds to what came before, so `until` is found even when it arrives split
            // over two reads.
            received += socket.readAll();
            // The check for an empty `until` is needed because an empty byte array counts as
            // contained in any other, which would end the wait at once.
            return disconnected || (!until.isEmpty() && received.contains(until));
        },
        3000);
    // Picks up bytes that arrived together with the close, after the last read inside the wait.
    received += socket.readAll();
    if (closed)
        *closed = disconnected;
    // On a timeout this is whatever came so far, with `closed` false. After a failed connection
    // the early return above gives an empty result and leaves `closed` as the caller set it.
    return received;
}

// The question keys of each page of a questionnaire reply, page by page.
QList<QStringList> questionKeysByPage(const QByteArray &reply)
{
    // Follows data.data[].pages[].questions[].unique_key and joins the pages of successive
    // questionnaires into one list. Qt's JSON accessors give empty objects and arrays for anything
    // missing, so a malformed reply yields fewer pages or keys, not an error.
    QList<QStringList> pages;
    const QJsonObject data = QJsonDocument::fromJson(reply).object().value(QStringLiteral("data")).toObject();
    for (const QJsonValue &questionnaire : data.value(QStringLiteral("data")).toArray()) {
        for (const QJsonValue &page : questionnaire.toObject().value(QStringLiteral("pages")).toArray()) {
            QStringList keys;
            for (const QJsonValue &question : page.toObject().value(QStringLiteral("questions")).toArray())
                keys << question.toObject().value(QStringLiteral("unique_key")).toString();
            // A page without questions still adds its empty list, so an index in the result keeps
            // meaning the same page.
            pages << keys;
        }
    }
    return pages;
}

} // namespace

// Qt Test runs the private slots by name: a slot ending in _data fills the table for the slot
// without that ending, which then runs once for each row and reads its values with QFETCH.
class SimulatorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        // Port 0 lets the system pick a free port, so parallel runs do not collide. Tests must
        // therefore build addresses with url() or port().
        QVERIFY2(m_sim.start(0, &error), qPrintable(error));
        QCOMPARE(m_sim.baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_sim.port())));
    }
    void init()
    {
        // A failed check returns from its test at once, so cleaning up at the end of a test could
        // be skipped. Delay runner, clock, holding and hold filter are put back here for that
        // reason, and a test that sets another option on m_sim needs its reset added here.
        m_sim.clear();
        m_sim.setDelayRunner(nullptr);
        m_sim.setClock(nullptr);
        m_sim.httpServer().setHolding(false);
        m_sim.httpServer().setHoldFilter(nullptr);
    }

    void shippedScenariosLoad_data()
    {
        QTest::addColumn<QString>("file");
        // Each scenario file becomes a row of its own, so a new file in the directory is covered
        // without a change here.
        const auto files = QDir(scenarioDir).entryList({ "*.json" }, QDir::Files);
        // A wrong directory also gives an empty list, and without this check the test would have
        // no file to load.
        QVERIFY(!files.isEmpty());
        for (const QString &file : files)
            QTest::newRow(qPrintable(file)) << QDir(scenarioDir).filePath(file);
    }
    void shippedScenariosLoad()
    {
        QFETCH(QString, file);
        QString error;
        QVERIFY2(m_sim.loadScenario(file, &error), qPrintable(error));
        QVERIFY(m_sim.scenario().value("routes").isArray());
    }

    void exampleScenarioAnswersInTurn()
    {
        QString error;
        QVERIFY2(m_sim.loadScenario(scenarioDir + "/example.json", &error), qPrintable(error));
        QCOMPARE(m_sim.scenario().value("name").toString(), QString("example"));

        const HttpResponse consent
            = fetch(m_sim.url("/api/v2/user_consent"), "POST", "{}", { { "Content-Type", "application/json" } });
        QCOMPARE(consent.statusCode, 200);
        QCOMPARE(consent.header("Content-Type"), QByteArray("application/json"));
        // The default passed to toBool() is the opposite of the expected value, so a reply without
        // "error" fails too. The same is done with false for the first status poll below.
        QCOMPARE(consent.json().object().value("error").toBool(true), false);

        const QUrl status = m_sim.url("/api/v2/verification/status/enc-1?version=sdk");
        QCOMPARE(fetch(status).json().object().value("error").toBool(false), true); // first poll: nothing yet
        // The second poll moves on to the accepted reply and the third gets it again, so that
        // reply is not used up by one request.
        for (int poll = 0; poll < 2; ++poll) {
            const QJsonObject reply = fetch(status).json().object();
            QCOMPARE(reply.value("data").toObject().value("status").toString(), QString("accepted"));
        }
        // One poll before the loop and two in it make three.
        QCOMPARE(m_sim.requests("GET", "/api/v2/verification/status/*").size(), 3);
    }

    // A route with "after" stands aside until such a request has come; the request that
    // opens it is not answered by it.
    void aRouteWaitsForAnEarlierRequest()
    {
        QString error;
        // The method in "after" is written in lower case on purpose: the POST below has to open
        // the route all the same.
        QVERIFY2(m_sim.loadScenarioData(R"({"routes":[{"method":"GET","path":"/status","after":"post /code*",
            "json":{"status":"accepted"}}]})",
                     &error),
            qPrintable(error));
        QCOMPARE(fetch(m_sim.url("/status")).statusCode, 404);
        QCOMPARE(fetch(m_sim.url("/code/1")).statusCode, 404); // a GET does not open it
        QCOMPARE(fetch(m_sim.url("/status")).statusCode, 404);
        // No route serves this path, hence the 404, yet the request counts as having come and
        // opens /status for the next request.
        QCOMPARE(fetch(m_sim.url("/code/1"), "POST", "{}").statusCode, 404);
        const HttpResponse opened = fetch(m_sim.url("/status"));
        QCOMPARE(opened.statusCode, 200);
        QCOMPARE(opened.json().object().value("status").toString(), QString("accepted"));
    }

    // The installed smallest set-up is a walk a person can finish: the consent's and the steps'
    // phrases are there, and the verdict waits for the e-mail code.
    void emailScenarioWaitsForTheCode()
    {
        QString error;
        QVERIFY2(m_sim.loadScenario(
                     QStringLiteral(NIMBRA_SOURCE_DIR "/tests/package/scenarios/email-accepted.json"), &error),
            qPrintable(error));
        const QJsonObject setup = fetch(m_sim.url("/api/v2/verify/data/enc-1?version=sdk")).json().object();
        // Maps phrase id to text. Looking up an unknown id gives an empty string, so an absent
        // phrase and a blank one fail the checks below alike, with the id as the message.
        QHash<QString, QString> phrases;
        for (const QJsonValue &entry : setup.value("data").toObject().value("translations").toArray())
            phrases.insert(
                entry.toObject().value("phrase_id").toString(), entry.toObject().value("translation").toString());
        // The consent's title, check box sentence and link, Continue and Cancel; the e-mail and
        // code steps' buttons.
        for (const char *id : { "3233", "3563", "510", "3555", "289", "3556", "3868", "181" })
            QVERIFY2(!phrases.value(QLatin1String(id)).isEmpty(), id);
        // The result screen's titles and notes of every outcome, its Proceed and its data-rights
        // text: the walk ends on a verdict in words.
        for (const char *id : { "352", "7626", "465", "7621", "281", "63", "1304", "74", "2971", "1269", "58", "642",
                 "194", "2805", "420", "1346", "1348", "543" })
            QVERIFY2(!phrases.value(QLatin1String(id)).isEmpty(), id);

        const QUrl status = m_sim.url("/api/v2/verification/status/enc-1?version=sdk");
        QCOMPARE(fetch(status).statusCode, 404); // no verdict of the scenario yet
        // The replies to these two posts are not checked; what matters is that neither of them
        // opens the status route.
        fetch(m_sim.url("/api/v2/user_consent"), "POST", "{}");
        fetch(m_sim.url("/api/v2/email"), "POST", "{}");
        QCOMPARE(fetch(status).statusCode, 404);
        fetch(m_sim.url("/verify/verify_email_code/"), "POST", "{}");
        QCOMPARE(fetch(status).json().object().value("data").toObject().value("status").toString(),
            QString("verification.accepted"));
    }

    void badScenariosAreRefusedWhole_data()
    {
        QTest::addColumn<QByteArray>("badRoute");
        // Text the error has to contain, so that whoever wrote the scenario is led to the faulty
        // key or route.
        QTest::addColumn<QString>("mentions");
        // Routes are counted from zero in the message: the test puts a good route in front, so the
        // bad one is route 1.
        QTest::newRow("not an object") << QByteArray("42") << "route 1";
        QTest::newRow("no path") << QByteArray(R"({"status":200})") << "path";
        QTest::newRow("relative path") << QByteArray(R"({"path":"api"})") << "path";
        // HTTP status codes start at 100, so 99 is just below the range.
        QTest::newRow("status out of range") << QByteArray(R"({"path":"/a","status":99})") << "status";
        QTest::newRow("status as text") << QByteArray(R"({"path":"/a","status":"200"})") << "status";
        QTest::newRow("negative delay") << QByteArray(R"({"path":"/a","delayMs":-1})") << "delayMs";
        QTest::newRow("fractional times") << QByteArray(R"({"path":"/a","times":1.5})") << "times";
        // An unknown key is an error and not ignored; otherwise this route would quietly answer
        // with the default status instead of 500.
        QTest::newRow("misspelt key") << QByteArray(R"({"path":"/a","stauts":500})") << "stauts";
        QTest::newRow("json and body") << QByteArray(R"({"path":"/a","json":{},"body":"x"})") << "json";
        QTest::newRow("header not text") << QByteArray(R"({"path":"/a","headers":{"X-A":1}})") << "X-A";
        // In the raw string \r\n is a JSON escape, which the JSON parser turns into a real line
        // break. Written out as it is, the value would end its header line and begin a second
        // header.
        QTest::newRow("header injection")
            << QByteArray(R"({"path":"/a","headers":{"X-A":"1\r\nSet-Cookie: a"}})") << "X-A";
        // The two flags contradict each other: one ends the connection, the other leaves the
        // request waiting.
        QTest::newRow("drop and never") << QByteArray(R"({"path":"/a","drop":true,"neverReply":true})") << "drop";
        QTest::newRow("flag not boolean") << QByteArray(R"({"path":"/a","drop":"yes"})") << "drop";
        QTest::newRow("after without a path") << QByteArray(R"({"path":"/a","after":"POST"})") << "after";
        QTest::newRow("after not text") << QByteArray(R"({"path":"/a","after":1})") << "after";
    }
    void badScenariosAreRefusedWhole()
    {
        QFETCH(QByteArray, badRoute);
        QFETCH(QString, mentions);
        // The good route comes first, so a loader that added routes while still checking them
        // would already have added /ok when it reached the bad one.
        const QByteArray scenario = R"({"name":"bad","routes":[{"path":"/ok","body":"fine"},)" + badRoute + "]}";
        QString error;
        QVERIFY(!m_sim.loadScenarioData(scenario, &error));
        QVERIFY2(error.contains(mentions), qPrintable(error));
        QCOMPARE(fetch(m_sim.url("/ok")).statusCode, 404); // the good route was not added either
        // Holds because init() cleared the simulator: a refused document must not become the
        // current scenario.
        QVERIFY(m_sim.scenario().isEmpty());
    }

    void malformedScenarioDocuments_data()
    {
        QTest::addColumn<QByteArray>("document");
        // The key has no quotes, which JSON does not allow.
        QTest::newRow("not json") << QByteArray("{routes: []}");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("no routes") << QByteArray(R"({"name":"x"})");
        QTest::newRow("routes not an array") << QByteArray(R"({"routes":{}})");
    }
    void malformedScenarioDocuments()
    {
        QFETCH(QByteArray, document);
        QString error;
        QVERIFY(!m_sim.loadScenarioData(document, &error));
        QVERIFY(!error.isEmpty());
        // A file that cannot be read is reported through the same error string, and the message
        // has to name the file.
        QVERIFY(!m_sim.loadScenario(scenarioDir + "/no-such-file.json", &error));
        QVERIFY(error.contains("no-such-file.json"));
    }

    void routesMatchMethodAndPathInOrder()
    {
        Reply failing = Reply::text(500, "first");
        // Limits the route to one answer. The first POST gets 500 from it; the second and third
        // fall through to the next route with the same path, which has no limit.
        failing.times = 1;
        m_sim.addRoute("POST", "/api/v2/service/status/*", failing);
        // Lower case again: the method of a route is compared without regard to case.
        m_sim.addRoute("post", "/api/v2/service/status/*", Reply::text(200, "then"));
        m_sim.addRoute("*", "/any", Reply::text(202, "any method"));

        const QUrl url = m_sim.url("/api/v2/service/status/enc-1?version=sdk");
        QCOMPARE(fetch(url, "POST", "{}").statusCode, 500);
        QCOMPARE(fetch(url, "POST", "{}").body, QByteArray("then"));
        QCOMPARE(fetch(url, "POST", "{}").body, QByteArray("then"));
        QCOMPARE(fetch(m_sim.url("/any"), "DELETE").statusCode, 202);

        // The path matches but the method does not, so the simulator's own 404 answers. It is JSON
        // with "error" set and names the path that was asked for, which helps to find a missing
        // route.
        const HttpResponse wrongMethod = fetch(url, "GET");
        QCOMPARE(wrongMethod.statusCode, 404);
        QCOMPARE(wrongMethod.json().object().value("error").toBool(), true);
        QVERIFY(wrongMethod.json().object().value("message").toString().contains("/api/v2/service/status/enc-1"));
        QCOMPARE(fetch(m_sim.url("/api/v2/service/statusX")).statusCode, 404);
    }

    void handlerRoutesSeeTheRequest()
    {
        m_sim.addHandler("POST", "/echo", [](const Sim::Request &request) {
            return Reply::json(201,
                QJsonDocument(QJsonObject { { "body", QString::fromUtf8(request.body) },
                    { "auth", QString::fromUtf8(request.header("authorization")) },
                    { "version", request.queryItems().queryItemValue("version") } }));
        });
        const HttpResponse reply = fetch(m_sim.url("/echo?version=sdk"), "POST", R"({"a":1})",
            { { "Authorization", "Bearer t" }, { "Content-Type", "application/json" } });
        QCOMPARE(reply.statusCode, 201);
        const QJsonObject echoed = reply.json().object();
        QCOMPARE(echoed.value("body").toString(), QString(R"({"a":1})"));
        QCOMPARE(echoed.value("auth").toString(), QString("Bearer t"));
        QCOMPARE(echoed.value("version").toString(), QString("sdk"));
    }

    void requestsAreRecordedUntilCleared()
    {
        // A fixed time makes receivedAtMs exact to compare; init() takes the clock away again.
        m_sim.setClock([] { return qint64(1767225600123); });
        m_sim.addRoute("*", "/*", Reply::text(200, "ok"));
        fetch(m_sim.url("/api/v2/verify/data/enc%2F1/en?version=sdk"), "GET");
        // The length is given because the first byte is zero and would otherwise end the string,
        // leaving an empty body.
        fetch(
            m_sim.url("/upload"), "PUT", QByteArray("\x00\x01", 2), { { "Content-Type", "application/octet-stream" } });

        const auto requests = m_sim.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        // The path is kept decoded, so %2F has become a slash and can't be told from a separator.
        // The target on the next line keeps the request as it was sent.
        QCOMPARE(requests[0].path, QString("/api/v2/verify/data/enc/1/en"));
        QCOMPARE(requests[0].target, QByteArray("/api/v2/verify/data/enc%2F1/en?version=sdk"));
        QCOMPARE(requests[0].query, QString("version=sdk"));
        QCOMPARE(requests[0].receivedAtMs, qint64(1767225600123));
        QCOMPARE(requests[1].method, QByteArray("PUT"));
        QCOMPARE(requests[1].body, QByteArray("\x00\x01", 2));
        QCOMPARE(requests[1].header("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(m_sim.requests("PUT", "/upload").size(), 1);
        QCOMPARE(m_sim.requests("GET", "/upload").size(), 0);

        // Empties the record only, so the route added above still answers. clear() further down
        // removes the routes as well.
        m_sim.clearRequests();
        QCOMPARE(m_sim.requestCount(), 0);
        QCOMPARE(fetch(m_sim.url("/still-routed")).statusCode, 200);
        m_sim.clear();
        QCOMPARE(fetch(m_sim.url("/still-routed")).statusCode, 404);
        // clear() emptied the record, and the request answered with 404 just now is the one entry:
        // requests without a route are recorded too.
        QCOMPARE(m_sim.requestCount(), 1);
    }

    void delaysRunOnTheGivenClock()
    {
        VirtualClock clock;
        // Hands the simulator's delays to the main queue, whose time the test moves with
        // clock.advance(). The division by 1000.0 turns milliseconds into seconds and keeps
        // fractions, which an integer division would drop.
        m_sim.setDelayRunner(
            [](int delayMs, std::function<void()> task) { MainQueue::asyncAfter(delayMs / 1000.0, std::move(task)); });
        Reply slow = Reply::text(200, "late");
        slow.delayMs = 3000;
        m_sim.addRoute("GET", "/slow", slow);

        QtHttpClient client;
        std::optional<HttpResponse> result;
        client.send(HttpRequest("GET", m_sim.url("/slow")), [&result](const HttpResponse &r) { result = r; });
        // The request has to reach the server before the clock moves. Otherwise its three seconds
        // would start counting only after the first advance, and 0.2 more would not be enough.
        QVERIFY(waitUntil([this] { return m_sim.requestCount() == 1; }));
        clock.advance(2.9);
        // At 2.9 of 3.0 seconds the reply must still be out, so the wait is expected to time out.
        // It costs 100 ms of real time.
        QVERIFY(!waitUntil([&result] { return result.has_value(); }, 100));
        // Brings the clock to 3.1 seconds, past the delay.
        clock.advance(0.2);
        QVERIFY(waitUntil([&result] { return result.has_value(); }));
        QCOMPARE(result->body, QByteArray("late"));
    }

    // A held reply goes out when holding stops; the handler saw its request at once, and the
    // requests the filter leaves out are answered meanwhile.
    void heldRepliesWaitForTheRelease()
    {
        m_sim.addRoute("GET", "/step", Reply::text(200, "step"));
        m_sim.addRoute("GET", "/picture", Reply::text(200, "picture"));
        // True means the reply is held, so here everything but /picture waits.
        m_sim.httpServer().setHoldFilter([](const Sim::Request &request) { return request.path != "/picture"; });
        m_sim.httpServer().setHolding(true);

        QtHttpClient client;
        std::optional<HttpResponse> step;
        client.send(HttpRequest("GET", m_sim.url("/step")), [&step](const HttpResponse &r) { step = r; });
        QCOMPARE(fetch(m_sim.url("/picture")).body, QByteArray("picture"));
        // Both requests are recorded, although only one of them has been answered.
        QVERIFY(waitUntil([this] { return m_sim.requestCount() == 2; }));
        QVERIFY(!waitUntil([&step] { return step.has_value(); }, 100));
        // Only /step is held; /picture passed the filter.
        QCOMPARE(m_sim.httpServer().heldCount(), 1);

        m_sim.httpServer().setHolding(false);
        QVERIFY(waitUntil([&step] { return step.has_value(); }));
        QCOMPARE(step->body, QByteArray("step"));
        QCOMPARE(m_sim.httpServer().heldCount(), 0);
    }

    void speaksPlainHttp_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("expectedStart");
        // Whether the server is expected to close the connection after its answer.
        QTest::addColumn<bool>("closes");

        // HTTP/1.1 keeps a connection open unless told otherwise, while HTTP/1.0, two rows below,
        // closes it by default.
        QTest::newRow("simple get") << QByteArray("GET /ok HTTP/1.1\r\nHost: x\r\n\r\n")
                                    << QByteArray("HTTP/1.1 200 OK\r\n") << false;
        QTest::newRow("close asked") << QByteArray("GET /ok HTTP/1.1\r\nConnection: close\r\n\r\n")
                                     << QByteArray("HTTP/1.1 200 OK\r\n") << true;
        QTest::newRow("http/1.0 closes") << QByteArray("GET /ok HTTP/1.0\r\n\r\n") << QByteArray("HTTP/1.1 200 OK\r\n")
                                         << true;
        // After a request it can't parse, the server can't tell where the next one begins, so
        // these error rows expect a close.
        QTest::newRow("bad request line") << QByteArray("GARBAGE\r\n\r\n") << QByteArray("HTTP/1.1 400 ") << true;
        QTest::newRow("bad header") << QByteArray("GET /ok HTTP/1.1\r\nNo colon here\r\n\r\n")
                                    << QByteArray("HTTP/1.1 400 ") << true;
        QTest::newRow("bad length") << QByteArray("POST /ok HTTP/1.1\r\nContent-Length: -5\r\n\r\n")
                                    << QByteArray("HTTP/1.1 400 ") << true;
        QTest::newRow("chunked body") << QByteArray("POST /ok HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                      << QByteArray("HTTP/1.1 501 ") << true;
        // The value alone is 70 * 1024 = 71680 bytes, more than the server takes as a header.
        QTest::newRow("huge header") << QByteArray(
            "GET /ok HTTP/1.1\r\nX-Big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n")
                                     << QByteArray("HTTP/1.1 431 ") << true;
        // The two bytes of the body are deliberately not sent: the server must ask for them with
        // the interim reply and keep the connection open meanwhile.
        QTest::newRow("expect continue") << QByteArray(
            "POST /ok HTTP/1.1\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n")
                                         << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << false;
    }
    void speaksPlainHttp()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, expectedStart);
        QFETCH(bool, closes);
        m_sim.addRoute("*", "/ok", Reply::text(200, "ok"));
        bool closed = false;
        // When a close is expected, reading goes on until it happens. Otherwise it stops at the
        // blank line after the reply's headers, as an open connection would only end in the
        // timeout.
        const QByteArray received
            = rawExchange(m_sim.port(), raw, closes ? QByteArray() : QByteArray("\r\n\r\n"), &closed);
        QVERIFY2(received.startsWith(expectedStart), received.left(200).constData());
        QCOMPARE(closed, closes);
    }

    void keptAliveConnectionAnswersInOrder()
    {
        m_sim.addHandler(
            "GET", "/n/*", [](const Sim::Request &request) { return Reply::text(200, request.path.toUtf8()); });
        Reply slow = Reply::text(200, "/slow");
        // The first request is the slowest, so a server that wrote each reply as soon as it was
        // ready would send /n/2 and /n/3 ahead of it.
        slow.delayMs = 50;
        m_sim.addRoute("GET", "/slow", slow);
        // The requests go out in a single write, before any reply. The last one asks for a close,
        // which is what ends rawExchange().
        const QByteArray pipelined = "GET /slow HTTP/1.1\r\n\r\n"
                                     "GET /n/2 HTTP/1.1\r\n\r\n"
                                     "GET /n/3 HTTP/1.1\r\nConnection: close\r\n\r\n";
        bool closed = false;
        const QByteArray received = rawExchange(m_sim.port(), pipelined, {}, &closed);
        QVERIFY(closed);
        const qsizetype first = received.indexOf("/slow");
        const qsizetype second = received.indexOf("/n/2");
        const qsizetype third = received.indexOf("/n/3");
        // indexOf() gives -1 for a reply that is missing, and the chain then fails as well: a body
        // can't start at 0 because the status line comes first.
        QVERIFY2(first > 0 && first < second && second < third, received.constData());
        const auto requests = m_sim.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].connectionId, requests[2].connectionId);
    }

    void everyAllowedCountryHasItsDiallingCode()
    {
        QString error;
        const QJsonObject setup = Sim::FlowScenarios::realisticSetup(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QSet<QString> dialled;
        const QJsonArray codes = setup.value("request").toObject().value("phone_number").toArray();
        for (const QJsonValue &entry : codes) {
            // toInt() gives 0 for a value that is not a number, so a code stored as text fails
            // here too.
            QVERIFY(entry.toObject().value("phonecode").toInt() > 0);
            dialled.insert(entry.toObject().value("iso").toString());
        }
        const QJsonArray countries = setup.value("allowed_countries").toArray();
        // With an empty list the loop below would pass without checking a single country.
        QVERIFY(!countries.isEmpty());
        // Whatever country the user chooses for the document, the phone step knows its code.
        for (const QJsonValue &country : countries) {
            const QString iso = country.toObject().value("iso").toString();
            QVERIFY2(dialled.contains(iso), qPrintable(iso));
        }
    }

    void questionnaireAfterTheDocumentLeavesOutWhatItGave()
    {
        const QList<QStringList> realistic = questionKeysByPage(Sim::QuestionnaireFixtures::realisticReply());
        const QList<QStringList> afterDocument = questionKeysByPage(Sim::QuestionnaireFixtures::postKycReply());
        // Makes sure the two keys are there to begin with; if they were not, leaving them out
        // would prove nothing.
        QVERIFY(realistic.first().contains(QStringLiteral("full_name")));
        QVERIFY(realistic.first().contains(QStringLiteral("birth_date")));
        // Every page stays, with every other question in its order.
        QCOMPARE(afterDocument.size(), realistic.size());
        // The page counts were compared just above, so at(index) stays in range for both lists.
        for (qsizetype index = 0; index < realistic.size(); ++index) {
            QStringList expected = realistic.at(index);
            expected.removeAll(QStringLiteral("full_name"));
            expected.removeAll(QStringLiteral("birth_date"));
            QCOMPARE(afterDocument.at(index), expected);
        }
    }

    void setupNamesTheRequestsReference_data()
    {
        QTest::addColumn<bool>("fromRequest");
        QTest::addColumn<QString>("reference");
        // host-7 is the reference the test posts itself; the other row expects the one that the
        // set-up data carries.
        QTest::newRow("as a service answers") << true << QStringLiteral("host-7");
        QTest::newRow("the set-up's own") << false << QStringLiteral("flow-start-reference");
    }

    void setupNamesTheRequestsReference()
    {
        QFETCH(bool, fromRequest);
        QFETCH(QString, reference);
        // A server of its own keeps what ServiceEndpoints sets up away from m_sim. It is declared
        // before the endpoints, which refer to it, and so outlives them.
        Sim::Simulator simulator;
        QString error;
        QVERIFY2(simulator.start(0, &error), qPrintable(error));
        Sim::ServiceEndpoints endpoints(simulator);
        QVERIFY2(Sim::FlowScenarios::useRealisticSetup(endpoints, &error), qPrintable(error));
        endpoints.setSetupReferenceFromRequest(fromRequest);
        const HttpHeaders json { { "Content-Type", "application/json" } };
        // This post has to come before the set-up is fetched, since it carries the reference the
        // set-up is to repeat when fromRequest is true.
        QCOMPARE(fetch(simulator.url("/"), "POST", R"({"reference":"host-7","face":{}})", json).statusCode, 200);
        const HttpResponse setup = fetch(simulator.url("/api/v2/verify/data/enc-flow-0001"));
        QCOMPARE(setup.statusCode, 200);
        QCOMPARE(setup.json().object().value("data").toObject().value("request").toObject().value("reference"),
            QJsonValue(reference));
    }

    void commandLineToolServesAScenario()
    {
        // Found relative to the test program, so it depends on the layout of the build directory;
        // a build without the tool skips the test.
        const QString program = QCoreApplication::applicationDirPath() + "/../tools/simulator/nimbra-simulator";
        if (!QFileInfo::exists(program))
            QSKIP("nimbra-simulator is not built next to the tests");

        QProcess bad;
        bad.start(program, { "--scenario", scenarioDir + "/no-such-file.json" });
        QVERIFY(bad.waitForFinished(5000));
        // A scenario that can't be loaded ends the tool with code 2 and names the file on the
        // error output, so scripts can notice it.
        QCOMPARE(bad.exitCode(), 2);
        QVERIFY(bad.readAllStandardError().contains("no-such-file.json"));

        QProcess tool;
        tool.start(program, { "--port", "0", "--scenario", scenarioDir + "/example.json" });
        QVERIFY(tool.waitForStarted(5000));
        // The port is unknown until the tool prints its address as its first line, so the test
        // waits for a complete line, not just for some output.
        QVERIFY(waitUntil([&tool] { return tool.canReadLine(); }));
        const QUrl base(QString::fromUtf8(tool.readLine()).trimmed());
        QCOMPARE(base.host(), QString("127.0.0.1"));
        QVERIFY(base.port() > 0);
        const HttpResponse reply = fetch(
            base.resolved(QUrl("api/v2/user_consent")), "POST", "{}", { { "Content-Type", "application/json" } });
        QCOMPARE(reply.statusCode, 200);
        QCOMPARE(reply.json().object().value("message").toString(), QString("consent saved"));
        tool.kill();
        // Waits for the process to be gone, as a QProcess destroyed while its program still runs
        // prints a warning and blocks.
        QVERIFY(tool.waitForFinished(5000));
    }

private:
    // Shared by the tests and started once; init() resets its contents while the port stays the
    // same.
    Sim::Simulator m_sim;
};

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(SimulatorTest)
#include "tst_simulator.moc"
