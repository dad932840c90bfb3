/*
 * Tests the WebSocket client against a real server on the loopback address and, at the end, the
 * fake client that a factory puts in its place. A network test attaches a SocketEventLog to a
 * QtWebSocketClient, calls connect(), waits until the log holds the awaited event and compares the
 * reports with what the server recorded. init() gives each test a fresh virtual clock and server,
 * so time-outs are reached by advancing the clock instead of waiting. Many tests drain the event
 * loop before comparing, so that a surplus report would be seen.
 */
#include "NimbraPro/platform/FakeWebSocketClient.h"
#include "NimbraPro/platform/QtWebSocketClient.h"
#include "NimbraPro/platform/WebSocketClient.h"
#include "simulator/SocketServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QWebSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using NimbraPro::Sim::SocketServer;

namespace {

// Everything a client reported, and whether any of it came off the main thread.
class SocketEventLog
{
public:
    // The handler keeps a pointer to this log, so the log must stay alive for as long as events
    // can arrive. The tests with a network client declare the log first, so the client is
    // destroyed before it.
    void attach(WebSocketClient &client)
    {
        client.setEventHandler([this](const WebSocketEvent &event) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offMainThread = true;
            // Stored before onEvent runs, because onEvent may destroy the client that is
            // delivering the event. For the same reason nothing follows the call to onEvent.
            events.append(event);
            if (onEvent)
                onEvent(event);
        });
    }

    QStringList described() const
    {
        QStringList texts;
        for (const auto &event : events)
            texts.append(event.describe());
        return texts;
    }

    template<typename T> int count() const
    {
        return int(
            std::count_if(events.begin(), events.end(), [](const WebSocketEvent &event) { return event.is<T>(); }));
    }

    // Returns a pointer into events, valid until the list is next changed, or null if no event of
    // this type was reported.
    template<typename T> const T *first() const
    {
        for (const auto &event : events) {
            if (const T *found = event.as<T>())
                return found;
        }
        return nullptr;
    }

    // Counts what is already in the log, so it returns at once if such an event came earlier.
    // Tests that need a later one clear events first.
    template<typename T> bool waitFor(int timeoutMs = 5000)
    {
        return waitUntil([this] { return count<T>() > 0; }, timeoutMs);
    }

    // Accepts whichever event ends the connection, so an ending of the wrong kind shows up when
    // the log is compared and not as a time-out.
    bool waitForEnd(int timeoutMs = 5000)
    {
        auto ended = [this] {
            return std::any_of(
                events.begin(), events.end(), [](const WebSocketEvent &event) { return event.endsConnection(); });
        };
        return waitUntil(ended, timeoutMs);
    }

    QList<WebSocketEvent> events;
    bool offMainThread = false;
    std::function<void(const WebSocketEvent &)> onEvent;
};

// Lets the event loop run for a while, so that anything still to be reported arrives.
// A self-signed certificate for 127.0.0.1, made afresh for each run.
struct TlsIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

// Builds the pair with OpenSSL and hands it to Qt as PEM text. If the key or the certificate
// cannot be made, both fields stay null, which the caller checks; the OpenSSL free functions
// accept the null one.
TlsIdentity makeSelfSignedIdentity()
{
    TlsIdentity identity;
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = X509_new();
    if (!key || !certificate) {
        EVP_PKEY_free(key);
        X509_free(certificate);
        return identity;
    }
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions
    // such as the alternative name below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from an hour ago until 24 hours from now, given in seconds.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, and the certificate's own key signs it below: this is
    // what makes it self-signed.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // Naming the address here lets a host name check pass, so what remains for a client to object
    // to is the missing trust. X509_add_ext() adds a copy, hence the free afterwards.
    if (X509_EXTENSION *alternativeName
        = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(certificate, alternativeName, -1);
        X509_EXTENSION_free(alternativeName);
    }
    // Signing comes last because the signature covers the fields and extensions set above; a
    // change after it would make the signature invalid.
    X509_sign(certificate, key, EVP_sha256());

    // BIO_get_mem_data() gives a pointer into the BIO's own buffer, so the bytes are copied into
    // the QByteArray before the BIO is freed.
    auto toPem = [](auto write) {
        BIO *bio = BIO_new(BIO_s_mem());
        write(bio);
        char *data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, int(length));
        BIO_free(bio);
        return pem;
    };
    identity.certificate = QSslCertificate(toPem([&](BIO *bio) { PEM_write_bio_X509(bio, certificate); }), QSsl::Pem);
    // No cipher or password is given, so the key is written unencrypted and QSslKey needs no pass
    // phrase. The algorithm has to be named as Ec to match the P-256 key.
    identity.key
        = QSslKey(toPem([&](BIO *bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); }),
            QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return identity;
}

