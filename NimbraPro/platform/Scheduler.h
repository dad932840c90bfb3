#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QEventLoop;
class QTimer;
#include <map>
#include <memory>
#include <mutex>

namespace NimbraPro {

using TaskId = quint64;

// The one source of time and deferred work for the kit. Production runs on the Qt event
// loop; tests install a VirtualScheduler so that delays and timers run on a virtual clock.
class Scheduler
{
public:
    virtual ~Scheduler() = default;

    // Wall-clock milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;
    // Seconds on a monotonic clock, for measuring intervals.
    virtual double monotonicSeconds() const = 0;
    // Runs `task` on the main thread after `delaySeconds` (0: the next turn of the main queue).
    // Callable from any thread.
    virtual TaskId schedule(double delaySeconds, std::function<void()> task) = 0;
    virtual void cancel(TaskId id) = 0;

    static Scheduler &instance();
    // Installs a scheduler (not owned); nullptr restores the Qt scheduler.
    static void install(Scheduler *scheduler);

protected:
    // Ids are unique across schedulers, so an id kept from an earlier scheduler never
    // cancels work of the one installed now. They grow in posting order.
    static TaskId newTaskId();
    static TaskId lastTaskId();
};

// Runs on the Qt event loop with real time.
class QtScheduler final : public QObject, public Scheduler
{
    Q_OBJECT
public:
    QtScheduler();
    ~QtScheduler() override;

    qint64 nowMs() const override;
    double monotonicSeconds() const override;
    TaskId schedule(double delaySeconds, std::function<void()> task) override;
    void cancel(TaskId id) override;

private:
    void scheduleOnMain(TaskId id, double delaySeconds, std::function<void()> task);

    std::map<TaskId, QTimer *> m_timers; // main thread only
};

// A clock that moves only when told to. `advance(seconds)` runs due work in time order
// and pumps Qt events between tasks; work posted with no delay also runs on the next
// turn of the Qt event loop, as in production.
class VirtualScheduler final : public Scheduler
{
public:
    explicit VirtualScheduler(qint64 epochMs = 1767225600000); // 2026-01-01T00:00:00Z
    ~VirtualScheduler() override;

    qint64 nowMs() const override;
    double monotonicSeconds() const override;
    TaskId schedule(double delaySeconds, std::function<void()> task) override;
    void cancel(TaskId id) override;

    // Moves the clock forward, running every task that falls due on the way, in order.
    void advance(double seconds);
    // Runs the work that is due now (zero-delay work included) without moving the clock.
    void runDue();
    // Runs the one task due first within `seconds` from now, moving the clock to its time;
    // false, with the clock unmoved, when none falls due by then. Qt events are not pumped.
    bool runNext(double seconds);
    int pendingCount() const;
    double now() const { return m_now; }

private:
    struct Entry
    {
        double due;
        std::function<void()> task;
    };
    using Key = std::pair<double, TaskId>; // due time, then posting order

    bool takeNext(double limit, TaskId maxId, std::function<void()> &task);
    void postDrain();
    static void pumpEvents();

    mutable std::mutex m_mutex;
    std::map<Key, std::function<void()>> m_queue;
    std::map<TaskId, Key> m_keys;
    double m_now = 0;
    qint64 m_epochMs;
    bool m_drainPosted = false;
    std::unique_ptr<QObject> m_context;
};

// Deferred work on the main thread.
namespace MainQueue {
void async(std::function<void()> task);
// Skipped when `context` is destroyed before the task runs.
void async(const QObject *context, std::function<void()> task);
TaskId asyncAfter(double seconds, std::function<void()> task);
TaskId asyncAfter(double seconds, const QObject *context, std::function<void()> task);
void cancel(TaskId id);
bool isMainThread();
// Runs `task` at once on the main thread, or posts it there from another thread.
void runOnMain(std::function<void()> task);
} // namespace MainQueue

// A bounded nested wait on the main thread (for example until a record is handed to the
// socket while the application ends): wait() runs the event loop until finish() is called
// or `maxSeconds` pass on the scheduler's clock, so tests bound it on the virtual clock.
// Hold it in a shared_ptr when finish() may come from a callback that outlives the wait.
class NestedWait
{
public:
    // True when finish() came in time (or before the wait began).
    bool wait(double maxSeconds);
    void finish();
    bool isFinished() const { return m_finished; }

private:
    bool m_finished = false;
    QEventLoop *m_loop = nullptr;
};

namespace Clock {
qint64 nowMs();
double monotonicSeconds();
} // namespace Clock

// A one-shot or repeating timer on the scheduler. Destroying the last reference
// invalidates it, so a timer never outlives its owner.
class Timer : public std::enable_shared_from_this<Timer>
{
public:
    using Handler = std::function<void(Timer &)>;

    static std::shared_ptr<Timer> scheduled(double intervalSeconds, bool repeats, Handler handler);
    ~Timer();

    void invalidate();
    bool isValid() const { return m_valid; }
    double interval() const { return m_interval; }
    bool repeats() const { return m_repeats; }
    // Runs the handler now; a one-shot timer is invalidated by it, a repeating one keeps its schedule.
    void fire();

private:
    Timer(double interval, bool repeats, Handler handler);
    void arm(double delay);

    double m_interval;
    bool m_repeats;
    Handler m_handler;
    TaskId m_pending = 0;
    double m_nextFire = 0;
    bool m_valid = true;
};

// Invalidates a timer held in an optional slot and empties the slot.
inline void stopTimer(std::shared_ptr<Timer> &timer)
{
    if (timer) {
        timer->invalidate();
        timer.reset();
    }
}

} // namespace NimbraPro
