#pragma once

#include "NimbraPro/platform/ViewController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QTimer>
#include <functional>
#include <sys/resource.h>

namespace Bench {

// A field of /proc/self/status (or of the process `id`) in KiB ("VmRSS:", "VmHWM:"); -1 when it
// cannot be read.
inline qint64 statusKilobytes(const char *field, qint64 id = 0)
{
    QFile status(id > 0 ? QStringLiteral("/proc/%1/status").arg(id) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The CPU time the single-threaded process `id` has run, in milliseconds (the scheduler's own
// count, to the nanosecond); -1 when it cannot be read.
inline double processCpuMs(qint64 id)
{
    QFile schedstat(QStringLiteral("/proc/%1/schedstat").arg(id));
    if (!schedstat.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double nanoseconds = schedstat.readAll().split(' ').first().toDouble(&ok);
    return ok ? nanoseconds / 1e6 : -1;
}

// The CPU time spent since it was made by this process (all its threads) and by the processes
// it started: for work that runs in helper processes too, which a busy machine does not stretch
// as it stretches the wall time. `running` lists the started processes still running, whose
// time is read while they run; one reaped meanwhile counts in this process's children's.
class TreeCpu
{
public:
    explicit TreeCpu(std::function<QList<qint64>()> running)
        : m_running(std::move(running))
        , m_start(ownAndReapedMs())
    {
        for (const qint64 id : m_running())
            m_startOf.insert(id, processCpuMs(id));
    }

    double ms() const
    {
        double total = ownAndReapedMs() - m_start;
        const QList<qint64> now = m_running();
        for (const qint64 id : now)
            total += std::max(0.0, processCpuMs(id)) - std::max(0.0, m_startOf.value(id, 0));
        // One running at the start and reaped since counts its whole life in the children's.
        for (auto started = m_startOf.cbegin(); started != m_startOf.cend(); ++started) {
            if (!now.contains(started.key()))
                total -= std::max(0.0, started.value());
        }
        return total;
    }

private:
    static double ownAndReapedMs()
    {
        double total = 0;
        for (const int who : { RUSAGE_SELF, RUSAGE_CHILDREN }) {
            rusage usage {};
            getrusage(who, &usage);
            total += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
                + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        }
        return total;
    }

    std::function<QList<qint64>()> m_running;
    double m_start = 0;
    QHash<qint64, double> m_startOf;
};

// Resets the peak resident size, so the next reading covers only what follows; false when
// the system does not allow it.
inline bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Runs the event loop until `condition` holds, looking at it after each event and at least
// every `windowMs`; false after `timeoutMs` of real time. The loop sleeps while nothing happens:
// spinning, it took a core from the work it waited for, which on two cores stretched that work
// and its CPU time alike.
inline bool pumpUntil(const std::function<bool()> &condition, int timeoutMs = 10000, int windowMs = 5)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(windowMs);
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Deletes every kit window still open and runs the deletions that causes.
inline void closeKitWindows()
{
    while (NimbraPro::ViewController *root = NimbraPro::ViewController::kitWindowRootViewController())
        delete root;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace Bench