WebSocketRequest requestFor(const QUrl &url, double timeoutSeconds = 60)
{
    return WebSocketRequest(url, timeoutSeconds);
}

} // namespace

class WebSocketClientTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectsAndExchangesTextsInOrder();
    void serverCloseFrameEndsWithDisconnected_data();
    void serverCloseFrameEndsWithDisconnected();
    void lostConnectionEndsWithPeerClosed();
    void textOverTheLimitEndsTheConnection();
    void disconnectSendsTheCloseCode_data();
    void disconnectSendsTheCloseCode();
    void forceDisconnectReportsCancelledOnceAndThenNothing_data();
    void forceDisconnectReportsCancelledOnceAndThenNothing();
    void unreachableServerEndsWithError_data();
    void unreachableServerEndsWithError();
    void handshakeTimesOutOnTheSchedulerClock_data();
    void handshakeTimesOutOnTheSchedulerClock();
    void refusedAddressesFailWithoutTouchingTheNetwork_data();
    void refusedAddressesFailWithoutTouchingTheNetwork();
    void untrustedCertificateIsRefused();
    void nothingArrivesAfterTheClientIsDestroyed_data();
    void nothingArrivesAfterTheClientIsDestroyed();
    void handlerMayDestroyTheClient_data();
    void handlerMayDestroyTheClient();
    void serverKeepsOneRecordPerConnection();
    void fakeClientRecordsAndDelivers();

private:
    // Made before the server and any client, and destroyed after the server. Handshake time-outs
    // run on it, so tests reach them by calling advance().
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<SocketServer> m_server;
};

void WebSocketClientTest::init()
{
    m_clock = std::make_unique<VirtualClock>();
    m_server = std::make_unique<SocketServer>();
    QVERIFY2(m_server->listen(), qPrintable(m_server->errorString()));
}

void WebSocketClientTest::cleanup()
{
    m_server.reset();
    m_clock.reset();
}

void WebSocketClientTest::connectsAndExchangesTextsInOrder()
{
    // The hook's texts go out as soon as a client is connected; the handler's go back in answer to
    // each text received.
    m_server->setConnectHook([](const SocketServer::Connection &) { return QStringList { "0{\"sid\":\"abc\"}" }; });
    m_server->setTextHandler(
        [](const SocketServer::Connection &, const QString &text) { return QStringList { "echo:" + text }; });

    SocketEventLog log;
    QtWebSocketClient client;
    log.attach(client);
    client.write("lost before the connection"); // not connected: dropped

    QUrlQuery query;
    query.addQueryItem("transport", "websocket");
    query.addQueryItem("EIO", "4");
    WebSocketRequest request = requestFor(m_server->url("/v2.0/", query));
    request.setHeader("Origin", "https://app.nimbra.test");
    request.setHeader("X-Trace", "42");
    client.connect(request);
    QVERIFY(log.events.isEmpty());

    QVERIFY(log.waitFor<WebSocketEvent::Connected>());
    QVERIFY(client.isConnected());
    // The greeting may already be in the log by now, so the comparison stops after the first two
    // events.
    QCOMPARE(log.described().mid(0, 2), QStringList({ "ViabilityChanged(true)", "Connected(0 headers)" }));

    const SocketServer::Connection *connection = m_server->lastConnection();
    QVERIFY(connection);
    QCOMPARE(connection->path, QString("/v2.0/"));
    QCOMPARE(connection->query.queryItemValue("transport"), QString("websocket"));
    QCOMPARE(connection->query.queryItemValue("EIO"), QString("4"));
    // Set as Origin and looked up as origin: the name is matched without regard to case.
    QCOMPARE(connection->header("origin"), QByteArray("https://app.nimbra.test"));
    QCOMPARE(connection->header("X-Trace"), QByteArray("42"));

    // One text has characters outside ASCII, to check that they survive both directions. The text
    // written before the connection must not turn up in received.
    const QStringList outgoing { "40/,", "42[\"save-detailed-log\",{\"n\":1}]", "2", "ünïcödé ✓" };
    for (const QString &text : outgoing)
        client.write(text);
    QVERIFY(waitUntil([&] { return m_server->lastConnection()->received.size() == outgoing.size(); }));
    QCOMPARE(m_server->lastConnection()->received, outgoing);

    m_server->sendToAll("pushed");
    // Six texts are expected, in this order: the greeting, the four echoes and the pushed one.
    QStringList expectedTexts { "0{\"sid\":\"abc\"}" };
    for (const QString &text : outgoing)
        expectedTexts.append("echo:" + text);
    expectedTexts.append("pushed");
    QVERIFY(waitUntil([&] { return log.count<WebSocketEvent::Text>() == expectedTexts.size(); }));
    QStringList texts;
    for (const auto &event : log.events) {
        if (const auto *text = event.as<WebSocketEvent::Text>())
            texts.append(text->text);
    }
    QCOMPARE(texts, expectedTexts);
    QCOMPARE(log.count<WebSocketEvent::ViabilityChanged>(), 1);
    QVERIFY(!log.offMainThread);
}

