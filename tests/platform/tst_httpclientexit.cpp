#include "NimbraPro/platform/HttpClient.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

// A host that used the kit's network and then ends: Qt's network thread must be gone before
// the application object is torn down, or an event it handles then (a peer closing the
// kept-alive connection, a timer) runs through an application that is half destroyed.
// Not a Qt Test class: what is checked happens after the test's own code has returned.

namespace {

// The threads of this process by the name the system knows them by.
QStringList threadNames()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll()).trimmed());
    }
    return names;
}

bool isNetworkThread(const QString &name)
{
    // Qt names the thread after its object, cut to the system's 15 characters.
    return name.startsWith(QLatin1String("QNetworkAccess")) || name.startsWith(QLatin1String("Qt HTTP"));
}

// Registered before the kit registers its own, so it runs after it: post routines run last
// registered first, at the start of the application object's destructor.
void checkAtApplicationEnd()
{
    const auto fail = [](const QString &why) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(why));
        std::fflush(stderr);
        _exit(1);
    };
    const auto managers = QCoreApplication::instance()->findChildren<QNetworkAccessManager *>();
    if (!managers.isEmpty())
        fail(QStringLiteral("%1 network manager(s) still there as the application ends").arg(managers.size()));
    // Its thread has left its loop; the system may list it a moment longer while it exits.
    QDeadlineTimer exited(2000);
    QStringList names = threadNames();
    while (std::any_of(names.cbegin(), names.cend(), isNetworkThread) && !exited.hasExpired()) {
        QThread::msleep(5);
        names = threadNames();
    }
    if (std::any_of(names.cbegin(), names.cend(), isNetworkThread))
        fail(QStringLiteral("the network thread still runs as the application ends (threads: %1)")
                 .arg(names.join(QLatin1String(", "))));
    std::fprintf(stdout, "PASS: no network thread runs as the application ends\n");
    std::fflush(stdout);
}

int run(int argc, char *argv[])
{
    QApplication application(argc, argv);
    qAddPostRoutine(checkAtApplicationEnd);

    // A peer that keeps the connection open after its reply, as the service does.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "FAIL: cannot listen on loopback\n");
        return 1;
    }
    QList<QTcpSocket *> connections;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            connections.append(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok");
            });
        }
    });

    QEventLoop loop;
    int status = 0;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/ping").arg(server.serverPort()));
    const auto task = NimbraPro::HttpClient::shared().send(
        NimbraPro::HttpRequest("GET", url), [&](const NimbraPro::HttpResponse &response) {
            status = response.statusCode;
            loop.quit();
        });
    loop.exec();
    if (status != 200) {
        std::fprintf(stderr, "FAIL: the request got no reply (status %d)\n", status);
        return 1;
    }
    // Without it the check at the end would prove nothing.
    const QStringList running = threadNames();
    if (std::none_of(running.cbegin(), running.cend(), isNetworkThread)) {
        std::fprintf(stderr, "FAIL: no network thread found while a request was served (threads: %s)\n",
            qPrintable(running.join(QLatin1String(", "))));
        return 1;
    }

    // The peer goes first and closes the kept-alive connection, as a host's server would.
    for (QTcpSocket *socket : std::as_const(connections))
        socket->close();
    return 0;
}

const bool registered = NimbraTestRunner::add(__FILE__, run);

} // namespace
