// A whole verification of several services, from the host's call to the host's completion:
// the demo's walk (document with type and country chosen, front and back captured
// automatically from the synthetic camera, the read data checked; face; address uploaded as
// a PDF; e-mail and phone codes; the result), played by the demo's autopilot against the
// simulator.
//
// The simulator runs on a thread of its own, so its CPU time is measured apart (thread CPU
// clock) in the same run and taken off the process's: what is left is the kit's (with the Qt
// threads it uses and the synthetic camera's drawing). Peak memory is the process's
// ru_maxrss, against the same process just before the host's call (application, simulator and
// the kit's libraries loaded) as the reference; the simulator (with its record of the requests
// and frames it received) is stopped before the resident size after the walk is read. Each walk runs in a fresh process, so each
// peak is its own. The kit's clock runs up to ten times faster than real time (the demo's
// fast-forward clock); the work done is the same, the waiting shorter. One more walk runs at
// real speed, where the camera makes ten times as many frames per step of the flow.
//
// Goals (the bench fails when one is missed): the peak at most 200 MiB, and the resident size
// after the host's completion and the kit's teardown within 20 MiB of the level before the call.
#include "NimbraPro/Nimbra.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewController.h"
#include "demo/Autopilot.h"
#include "demo/DemoDevice.h"
#include "demo/DemoService.h"
#include "demo/FastForwardClock.h"
#include "simulator/Simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>

using namespace NimbraPro;

namespace {

constexpr int walks = 3;
constexpr double speed = 10;
constexpr int walkTimeoutMs = 240000;

double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
        + usage.ru_stime.tv_usec / 1e3;
}

double peakMemoryMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// A field of /proc/self/status in MiB: "VmRSS" (all resident pages) or "RssAnon" (the
// process's own, without the pages of libraries and fonts it has mapped).
double statusMiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = field + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double residentMiB()
{
    return statusMiB("VmRSS");
}

