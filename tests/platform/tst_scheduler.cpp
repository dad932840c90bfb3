/*
 * Pins down the order and timing of main-queue tasks and timers, and the priority of background
 * workers. Most tests put a VirtualClock in place, post work through MainQueue or Timer, move the
 * clock by hand and compare what ran, so seconds pass without waiting. A few leave the clock out,
 * or use real threads, to show that the Qt event loop and the worker pools keep the same promises.
 * pendingCount() is checked where stopped work must also leave the queue and not just stay silent.
 */
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/Scheduler.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace NimbraPro;
using NimbraPro::Testing::VirtualClock;

// Each test makes its own clock as a local, so tasks and virtual time do not carry over between
// tests.
class TestScheduler : public QObject
{
    Q_OBJECT

private slots:
    void dueTasksRunInTimeOrder();
    void clockMovesWithTheTasks();
    void zeroDelayWaitsForTheNextTurn();
    void runNextRunsOneTaskAtItsTime();
    void workPostedFromAnotherThreadRunsOnMain();
    void cancelledTaskDoesNotRun();
    void taskOfDestroyedContextIsSkipped();
    void staleIdsDoNotCancelLaterWork();
    void repeatingTimerTicks_data();
    void repeatingTimerTicks();
    void repeatingTimerAcrossSmallSteps();
    void oneShotTimerFiresOnce();
    void invalidateStopsTimer();
    void droppingLastReferenceStopsTimer();
    void handlerInvalidatesItsOwnTimer();
    void handlerDropsTheLastReference();
    void realClockRunsDelayedWork();
    void workersYieldToTheScreen_data();
    void workersYieldToTheScreen();
};

// Tasks run by due time, and those due at the same time in the order they were posted.
void TestScheduler::dueTasksRunInTimeOrder()
{
    VirtualClock clock;
    QStringList order;
    MainQueue::asyncAfter(2.0, [&] { order << "b"; });
    MainQueue::asyncAfter(1.0, [&] { order << "a"; });
    MainQueue::asyncAfter(2.0, [&] { order << "c"; });
    MainQueue::asyncAfter(3.0, [&] { order << "d"; });
    MainQueue::asyncAfter(1.5, [&] {
        order << "a2";
        // Posted while running: due at 2.0 like "b" and "c", so it runs after them.
        MainQueue::asyncAfter(0.5, [&] { order << "c2"; });
    });

    // Covers 1.0, 1.5 and three tasks at 2.0. The one posted at 1.5 has to be found within this
    // same advance; "d" at 3.0 stays behind.
    clock.advance(2.5);
    QCOMPARE(order, QStringList({ "a", "a2", "b", "c", "c2" }));
    // Reaches 2.9, just short of "d"; the next 0.1 makes it due, so a task due exactly at the end
    // of a step still runs.
    clock.advance(0.4);
    QCOMPARE(order.size(), 5);
    clock.advance(0.1);
    QCOMPARE(order.last(), QStringLiteral("d"));
    QCOMPARE(clock.scheduler().pendingCount(), 0);
}

void TestScheduler::clockMovesWithTheTasks()
{
    VirtualClock clock;
    // The wall clock's starting value is not assumed, so the test works with differences, while
    // the monotonic clock is expected to begin at zero.
    const qint64 start = Clock::nowMs();
    qint64 seenMs = 0;
    // No reading of the clock can be negative, so -1 would show that the task did not run.
    double seenSeconds = -1;
    MainQueue::asyncAfter(1.25, [&] {
        seenMs = Clock::nowMs();
        seenSeconds = Clock::monotonicSeconds();
    });
    clock.advance(10);
    QCOMPARE(seenMs - start, qint64(1250)); // the task sees its own due time, not the end
    // 1.25 is exact in binary, so the comparison needs no tolerance.
    QCOMPARE(seenSeconds, 1.25);
    QCOMPARE(Clock::nowMs() - start, qint64(10000));
}

