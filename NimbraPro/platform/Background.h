#pragma once

#include "Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <type_traits>

namespace NimbraPro {

// Work on a worker thread of the kit's own pool (reading, decoding and encoding a user's files).
// The virtual clock waits for running work before it runs due tasks, so under it a result
// posted back to the main queue arrives on the next advance.
namespace Background {
// How much a worker lowers its CPU priority (niceness, up to the system's 19) below the
// process's main thread.
inline constexpr int NicenessAdded = 5;
// Lowers the calling thread's priority to a worker's, once per thread.
void lowerThisThread();

// The kit's workers, apart from the host's global pool. Work started on them runs below the
// main thread's priority: on a machine of two cores they would otherwise take turns with it,
// and its event loop would stall for as long as a worker's time slice.
class WorkerPool : public QThreadPool
{
public:
    template<class Work> void start(Work work)
    {
        QThreadPool::start([work = std::move(work)]() mutable {
            lowerThisThread();
            work();
        });
    }
};
WorkerPool &pool();
// Ends the pool's idle threads, and with them what they keep of the allocator, when no work
// runs or waits; false (and nothing ends) otherwise. Does not wait for work.
bool endIdleThreads();
void start(std::function<void()> work);
int runningCount();
// Waits up to `timeoutMs` real milliseconds until no work runs; true when none does.
bool waitUntilIdle(int timeoutMs);

// `work` on a worker, then `done` with its result on the main queue, unless `context` is gone
// by then. `work` must not touch main-thread state: hand it snapshots.
template<class Work, class Done> void run(const QObject *context, Work work, Done done)
{
    QPointer<const QObject> guard(context);
    start([guard, work = std::move(work), done = std::move(done)]() mutable {
        using Result = std::decay_t<decltype(work())>;
        auto result = std::make_shared<Result>(work());
        MainQueue::async([guard, result, done]() mutable {
            if (guard)
                done(std::move(*result));
        });
    });
}
} // namespace Background

} // namespace NimbraPro
