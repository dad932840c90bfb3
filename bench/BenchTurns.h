#pragma once

// The main thread's turns and repeated rounds, for the benchmarks of work kept off it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace Bench {

// The longest gap between turns of the main thread's event loop from `start` until `done`
// holds, with a timer asking for a turn every millisecond.
inline double longestGapMs(
    const std::function<void()> &start, const std::function<bool()> &done, int timeoutMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    QTimer::singleShot(0, [&] {
        last = clock.nsecsElapsed();
        ticker.start(1);
        start();
        poll.start(1);
    });
    loop.exec();
    return double(std::max(longest, clock.nsecsElapsed() - last)) / 1e6;
}

// The same for an idle loop over `forMs`: what the machine itself costs the main thread.
inline double idleGapMs(int forMs)
{
    QElapsedTimer idle;
    return longestGapMs([&] { idle.start(); }, [&] { return idle.isValid() && idle.elapsed() >= forMs; });
}

// The main thread's longest gap while work runs from `start` until `done` holds, and beside it
// what the machine itself cost the main thread: an idle loop's longest gap right after it, for as
// long as the work took (from `shortestIdleMs` to `longestIdleMs`). The idle loop is run only when the work's
// gap exceeded `goalMs`: a gap within the goal is judged as it stands (BenchGoals.h gapsAtMost),
// and the idle loop is then -1.
struct GapBeside
{
    double workMs = 0;
    double idleMs = -1;
};

inline GapBeside gapBesideIdle(const std::function<void()> &start, const std::function<bool()> &done, double goalMs,
    int shortestIdleMs = 200, int longestIdleMs = 120000, int timeoutMs = 120000)
{
    QElapsedTimer took;
    took.start();
    GapBeside gap;
    gap.workMs = longestGapMs(start, done, timeoutMs);
    if (gap.workMs > goalMs)
        gap.idleMs = idleGapMs(int(std::clamp<qint64>(took.elapsed(), shortestIdleMs, longestIdleMs)));
    return gap;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The median of the idle loops that were run (gapBesideIdle); -1 when none was.
inline double medianOfIdle(const std::vector<double> &idle)
{
    std::vector<double> run;
    std::copy_if(idle.begin(), idle.end(), std::back_inserter(run), [](double gap) { return gap >= 0; });
    return run.empty() ? -1 : median(run);
}

// This benchmark run again in a process of its own with `arguments`: the JSON object its last
// line of output holds, empty when it failed.
inline QJsonObject runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

} // namespace Bench
