#include "Scheduler.h"

#include "ApplicationEnd.h"
#include "Background.h"
#include "PrivateFileStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <openssl/crypto.h>
#include <sys/resource.h>
#include <unistd.h>

namespace NimbraPro {

namespace {
std::atomic<Scheduler *> installedScheduler { nullptr };
std::atomic<TaskId> lastIssuedTaskId { 0 };

QtScheduler &qtScheduler()
{
    static QtScheduler *scheduler = [] {
        auto *created = new QtScheduler;
        if (QCoreApplication::instance())
            created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return *scheduler;
}

int delayMs(double seconds)
{
    if (!(seconds > 0))
        return 0;
    return int(std::min(std::ceil(seconds * 1000.0), 2.0e9));
}
} // namespace

Scheduler &Scheduler::instance()
{
    if (Scheduler *installed = installedScheduler.load())
        return *installed;
    return qtScheduler();
}

void Scheduler::install(Scheduler *scheduler)
{
    installedScheduler.store(scheduler);
}

TaskId Scheduler::newTaskId()
{
    return ++lastIssuedTaskId;
}

TaskId Scheduler::lastTaskId()
{
    return lastIssuedTaskId.load();
}

// --- QtScheduler -------------------------------------------------------------

QtScheduler::QtScheduler() = default;
QtScheduler::~QtScheduler() = default;

qint64 QtScheduler::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

double QtScheduler::monotonicSeconds() const
{
    static QElapsedTimer elapsed = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return double(elapsed.nsecsElapsed()) / 1e9;
}

TaskId QtScheduler::schedule(double delaySeconds, std::function<void()> task)
{
    const TaskId id = newTaskId();
    if (QThread::currentThread() == thread()) {
        scheduleOnMain(id, delaySeconds, std::move(task));
    } else {
        QMetaObject::invokeMethod(
            this,
            [this, id, delaySeconds, task = std::move(task)]() mutable {
                scheduleOnMain(id, delaySeconds, std::move(task));
            },
            Qt::QueuedConnection);
    }
    return id;
}

void QtScheduler::scheduleOnMain(TaskId id, double delaySeconds, std::function<void()> task)
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    m_timers[id] = timer;
    connect(timer, &QTimer::timeout, this, [this, id, timer, task = std::move(task)]() {
        m_timers.erase(id);
        timer->deleteLater();
        task();
    });
    timer->start(delayMs(delaySeconds));
}

void QtScheduler::cancel(TaskId id)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, id] { cancel(id); }, Qt::QueuedConnection);
        return;
    }
    auto found = m_timers.find(id);
    if (found == m_timers.end())
        return;
    found->second->stop();
    found->second->deleteLater();
    m_timers.erase(found);
}

// --- VirtualScheduler --------------------------------------------------------

VirtualScheduler::VirtualScheduler(qint64 epochMs)
    : m_epochMs(epochMs)
    , m_context(std::make_unique<QObject>())
{ }

VirtualScheduler::~VirtualScheduler()
{
    if (&Scheduler::instance() == this)
        Scheduler::install(nullptr);
}

qint64 VirtualScheduler::nowMs() const
{
    std::lock_guard lock(m_mutex);
    return m_epochMs + qint64(std::llround(m_now * 1000.0));
}

double VirtualScheduler::monotonicSeconds() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

TaskId VirtualScheduler::schedule(double delaySeconds, std::function<void()> task)
{
    TaskId id;
    bool drainNow = false;
    {
        std::lock_guard lock(m_mutex);
        id = newTaskId();
        const double due = m_now + std::max(0.0, delaySeconds);
        const Key key { due, id };
        m_queue.emplace(key, std::move(task));
        m_keys.emplace(id, key);
        drainNow = due <= m_now && !m_drainPosted;
        if (drainNow)
            m_drainPosted = true;
    }
    if (drainNow)
        postDrain();
    return id;
}

void VirtualScheduler::postDrain()
{
    QMetaObject::invokeMethod(
        m_context.get(), [this] { runDue(); }, Qt::QueuedConnection);
}

void VirtualScheduler::cancel(TaskId id)
{
    std::lock_guard lock(m_mutex);
    auto found = m_keys.find(id);
    if (found == m_keys.end())
        return;
    m_queue.erase(found->second);
    m_keys.erase(found);
}

bool VirtualScheduler::takeNext(double limit, TaskId maxId, std::function<void()> &task)
{
    std::lock_guard lock(m_mutex);
    for (auto entry = m_queue.begin(); entry != m_queue.end(); ++entry) {
        if (entry->first.first > limit)
            return false;
        if (entry->first.second > maxId)
            continue;
        if (entry->first.first > m_now)
            m_now = entry->first.first;
        task = std::move(entry->second);
        m_keys.erase(entry->first.second);
        m_queue.erase(entry);
        return true;
    }
    return false;
}

