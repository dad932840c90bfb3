// A whole verification of several services, from the host's call to the host's completion:
// the demo's walk (document with type and country chosen, front and back captured
// automatically from the synthetic camera, the read data checked; face; address uploaded as
// a PDF; e-mail and phone codes; the result), played by the demo's autopilot against the
// simulator.
//
// The simulator runs in a process of its own, so neither its CPU time nor its record of the
// requests and socket texts it received is the host's: both are printed apart, as the
// reference of the same run. What the host's process spends is the kit's (with the Qt threads
// it uses and the synthetic camera's drawing). Peak memory is the process's high-water mark,
// against the same process just before the host's call (application and the kit's libraries
// loaded) as the reference. Each first walk runs in a fresh process, so its peak is its own.
// The kit's clock runs either at real speed, the camera making its frames as a real one does,
// or up to ten times faster (the demo's fast-forward clock): fewer frames per step of the flow
// and shorter waits. Each figure is the median of five processes.
//
// After the first walk, the same process walks a second time (a host that verifies again):
// its peak is taken from the process's high-water mark reset just before that walk.
//
// Resident memory is read from /proc/self/smaps_rollup in two parts: anonymous (the process's
// own heap and mappings) and file-backed (pages of the shared libraries and other files it has
// mapped). The file-backed pages that stay after the first walk are those of libraries first
// used by the walk, which a host that uses them already has; they are printed. The anonymous
// part is printed by where it lies too (/proc/self/smaps): the main heap, the heaps of other
// threads' arenas, pages the process wrote in mapped libraries, and the rest (thread stacks,
// memory mapped by the kit or Qt).
//
// Goals (the bench fails when one is missed), at both clocks: the peak of each walk at most
// 200 MiB, and the anonymous resident size after the host's completion and the kit's teardown
// within 20 MiB of its level before the call.
#include "BenchGoals.h"
#include "BenchSupport.h"
#include "DemoWalk.h"

#include "NimbraPro/platform/ViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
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
constexpr double peakGoalMiB = 200;
constexpr double anonymousGoalMiB = 20;
constexpr double speed = 10;
constexpr int walkTimeoutMs = 240000;

// The resident size in MiB, all of it and its anonymous part, from /proc/self/smaps_rollup
// (exact, where /proc/self/status sums per-thread counters that lag).
struct Resident
{
    double totalMiB = 0;
    double anonymousMiB = 0;
    double fileMiB() const { return totalMiB - anonymousMiB; }
    // The anonymous part by where it lies.
    double mainHeapMiB = 0;
    double arenasMiB = 0;
    double librariesMiB = 0;
    double otherMiB = 0;
};

// Where the anonymous memory lies, from /proc/self/smaps. The allocator's heaps for threads
// other than the main one are mappings of at most 64 MiB aligned to 64 MiB.
void addAnonymousParts(Resident &figures)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    constexpr quint64 arenaHeapBytes = quint64(64) << 20;
    double *part = nullptr;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        bool isRange = false;
        const quint64 start = dash > 0 && dash < space ? line.left(dash).toULongLong(&isRange, 16) : 0;
        if (isRange) {
            const quint64 end = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
            const QList<QByteArray> fields = line.simplified().split(' ');
            const QByteArray path = fields.size() > 5 ? fields.at(5) : QByteArray();
            if (path == "[heap]")
                part = &figures.mainHeapMiB;
            else if (path.startsWith('/'))
                part = &figures.librariesMiB;
            else if (path.isEmpty() && start % arenaHeapBytes == 0 && end - start <= arenaHeapBytes)
                part = &figures.arenasMiB;
            else
                part = &figures.otherMiB;
        } else if (part && line.startsWith("Anonymous:")) {
            *part += line.mid(10).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
}

