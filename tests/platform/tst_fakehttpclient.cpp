/*
 * Checks the scripted HTTP client on a virtual clock, so replies, delays and time-outs run without
 * a network or real waiting. Each test sends requests whose completions collect into an Outcome,
 * then moves the clock with runDue() or advance() and looks at what arrived. A request is answered
 * by the responder, by the next queued reply or by a later respond(); with none of these it waits
 * until it is cancelled, cleared or timed out.
 */
#include "NimbraPro/platform/FakeHttpClient.h"
#include "support/TestSupport.h"

#include <QJsonObject>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Error = HttpResponse::Error;

namespace {

// Keeps every response rather than the last, so a completion that runs twice shows up in the size.
struct Outcome
{
    QList<HttpResponse> responses;
    HttpClient::Completion completion()
    {
        // The lambda holds this, so an Outcome must stay in place for as long as its request can
        // still be answered.
        return [this](const HttpResponse &response) { responses.append(response); };
    }
};

// The path is joined straight to the host and so needs its leading slash. The timeout is in
// seconds of the virtual clock.
HttpRequest post(const QString &path, double timeout = 60)
{
    HttpRequest request("POST", QUrl("https://api.example.test" + path), timeout);
    request.setJsonBody(QJsonDocument(QJsonObject { { "reference", "ref-1" } }));
    return request;
}

} // namespace

class FakeHttpClientTest : public QObject
{
    Q_OBJECT

private slots:
    void scriptedRepliesAnswerInOrderOnALaterTurn()
    {
        // Made before the client, and so destroyed after it, in every test here. The client is
        // never handed the clock.
        VirtualClock clock;
        FakeHttpClient client;
        client.enqueue(HttpResponse::jsonReply(200, QJsonDocument(QJsonObject { { "error", false } })));
        client.enqueue(HttpResponse::failure(Error::ConnectionFailed));
        Outcome first;
        Outcome second;
        QList<qint64> progress;
        client.send(post("/one"), first.completion(), [&](qint64 sent, qint64) { progress.append(sent); });
        client.send(post("/two"), second.completion());
        QVERIFY(first.responses.isEmpty()); // never inside send()

        clock.runDue();
        QCOMPARE(first.responses.size(), 1);
        QCOMPARE(first.responses[0].statusCode, 200);
        // The default of true makes a missing "error" key fail the check instead of passing for
        // false.
        QCOMPARE(first.responses[0].json().object().value("error").toBool(true), false);
        // The queued reply named no address; the client fills in that of the request.
        QCOMPARE(first.responses[0].url, QUrl("https://api.example.test/one"));
        // One report, with the full body size. The body does not depend on the path, so building
        // the request again gives the same length.
        QCOMPARE(progress, QList<qint64> { post("/one").body.size() });
        QCOMPARE(second.responses.size(), 1);
        QCOMPARE(second.responses[0].error, Error::ConnectionFailed);

        QCOMPARE(client.requestCount(), 2);
        QCOMPARE(client.requests()[1].url.path(), QString("/two"));
        // Found by a lower-case name, though post() sets no header by hand.
        QCOMPARE(client.lastRequest().header("content-type"), QByteArray("application/json"));
    }

    void responderComesBeforeTheScript()
    {
        VirtualClock clock;
        FakeHttpClient client;
        client.enqueue(HttpResponse::reply(200, "scripted"));
        client.setResponder([](const HttpRequest &request) -> std::optional<HttpResponse> {
            if (request.url.path() == "/status")
                return HttpResponse::reply(200, "from responder");
            // No value passes the request on to the queue. "/status" goes first, yet leaves the
            // queued reply for "/other".
            return std::nullopt;
        });
        Outcome status;
        Outcome other;
        client.send(post("/status"), status.completion());
        client.send(post("/other"), other.completion());
        clock.runDue();
        // value(0) gives a default response when the list is empty, so a missing answer fails the
        // comparison instead of indexing out of range.
        QCOMPARE(status.responses.value(0).body, QByteArray("from responder"));
        QCOMPARE(other.responses.value(0).body, QByteArray("scripted"));
    }

