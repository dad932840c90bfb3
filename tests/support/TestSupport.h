#pragma once

#include "NimbraPro/platform/Scheduler.h"

#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

namespace NimbraPro::Testing {

// Installs a virtual clock for the lifetime of the object.
class VirtualClock
{
public:
    VirtualClock();
    ~VirtualClock();
    VirtualClock(const VirtualClock &) = delete;
    VirtualClock &operator=(const VirtualClock &) = delete;

    void advance(double seconds) { m_scheduler.advance(seconds); }
    void runDue() { m_scheduler.runDue(); }
    VirtualScheduler &scheduler() { return m_scheduler; }

private:
    VirtualScheduler m_scheduler;
};

// While it lives, `clock` moves on by `step` seconds at each turn of the event loop, as time
// passes for code that waits in a loop of its own (a quitting host's wait for a reply).
class TickingClock
{
public:
    explicit TickingClock(VirtualClock &clock, double step = 0.05);
    ~TickingClock();
    TickingClock(const TickingClock &) = delete;
    TickingClock &operator=(const TickingClock &) = delete;

private:
    std::unique_ptr<QTimer> m_timer;
    bool m_ticking = false;
};

// Points UserDefaults at a fresh file in a temporary folder for the lifetime of the object.
class TemporaryDefaults
{
public:
    TemporaryDefaults();
    ~TemporaryDefaults();
    QString path() const;

private:
    QTemporaryDir m_dir;
};

// Pumps Qt events (and due virtual work) until `condition` holds or `timeoutMs` of real
// time pass. Returns whether the condition held.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Runs the application's event loop, as a host's main() does, until something exits it; a
// guard ends it with `guardCode` after `guardMs`. Returns the exit code.
int execGuarded(int guardMs = 5000, int guardCode = 7);

// Applies the simulator's realistic set-up (services, theme, phrases, country lists) to the
// kit as its set-up reply would, its texts in Arabic or English. False when it does not apply.
bool applyRealisticSetup(bool arabic);

// Takes `step` (a short move of the virtual clock, with what falls due and what the workers hand
// back) until `condition` holds: a test waits for what it needs, however busy the machine,
// instead of betting on one fixed step. False when `timeoutMs` of real time pass first.
bool stepUntil(const std::function<bool()> &condition, const std::function<void()> &step, int timeoutMs = 30000);

// Runs Qt events and the virtual work due now until nothing is left to do now and `busy`
// (work on its way from elsewhere, such as replies over loopback) is false; waits for events
// while it is true, and while the kit's workers or a camera's frame thread are at work. No
// real-time window decides anything: for tests whose virtual time may
// only move on once every reply on its way has arrived. False when `timeoutMs` of real
// time pass first.
bool settle(const std::function<bool()> &busy, int timeoutMs = 10000);

// Whether the kit's workers (the global thread pool) or a camera's frame thread are at work:
// what they post back is work still to come.
bool workersActive();

// The test process's peak resident memory from now on: its resident size when made, and how
// far over that the peak went when asked (MiB). For checks that something outside stays out of
// the process's memory; a figure of memory, which the machine's load does not move.
class PeakResident
{
public:
    PeakResident();
    double overMiB() const;

private:
    double m_startMiB = 0;
};

// A process's fields of /proc/<id>/stat after its name: [0] its state, [2] its group, [3] its
// session, [4] its terminal, [11] and [12] its user and system CPU time in clock ticks, [16] its
// nice value, [38] its scheduling policy. Empty once it is gone.
QList<QByteArray> processStat(qint64 id);
// A line of /proc/<id>/limits after the limit's name: its soft and hard values and unit
// ("180 180 seconds"). Empty for no such limit or process.
QByteArray processLimit(qint64 id, const QByteArray &name);

// The most of what a process wrote to a TCP connection (through Qt's network thread) that can
// still reach the peer after it ended the connection: the kernel's largest send buffer, a
// segment over it, and the pieces Qt's network thread holds to write. -1 when it cannot be read.
qint64 largestTcpSendBacklog();

// Runs Qt events (and virtual work due now) until the main thread is quiet: nothing to do
// and nothing arriving for a few short windows in a row, so loopback traffic between the
// kit and the in-process simulator has arrived and been answered. Ends as soon as that
// holds; for checks that something does not happen. False when it never got quiet.
bool drainEvents(int timeoutMs = 5000);

// drainEvents() with windows long enough for HTTP, whose replies come over from Qt's network
// thread.
bool waitForQuiet(int timeoutMs = 5000);

} // namespace NimbraPro::Testing
