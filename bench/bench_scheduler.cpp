// The virtual clock the tests run on: 10,000 tasks due over 10 s of it, run by advancing it,
// which is how a test runs a 60-tick auto-capture or a minute of polling in milliseconds. The
// reference, in turns with it: the floor of such a clock, the same 10,000 calls kept in an
// ordered map by due time and each run after a turn of Qt's events, as the clock does between
// tasks. Thread CPU time, median of the rounds' ratios. Goal: the clock at most 2 x its floor; a
// clock that looked through its whole queue per task (quadratic in the tasks), or slept or
// waited on a timer between tasks, would show.
#include "BenchGoals.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QtTest>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

using namespace NimbraPro;

namespace {

constexpr int tasks = 10000;
constexpr int rounds = 21;
constexpr double goalRatio = 2.0;

} // namespace

class SchedulerBench : public QObject
{
    Q_OBJECT

private slots:
    void virtualClockAgainstOrderedMap()
    {
        VirtualScheduler scheduler;
        Scheduler::install(&scheduler);
        std::vector<double> clock;
        std::vector<double> floor;
        for (int round = 0; round < rounds; ++round) {
            int ran = 0;
            clock.push_back(Bench::threadCpuMsOf([&] {
                for (int index = 0; index < tasks; ++index)
                    MainQueue::asyncAfter(index * 0.001, [&ran] { ++ran; });
                scheduler.advance(11);
            }));
            QCOMPARE(ran, tasks);
            int floorRan = 0;
            floor.push_back(Bench::threadCpuMsOf([&] {
                std::map<std::pair<double, int>, std::function<void()>> queue;
                for (int index = 0; index < tasks; ++index)
                    queue.emplace(std::pair(index * 0.001, index), [&floorRan] { ++floorRan; });
                while (!queue.empty()) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                    const std::function<void()> task = std::move(queue.begin()->second);
                    queue.erase(queue.begin());
                    task();
                }
            }));
            QCOMPARE(floorRan, tasks);
        }
        Scheduler::install(nullptr);
        const auto [range, compared, verdict] = Bench::ratioAtMost(clock, floor, goalRatio);
        qInfo("10,000 tasks on the virtual clock: %.2f ms; an ordered map with a turn of events per task "
              "(reference) %.2f ms; %.2f x (%.2f-%.2f), median of %d rounds' ratios (goal at most %.1f x): %s",
            Bench::medianOf(clock), Bench::medianOf(floor), range.median, range.low, range.high, rounds, goalRatio,
            Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "the virtual clock costs more than 2 x an ordered map of its tasks");
    }
};

QTEST_MAIN(SchedulerBench)
#include "bench_scheduler.moc"
