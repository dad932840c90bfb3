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
// How far the kit's work yields. Work a person waits on to go on yields to the screen: on a busy
// or small machine decoding does not take the main thread's turns, and beside other busy
// programs it still gets a fair part of the machine. Thumbnails that fill a list in as they come,
// many at once, yield further.
enum class Priority { waitedOn, fillingIn };

// The kit's workers, apart from the host's global pool. Their threads yield to the screen: each
// takes a lower scheduling priority of its own as it first runs work (a helper a worker starts
// inherits it). The host's threads keep theirs.
class Pool
{
public:
    explicit Pool(int nicenessBelowMain);
    void start(std::function<void()> work);
    bool waitForDone(int timeoutMs = -1);
    int activeThreadCount() const;
    void clear();

private:
    const int m_nicenessBelowMain;
    QThreadPool m_threads;
};
Pool &pool(Priority priority = Priority::waitedOn);
// True once the process has begun to exit: work that waits (on a helper, say) gives up, since
// the exit waits for the kit's workers. Any thread.
bool exiting();
// Ends the pool's idle threads, and with them what they keep of the allocator, when no work
// runs or waits; false (and nothing ends) otherwise. Does not wait for work.
bool endIdleThreads();
void start(std::function<void()> work, Priority priority = Priority::waitedOn);
int runningCount();
// Waits up to `timeoutMs` real milliseconds until no work runs; true when none does.
bool waitUntilIdle(int timeoutMs);

// `work` on a worker, then `done` with its result on the main queue, unless `context` is gone
// by then. `work` must not touch main-thread state: hand it snapshots.
template<class Work, class Done>
void run(const QObject *context, Work work, Done done, Priority priority = Priority::waitedOn)
{
    QPointer<const QObject> guard(context);
    start(
        [guard, work = std::move(work), done = std::move(done)]() mutable {
            using Result = std::decay_t<decltype(work())>;
            auto result = std::make_shared<Result>(work());
            MainQueue::async([guard, result, done]() mutable {
                if (guard)
                    done(std::move(*result));
            });
        },
        priority);
}
} // namespace Background

} // namespace NimbraPro