void WebSocketClientTest::textOverTheLimitEndsTheConnection()
{
    SocketEventLog log;
    QtWebSocketClient client;
    log.attach(client);
    client.connect(requestFor(m_server->url("/limit/")));
    QVERIFY(log.waitFor<WebSocketEvent::Connected>());
    // An ASCII letter is one byte in UTF-8, so the number of characters is the size in bytes: half
    // the limit passes, one byte over it does not.
    m_server->sendToAll(QString(WebSocketClient::MaxIncomingMessageBytes / 2, QLatin1Char('a'))); // within
    QVERIFY(waitUntil([&] { return log.count<WebSocketEvent::Text>() == 1; }));
    m_server->sendToAll(QString(WebSocketClient::MaxIncomingMessageBytes + 1, QLatin1Char('b')));
    // Looks at the last event, whatever kind of ending it is; the text count below then shows that
    // the oversized text was not delivered.
    QVERIFY(waitUntil([&] { return !log.events.isEmpty() && log.events.last().endsConnection(); }, 10000));
    QCOMPARE(log.count<WebSocketEvent::Text>(), 1);
    QVERIFY(!client.isConnected());
}

void WebSocketClientTest::serverCloseFrameEndsWithDisconnected_data()
{
    // clang-format off
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    // 1000 and 1001 are codes of the protocol itself, 4001 lies in the range left to applications.
    // Code and reason have to come through unchanged, an empty reason included.
    QTest::newRow("normal") << 1000 << QString();
    QTest::newRow("going away with a reason") << 1001 << QString("server restart");
    QTest::newRow("application code") << 4001 << QString("bye");
    // clang-format on
}

void WebSocketClientTest::serverCloseFrameEndsWithDisconnected()
{
    QFETCH(int, code);
    QFETCH(QString, reason);

    SocketEventLog log;
    QtWebSocketClient client;
    log.attach(client);
    client.connect(requestFor(m_server->url("/v1.1/")));
    QVERIFY(log.waitFor<WebSocketEvent::Connected>());
    log.events.clear();

    QVERIFY(m_server->closeConnection(m_server->lastConnection()->id, quint16(code), reason));
    QVERIFY(log.waitForEnd());
    // Leaves time for a second ending or another late report, which would make the list longer
    // than the two events expected.
    QVERIFY(NimbraPro::Testing::drainEvents());

    const WebSocketEvent expectedEnd = WebSocketEvent::Disconnected { reason, quint16(code) };
    QCOMPARE(log.described(), QStringList({ "ViabilityChanged(false)", expectedEnd.describe() }));
    QVERIFY(!client.isConnected());
    QVERIFY(waitUntil([&] { return m_server->openCount() == 0; }));
    QVERIFY(!log.offMainThread);
}

