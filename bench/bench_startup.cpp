// The public start-up call, from the host's call to the data-loading scene presented, offline:
// scripted HTTP and sockets, so only the kit's own work is measured.

#include "NimbraPro/KitState.h"
#include "NimbraPro/Nimbra.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/FakeWebSocketClient.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/server/CrashHandler.h"
#include "NimbraPro/server/PollingManagerInternet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using namespace NimbraPro;

class StartupBench : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeReachability m_reachability { true };
    FakeHttpClient m_http;

    static bool kitShown()
    {
        ViewController *window = ViewController::kitWindowRootViewController();
        auto *navigation = window ? qobject_cast<NavigationController *>(window->presentedViewController()) : nullptr;
        return navigation && !navigation->viewControllers().isEmpty()
            && qobject_cast<DataLoadingScreenViewController *>(navigation->viewControllers().first());
    }

    static void closeKit()
    {
        while (ViewController *window = ViewController::kitWindowRootViewController())
            delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resetKit();
        PollingManagerInternet::shared().stopTimer();
    }

private slots:
    void initTestCase()
    {
        UserDefaults::standard().setFilePath(m_dir.filePath("defaults.ini"));
        Reachability::install(&m_reachability);
        HttpClient::install(&m_http);
    }

    void cleanupTestCase()
    {
        closeKit();
        CrashHandler::uninstallHandlers();
        HttpClient::install(nullptr);
        Reachability::install(nullptr);
        UserDefaults::standard().setFilePath(QString());
    }

    void startUp()
    {
        FakeWebSocketClient::Factory sockets;
        QWidget host;
        Nimbra nimbra;
        const QVariantMap request { { "reference", "bench-1" }, { "country", "GB" }, { "face", QVariantMap() },
            { "document", QVariantMap() }, { "consent", QVariantMap { { "text", "I agree to this" } } } };
        const QVariantMap authKeys { { "auth_type", "basic_auth" }, { "client_id", "client" },
            { "secret_key", "secret-key" } };
        const QVariantMap configs { { "theme_color", "#2B6AD8" }, { "loading_text", "Loading" } };
        auto start
            = [&] { nimbra.nimbraProVerification(request, authKeys, &host, configs, [](const QVariantMap &) {}); };

        // The first call also installs crash reporting and registers the fonts.
        start();
        QVERIFY(kitShown());
        closeKit();

        constexpr int runs = 200;
        qint64 total = 0;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            start();
            total += timer.nsecsElapsed();
            QVERIFY(kitShown());
            closeKit();
        }
        QTest::setBenchmarkResult(double(total) / runs / 1e6, QTest::WalltimeMilliseconds);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StartupBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_startup.moc"