void TestScheduler::zeroDelayWaitsForTheNextTurn()
{
    VirtualClock clock;
    QStringList order;
    // The nested task is posted while "first" runs, yet goes behind "second", which was already
    // queued, and does not interrupt its parent.
    MainQueue::async([&] {
        order << "first";
        MainQueue::async([&] { order << "nested"; });
        order << "first done";
    });
    MainQueue::async([&] { order << "second"; });
    QVERIFY(order.isEmpty()); // never at once

    QCoreApplication::processEvents();
    // Looks at the first three entries, since "nested" may come in this pass or in a later one;
    // the next line waits for it.
    QCOMPARE(order.mid(0, 3), QStringList({ "first", "first done", "second" }));
    QTRY_COMPARE(order, QStringList({ "first", "first done", "second", "nested" }));
    // Zero-delay work runs without moving virtual time.
    QCOMPARE(clock.scheduler().now(), 0.0);
}

// runNext() takes a window counted from the present time, runs at most one task due within it and
// moves the clock to that task's time, not to the window's end.
void TestScheduler::runNextRunsOneTaskAtItsTime()
{
    VirtualClock clock;
    QStringList order;
    QList<double> times;
    MainQueue::asyncAfter(0.3, [&] {
        order << "b";
        times << Clock::monotonicSeconds();
    });
    MainQueue::asyncAfter(0.1, [&] {
        order << "a";
        times << Clock::monotonicSeconds();
        MainQueue::asyncAfter(0.1, [&] { order << "a2"; });
    });
    MainQueue::asyncAfter(2.0, [&] { order << "late"; });

    QVERIFY(clock.scheduler().runNext(1.0));
    QCOMPARE(order, QStringList({ "a" }));
    QCOMPARE(clock.scheduler().now(), 0.1);
    // From 0.1 the window reaches 1.0: "a2" is due at 0.2 and "b" at 0.3, so "a2" is the one to
    // run.
    QVERIFY(clock.scheduler().runNext(0.9)); // the task "a" posted comes before "b"
    QVERIFY(clock.scheduler().runNext(0.8));
    QCOMPARE(order, QStringList({ "a", "a2", "b" }));
    QCOMPARE(times, QList<double>({ 0.1, 0.3 }));

    // Nothing due within the window: the clock stays.
    QVERIFY(!clock.scheduler().runNext(1.0));
    // From 0.3 the window ended at 1.3, before the task at 2.0. The next call reaches 2.0 exactly,
    // which counts as within.
    QCOMPARE(clock.scheduler().now(), 0.3);
    QCOMPARE(clock.scheduler().pendingCount(), 1);
    QVERIFY(clock.scheduler().runNext(1.7));
    QCOMPARE(order.last(), QStringLiteral("late"));
    QCOMPARE(clock.scheduler().now(), 2.0);
}

void TestScheduler::workPostedFromAnotherThreadRunsOnMain()
{
    for (bool useVirtualClock : { true, false }) {
        // Optional, so that the same body runs once with a virtual clock and once on the Qt event
        // loop; it goes at the end of each round.
        std::optional<VirtualClock> clock;
        if (useVirtualClock)
            clock.emplace();
        QThread *ranOn = nullptr;
        bool ran = false;
        std::thread worker([&] {
            MainQueue::async([&] {
                ranOn = QThread::currentThread();
                ran = true;
            });
        });
        // By now the worker has posted its task and ended, so the task cannot depend on the
        // posting thread still living.
        worker.join();
        QVERIFY(Testing::waitUntil([&] { return ran; }, 2000));
        QCOMPARE(ranOn, QCoreApplication::instance()->thread());
    }
}

void TestScheduler::cancelledTaskDoesNotRun()
{
    VirtualClock clock;
    int runs = 0;
    // Adds 100 instead of 1, so the total tells a wrongly run task from a missing one.
    const TaskId cancelled = MainQueue::asyncAfter(1.0, [&] { runs += 100; });
    MainQueue::asyncAfter(1.0, [&] { ++runs; });
    MainQueue::cancel(cancelled);
    MainQueue::cancel(cancelled); // twice is harmless
    // Zero is the id an owner holds before it has started something, so cancelling it must do
    // nothing.
    MainQueue::cancel(0);
    clock.advance(2.0);
    QCOMPARE(runs, 1);
}