void WebSocketClientTest::lostConnectionEndsWithPeerClosed()
{
    SocketEventLog log;
    QtWebSocketClient client;
    log.attach(client);
    client.connect(requestFor(m_server->url("/face")));
    QVERIFY(log.waitFor<WebSocketEvent::Connected>());
    log.events.clear();

    QVERIFY(m_server->dropConnection(m_server->lastConnection()->id));
    QVERIFY(log.waitForEnd());
    QVERIFY(NimbraPro::Testing::drainEvents());

    // Without a close frame there is no code or reason to report, so the ending is PeerClosed
    // instead of Disconnected.
    QCOMPARE(log.described(), QStringList({ "ViabilityChanged(false)", "PeerClosed" }));
    QVERIFY(!client.isConnected());
    client.write("after the loss"); // must not crash or reach anyone
    QVERIFY(!log.offMainThread);
}

void WebSocketClientTest::disconnectSendsTheCloseCode_data()
{
    // clang-format off
    QTest::addColumn<bool>("whileConnecting");
    QTest::newRow("connected") << false;
    QTest::newRow("while the handshake hangs") << true;
    // clang-format on
}

void WebSocketClientTest::disconnectSendsTheCloseCode()
{
    QFETCH(bool, whileConnecting);

    SocketEventLog log;
    QtWebSocketClient client;
    log.attach(client);
    if (whileConnecting) {
        m_server->stallPath("/hang");
        client.connect(requestFor(m_server->url("/hang")));
        // Once the server lists the path, the request has reached it and gets no answer, so the
        // client is in the middle of its handshake.
        QVERIFY(waitUntil([&] { return m_server->turnedAwayPaths().contains("/hang"); }));
    } else {
        client.connect(requestFor(m_server->url("/v2.0/")));
        QVERIFY(log.waitFor<WebSocketEvent::Connected>());
        log.events.clear();
    }

    client.disconnect(); // 1000 by default
    QVERIFY(log.events.isEmpty()); // nothing from inside the call
    QVERIFY(!client.isConnected());
    QVERIFY(log.waitForEnd());
    // Twice the default time-out of 60 seconds: a timer left running by disconnect() would report
    // an error here.
    m_clock->advance(120); // no late time-out either
    QVERIFY(NimbraPro::Testing::drainEvents());

    // An attempt cut short in the handshake was never viable, so there is no loss of viability to
    // report, and the server made no connection record.
    if (whileConnecting) {
        QCOMPARE(log.described(), QStringList({ "Disconnected(1000, )" }));
        QVERIFY(m_server->connections().isEmpty());
        return;
    }
    QCOMPARE(log.described(), QStringList({ "ViabilityChanged(false)", "Disconnected(1000, )" }));
    QVERIFY(waitUntil([&] { return m_server->openCount() == 0; }));
    const SocketServer::Connection *connection = m_server->lastConnection();
    // Read from the server's side, which proves that the close frame was sent and that the client
    // was the one to close.
    QCOMPARE(connection->closeCode, quint16(1000));
    QVERIFY(!connection->closedByServer);
}

void WebSocketClientTest::forceDisconnectReportsCancelledOnceAndThenNothing_data()
{
    // clang-format off
    QTest::addColumn<bool>("whileConnecting");
    QTest::newRow("connected") << false;
    QTest::newRow("while the handshake hangs") << true;
    // clang-format on
}