double residentAnonymousMiB()
{
    return statusMiB("RssAnon");
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The demo's service, on a thread of its own.
class ServiceThread
{
public:
    ServiceThread() { m_context.moveToThread(&m_thread); }

    ~ServiceThread()
    {
        if (m_thread.isRunning()) {
            inThread([this] {
                m_service.reset();
                m_simulator.reset();
                m_context.moveToThread(QCoreApplication::instance()->thread());
            });
            m_thread.quit();
            m_thread.wait();
        }
    }

    bool start(const QString &integrityConstant, QString *error)
    {
        m_thread.start();
        bool started = false;
        inThread([&] {
            m_simulator = std::make_unique<Sim::Simulator>();
            if (!m_simulator->start(0, error))
                return;
            m_service
                = std::make_unique<Demo::DemoService>(*m_simulator, Demo::DemoService::Walk::Full, integrityConstant);
            m_service->setReference(QStringLiteral("bench-wholeflow"));
            baseUrl = m_simulator->baseUrl();
            socketPort = m_simulator->socketPort();
            started = true;
        });
        return started;
    }

    double cpuMs()
    {
        double value = 0;
        inThread([&] { value = threadCpuMs(); });
        return value;
    }

    int requestCount()
    {
        int count = 0;
        inThread([&] { count = int(m_simulator->requests().size()); });
        return count;
    }

    // What the service keeps (its record of requests and frames) is the service's memory, not
    // the host's: the service goes before the host's memory is read after the walk, and what it
    // freed goes back to the system as the kit's teardown does with its own.
    void stopService()
    {
        inThread([&] {
            m_service.reset();
            m_simulator.reset();
        });
        malloc_trim(0);
    }

    QUrl baseUrl;
    quint16 socketPort = 0;

private:
    void inThread(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<Sim::Simulator> m_simulator;
    std::unique_ptr<Demo::DemoService> m_service;
};

struct WalkFigures
{
    double wallMs = 0;
    double processCpuMs = 0;
    double simulatorCpuMs = 0;
    double baselineMiB = 0;
    double peakMiB = 0;
    double residentBeforeMiB = 0;
    double residentAfterMiB = 0;
    double anonymousBeforeMiB = 0;
    double anonymousAfterMiB = 0;
    int requests = 0;
    int screens = 0;
    double kitCpuMs() const { return processCpuMs - simulatorCpuMs; }
};

// One walk in this process; its figures as one line of JSON on standard output.
int walkChild(double clockSpeed)
{
    Demo::FastForwardClock fastForward(clockSpeed);
    QTemporaryDir folder;
    UserDefaults::standard().setFilePath(folder.filePath(QStringLiteral("defaults.ini")));
    const QString constant = ServiceSettings::shared().value(ServiceSettings::IntegrityConstant);

    int exitCode = 0;
    {
        ServiceThread service;
        QString error;
        if (!service.start(constant, &error)) {
            qCritical("simulator: %s", qPrintable(error));
            return 1;
        }
        Demo::DemoDevice::pointSettingsAt(service.baseUrl, service.socketPort);
        Demo::DemoDevice device(
            Demo::DemoDevice::Camera::Synthetic, Demo::DemoDevice::Picker::Scripted, clockSpeed, folder.path());
        Demo::Autopilot pilot(folder.path());
        pilot.setSavingPictures(false);
        QWidget host;
        Nimbra nimbra;
        int completions = 0;
        QVariantMap outcome;

        WalkFigures figures;
        figures.baselineMiB = peakMemoryMiB();
        figures.residentBeforeMiB = residentMiB();
        figures.anonymousBeforeMiB = residentAnonymousMiB();
        const double processBefore = processCpuMs();
        const double simulatorBefore = service.cpuMs();
        QEventLoop walking;
        QTimer::singleShot(int(walkTimeoutMs * std::ceil(speed / clockSpeed)), &walking, &QEventLoop::quit);
        QElapsedTimer wall;
        wall.start();
        pilot.start();
        nimbra.nimbraProVerification(
            { { "reference", "bench-wholeflow" }, { "country", "GB" }, { "language", "EN" },
                { "document", QVariantMap {} }, { "face", QVariantMap {} }, { "address", QVariantMap {} },
                { "email_verify", QVariantMap {} }, { "phone", QVariantMap {} } },
            { { "auth_type", "basic_auth" }, { "client_id", "bench-client" }, { "secret_key", "bench-secret" } }, &host,
            QVariantMap { { "show_requirement_page", true } }, [&](const QVariantMap &payload) {
                if (++completions == 1)
                    outcome = payload;
                walking.quit();
            });
        walking.exec();
        figures.wallMs = wall.nsecsElapsed() / 1e6;
        figures.processCpuMs = processCpuMs() - processBefore;
        figures.simulatorCpuMs = service.cpuMs() - simulatorBefore;
        figures.peakMiB = peakMemoryMiB();
        figures.requests = service.requestCount();
        figures.screens = int(pilot.visited().size());
        pilot.stop();

        // The kit closes its windows on its own after the completion; what it still holds then
        // is what the host pays for after the verification.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        service.stopService();
        figures.residentAfterMiB = residentMiB();
        figures.anonymousAfterMiB = residentAnonymousMiB();
        if (completions != 1 || outcome.value("event").toString() != QLatin1String("verification.accepted")) {
            qCritical() << "the walk did not end accepted:" << completions << outcome << pilot.visited();
            exitCode = 2;
        } else {
            const QJsonObject result { { "wallMs", figures.wallMs }, { "processCpuMs", figures.processCpuMs },
                { "simulatorCpuMs", figures.simulatorCpuMs }, { "baselineMiB", figures.baselineMiB },
                { "peakMiB", figures.peakMiB }, { "requests", figures.requests }, { "screens", figures.screens },
                { "residentBeforeMiB", figures.residentBeforeMiB }, { "residentAfterMiB", figures.residentAfterMiB },
                { "anonymousBeforeMiB", figures.anonymousBeforeMiB },
                { "anonymousAfterMiB", figures.anonymousAfterMiB },
                { "windowsLeft", ViewController::kitWindowRootViewController() != nullptr } };
            QTextStream(stdout) << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
        }
        while (ViewController *root = ViewController::kitWindowRootViewController())
            delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    UserDefaults::standard().setFilePath(QString());
    return exitCode;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

class WholeFlowBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void wholeVerification_data()
    {
        QTest::addColumn<double>("clockSpeed");
        QTest::addColumn<int>("walkCount");
        // clang-format off
        QTest::newRow("clock up to 10x") << speed << walks;
        QTest::newRow("real speed") << 1.0 << 1;
        // clang-format on
    }

    void wholeVerification()
    {
        QFETCH(double, clockSpeed);
        QFETCH(int, walkCount);
        QList<WalkFigures> figures;
        for (int walk = 0; walk < walkCount; ++walk) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(
                QCoreApplication::applicationFilePath(), { QStringLiteral("--walk"), QString::number(clockSpeed) });
            QVERIFY(child.waitForFinished(int(walkTimeoutMs * std::ceil(speed / clockSpeed)) + 30000));
            QCOMPARE(child.exitCode(), 0);
            const QJsonObject result = QJsonDocument::fromJson(child.readAllStandardOutput().trimmed()).object();
            WalkFigures walkFigures;
            walkFigures.wallMs = result.value("wallMs").toDouble();
            walkFigures.processCpuMs = result.value("processCpuMs").toDouble();
            walkFigures.simulatorCpuMs = result.value("simulatorCpuMs").toDouble();
            walkFigures.baselineMiB = result.value("baselineMiB").toDouble();
            walkFigures.peakMiB = result.value("peakMiB").toDouble();
            walkFigures.residentBeforeMiB = result.value("residentBeforeMiB").toDouble();
            walkFigures.residentAfterMiB = result.value("residentAfterMiB").toDouble();
            walkFigures.anonymousBeforeMiB = result.value("anonymousBeforeMiB").toDouble();
            walkFigures.anonymousAfterMiB = result.value("anonymousAfterMiB").toDouble();
            walkFigures.requests = result.value("requests").toInt();
            walkFigures.screens = result.value("screens").toInt();
            if (qEnvironmentVariableIsSet("NIMBRA_BENCH_EACH"))
                qInfo("walk %d: %.0f ms, CPU %.0f ms (simulator %.0f ms), peak %.1f MiB (before %.1f MiB), resident "
                      "after %.1f MiB (before %.1f MiB)",
                    walk, walkFigures.wallMs, walkFigures.processCpuMs, walkFigures.simulatorCpuMs, walkFigures.peakMiB,
                    walkFigures.baselineMiB, walkFigures.residentAfterMiB, walkFigures.residentBeforeMiB);
            figures.append(walkFigures);
        }
        const auto of = [&](double (*value)(const WalkFigures &)) {
            QList<double> values;
            for (const WalkFigures &walk : figures)
                values.append(value(walk));
            return median(values);
        };
        const double wall = of([](const WalkFigures &w) { return w.wallMs; });
        const double kit = of([](const WalkFigures &w) { return w.kitCpuMs(); });
        const double simulator = of([](const WalkFigures &w) { return w.simulatorCpuMs; });
        const double baseline = of([](const WalkFigures &w) { return w.baselineMiB; });
        const double peak = of([](const WalkFigures &w) { return w.peakMiB; });
        const double before = of([](const WalkFigures &w) { return w.residentBeforeMiB; });
        const double after = of([](const WalkFigures &w) { return w.residentAfterMiB; });
        const double anonymousBefore = of([](const WalkFigures &w) { return w.anonymousBeforeMiB; });
        const double anonymousAfter = of([](const WalkFigures &w) { return w.anonymousAfterMiB; });
        qInfo("whole verification (median of %d walks, %d screens, %d requests to the service): %.1f s, clock up "
              "to %.0fx",
            walkCount, figures.first().screens, figures.first().requests, wall / 1e3, clockSpeed);
        qInfo("CPU: kit %.0f ms, simulator %.0f ms (reference, same run): kit = %.2f x simulator", kit, simulator,
            kit / simulator);
        qInfo("peak memory: %.1f MiB, %.1f MiB before the host's call (reference): +%.1f MiB, %.2f x; goal at most "
              "200 MiB: %s",
            peak, baseline, peak - baseline, peak / baseline, peak <= 200 ? "met" : "MISSED");
        qInfo("resident after the teardown: %.1f MiB, %.1f MiB before the call: %+.1f MiB; goal within 20 MiB: %s",
            after, before, after - before, after - before <= 20 ? "met" : "MISSED");
        qInfo("of which the process's own pages (without mapped libraries and fonts): %.1f MiB, %.1f MiB before: "
              "%+.1f MiB",
            anonymousAfter, anonymousBefore, anonymousAfter - anonymousBefore);
        QVERIFY2(peak <= 200, "the walk's peak is over 200 MiB");
        QVERIFY2(after - before <= 20, "the process did not come back within 20 MiB of its level before the call");
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qsizetype walkArgument = app.arguments().indexOf(QStringLiteral("--walk"));
    if (walkArgument >= 0)
        return walkChild(
            walkArgument + 1 < app.arguments().size() ? app.arguments().at(walkArgument + 1).toDouble() : speed);
    WholeFlowBenchmark bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_wholeflow.moc"