void VirtualScheduler::runDue()
{
    TaskId maxId;
    double limit;
    {
        std::lock_guard lock(m_mutex);
        m_drainPosted = false;
        maxId = lastTaskId(); // work posted while draining waits for the next turn
        limit = m_now;
    }
    std::function<void()> task;
    while (takeNext(limit, maxId, task))
        task();
}

void VirtualScheduler::pumpEvents()
{
    // Work on workers takes no virtual time: its results are due as soon as it ends.
    Background::waitUntilIdle(60000);
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void VirtualScheduler::advance(double seconds)
{
    double target;
    {
        std::lock_guard lock(m_mutex);
        target = m_now + std::max(0.0, seconds);
    }
    std::function<void()> task;
    for (;;) {
        pumpEvents();
        if (!takeNext(target, std::numeric_limits<TaskId>::max(), task))
            break;
        task();
    }
    {
        std::lock_guard lock(m_mutex);
        m_now = target;
    }
    pumpEvents();
}

bool VirtualScheduler::runNext(double seconds)
{
    double limit;
    {
        std::lock_guard lock(m_mutex);
        limit = m_now + std::max(0.0, seconds);
    }
    std::function<void()> task;
    if (!takeNext(limit, std::numeric_limits<TaskId>::max(), task))
        return false;
    task();
    return true;
}

int VirtualScheduler::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_queue.size());
}

// --- MainQueue and Clock -----------------------------------------------------

namespace MainQueue {

namespace {
std::function<void()> guarded(const QObject *context, std::function<void()> task)
{
    return [guard = QPointer<const QObject>(context), task = std::move(task)] {
        if (guard)
            task();
    };
}
} // namespace

void async(std::function<void()> task)
{
    Scheduler::instance().schedule(0, std::move(task));
}

void async(const QObject *context, std::function<void()> task)
{
    Scheduler::instance().schedule(0, guarded(context, std::move(task)));
}

TaskId asyncAfter(double seconds, std::function<void()> task)
{
    return Scheduler::instance().schedule(seconds, std::move(task));
}

TaskId asyncAfter(double seconds, const QObject *context, std::function<void()> task)
{
    return Scheduler::instance().schedule(seconds, guarded(context, std::move(task)));
}

void cancel(TaskId id)
{
    if (id)
        Scheduler::instance().cancel(id);
}

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void runOnMain(std::function<void()> task)
{
    if (isMainThread())
        task();
    else
        async(std::move(task));
}

} // namespace MainQueue

namespace Clock {
qint64 nowMs()
{
    return Scheduler::instance().nowMs();
}
double monotonicSeconds()
{
    return Scheduler::instance().monotonicSeconds();
}
} // namespace Clock

// --- Timer -------------------------------------------------------------------

std::shared_ptr<Timer> Timer::scheduled(double intervalSeconds, bool repeats, Handler handler)
{
    std::shared_ptr<Timer> timer(new Timer(intervalSeconds, repeats, std::move(handler)));
    timer->m_nextFire = Clock::monotonicSeconds() + timer->m_interval;
    timer->arm(timer->m_interval);
    return timer;
}

Timer::Timer(double interval, bool repeats, Handler handler)
    : m_interval(std::max(0.0, interval))
    , m_repeats(repeats)
    , m_handler(std::move(handler))
{
    // A repeating timer of no interval would spin; keep the platform's smallest step.
    if (m_repeats && m_interval <= 0)
        m_interval = 0.0001;
}

Timer::~Timer()
{
    MainQueue::cancel(m_pending);
}

void Timer::arm(double delay)
{
    std::weak_ptr<Timer> weak = weak_from_this();
    m_pending = MainQueue::asyncAfter(delay, [weak] {
        auto timer = weak.lock();
        if (!timer || !timer->m_valid)
            return;
        timer->m_pending = 0;
        if (timer->m_repeats) {
            // Keep the original cadence; a late tick does not shift later ones.
            const double now = Clock::monotonicSeconds();
            timer->m_nextFire += timer->m_interval;
            if (timer->m_nextFire <= now)
                timer->m_nextFire = now + timer->m_interval;
            timer->arm(timer->m_nextFire - now);
        } else {
            timer->m_valid = false;
        }
        if (timer->m_handler) {
            auto handler = timer->m_handler; // the handler may drop the last reference
            handler(*timer);
        }
    });
}

void Timer::invalidate()
{
    m_valid = false;
    MainQueue::cancel(m_pending);
    m_pending = 0;
}

void Timer::fire()
{
    if (!m_valid)
        return;
    if (!m_repeats)
        invalidate();
    auto keepAlive = shared_from_this();
    if (m_handler) {
        auto handler = m_handler;
        handler(*this);
    }
}

bool NestedWait::wait(double maxSeconds)
{
    if (m_finished || !QCoreApplication::instance())
        return m_finished;
    QEventLoop loop;
    m_loop = &loop;
    const TaskId deadline = MainQueue::asyncAfter(maxSeconds, [&loop] { loop.quit(); });
    loop.exec();
    MainQueue::cancel(deadline);
    m_loop = nullptr;
    return m_finished;
}