void WebSocketClientTest::forceDisconnectReportsCancelledOnceAndThenNothing()
{
    QFETCH(bool, whileConnecting);

    SocketEventLog log;
    QtWebSocketClient client;
    log.attach(client);
    if (whileConnecting) {
        m_server->stallPath("/hang");
        client.connect(requestFor(m_server->url("/hang"), 10));
        QVERIFY(waitUntil([&] { return m_server->turnedAwayPaths().contains("/hang"); }));
    } else {
        client.connect(requestFor(m_server->url("/v2.0/")));
        QVERIFY(log.waitFor<WebSocketEvent::Connected>());
        // Texts on their way while the connection is cut must not surface afterwards.
        m_server->sendToAll("in flight");
    }
    log.events.clear();

    // The second call must add nothing: a single Cancelled is expected and, unlike after
    // disconnect(), no ViabilityChanged(false) before it.
    client.forceDisconnect();
    client.forceDisconnect();
    QVERIFY(log.events.isEmpty()); // nothing from inside the call
    QVERIFY(!client.isConnected());
    QVERIFY(log.waitFor<WebSocketEvent::Cancelled>());
    m_server->sendToAll("too late");
    m_clock->advance(30); // past the handshake time-out of the hanging attempt
    QVERIFY(NimbraPro::Testing::drainEvents());

    QCOMPARE(log.described(), QStringList({ "Cancelled" }));
    if (!whileConnecting) {
        QVERIFY(waitUntil([&] { return m_server->openCount() == 0; }));
        QCOMPARE(m_server->lastConnection()->closeCode, quint16(0)); // no close frame
    }
}

void WebSocketClientTest::unreachableServerEndsWithError_data()
{
    // clang-format off
    QTest::addColumn<QString>("situation");
    QTest::newRow("closed port") << "closed port";
    QTest::newRow("path refused with 404") << "refused path";
    // clang-format on
}

void WebSocketClientTest::unreachableServerEndsWithError()
{
    QFETCH(QString, situation);

    QUrl url;
    QString expected;
    if (situation == "closed port") {
        // Port 0 lets the system pick a free port; closing the probe again leaves an address where
        // nobody listens, so the connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        url = QUrl(QStringLiteral("ws://127.0.0.1:%1/v2.0/").arg(probe.serverPort()));
        probe.close();
        expected = "refused";
    } else {
        m_server->refusePath("/gone");
        url = m_server->url("/gone");
        expected = "404";
    }

    SocketEventLog log;
    QtWebSocketClient client;
    log.attach(client);
    client.connect(requestFor(url));
    QVERIFY(log.waitForEnd());
    QVERIFY(NimbraPro::Testing::drainEvents());

    // Just the error: a connection that was never made reports no change of viability.
    QCOMPARE(log.events.size(), 1);
    const auto *error = log.first<WebSocketEvent::Error>();
    QVERIFY2(error, qPrintable(log.described().join(", ")));
    QVERIFY2(error->message.contains(expected, Qt::CaseInsensitive), qPrintable(error->message));
    QVERIFY(!client.isConnected());
    QCOMPARE(m_server->openCount(), 0);
}

void WebSocketClientTest::handshakeTimesOutOnTheSchedulerClock_data()
{
    // clang-format off
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("effective");
    QTest::newRow("default 60 s") << 60.0 << 60.0;
    QTest::newRow("short") << 5.0 << 5.0;
    QTest::newRow("negative means the default") << -0.000002 << 60.0;
    // clang-format on
}

void WebSocketClientTest::handshakeTimesOutOnTheSchedulerClock()
{
    QFETCH(double, requested);
    QFETCH(double, effective);

    m_server->stallPath("/v1.1/");
    SocketEventLog log;
    QtWebSocketClient client;
    log.attach(client);
    client.connect(requestFor(m_server->url("/v1.1/"), requested));
    QVERIFY(waitUntil([&] { return m_server->turnedAwayPaths().contains("/v1.1/"); }));

    // Stops half a second short and then goes half a second past: for 5 seconds at 4.5 and 5.5,
    // for the default at 59.5 and 60.5. The negative request has to behave like 60, so it must not
    // expire at once.
    m_clock->advance(effective - 0.5);
    QVERIFY(NimbraPro::Testing::drainEvents());
    QVERIFY2(log.events.isEmpty(), qPrintable(log.described().join(", ")));

    m_clock->advance(1.0);
    QVERIFY(log.waitForEnd());
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(log.events.size(), 1);
    const auto *error = log.first<WebSocketEvent::Error>();
    QVERIFY(error);
    QVERIFY2(error->message.contains("timed out"), qPrintable(error->message));
}

void WebSocketClientTest::refusedAddressesFailWithoutTouchingTheNetwork_data()
{
    // clang-format off
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ws to a remote host") << "ws://nimbra-test.invalid/v2.0/" << "loopback";
    QTest::newRow("http instead of ws") << "http://127.0.0.1:%1/v2.0/" << "not a WebSocket address";
    QTest::newRow("https instead of wss") << "https://127.0.0.1:%1/v2.0/" << "not a WebSocket address";
    QTest::newRow("no host") << "wss:///v2.0/" << "without a host";
    QTest::newRow("empty") << "" << "not a WebSocket address";
    // clang-format on
}