void TestScheduler::taskOfDestroyedContextIsSkipped()
{
    VirtualClock clock;
    int runs = 0;
    auto *gone = new QObject;
    QObject kept;
    MainQueue::asyncAfter(1.0, gone, [&] { runs += 100; });
    // Due at once but still queued when its context is deleted below, so a zero delay gives no
    // exception to the rule.
    MainQueue::async(gone, [&] { runs += 100; });
    MainQueue::asyncAfter(1.0, &kept, [&] { ++runs; });
    delete gone;
    clock.advance(2.0);
    QCOMPARE(runs, 1);
}

void TestScheduler::staleIdsDoNotCancelLaterWork()
{
    // A long-lived owner (a shared manager, say) may stop a task or timer that it started
    // under an earlier clock; that must not cancel work of the clock in place now.
    TaskId stale = 0;
    std::shared_ptr<Timer> staleTimer;
    {
        VirtualClock earlier;
        // Uses up an id, so the stale one is not simply the first. If ids were counted afresh per
        // clock, it would match one of the five tasks posted below.
        MainQueue::asyncAfter(1.0, [] {});
        stale = MainQueue::asyncAfter(1.0, [] {});
        // Outlives its clock: the timer is still held when the block ends and is stopped under the
        // next one.
        staleTimer = Timer::scheduled(1.0, true, [](Timer &) {});
    }
    VirtualClock clock;
    int runs = 0;
    for (int task = 0; task < 5; ++task)
        MainQueue::asyncAfter(1.0, [&] { ++runs; });
    MainQueue::cancel(stale);
    stopTimer(staleTimer);
    clock.advance(2.0);
    QCOMPARE(runs, 5);
}

void TestScheduler::repeatingTimerTicks_data()
{
    // clang-format off
    QTest::addColumn<double>("interval");
    QTest::addColumn<double>("span");
    QTest::addColumn<int>("ticks");
    QTest::newRow("frames, 0.3 s over 3 s") << 0.3 << 3.0 << 10;
    QTest::newRow("0.1 s over 1 s") << 0.1 << 1.0 << 10;
    QTest::newRow("auto capture, 1 s over 60 s") << 1.0 << 60.0 << 60;
    QTest::newRow("polling, 10 s over 35 s") << 10.0 << 35.0 << 3;
    QTest::newRow("shorter than one interval") << 2.0 << 1.9 << 0;
    // clang-format on
}

void TestScheduler::repeatingTimerTicks()
{
    QFETCH(double, interval);
    QFETCH(double, span);
    QFETCH(int, ticks);
    VirtualClock clock;
    int count = 0;
    auto timer = Timer::scheduled(interval, true, [&](Timer &) { ++count; });
    clock.advance(span);
    QCOMPARE(count, ticks);
    QVERIFY(timer->isValid());
    // One more interval brings exactly one more tick, wherever the span ended: with 10 over 35 the
    // clock moves from 35 to 45 and meets the tick at 40.
    clock.advance(interval);
    QCOMPARE(count, ticks + 1);
}

// Neither 0.1 nor 0.3 is exact in binary. Thirty small steps must still bring the tenth tick, due
// at 3.0, and the tick times must not drift from multiples of 0.3 by more than rounding.
void TestScheduler::repeatingTimerAcrossSmallSteps()
{
    VirtualClock clock;
    QList<double> tickTimes;
    auto timer = Timer::scheduled(0.3, true, [&](Timer &) { tickTimes << Clock::monotonicSeconds(); });
    for (int step = 0; step < 30; ++step)
        clock.advance(0.1);
    QCOMPARE(tickTimes.size(), 10);
    for (int index = 0; index < tickTimes.size(); ++index)
        QVERIFY2(
            qAbs(tickTimes.at(index) - 0.3 * (index + 1)) < 1e-9, qPrintable(QString::number(tickTimes.at(index))));
}

void TestScheduler::oneShotTimerFiresOnce()
{
    VirtualClock clock;
    int count = 0;
    auto timer = Timer::scheduled(1.0, false, [&](Timer &) { ++count; });
    clock.advance(0.9);
    QCOMPARE(count, 0);
    // Ends at 5.9, time enough for four more ticks if the timer repeated.
    clock.advance(5.0);
    QCOMPARE(count, 1);
    QVERIFY(!timer->isValid());
    timer->fire(); // a spent timer stays quiet
    QCOMPARE(count, 1);
}