Resident resident()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    Resident figures;
    if (!rollup.open(QIODevice::ReadOnly))
        return figures;
    const auto field = [](const QByteArray &line, const char *name) {
        return line.mid(qstrlen(name)).trimmed().split(' ').first().toDouble() / 1024.0;
    };
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Rss:"))
            figures.totalMiB = field(line, "Rss:");
        else if (line.startsWith("Anonymous:"))
            figures.anonymousMiB = field(line, "Anonymous:");
    }
    addAnonymousParts(figures);
    return figures;
}

// The peak resident size since the process started or since Bench::resetPeak().
double highWaterMiB()
{
    return double(Bench::statusKilobytes("VmHWM:")) / 1024.0;
}

struct WalkFigures
{
    double wallMs = 0;
    double processCpuMs = 0; // the service is in a process of its own: all of it is the kit's
    double simulatorCpuMs = 0;
    double recordMiB = 0;
    int requests = 0;
    int screens = 0;
    QStringList met; // the screens the walk met that wait for the person, each once
    double baselineMiB = 0; // peak before the host's call
    double peakMiB = 0;
    Resident before;
    Resident after;
    double secondBeforeMiB = 0; // resident size as the second walk starts
    double secondPeakMiB = 0;

    QJsonObject toJson() const
    {
        return { { "wallMs", wallMs }, { "processCpuMs", processCpuMs }, { "simulatorCpuMs", simulatorCpuMs },
            { "recordMiB", recordMiB }, { "requests", requests }, { "screens", screens },
            { "baselineMiB", baselineMiB }, { "peakMiB", peakMiB }, { "residentBeforeMiB", before.totalMiB },
            { "anonymousBeforeMiB", before.anonymousMiB }, { "residentAfterMiB", after.totalMiB },
            { "anonymousAfterMiB", after.anonymousMiB }, { "secondBeforeMiB", secondBeforeMiB },
            { "secondPeakMiB", secondPeakMiB }, { "met", QJsonArray::fromStringList(met) },
            { "partsBefore", parts(before) }, { "partsAfter", parts(after) } };
    }

    static QJsonArray parts(const Resident &resident)
    {
        return { resident.mainHeapMiB, resident.arenasMiB, resident.librariesMiB, resident.otherMiB };
    }

    static void readParts(const QJsonValue &value, Resident &resident)
    {
        const QJsonArray parts = value.toArray();
        resident.mainHeapMiB = parts.at(0).toDouble();
        resident.arenasMiB = parts.at(1).toDouble();
        resident.librariesMiB = parts.at(2).toDouble();
        resident.otherMiB = parts.at(3).toDouble();
    }

    static WalkFigures fromJson(const QJsonObject &object)
    {
        WalkFigures figures;
        figures.wallMs = object.value("wallMs").toDouble();
        figures.processCpuMs = object.value("processCpuMs").toDouble();
        figures.simulatorCpuMs = object.value("simulatorCpuMs").toDouble();
        figures.recordMiB = object.value("recordMiB").toDouble();
        figures.requests = object.value("requests").toInt();
        figures.screens = object.value("screens").toInt();
        for (const QJsonValue step : object.value("met").toArray())
            figures.met << step.toString();
        figures.baselineMiB = object.value("baselineMiB").toDouble();
        figures.peakMiB = object.value("peakMiB").toDouble();
        figures.before
            = { object.value("residentBeforeMiB").toDouble(), object.value("anonymousBeforeMiB").toDouble() };
        figures.after = { object.value("residentAfterMiB").toDouble(), object.value("anonymousAfterMiB").toDouble() };
        readParts(object.value("partsBefore"), figures.before);
        readParts(object.value("partsAfter"), figures.after);
        figures.secondBeforeMiB = object.value("secondBeforeMiB").toDouble();
        figures.secondPeakMiB = object.value("secondPeakMiB").toDouble();
        return figures;
    }
};