void WebSocketClientTest::refusedAddressesFailWithoutTouchingTheNetwork()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);

    SocketEventLog log;
    QtWebSocketClient client;
    log.attach(client);
    // An address with a marker gets the port of the running server, so a client that did connect
    // would leave a trace in one of the two server lists checked at the end.
    client.connect(requestFor(QUrl(address.contains("%1") ? address.arg(m_server->port()) : address)));
    QVERIFY(log.events.isEmpty()); // reported on the next turn, not from inside connect()

    QVERIFY(log.waitForEnd(1000));
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(log.events.size(), 1);
    const auto *error = log.first<WebSocketEvent::Error>();
    QVERIFY(error);
    QVERIFY2(error->message.contains(expected), qPrintable(error->message));
    QVERIFY(m_server->connections().isEmpty());
    QVERIFY(m_server->turnedAwayPaths().isEmpty());
}

void WebSocketClientTest::untrustedCertificateIsRefused()
{
    const TlsIdentity identity = makeSelfSignedIdentity();
    QVERIFY(!identity.certificate.isNull());
    QVERIFY(!identity.key.isNull());
    // A second server, because the one from init() has no TLS identity and speaks plain ws. With
    // an identity set, its addresses change to wss.
    SocketServer secureServer;
    secureServer.setTlsIdentity(identity.certificate, identity.key);
    QVERIFY2(secureServer.listen(), qPrintable(secureServer.errorString()));
    QCOMPARE(secureServer.url("/v2.0/").scheme(), QString("wss"));

    // The server itself works for a peer that trusts its certificate...
    QWebSocket trustingPeer;
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    // Replaces the list of authorities with this one certificate, for this socket alone.
    trusting.setCaCertificates({ identity.certificate });
    trustingPeer.setSslConfiguration(trusting);
    trustingPeer.open(secureServer.url("/v2.0/"));
    QVERIFY(waitUntil([&] { return secureServer.openCount() == 1; }));
    trustingPeer.abort();

    // ...but the kit's client trusts the system store only, and refuses it.
    SocketEventLog log;
    QtWebSocketClient client;
    log.attach(client);
    client.connect(requestFor(secureServer.url("/v2.0/")));
    QVERIFY(log.waitForEnd());
    QVERIFY(NimbraPro::Testing::drainEvents());

    QCOMPARE(log.events.size(), 1);
    const auto *error = log.first<WebSocketEvent::Error>();
    QVERIFY2(error, qPrintable(log.described().join(", ")));
    QVERIFY2(error->message.contains("certificate", Qt::CaseInsensitive), qPrintable(error->message));
    QVERIFY2(error->message.contains("self-signed", Qt::CaseInsensitive), qPrintable(error->message));
    // The record of the trusting peer is kept after its abort(), so one is the right count; a
    // second would mean the kit's client had finished its handshake.
    QCOMPARE(secureServer.connections().size(), 1); // only the trusting peer got through
}

void WebSocketClientTest::nothingArrivesAfterTheClientIsDestroyed_data()
{
    // clang-format off
    QTest::addColumn<bool>("cancelFirst");
    QTest::newRow("with reports from the server on their way") << false;
    QTest::newRow("with a cancellation posted") << true;
    // clang-format on
}

void WebSocketClientTest::nothingArrivesAfterTheClientIsDestroyed()
{
    QFETCH(bool, cancelFirst);

    SocketEventLog log;
    auto client = std::make_unique<QtWebSocketClient>();
    log.attach(*client);
    client->connect(requestFor(m_server->url("/v2.0/")));
    QVERIFY(log.waitFor<WebSocketEvent::Connected>());
    log.events.clear();

    const int id = m_server->lastConnection()->id;
    // The text, the close and the reset() below follow each other without a wait in between, so
    // the client has not reported them yet when it goes. The log outlives the client and would
    // record anything that still came.
    m_server->send(id, "late text");
    m_server->closeConnection(id, 4000, "late close");
    if (cancelFirst)
        client->forceDisconnect();
    // Otherwise the text and the close frame are on their way when the client goes.
    client.reset();
    // A time-out left behind on the clock would fire here, after its client is gone.
    m_clock->advance(120);
    QVERIFY(NimbraPro::Testing::drainEvents());
    QVERIFY2(log.events.isEmpty(), qPrintable(log.described().join(", ")));
}