void TestScheduler::invalidateStopsTimer()
{
    VirtualClock clock;
    int count = 0;
    auto timer = Timer::scheduled(1.0, true, [&](Timer &) { ++count; });
    clock.advance(2.0);
    QCOMPARE(count, 2);
    timer->invalidate();
    QVERIFY(!timer->isValid());
    clock.advance(10.0);
    QCOMPARE(count, 2);
    // Checks that the timer's next tick has left the queue, not just that the handler is no longer
    // called.
    QCOMPARE(clock.scheduler().pendingCount(), 0);

    // stopTimer empties the slot as well.
    auto other = Timer::scheduled(1.0, true, [&](Timer &) { ++count; });
    stopTimer(other);
    QVERIFY(!other);
    clock.advance(5.0);
    QCOMPARE(count, 2);
}

void TestScheduler::droppingLastReferenceStopsTimer()
{
    VirtualClock clock;
    int count = 0;
    auto timer = Timer::scheduled(1.0, true, [&](Timer &) { ++count; });
    clock.advance(1.0);
    QCOMPARE(count, 1);
    // This was the sole reference held here, so whatever the scheduler keeps must not keep the
    // timer alive.
    timer.reset();
    clock.advance(10.0);
    QCOMPARE(count, 1);
    QCOMPARE(clock.scheduler().pendingCount(), 0);
}

void TestScheduler::handlerInvalidatesItsOwnTimer()
{
    VirtualClock clock;
    int count = 0;
    // The handler gets the timer as an argument, so it needs no captured pointer to itself, which
    // would make the timer hold its own reference.
    auto timer = Timer::scheduled(1.0, true, [&](Timer &self) {
        if (++count == 3)
            self.invalidate();
    });
    clock.advance(10.0);
    QCOMPARE(count, 3);
    QVERIFY(!timer->isValid());

    // fire() runs the handler at once and keeps a repeating timer's schedule.
    int fired = 0;
    // Starts at 10.0. fire() at 10.5 makes the count 1, and the regular tick at 11.0 makes it 2.
    // Had fire() restarted the interval, the next tick would come at 11.5 and the last check would
    // still see 1.
    auto manual = Timer::scheduled(1.0, true, [&](Timer &) { ++fired; });
    clock.advance(0.5);
    manual->fire();
    QCOMPARE(fired, 1);
    clock.advance(0.5);
    QCOMPARE(fired, 2);
}

void TestScheduler::handlerDropsTheLastReference()
{
    VirtualClock clock;
    int count = 0;
    // Declared first and assigned afterwards, because the handler captures it by reference and
    // clears it.
    std::shared_ptr<Timer> holder;
    // The reset drops the owner's reference while the handler is still running, so the tick has to
    // get to its end without it, and no further tick may be queued.
    holder = Timer::scheduled(1.0, true, [&](Timer &) {
        ++count;
        holder.reset(); // the owner lets go from inside the tick
    });
    clock.advance(5.0);
    QCOMPARE(count, 1);
    QVERIFY(!holder);
    QCOMPARE(clock.scheduler().pendingCount(), 0);
}

void TestScheduler::realClockRunsDelayedWork()
{
    // Without a virtual clock the Qt event loop drives the same calls.
    QStringList order;
    MainQueue::asyncAfter(0.05, [&] { order << "later"; });
    const TaskId cancelled = MainQueue::asyncAfter(0.01, [&] { order << "cancelled"; });
    MainQueue::async([&] { order << "now"; });
    // Cancelled before the event loop has had a turn, so the short delay of 0.01 cannot win the
    // race.
    MainQueue::cancel(cancelled);
    QVERIFY(order.isEmpty());
    QVERIFY(Testing::waitUntil([&] { return order.size() == 2; }, 2000));
    // The cancelled work fell due before the later work ran: it would be in the list by now.
    QCOMPARE(order, QStringList({ "now", "later" }));
}