// One walk of a fresh DemoWalk, up to what the kit still holds after its teardown; false (with
// the reason printed) when it did not end accepted.
bool walkOnce(double clockSpeed, WalkFigures &figures, bool first)
{
    Bench::DemoWalk walk(clockSpeed);
    if (!walk.started) {
        qCritical("simulator: %s", qPrintable(walk.error));
        return false;
    }
    if (first) {
        figures.baselineMiB = highWaterMiB();
        figures.before = resident();
    } else {
        figures.secondBeforeMiB = resident().totalMiB;
        if (!Bench::resetPeak()) {
            qCritical("the peak resident size cannot be reset");
            return false;
        }
    }
    const double processBefore = Bench::processCpuMs();
    QElapsedTimer wall;
    wall.start();
    const bool accepted = walk.run(int(walkTimeoutMs * std::ceil(speed / clockSpeed)));
    if (first) {
        figures.wallMs = wall.nsecsElapsed() / 1e6;
        figures.processCpuMs = Bench::processCpuMs() - processBefore;
        figures.peakMiB = highWaterMiB();
        // The screens that wait for the person. The camera, its instructions and the sending
        // screens move on by themselves, and without the demo's hold a walk may pass them
        // before they settle.
        for (const QString &step : std::as_const(walk.met)) {
            if (!step.startsWith(QLatin1String("capture")) && !step.startsWith(QLatin1String("instructions"))
                && !step.startsWith(QLatin1String("sending")))
                figures.met << step;
        }
        figures.screens = int(figures.met.size());
        // What the kit still holds after its teardown is what the host pays for afterwards.
        Bench::DemoWalk::settle(2000);
        figures.after = resident();
    } else {
        figures.secondPeakMiB = highWaterMiB();
    }
    const Bench::ServiceRecord record = walk.service.stop();
    if (first) {
        figures.simulatorCpuMs = record.cpuMs;
        figures.recordMiB = record.recordMiB;
        figures.requests = record.requests;
    }
    if (!accepted)
        qCritical() << "the walk did not end accepted:" << walk.completions << walk.outcome << walk.visited;
    return accepted;
}

