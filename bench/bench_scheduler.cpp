#include "NimbraPro/platform/Scheduler.h"
#include <QtTest>
using namespace NimbraPro;
class SchedulerBench : public QObject
{
    Q_OBJECT
private slots:
    void virtualTasks()
    {
        VirtualScheduler scheduler;
        Scheduler::install(&scheduler);
        QBENCHMARK
        {
            int ran = 0;
            for (int i = 0; i < 10000; ++i)
                MainQueue::asyncAfter(i * 0.001, [&ran] { ++ran; });
            scheduler.advance(11);
            QCOMPARE(ran, 10000);
        }
        Scheduler::install(nullptr);
    }
};
QTEST_MAIN(SchedulerBench)
#include "bench_scheduler.moc"
