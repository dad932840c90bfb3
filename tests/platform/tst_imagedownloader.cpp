/*
 * Drives ImageDownloader through a fake network client and checks what reaches the requester that
 * asked for a picture. A test makes a VirtualClock and a ScopedClient first, so that the
 * downloader works on hand-moved time and canned replies, then calls load() with a QObject as the
 * requester and an Inbox that collects the answers. The clock or waitUntil() has to run before an
 * answer can arrive, as load() itself delivers nothing. One requester holds at most one load, and
 * a load that was replaced, cancelled or orphaned must stay silent.
 */
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/ImageDownloader.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/ScopedInstall.h"

#include "support/TestSupport.h"

#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {
struct Delivery
{
    QImage image;
    QString error;
};

// What reached one requester.
struct Inbox
{
    QList<Delivery> deliveries;
    ImageDownloader::Completion completion()
    {
        // Captures this, so the Inbox must stay in place and alive for as long as an answer can
        // still come.
        return [this](const QImage &image, const QString &error) { deliveries.append({ image, error }); };
    }
};

// PNG keeps colours exactly, so the tests can compare single pixels without a tolerance.
QByteArray pngOf(const QColor &color)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(color);
    return ImageTools::pngData(image);
}

// A fake network client, installed for the lifetime of the object.
struct ScopedClient
{
    FakeHttpClient client;
    // Declared after client, so it is set up once the client exists and destroyed before it; the
    // installed pointer does not outlive its object.
    ScopedInstall<HttpClient> installed { &client };
};
} // namespace