// Two walks in this process; the figures as one line of JSON on standard output.
int walkChild(double clockSpeed)
{
    WalkFigures figures;
    if (!walkOnce(clockSpeed, figures, true))
        return 2;
    if (ViewController::kitWindowRootViewController()) {
        qCritical("the kit left a window open after its teardown");
        return 2;
    }
    if (!walkOnce(clockSpeed, figures, false))
        return 2;
    QTextStream(stdout) << QJsonDocument(figures.toJson()).toJson(QJsonDocument::Compact) << '\n';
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

    QStringList m_screensMet; // the first walk's, which every other walk meets too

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
            QVERIFY(child.waitForFinished(2 * int(walkTimeoutMs * std::ceil(speed / clockSpeed)) + 60000));
            QCOMPARE(child.exitCode(), 0);
            const WalkFigures walkFigures
                = WalkFigures::fromJson(QJsonDocument::fromJson(child.readAllStandardOutput().trimmed()).object());
            if (qEnvironmentVariableIsSet("NIMBRA_BENCH_EACH"))
                qInfo("walk %d: %.0f ms, CPU %.0f ms (simulator %.0f ms), peak %.1f MiB (before %.1f MiB), anonymous "
                      "after %.1f MiB (before %.1f MiB), file-backed after %.1f MiB (before %.1f MiB), second walk's "
                      "peak %.1f MiB (from %.1f MiB)",
                    walk, walkFigures.wallMs, walkFigures.processCpuMs, walkFigures.simulatorCpuMs, walkFigures.peakMiB,
                    walkFigures.baselineMiB, walkFigures.after.anonymousMiB, walkFigures.before.anonymousMiB,
                    walkFigures.after.fileMiB(), walkFigures.before.fileMiB(), walkFigures.secondPeakMiB,
                    walkFigures.secondBeforeMiB);
            figures.append(walkFigures);
        }
        // Every walk, at either clock, meets the same screens that wait for the person: the walk
        // the figures are judged by (a walk that picked two documents met more).
        if (m_screensMet.isEmpty())
            m_screensMet = figures.first().met;
        for (const WalkFigures &walk : std::as_const(figures))
            QVERIFY2(walk.met == m_screensMet,
                qPrintable(QStringLiteral("a walk met the screens\n  %1\ninstead of\n  %2")
                               .arg(walk.met.join(' '), m_screensMet.join(' '))));
        using Figure = double (*)(const WalkFigures &);
        const auto range = [&](Figure value) {
            double low = value(figures.first());
            double high = low;
            for (const WalkFigures &walk : figures) {
                low = std::min(low, value(walk));
                high = std::max(high, value(walk));
            }
            return std::pair(low, high);
        };
        const auto of = [&](Figure value) {
            QList<double> values;
            for (const WalkFigures &walk : figures)
                values.append(value(walk));
            return median(values);
        };
        const Figure screensOf = [](const WalkFigures &w) { return double(w.screens); };
        const Figure requestsOf = [](const WalkFigures &w) { return double(w.requests); };
        const Figure peakOf = [](const WalkFigures &w) { return w.peakMiB; };
        const Figure secondPeakOf = [](const WalkFigures &w) { return w.secondPeakMiB; };
        const Figure anonymousGrowthOf
            = [](const WalkFigures &w) { return w.after.anonymousMiB - w.before.anonymousMiB; };
        const Figure fileGrowthOf = [](const WalkFigures &w) { return w.after.fileMiB() - w.before.fileMiB(); };
        const double mainHeapGrowth
            = of([](const WalkFigures &w) { return w.after.mainHeapMiB - w.before.mainHeapMiB; });
        const double arenasGrowth = of([](const WalkFigures &w) { return w.after.arenasMiB - w.before.arenasMiB; });
        const double librariesGrowth
            = of([](const WalkFigures &w) { return w.after.librariesMiB - w.before.librariesMiB; });
        const double otherGrowth = of([](const WalkFigures &w) { return w.after.otherMiB - w.before.otherMiB; });
        const double wall = of([](const WalkFigures &w) { return w.wallMs; });
        const double kit = of([](const WalkFigures &w) { return w.processCpuMs; });
        const double simulator = of([](const WalkFigures &w) { return w.simulatorCpuMs; });
        const double record = of([](const WalkFigures &w) { return w.recordMiB; });
        const double baseline = of([](const WalkFigures &w) { return w.baselineMiB; });
        const double peak = of(peakOf);
        const double secondPeak = of(secondPeakOf);
        const double secondBefore = of([](const WalkFigures &w) { return w.secondBeforeMiB; });
        const double before = of([](const WalkFigures &w) { return w.before.totalMiB; });
        const double after = of([](const WalkFigures &w) { return w.after.totalMiB; });
        const double anonymousBefore = of([](const WalkFigures &w) { return w.before.anonymousMiB; });
        const double anonymousAfter = of([](const WalkFigures &w) { return w.after.anonymousMiB; });
        const double anonymousGrowth = of(anonymousGrowthOf);
        const double fileBefore = of([](const WalkFigures &w) { return w.before.fileMiB(); });
        const double fileAfter = of([](const WalkFigures &w) { return w.after.fileMiB(); });
        const double fileGrowth = of(fileGrowthOf);
        qInfo("whole verification, clock %s (median of %d walks): %.1f s, %.0f screens (range %.0f-%.0f)",
            clockSpeed == 1 ? "at real speed" : qPrintable(QStringLiteral("up to %1x").arg(clockSpeed)), walkCount,
            wall / 1e3, of(screensOf), range(screensOf).first, range(screensOf).second);
        qInfo("the service's own record (its process, not the kit's): %.0f HTTP requests (range %.0f-%.0f) and "
              "the socket texts, %.1f MiB",
            of(requestsOf), range(requestsOf).first, range(requestsOf).second, record);
        qInfo("CPU: kit %.0f ms, simulator %.0f ms (reference, same run): kit = %.2f x simulator", kit, simulator,
            kit / simulator);
        const Bench::Verdict peakMet = Bench::atMost(peak, peakGoalMiB);
        qInfo("peak memory: %.1f MiB (range %.1f-%.1f), %.1f MiB before the host's call (reference): +%.1f MiB, "
              "%.2f x; goal at most %.0f MiB: %s",
            peak, range(peakOf).first, range(peakOf).second, baseline, peak - baseline, peak / baseline, peakGoalMiB,
            Bench::text(peakMet));
        const Bench::Verdict secondPeakMet = Bench::atMost(secondPeak, peakGoalMiB);
        qInfo("second walk in the same process: peak %.1f MiB (range %.1f-%.1f), %.1f MiB resident as it starts; "
              "goal at most %.0f MiB: %s",
            secondPeak, range(secondPeakOf).first, range(secondPeakOf).second, secondBefore, peakGoalMiB,
            Bench::text(secondPeakMet));
        qInfo("resident after the teardown: %.1f MiB, %.1f MiB before the call: %+.1f MiB", after, before,
            after - before);
        const Bench::Verdict anonymousMet = Bench::atMost(anonymousGrowth, anonymousGoalMiB);
        qInfo("  anonymous (the process's own): %.1f MiB, %.1f MiB before: %+.1f MiB (range %+.1f-%+.1f); goal "
              "within %.0f MiB: %s",
            anonymousAfter, anonymousBefore, anonymousGrowth, range(anonymousGrowthOf).first,
            range(anonymousGrowthOf).second, anonymousGoalMiB, Bench::text(anonymousMet));
        qInfo("    where it lies: the main heap %+.1f MiB, other threads' arenas %+.1f MiB, pages written in "
              "mapped libraries %+.1f MiB, the rest (thread stacks, mapped memory) %+.1f MiB",
            mainHeapGrowth, arenasGrowth, librariesGrowth, otherGrowth);
        qInfo("  file-backed (libraries and other mapped files; no goal): %.1f MiB, %.1f MiB before: %+.1f MiB "
              "(range %+.1f-%+.1f)",
            fileAfter, fileBefore, fileGrowth, range(fileGrowthOf).first, range(fileGrowthOf).second);
        // One line of the figures above for scripts/bench-report, which prints the README's table.
        qInfo("figures: clock=%g walks=%d screens=%.0f requests=%.0f kitCpuS=%.2f simulatorCpuS=%.2f peakMiB=%.1f "
              "beforeMiB=%.1f secondPeakMiB=%.1f residentDeltaMiB=%+.1f anonymousDeltaMiB=%+.1f fileDeltaMiB=%+.1f "
              "wallS=%.1f mainHeapDeltaMiB=%+.1f arenasDeltaMiB=%+.1f librariesDeltaMiB=%+.1f otherDeltaMiB=%+.1f",
            clockSpeed, walkCount, of(screensOf), of(requestsOf), kit / 1e3, simulator / 1e3, peak, baseline,
            secondPeak, after - before, anonymousGrowth, fileGrowth, wall / 1e3, mainHeapGrowth, arenasGrowth,
            librariesGrowth, otherGrowth);
        QVERIFY2(Bench::met(peakMet), "the walk's peak is over 200 MiB");
        QVERIFY2(Bench::met(secondPeakMet), "the second walk's peak is over 200 MiB");
        QVERIFY2(Bench::met(anonymousMet),
            "the process's anonymous memory did not come back within 20 MiB of its level before the call");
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
    // Five pairs of walks at real speed take longer than Qt Test's usual five minutes for one
    // function.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv(
            "QTEST_FUNCTION_TIMEOUT", QByteArray::number(int(walks * 2 * walkTimeoutMs * std::ceil(speed)) + 60000));
    WholeFlowBenchmark bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_wholeflow.moc"