    void waitingRequestsEndByAnswerCancelOrTimeOut()
    {
        VirtualClock clock;
        FakeHttpClient client;
        Outcome answered;
        Outcome cancelled;
        Outcome timedOut;
        // Nothing is queued and there is no responder, so all three requests stay pending, in the
        // order they were sent.
        client.send(post("/a", 10), answered.completion());
        HttpTaskHandle cancelTask = client.send(post("/b", 10), cancelled.completion());
        client.send(post("/c", 5), timedOut.completion());
        clock.runDue();
        QCOMPARE(client.pendingCount(), 3);
        QCOMPARE(client.pendingRequest(1).url.path(), QString("/b"));

        // Without an index the oldest request is answered, here "/a".
        QVERIFY(client.respond(HttpResponse::reply(201, "made")));
        cancelTask->cancel();
        clock.runDue();
        QCOMPARE(answered.responses.value(0).statusCode, 201);
        QCOMPARE(cancelled.responses.value(0).error, Error::Cancelled);
        QCOMPARE(client.pendingCount(), 1);

        // 4.9 is just short of the 5 seconds of "/c"; the next step brings the clock to 5.1.
        clock.advance(4.9);
        QVERIFY(timedOut.responses.isEmpty());
        clock.advance(0.2);
        QCOMPARE(timedOut.responses.value(0).error, Error::TimedOut);
        QCOMPARE(client.pendingCount(), 0);
        // With nothing pending, respond() returns false.
        QVERIFY(!client.respond(HttpResponse::reply(200, "late")));

        // Goes well past the 10 seconds of "/a" and "/b": a request that has ended must not time
        // out as well.
        clock.advance(100);
        QCOMPARE(answered.responses.size(), 1);
        QCOMPARE(cancelled.responses.size(), 1);
        QCOMPARE(timedOut.responses.size(), 1);
    }

    void delayedReplyRacesTheTimeOut_data()
    {
        QTest::addColumn<double>("delay");
        QTest::addColumn<Error>("expected");
        // The request allows 5 seconds, so a reply after 4 wins and one after 6 loses.
        QTest::newRow("reply first") << 4.0 << Error::None;
        QTest::newRow("time-out first") << 6.0 << Error::TimedOut;
    }
    void delayedReplyRacesTheTimeOut()
    {
        QFETCH(double, delay);
        QFETCH(Error, expected);
        VirtualClock clock;
        FakeHttpClient client;
        client.enqueue(HttpResponse::reply(200, "slow"), delay);
        Outcome outcome;
        client.send(post("/status", 5), outcome.completion());
        clock.advance(3.9);
        QVERIFY(outcome.responses.isEmpty());
        // The clock now stands at 13.9, past both the reply and the time-out. A single response
        // means the loser was dropped.
        clock.advance(10);
        QCOMPARE(outcome.responses.size(), 1);
        QCOMPARE(outcome.responses[0].error, expected);
    }

    void refusesWhatTheNetworkClientRefuses()
    {
        VirtualClock clock;
        FakeHttpClient client;
        client.enqueue(HttpResponse::reply(200, QByteArray(2000, 'x')));
        client.enqueue(HttpResponse::reply(200, "never used"));
        Outcome tooLarge;
        Outcome insecure;
        HttpRequest capped("GET", QUrl("https://cdn.example.test/p.png"));
        // The queued body of 2000 bytes is twice this cap, and the response must come back without
        // any of it.
        capped.maxResponseBytes = 1000;
        client.send(capped, tooLarge.completion());
        client.send(HttpRequest("GET", QUrl("http://cdn.example.test/p.png")), insecure.completion());
        clock.runDue();
        QCOMPARE(tooLarge.responses.value(0).error, Error::ResponseTooLarge);
        QVERIFY(tooLarge.responses.value(0).body.isEmpty());
        QCOMPARE(insecure.responses.value(0).error, Error::InsecureAddress);
        // Refused requests are recorded like the others.
        QCOMPARE(client.requestCount(), 2);
    }

    void downloadUsesTheDownloadLimits()
    {
        VirtualClock clock;
        FakeHttpClient client;
        Outcome outcome;
        client.download(QUrl("https://cdn.example.test/thumb.png"), outcome.completion());
        // The request is on record as soon as download() returns, before the clock moves.
        const HttpRequest sent = client.lastRequest();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.timeoutSeconds, HttpClient::DownloadTimeoutSeconds);
        QCOMPARE(sent.maxResponseBytes, HttpClient::DownloadMaxBytes);
        // Nothing answers the download, so passing its time limit ends it.
        clock.advance(30.1);
        QCOMPARE(outcome.responses.value(0).error, Error::TimedOut);
    }

    void clearCancelsWaitingRequests()
    {
        VirtualClock clock;
        FakeHttpClient client;
        Outcome outcome;
        client.send(post("/a"), outcome.completion());
        // Lets the request settle into waiting before clear() is called.
        clock.runDue();
        client.clear();
        clock.runDue();
        QCOMPARE(outcome.responses.value(0).error, Error::Cancelled);
        // clear() empties the record of sent requests too, not just the pending ones.
        QCOMPARE(client.requestCount(), 0);
        QCOMPARE(client.pendingCount(), 0);
    }
};

// No widgets are involved, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(FakeHttpClientTest)
#include "tst_fakehttpclient.moc"
