// The public start-up call, from the host's call to the data-loading scene presented, offline:
// scripted HTTP and sockets, so only the kit's own work is measured. The reference, in turns
// with it: the same scene presented straight from its builder, the floor of any start-up (the
// kit's window, its navigation and the scene's first layout). Goal: the call at most 3 x the
// floor, the median of the rounds' ratios. Checking the request, the settings, the start-up log
// and the crash handlers cost somewhat more than the floor again (2.3 to 2.5 x in all on two
// quiet cores); a start-up that did its once-a-process work again each call (fonts, crash
// handlers, device identity) or read something anew each time would show.

#include "NimbraPro/KitState.h"
#include "NimbraPro/Nimbra.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/FakeWebSocketClient.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/server/CrashHandler.h"
#include "NimbraPro/server/PollingManagerInternet.h"

#include "BenchGoals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

using namespace NimbraPro;

namespace {

constexpr int rounds = 201;
constexpr double goalRatio = 3.0;

} // namespace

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

        // The floor: the same scene presented straight from its builder.
        auto floor = [&] { DataLoadingScreenBuilder::build(&host, [](const QVariantMap &) {}); };
        floor();
        QVERIFY(kitShown());
        closeKit();

        std::vector<double> startMs;
        std::vector<double> floorMs;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            start();
            startMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            QVERIFY(kitShown());
            closeKit();
            timer.start();
            floor();
            floorMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            QVERIFY(kitShown());
            closeKit();
        }
        const auto [range, compared, verdict] = Bench::ratioAtMost(startMs, floorMs, goalRatio);
        qInfo("start-up call to the data-loading scene: %.2f ms; the scene presented from its builder (reference) "
              "%.2f ms; the call %.2f x (%.2f-%.2f) the reference, median of %d rounds' ratios (goal at most %.1f x): "
              "%s",
            Bench::medianOf(startMs), Bench::medianOf(floorMs), range.median, range.low, range.high, rounds, goalRatio,
            Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "the start-up call costs more than 3 x presenting its scene");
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