namespace {
// On Linux niceness belongs to the single thread, so asking with the caller's thread id gives this
// thread's value, not the whole process's. A higher number means a lower priority.
int schedulerTestNiceness()
{
    return getpriority(PRIO_PROCESS, id_t(gettid()));
}
} // namespace

void TestScheduler::workersYieldToTheScreen_data()
{
    // Selects the branch in the test that hands the work over, one for each way into the pools.
    QTest::addColumn<int>("way");
    QTest::newRow("counted work") << 0;
    QTest::newRow("work with a result for the main queue") << 1;
    QTest::newRow("work started on the pool") << 2;
    QTest::newRow("thumbnails filling a list in") << 3;
}

// Hands the same small job over by one of four ways and compares the niceness it ran at with that
// of the main thread, then makes sure that threads outside these pools were left as they were.
void TestScheduler::workersYieldToTheScreen()
{
    QFETCH(int, way);
    const int mainNiceness = schedulerTestNiceness();
    // Outside the range of niceness, -20 to 19, so work that did not run fails the lower bounds
    // below.
    std::atomic_int workerNiceness = -100;
    std::atomic<QThread *> workerThread = nullptr;
    // Captures locals by reference, so the test has to wait for the pools before it can return.
    const auto work = [&] {
        workerThread = QThread::currentThread();
        workerNiceness = schedulerTestNiceness();
        return true;
    };
    QObject context;
    bool delivered = false;
    if (way == 0)
        Background::start([&] { work(); });
    else if (way == 1)
        Background::run(&context, work, [&](bool) { delivered = true; });
    else if (way == 2)
        Background::pool().start([&] { work(); });
    else
        Background::start([&] { work(); }, Background::Priority::fillingIn);
    // Done, the pool ends its threads: each row's work runs on a thread of its own.
    QVERIFY(Background::pool().waitForDone(10000));
    // Waiting on both pools spares the test from working out which one the row used; the idle one
    // has nothing to wait for.
    QVERIFY(Background::pool(Background::Priority::fillingIn).waitForDone(10000));
    // The pool being done covers just the worker's part: the result still has to come through the
    // main queue, which runs while waiting.
    if (way == 1)
        QVERIFY(Testing::waitUntil([&] { return delivered; }, 2000));
    QVERIFY(workerThread.load() != QThread::currentThread());
    // Lower than the screen's, whatever the way the work came; work a person waits on no lower
    // than a third of a busy program's part beside it (ten below, a tenth, starved it), the
    // thumbnails lower still.
    const QString said = QStringLiteral("worker at %1, main thread at %2").arg(workerNiceness.load()).arg(mainNiceness);
    if (way == 3) {
        // 19 is the highest niceness there is, so the expectation is capped: a main thread at 0
        // asks for at least 10, one at 12 for 19.
        QVERIFY2(workerNiceness.load() >= std::min(mainNiceness + 10, 19), qPrintable(said));
    } else {
        // Together with the next check this asks for one exact value: 5 for a main thread at 0,
        // and 19 for one at 16.
        QVERIFY2(workerNiceness.load() >= std::min(mainNiceness + 5, 19), qPrintable(said));
        QVERIFY2(workerNiceness.load() <= std::min(mainNiceness + 5, 19), qPrintable(said));
    }

    // The host's threads keep theirs: the main thread, one it starts now, the global pool's.
    QCOMPARE(schedulerTestNiceness(), mainNiceness);
    int startedNiceness = -100;
    // A new thread inherits the niceness of the one that starts it, so this would show a main
    // thread that had been lowered. The join makes the plain int readable here.
    std::thread([&] { startedNiceness = schedulerTestNiceness(); }).join();
    QCOMPARE(startedNiceness, mainNiceness);
    std::atomic_int globalNiceness = -100;
    // The global pool belongs to the host, so lowering the kit's workers must not spill over to
    // it.
    QThreadPool::globalInstance()->start([&] { globalNiceness = schedulerTestNiceness(); });
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    QCOMPARE(globalNiceness.load(), mainNiceness);
}

// An application object without a GUI is enough: the main queue needs its thread and its event
// loop.
QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
