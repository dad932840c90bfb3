// A whole verification of several services, from the host's call to the host's completion:
// the demo's walk (document with type and country chosen, front and back captured
// automatically from the synthetic camera, the read data checked; face; address uploaded as
// a PDF; e-mail and phone codes; the result), played by the demo's autopilot against the
// simulator.
//
// The simulator runs in a process of its own, so neither its CPU time nor its record of the
// requests and socket texts it received is the host's: both are printed apart, as the
// reference of the same run. What the host's process spends is the kit's (with the Qt threads
// it uses and the synthetic camera's drawing). Peak memory is the process's ru_maxrss, against
// the same process just before the host's call (application and the kit's libraries loaded) as
// the reference. Each walk runs in a fresh process, so each peak is its own. The kit's clock
// runs either at real speed, the camera making its frames as a real one does, or up to ten
// times faster (the demo's fast-forward clock): fewer frames per step of the flow and shorter
// waits. Each figure is the median of five walks.
//
// Goals (the bench fails when one is missed), at both clocks: the peak at most 200 MiB, and
// the resident size after the host's completion and the kit's teardown within 20 MiB of the
// level before the call.
#include "DemoWalk.h"

#include "NimbraPro/platform/ViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <sys/resource.h>

using namespace NimbraPro;

namespace {

constexpr int walks = 5;
constexpr double speed = 10;
constexpr int walkTimeoutMs = 240000;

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

struct WalkFigures
{
    double wallMs = 0;
    double processCpuMs = 0;
    double simulatorCpuMs = 0;
    double recordMiB = 0;
    double baselineMiB = 0;
    double peakMiB = 0;
    double residentBeforeMiB = 0;
    double residentAfterMiB = 0;
    double anonymousBeforeMiB = 0;
    double anonymousAfterMiB = 0;
    int requests = 0;
    int screens = 0;
    // The service is in a process of its own: all of this process's CPU is the kit's.
    double kitCpuMs() const { return processCpuMs; }
};

// One walk in this process; its figures as one line of JSON on standard output.
int walkChild(double clockSpeed)
{
    Bench::DemoWalk walk(clockSpeed);
    if (!walk.started) {
        qCritical("simulator: %s", qPrintable(walk.error));
        return 1;
    }
    WalkFigures figures;
    figures.baselineMiB = peakMemoryMiB();
    figures.residentBeforeMiB = residentMiB();
    figures.anonymousBeforeMiB = residentAnonymousMiB();
    const double processBefore = Bench::processCpuMs();
    QElapsedTimer wall;
    wall.start();
    const bool accepted = walk.run(int(walkTimeoutMs * std::ceil(speed / clockSpeed)));
    figures.wallMs = wall.nsecsElapsed() / 1e6;
    figures.processCpuMs = Bench::processCpuMs() - processBefore;
    figures.peakMiB = peakMemoryMiB();
    figures.screens = int(walk.visited.size());
    // What the kit still holds after its teardown is what the host pays for afterwards.
    Bench::DemoWalk::settle(2000);
    figures.residentAfterMiB = residentMiB();
    figures.anonymousAfterMiB = residentAnonymousMiB();
    const Bench::ServiceRecord record = walk.service.stop();
    if (!accepted) {
        qCritical() << "the walk did not end accepted:" << walk.completions << walk.outcome << walk.visited;
        return 2;
    }
    const QJsonObject result { { "wallMs", figures.wallMs }, { "processCpuMs", figures.processCpuMs },
        { "simulatorCpuMs", record.cpuMs }, { "recordMiB", record.recordMiB }, { "baselineMiB", figures.baselineMiB },
        { "peakMiB", figures.peakMiB }, { "requests", record.requests }, { "screens", figures.screens },
        { "residentBeforeMiB", figures.residentBeforeMiB }, { "residentAfterMiB", figures.residentAfterMiB },
        { "anonymousBeforeMiB", figures.anonymousBeforeMiB }, { "anonymousAfterMiB", figures.anonymousAfterMiB },
        { "windowsLeft", ViewController::kitWindowRootViewController() != nullptr } };
    QTextStream(stdout) << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
    return 0;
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
        QTest::newRow("real speed") << 1.0 << walks;
        QTest::newRow("clock up to 10x") << speed << walks;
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
            walkFigures.recordMiB = result.value("recordMiB").toDouble();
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
        const auto range = [&](double (*value)(const WalkFigures &)) {
            double low = value(figures.first());
            double high = low;
            for (const WalkFigures &walk : figures) {
                low = std::min(low, value(walk));
                high = std::max(high, value(walk));
            }
            return std::pair(low, high);
        };
        const auto of = [&](double (*value)(const WalkFigures &)) {
            QList<double> values;
            for (const WalkFigures &walk : figures)
                values.append(value(walk));
            return median(values);
        };
        const double wall = of([](const WalkFigures &w) { return w.wallMs; });
        const double kit = of([](const WalkFigures &w) { return w.kitCpuMs(); });
        const double simulator = of([](const WalkFigures &w) { return w.simulatorCpuMs; });
        const double record = of([](const WalkFigures &w) { return w.recordMiB; });
        const double requests = of([](const WalkFigures &w) { return double(w.requests); });
        const double screens = of([](const WalkFigures &w) { return double(w.screens); });
        const double baseline = of([](const WalkFigures &w) { return w.baselineMiB; });
        const double peak = of([](const WalkFigures &w) { return w.peakMiB; });
        const double before = of([](const WalkFigures &w) { return w.residentBeforeMiB; });
        const double after = of([](const WalkFigures &w) { return w.residentAfterMiB; });
        const double anonymousBefore = of([](const WalkFigures &w) { return w.anonymousBeforeMiB; });
        const double anonymousAfter = of([](const WalkFigures &w) { return w.anonymousAfterMiB; });
        qInfo("whole verification, clock %s (median of %d walks): %.1f s, %.0f screens (range %.0f-%.0f)",
            clockSpeed == 1 ? "at real speed" : qPrintable(QStringLiteral("up to %1x").arg(clockSpeed)), walkCount,
            wall / 1e3, screens, range([](const WalkFigures &w) { return double(w.screens); }).first,
            range([](const WalkFigures &w) { return double(w.screens); }).second);
        qInfo("the service's own record (its process, not the kit's): %.0f HTTP requests (range %.0f-%.0f) and "
              "the socket texts, %.1f MiB",
            requests, range([](const WalkFigures &w) { return double(w.requests); }).first,
            range([](const WalkFigures &w) { return double(w.requests); }).second, record);
        qInfo("CPU: kit %.0f ms, simulator %.0f ms (reference, same run): kit = %.2f x simulator", kit, simulator,
            kit / simulator);
        qInfo("peak memory: %.1f MiB (range %.1f-%.1f), %.1f MiB before the host's call (reference): +%.1f MiB, "
              "%.2f x; goal at most 200 MiB: %s",
            peak, range([](const WalkFigures &w) { return w.peakMiB; }).first,
            range([](const WalkFigures &w) { return w.peakMiB; }).second, baseline, peak - baseline, peak / baseline,
            peak <= 200 ? "met" : "MISSED");
        qInfo("resident after the teardown: %.1f MiB, %.1f MiB before the call: %+.1f MiB (range %+.1f-%+.1f); goal "
              "within 20 MiB: %s",
            after, before, after - before,
            range([](const WalkFigures &w) { return w.residentAfterMiB - w.residentBeforeMiB; }).first,
            range([](const WalkFigures &w) { return w.residentAfterMiB - w.residentBeforeMiB; }).second,
            after - before <= 20 ? "met" : "MISSED");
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
    if (const qsizetype service = app.arguments().indexOf(QStringLiteral("--service")); service >= 0)
        return Bench::serviceChild(app.arguments().value(service + 1));
    const qsizetype walkArgument = app.arguments().indexOf(QStringLiteral("--walk"));
    if (walkArgument >= 0)
        return walkChild(
            walkArgument + 1 < app.arguments().size() ? app.arguments().at(walkArgument + 1).toDouble() : speed);
    // Five walks at real speed take longer than Qt Test's usual five minutes for one function.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(int(walks * walkTimeoutMs * std::ceil(speed)) + 60000));
    WholeFlowBenchmark bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_wholeflow.moc"