void WebSocketClientTest::handlerMayDestroyTheClient_data()
{
    // clang-format off
    QTest::addColumn<QString>("destroyOn");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("becoming viable") << "ViabilityChanged(true)" << QStringList({"ViabilityChanged(true)"});
    QTest::newRow("connected") << "Connected(0 headers)" << QStringList({"ViabilityChanged(true)", "Connected(0 headers)"});
    QTest::newRow("a text") << "Text(first)" << QStringList({"ViabilityChanged(true)", "Connected(0 headers)", "Text(first)"});
    QTest::newRow("losing viability") << "ViabilityChanged(false)"
                                      << QStringList({"ViabilityChanged(true)", "Connected(0 headers)", "Text(first)", "Text(second)",
                                                       "ViabilityChanged(false)"});
    // clang-format on
}

void WebSocketClientTest::handlerMayDestroyTheClient()
{
    QFETCH(QString, destroyOn);
    QFETCH(QStringList, expected);

    m_server->setConnectHook([](const SocketServer::Connection &) { return QStringList { "first", "second" }; });
    SocketEventLog log;
    auto client = std::make_unique<QtWebSocketClient>();
    log.attach(*client);
    // On the named event the client is destroyed from inside its own callback. Any other text
    // makes the server close, which the last row needs: the first text asks for the close, the
    // second was sent before it and still arrives, then ViabilityChanged(false) destroys the
    // client.
    log.onEvent = [&](const WebSocketEvent &event) {
        if (event.describe() == destroyOn) {
            client.reset();
        } else if (event.is<WebSocketEvent::Text>()) {
            if (const SocketServer::Connection *connection = m_server->lastConnection())
                m_server->closeConnection(connection->id, 4000);
        }
    };
    client->connect(requestFor(m_server->url("/v2.0/")));
    QVERIFY(waitUntil([&] { return !client; }));
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(log.described(), expected);
    // Destroying the client has to end the connection as well, not just silence the reports.
    QVERIFY(waitUntil([&] { return m_server->openCount() == 0; }));
}

void WebSocketClientTest::serverKeepsOneRecordPerConnection()
{
    SocketEventLog mainLog;
    SocketEventLog framesLog;
    QtWebSocketClient mainSocket;
    QtWebSocketClient frames;
    mainLog.attach(mainSocket);
    framesLog.attach(frames);
    // The spies are made before the first connect(), or they would miss its signal.
    QSignalSpy opened(m_server.get(), &SocketServer::connectionOpened);
    QSignalSpy closed(m_server.get(), &SocketServer::connectionClosed);
    mainSocket.connect(requestFor(m_server->url("/v2.0/")));
    QVERIFY(mainLog.waitFor<WebSocketEvent::Connected>());
    frames.connect(requestFor(m_server->url("/v1.1/")));
    QVERIFY(framesLog.waitFor<WebSocketEvent::Connected>());
    QCOMPARE(opened.size(), 2);

    // A copy in order of opening: the main socket comes first because frames connects after it has
    // finished. The ids taken from the copy serve to look up the current records later on.
    const QList<SocketServer::Connection> connections = m_server->connections();
    QCOMPARE(connections.size(), 2);
    const int mainId = connections.at(0).id;
    const int framesId = connections.at(1).id;
    QCOMPARE(connections.at(0).path, QString("/v2.0/"));
    QCOMPARE(connections.at(1).path, QString("/v1.1/"));

    // Sent to one id alone; the count of zero texts in mainLog shows that it did not reach the
    // other client.
    QVERIFY(m_server->send(framesId, "3"));
    mainSocket.write("from main");
    frames.write("from frames");
    QVERIFY(framesLog.waitFor<WebSocketEvent::Text>());
    QVERIFY(waitUntil([&] {
        return !m_server->connection(mainId)->received.isEmpty() && !m_server->connection(framesId)->received.isEmpty();
    }));
    QVERIFY(NimbraPro::Testing::drainEvents());
    QCOMPARE(mainLog.count<WebSocketEvent::Text>(), 0);
    QCOMPARE(m_server->connection(mainId)->received, QStringList({ "from main" }));
    QCOMPARE(m_server->connection(framesId)->received, QStringList({ "from frames" }));
    QCOMPARE(m_server->connection(framesId)->sent, QStringList({ "3" }));

    QVERIFY(m_server->closeConnection(framesId, 4002, "done"));
    // A closed connection keeps its record, with the code and the side that closed it, but send()
    // to it returns false.
    QVERIFY(!m_server->send(framesId, "after close"));
    QVERIFY(framesLog.waitForEnd());
    QVERIFY(waitUntil([&] { return closed.size() == 1; }));
    QCOMPARE(closed.at(0).at(0).toInt(), framesId);
    const SocketServer::Connection *closedRecord = m_server->connection(framesId);
    QVERIFY(!closedRecord->open);
    QVERIFY(closedRecord->closedByServer);
    QCOMPARE(closedRecord->closeCode, quint16(4002));
    QCOMPARE(m_server->openConnectionIds(), QList<int>({ mainId }));

    // Clearing drops the closed record and keeps the open one, whose connection goes on.
    m_server->clearRecords();
    QCOMPARE(m_server->connections().size(), 1);
    QCOMPARE(m_server->connections().at(0).id, mainId);
}