void NestedWait::finish()
{
    m_finished = true;
    if (m_loop)
        m_loop->quit();
}

namespace Background {

namespace {
struct Running
{
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0;
};

std::atomic_bool processExiting = false;

// The kit's workers, apart from the host's global pool, with the count of the work they run.
// As the process exits (a host's exit(), with or without its application object, or main's
// return), what runs is told to give up and is waited for, and nothing queued starts.
//
// Statics go in the reverse order their making ended: one first asked for after the workers
// were made would go before them, under work still running. So what the work uses and the exit
// destroys is made here, as the workers are made: its making ends first, and its end comes after
// theirs. Everything else the work uses is never destroyed.
// How far below the main thread's priority the workers run (niceness). On two cores, workers at
// the main thread's took its turns for tens of milliseconds while they decoded large pictures.
// Five below, they still take any core the screen leaves idle and a third of a busy program's
// part beside it (ten below, a tenth: work a person waited on crawled beside a busy program of
// the same session). Thumbnails decoded by the dozen yield ten. Not the idle class (SCHED_IDLE):
// beside other work on the same cores an idle-class worker barely ran, and the kit's work with it.
constexpr int waitedOnNicenessBelowMain = 5;
constexpr int fillingInNicenessBelowMain = 10;

struct Workers
{
    Running running;
    Pool pool { waitedOnNicenessBelowMain };
    Pool fillingIn { fillingInNicenessBelowMain };

    Workers()
    {
        // The work uses OpenSSL (the digests of documents); and its configuration is read here,
        // not by the first worker to hash: what that left the worker was not freed when the
        // worker ended as the process exited (the leak check saw it).
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
        // The work reads the person's files from the store, which deletes its folder as it goes.
        PrivateFileStore::shared();
    }

    ~Workers()
    {
        processExiting = true;
        pool.clear();
        fillingIn.clear();
        pool.waitForDone();
        fillingIn.waitForDone();
    }
};

Workers &workers()
{
    static Workers shared;
    return shared;
}

Running &running()
{
    return workers().running;
}

void waitForWorkers()
{
    pool(Priority::waitedOn).waitForDone();
    pool(Priority::fillingIn).waitForDone();
}

bool yieldToScreen(int nicenessBelowMain)
{
    // A thread belongs to one pool: its first work sets it for good.
    thread_local const bool lowered = [nicenessBelowMain] {
        // Linux keeps a niceness for each thread, and only this one's changes; the main thread's
        // is the one the process id names. Qt's thread priorities change nothing under the
        // default scheduling policy.
        const id_t thread = id_t(gettid());
        errno = 0;
        const int mainThread = getpriority(PRIO_PROCESS, id_t(getpid()));
        const int now = getpriority(PRIO_PROCESS, thread);
        if (errno != 0)
            return false;
        // A thread the pool made from a worker starts where that worker is.
        const int wanted = std::min(mainThread + nicenessBelowMain, 19);
        return now >= wanted || setpriority(PRIO_PROCESS, thread, wanted) == 0;
    }();
    return lowered;
}
} // namespace

Pool::Pool(int nicenessBelowMain)
    : m_nicenessBelowMain(nicenessBelowMain)
{ }

void Pool::start(std::function<void()> work)
{
    m_threads.start([work = std::move(work), niceness = m_nicenessBelowMain] {
        yieldToScreen(niceness);
        work();
    });
}

bool Pool::waitForDone(int timeoutMs)
{
    return m_threads.waitForDone(timeoutMs);
}

int Pool::activeThreadCount() const
{
    return m_threads.activeThreadCount();
}

void Pool::clear()
{
    m_threads.clear();
}

Pool &pool(Priority priority)
{
    Pool &workerPool = priority == Priority::fillingIn ? workers().fillingIn : workers().pool;
    // Work still running when the application goes would use Qt after it: the application
    // waits for the kit's workers as it ends.
    runAtApplicationEnd<waitForWorkers>();
    return workerPool;
}

bool exiting()
{
    return processExiting.load();
}

bool endIdleThreads()
{
    const bool waitedOnIdle = pool(Priority::waitedOn).waitForDone(0);
    return pool(Priority::fillingIn).waitForDone(0) && waitedOnIdle;
}

void start(std::function<void()> work, Priority priority)
{
    {
        const std::lock_guard lock(running().mutex);
        ++running().count;
    }
    pool(priority).start([work = std::move(work)]() mutable {
        work();
        const std::lock_guard lock(running().mutex);
        if (--running().count == 0)
            running().idle.notify_all();
    });
}

int runningCount()
{
    const std::lock_guard lock(running().mutex);
    return running().count;
}

bool waitUntilIdle(int timeoutMs)
{
    std::unique_lock lock(running().mutex);
    return running().idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return running().count == 0; });
}

} // namespace Background

} // namespace NimbraPro
