// A program that installs the kit's crash handlers and then crashes, for tst_crashhandler.
//   crash_child <defaults file> <mode> [encrypted id] [marker file]
// The "host-" modes return here and crash in the program's own code (crash_child_main.cpp).
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/server/CrashHandler.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const char *markerPath = nullptr;

void writeMarker(const char *text)
{
    if (!markerPath)
        return;
    const int fd = ::open(markerPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return;
    ssize_t written = ::write(fd, text, std::strlen(text));
    (void)written;
    ::close(fd);
}

void previousHandler(int)
{
    writeMarker("previous handler ran\n");
}

void hostPipeHandler(int)
{
    writeMarker("host handler ran\n");
}

} // namespace

// The program's entry, in the library beside the kit's code (crash_child_main.cpp calls it).
__attribute__((visibility("default"))) int crashChildMain(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    prctl(PR_SET_DUMPABLE, 0); // the crashes are on purpose: no core files
    NimbraPro::UserDefaults::standard().setFilePath(QString::fromLocal8Bit(argv[1]));
    const QByteArray mode = argv[2];
    NimbraPro::encryptedId = argc > 3 ? QString::fromUtf8(argv[3]) : QString();
    markerPath = argc > 4 ? argv[4] : nullptr;

    if (mode == "sigpipe-ignored")
        std::signal(SIGPIPE, SIG_IGN);
    if (mode == "sigpipe-handled" || mode == "sigpipe-handled-network")
        std::signal(SIGPIPE, hostPipeHandler);
    if (mode == "sigpipe-default")
        std::signal(SIGPIPE, SIG_DFL); // the test runner may have passed on an ignored one
    if (mode == "previous-handler") {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = previousHandler;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, nullptr);
    }

    NimbraPro::CrashHandler::installHandlers();
    NimbraPro::CrashHandler::installHandlers(); // a second start must not chain the handler to itself

    if (mode == "exception-only" || mode == "host-exception-only") {
        // Without the abort handler the exception's own report is the one left.
        std::signal(SIGABRT, SIG_DFL);
    }

    if (mode == "segv" || mode == "previous-handler") {
        volatile std::uintptr_t unmapped = 16; // read at run time, so the compiler cannot see the fault
        *reinterpret_cast<volatile int *>(std::uintptr_t(unmapped)) = 1;
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "fpe") {
        std::raise(SIGFPE);
    } else if (mode == "exception" || mode == "exception-only") {
        throw std::runtime_error("the flux capacitor broke");
    } else if (mode == "exception-no-reason") {
        std::signal(SIGABRT, SIG_DFL);
        throw 42;
    } else if (mode == "sigpipe-handled-network") {
        // One request of Qt's network access, as the kit's first one.
        int count = 1;
        QCoreApplication application(count, argv);
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost))
            return 4;
        QObject::connect(&server, &QTcpServer::newConnection, [&server] {
            QTcpSocket *peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] {
                peer->readAll();
                peer->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
            });
        });
        QNetworkAccessManager manager;
        QNetworkReply *reply
            = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        std::raise(SIGPIPE);
        writeMarker("alive\n");
        return 0;
    } else if (mode == "sigpipe-ignored" || mode == "sigpipe-handled" || mode == "sigpipe-default") {
        std::raise(SIGPIPE);
        std::raise(SIGPIPE);
        writeMarker("alive\n");
        return 0;
    }
    return 3;
}
