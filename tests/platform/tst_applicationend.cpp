#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/platform/WebSocketClient.h"

#include <QApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QThread>
#include <QWebSocket>
#include <atomic>
#include <cstdio>
#include <new>

// A host that makes its application object twice, one after the other at the same address (as
// a stack object in a function called twice is): the kit's routines run as each of them ends.
// The kit's worker still at work is waited for, its network manager and its sockets end while
// the application object still exists. Not a Qt Test class: what is checked happens as the
// application object is destroyed. (A namespace of its own: the area's files compile together.)

namespace ApplicationEndTest {

struct AtTheEnd
{
    std::atomic<bool> workerDone = false;
    bool managerEndedWithApplication = false;
    bool socketAbortedWithApplication = false;
};

// The kit at work in `application`: a worker busy for a while, a request and a socket on their
// way to a peer that never answers.
void useTheKit(QApplication &application, QTcpServer &silentPeer, NimbraPro::WebSocketClient &socket, AtTheEnd &end)
{
    const QString peer = QStringLiteral("127.0.0.1:%1").arg(silentPeer.serverPort());
    NimbraPro::HttpClient::shared().send(NimbraPro::HttpRequest("GET", QUrl(QStringLiteral("http://%1/").arg(peer))),
        [](const NimbraPro::HttpResponse &) {});
    socket.connect(NimbraPro::WebSocketRequest(QUrl(QStringLiteral("ws://%1/").arg(peer))));

    for (QNetworkAccessManager *manager : application.findChildren<QNetworkAccessManager *>()) {
        QObject::connect(manager, &QObject::destroyed,
            [&end] { end.managerEndedWithApplication = QCoreApplication::instance() != nullptr; });
    }
    for (QWebSocket *open : application.findChildren<QWebSocket *>()) {
        QObject::connect(open, &QWebSocket::stateChanged, [&end](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState)
                end.socketAbortedWithApplication = QCoreApplication::instance() != nullptr;
        });
    }
    // Still at work when the host ends its application object.
    NimbraPro::Background::start([&end] {
        QThread::msleep(200);
        end.workerDone = true;
    });
}

int fail(int round, const char *what)
{
    std::fprintf(stderr, "FAIL: application object %d: %s\n", round, what);
    return 1;
}

int run(int argc, char *argv[])
{
    alignas(QApplication) static unsigned char place[sizeof(QApplication)];
    for (int round = 1; round <= 2; ++round) {
        auto *application = new (place) QApplication(argc, argv);
        AtTheEnd end;
        {
            QTcpServer silentPeer;
            if (!silentPeer.listen(QHostAddress::LocalHost))
                return fail(round, "cannot listen on loopback");
            std::unique_ptr<NimbraPro::WebSocketClient> socket = NimbraPro::WebSocketClient::create();
            useTheKit(*application, silentPeer, *socket, end);
            if (application->findChildren<QNetworkAccessManager *>().isEmpty()
                || application->findChildren<QWebSocket *>().isEmpty())
                return fail(round, "the kit made no network manager or socket");
            application->~QApplication();
        }
        if (!end.workerDone)
            return fail(round, "the kit's worker still ran after the application object");
        if (!end.managerEndedWithApplication)
            return fail(round, "the network manager outlived the application object's routines");
        if (!end.socketAbortedWithApplication)
            return fail(round, "the socket was not aborted while the application object existed");
    }
    std::fprintf(stdout, "PASS: the kit's routines ran as each application object ended\n");
    return 0;
}

const bool registered = NimbraTestRunner::add(__FILE__, run);

} // namespace ApplicationEndTest