class TestImageDownloader : public QObject
{
    Q_OBJECT

private slots:
    void refusesAddressesOtherThanHttpsAndLoopback_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("plain http to a remote host") << "http://images.example.com/a.png";
        QTest::newRow("file") << "file:///etc/hosts";
        QTest::newRow("ftp") << "ftp://example.com/a.png";
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=";
        QTest::newRow("no scheme") << "//example.com/a.png";
        QTest::newRow("empty") << "";
    }

    // A refused address still gets exactly one answer, a null image with an error text, and it
    // comes later, when the clock runs what is due. No request reaches the network client.
    void refusesAddressesOtherThanHttpsAndLoopback()
    {
        QFETCH(QString, url);
        VirtualClock clock;
        ScopedClient network;
        ImageDownloader downloader;
        QObject cell;
        Inbox inbox;
        downloader.load(&cell, QUrl(url), inbox.completion());
        QVERIFY(inbox.deliveries.isEmpty()); // never inside load()
        clock.runDue();
        QCOMPARE(network.client.requestCount(), 0);
        QCOMPARE(inbox.deliveries.size(), 1);
        QVERIFY(inbox.deliveries[0].image.isNull());
        QVERIFY(!inbox.deliveries[0].error.isEmpty());
        QCOMPARE(downloader.pendingCount(), 0);
    }

    void loadsOverHttpsAndLoopbackWithTheLimits_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("https") << "https://images.example.com/a.png";
        QTest::newRow("loopback http") << "http://127.0.0.1:8080/a.png";
    }

    void loadsOverHttpsAndLoopbackWithTheLimits()
    {
        QFETCH(QString, url);
        VirtualClock clock;
        ScopedClient network;
        network.client.enqueue(HttpResponse::reply(200, pngOf(Qt::green)));
        ImageDownloader downloader;
        QObject cell;
        Inbox inbox;
        downloader.load(&cell, QUrl(url), inbox.completion());
        QVERIFY(waitUntil([&] { return !inbox.deliveries.isEmpty(); }));
        QCOMPARE(inbox.deliveries[0].image.size(), QSize(4, 3));
        QCOMPARE(QColor(inbox.deliveries[0].image.pixel(1, 1)), QColor(Qt::green));
        QVERIFY(inbox.deliveries[0].error.isEmpty());
        const HttpRequest request = network.client.lastRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        // The limits travel with the request: 30 seconds and 20,000,000 bytes, which is decimal
        // and less than 20 MiB.
        QCOMPARE(request.timeoutSeconds, 30.0);
        QCOMPARE(request.maxResponseBytes, qint64(20 * 1000 * 1000));
    }

    void failuresReachTheRequester_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("over the cap") << 0;
        QTest::newRow("time-out") << 1;
        QTest::newRow("not found") << 2;
        QTest::newRow("not a picture") << 3;
    }

    void failuresReachTheRequester()
    {
        QFETCH(int, kind);
        VirtualClock clock;
        ScopedClient network;
        // The first body has 20,000,001 bytes, one more than the cap. The 404 carries a valid PNG,
        // so only its status can make it fail. Kind 1 queues no reply at all, which leaves the
        // request open until the clock ends it.
        if (kind == 0)
            network.client.enqueue(HttpResponse::reply(200, QByteArray(20 * 1000 * 1000 + 1, 'x')));
        else if (kind == 2)
            network.client.enqueue(HttpResponse::reply(404, pngOf(Qt::red)));
        else if (kind == 3)
            network.client.enqueue(HttpResponse::reply(200, "<html>not a picture</html>"));
        ImageDownloader downloader;
        QObject cell;
        Inbox inbox;
        downloader.load(&cell, QUrl("https://images.example.com/a.png"), inbox.completion());
        // 29.9 s is just inside the 30 s limit and must stay silent; another 0.2 s makes 30.1 s
        // and ends the request.
        if (kind == 1) {
            clock.advance(29.9);
            QVERIFY(inbox.deliveries.isEmpty());
            clock.advance(0.2);
        }
        QVERIFY(waitUntil([&] { return !inbox.deliveries.isEmpty(); }));
        QCOMPARE(inbox.deliveries.size(), 1);
        QVERIFY(inbox.deliveries[0].image.isNull());
        QVERIFY(!inbox.deliveries[0].error.isEmpty());
        if (kind == 0)
            QVERIFY(inbox.deliveries[0].error.contains(HttpResponse::errorName(HttpResponse::Error::ResponseTooLarge)));
        if (kind == 1)
            QVERIFY(inbox.deliveries[0].error.contains(HttpResponse::errorName(HttpResponse::Error::TimedOut)));
    }

    // A second load() for the same requester replaces the first, so the pending count stays at 1
    // and only the newer row's picture may arrive.
    void aReusedCellDropsTheLateImage()
    {
        VirtualClock clock;
        ScopedClient network;
        ImageDownloader downloader;
        QObject cell;
        Inbox firstRow;
        Inbox secondRow;
        downloader.load(&cell, QUrl("https://images.example.com/row1.png"), firstRow.completion());
        downloader.load(&cell, QUrl("https://images.example.com/row2.png"), secondRow.completion());
        QCOMPARE(downloader.pendingCount(), 1);

        // The second row's picture arrives first; the first row's one comes late.
        QVERIFY(waitUntil([&] { return network.client.pendingCount() == 1; }));
        // One request is left in the client and it is the newer one, so the reply below cannot go
        // to row 1.
        QCOMPARE(network.client.pendingRequest().url.path(), QString("/row2.png"));
        QVERIFY(network.client.respond(HttpResponse::reply(200, pngOf(Qt::blue))));
        QVERIFY(waitUntil([&] { return !secondRow.deliveries.isEmpty(); }));
        clock.advance(1);
        QVERIFY(firstRow.deliveries.isEmpty());
        QCOMPARE(secondRow.deliveries.size(), 1);
        QCOMPARE(QColor(secondRow.deliveries[0].image.pixel(0, 0)), QColor(Qt::blue));
        // The dropped download was stopped, not left running.
        QCOMPARE(network.client.requestCount(), 2);
        QCOMPARE(network.client.pendingCount(), 0);
    }

    // Here the first request has already been answered when the second load() comes, so stopping
    // the download is not enough: the result of the decoding must be dropped as well.
    void aLoadDroppedWhileDecodingStaysDropped()
    {
        VirtualClock clock;
        ScopedClient network;
        network.client.enqueue(HttpResponse::reply(200, pngOf(Qt::red)));
        network.client.enqueue(HttpResponse::reply(200, pngOf(Qt::blue)));
        ImageDownloader downloader;
        QObject cell;
        Inbox firstRow;
        Inbox secondRow;
        downloader.load(&cell, QUrl("https://images.example.com/row1.png"), firstRow.completion());
        clock.runDue(); // the reply is in; decoding runs off the main thread
        downloader.load(&cell, QUrl("https://images.example.com/row2.png"), secondRow.completion());
        QVERIFY(waitUntil([&] { return !secondRow.deliveries.isEmpty(); }));
        clock.advance(1);
        QVERIFY(firstRow.deliveries.isEmpty());
        QCOMPARE(QColor(secondRow.deliveries[0].image.pixel(0, 0)), QColor(Qt::blue));
    }

    // Destroying the requester and calling cancel() must have the same effect: the load leaves the
    // pending count at once and its completion is not called.
    void nothingReachesAGoneOrCancelledRequester()
    {
        VirtualClock clock;
        ScopedClient network;
        ImageDownloader downloader;
        Inbox goneInbox;
        Inbox cancelledInbox;
        auto gone = std::make_unique<QObject>();
        QObject cancelled;
        downloader.load(gone.get(), QUrl("https://images.example.com/a.png"), goneInbox.completion());
        downloader.load(&cancelled, QUrl("https://images.example.com/b.png"), cancelledInbox.completion());
        QCOMPARE(downloader.pendingCount(), 2);
        gone.reset();
        downloader.cancel(&cancelled);
        QCOMPARE(downloader.pendingCount(), 0);
        clock.runDue();
        // Answers whatever the client may still hold, so the silence cannot be due to a missing
        // reply.
        while (network.client.pendingCount() > 0)
            network.client.respond(HttpResponse::reply(200, pngOf(Qt::red)));
        // 31 s is past the 30 s limit, so a time-out error would have shown up by now too.
        clock.advance(31);
        QVERIFY(goneInbox.deliveries.isEmpty());
        QVERIFY(cancelledInbox.deliveries.isEmpty());
    }

    void requestersDoNotDisturbEachOther()
    {
        VirtualClock clock;
        ScopedClient network;
        // The colour follows from the path and not from the order of the requests, so mixed-up
        // answers would show as a wrong colour.
        network.client.setResponder([](const HttpRequest &request) -> std::optional<HttpResponse> {
            return HttpResponse::reply(200, pngOf(request.url.path() == "/a.png" ? Qt::red : Qt::blue));
        });
        ImageDownloader downloader;
        QObject cellA;
        QObject cellB;
        Inbox inboxA;
        Inbox inboxB;
        downloader.load(&cellA, QUrl("https://images.example.com/a.png"), inboxA.completion());
        downloader.load(&cellB, QUrl("https://images.example.com/b.png"), inboxB.completion());
        QVERIFY(waitUntil([&] { return !inboxA.deliveries.isEmpty() && !inboxB.deliveries.isEmpty(); }));
        QCOMPARE(QColor(inboxA.deliveries[0].image.pixel(0, 0)), QColor(Qt::red));
        QCOMPARE(QColor(inboxB.deliveries[0].image.pixel(0, 0)), QColor(Qt::blue));
    }
};

QTEST_MAIN(TestImageDownloader)
#include "tst_imagedownloader.moc"