void WebSocketClientTest::fakeClientRecordsAndDelivers()
{
    QVERIFY(dynamic_cast<QtWebSocketClient *>(WebSocketClient::create().get()));
    {
        // While a Factory is alive, create() returns fake clients. Factories nest: the inner one
        // takes over until its scope ends, and the count of the outer one stays at 1 meanwhile.
        // Before and after the outer block create() gives the real client.
        FakeWebSocketClient::Factory outer;
        std::unique_ptr<WebSocketClient> first = WebSocketClient::create();
        {
            FakeWebSocketClient::Factory inner;
            auto second = WebSocketClient::create();
            QCOMPARE(inner.last(), second.get());
            QCOMPARE(outer.createdCount(), 1);
        }
        auto third = WebSocketClient::create();
        QCOMPARE(outer.createdCount(), 2);
        QCOMPARE(outer.last(), third.get());
        // Destroying a client takes it out of clients(), so last() falls back to the first one.
        third.reset();
        QCOMPARE(outer.clients().size(), 1);

        FakeWebSocketClient *fake = outer.last();
        QCOMPARE(fake, first.get());
        SocketEventLog log;
        log.attach(*fake);
        WebSocketRequest request(QUrl("wss://frames.nimbra.test/v1.1/"));
        request.setHeader("Origin", "https://app.nimbra.test");
        fake->connect(request);
        QCOMPARE(fake->lastRequest().header("origin"), QByteArray("https://app.nimbra.test"));

        // The fake has no server: open(), receive() and drop() play its part, and their events are
        // in the log as soon as the calls return. Texts written before opening or after the drop
        // go to droppedTexts() instead of writtenTexts().
        fake->write("before");
        fake->open();
        fake->write("during");
        fake->receive("reply");
        fake->drop();
        fake->write("after");
        QCOMPARE(fake->writtenTexts(), QStringList({ "during" }));
        QCOMPARE(fake->droppedTexts(), QStringList({ "before", "after" }));
        QCOMPARE(log.described(),
            QStringList({ "ViabilityChanged(true)", "Connected(0 headers)", "Text(reply)", "ViabilityChanged(false)",
                "PeerClosed" }));

        // After a drop the same client can be opened again without another connect().
        fake->open();
        fake->disconnect();
        QVERIFY(!fake->isConnected());
        QCOMPARE(fake->disconnectCodes(), QList<quint16>({ 1000 }));
    }
    QVERIFY(dynamic_cast<QtWebSocketClient *>(WebSocketClient::create().get()));
}

QTEST_MAIN(WebSocketClientTest)
#include "tst_websocketclient.moc"
