// What a verification leaves behind for the host's own memory work: the host's cycle of
// allocating, filling and freeing buffers of 1 to 4 MiB (ordinary image work), on its main
// thread and on a worker thread it started earlier, timed before the verification (the
// reference) and after the kit's teardown, in one process. The verification is the demo's
// whole walk at the fast-forward clock, against the simulator in a process of its own. Each
// figure is the median of 101 rounds of many cycles, each timed in the thread's CPU time (which
// other work on its core does not stretch); the page faults of a cycle are printed
// too (each fault is a fresh page the system had to hand out). Each round of cycles is followed
// by the same fills into a buffer kept for good, which no allocator setting changes: the
// machine's speed at that moment, as the reference. Where a cycle's buffers lie is printed
// too: in one place when each takes the room the one before it left, in more when a free gap
// lower in the heap takes some of them, which the caches hold less well.
//
// Goal (the bench fails when it is missed): on each thread, a cycle after the verification
// takes at most 1.1 times as long as before it, both set against the fills of their rounds;
// when the rounds spread so far that the ranges their medians lie in cannot tell, the machine
// is too busy to judge and the bench fails too.
#include "BenchGoals.h"
#include "DemoWalk.h"

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int cyclesPerRound = 40;
// The ranges both medians lie in must tell a ratio of a few percent from the goal's 10 %: with
// 31 rounds they spanned about 4 % each on a busy machine.
constexpr int rounds = 101;
constexpr int warmUpCycles = 50;
constexpr double goalRatio = 1.1;

// Eight sizes from 1 to 4 MiB, not multiples of the page size.
const std::vector<size_t> &bufferSizes()
{
    static const std::vector<size_t> sizes = [] {
        std::vector<size_t> made;
        for (int step = 0; step < 8; ++step)
            made.push_back(size_t(1024 * 1024) + size_t(step) * 3 * 1024 * 1024 / 7 + 123);
        return made;
    }();
    return sizes;
}

// One cycle: each size allocated, filled and freed; the buffers' addresses into `places`
// when given.
void cycle(std::vector<quintptr> *places = nullptr)
{
    for (const size_t bytes : bufferSizes()) {
        auto *buffer = static_cast<unsigned char *>(std::malloc(bytes));
        if (!buffer)
            std::abort();
        if (places)
            places->push_back(quintptr(buffer));
        std::memset(buffer, int(bytes & 0x7f), bytes);
        // Keeps the compiler from dropping the work.
        asm volatile("" : : "r"(buffer) : "memory");
        std::free(buffer);
    }
}

long threadMinorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The same fills into one buffer kept for good: no allocation, the machine's own speed at the
// moment, the reference each round of cycles is set against.
void fillOnly(unsigned char *kept)
{
    for (const size_t bytes : bufferSizes()) {
        std::memset(kept, int(bytes & 0x7f), bytes);
        asm volatile("" : : "r"(kept) : "memory");
    }
}

struct Figures
{
    double microsecondsPerCycle = 0; // medians of the rounds
    double fillMicroseconds = 0;
    double perFill = 0; // a cycle against the fills alone, median of the rounds
    double faultsPerCycle = 0;
    std::vector<double> ratios; // each round's cycle against its fills
    // Where a cycle's buffers lie: how many places (one place a cycle when each buffer takes
    // the room the one before it left), and how far apart the farthest two start.
    int places = 0;
    double spreadMiB = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Rounds of cycles on the calling thread, each followed by a round of fills alone.
Figures measure()
{
    std::vector<unsigned char> kept(bufferSizes().back());
    for (int index = 0; index < warmUpCycles; ++index) {
        cycle();
        fillOnly(kept.data());
    }
    std::vector<double> perCycle;
    std::vector<double> perFillRound;
    std::vector<double> ratios;
    long faults = 0;
    for (int round = 0; round < rounds; ++round) {
        // The thread's CPU time, which a core taken by other work meanwhile does not stretch (its
        // page faults are counted in it).
        const long faultsBefore = threadMinorFaults();
        const double cycleUs = Bench::threadCpuMsOf([] {
            for (int index = 0; index < cyclesPerRound; ++index)
                cycle();
        }) * 1e3
            / cyclesPerRound;
        faults += threadMinorFaults() - faultsBefore;
        const double fillUs = Bench::threadCpuMsOf([&kept] {
            for (int index = 0; index < cyclesPerRound; ++index)
                fillOnly(kept.data());
        }) * 1e3
            / cyclesPerRound;
        perCycle.push_back(cycleUs);
        perFillRound.push_back(fillUs);
        ratios.push_back(cycleUs / fillUs);
    }
    std::vector<quintptr> starts;
    cycle(&starts);
    std::sort(starts.begin(), starts.end());
    const int places = int(std::unique(starts.begin(), starts.end()) - starts.begin());
    return { median(perCycle), median(perFillRound), median(ratios), double(faults) / (rounds * cyclesPerRound), ratios,
        places, double(starts[places - 1] - starts.front()) / (1024 * 1024) };
}

// A thread of the host's, started before the verification and kept.
class HostWorker
{
public:
    HostWorker()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }

    ~HostWorker()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_context.moveToThread(QCoreApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    Figures measure()
    {
        Figures figures;
        QMetaObject::invokeMethod(
            &m_context, [&figures] { figures = ::measure(); }, Qt::BlockingQueuedConnection);
        return figures;
    }

private:
    QThread m_thread;
    QObject m_context;
};

// The verdict is on the cycle set against the fills of the same rounds, so a machine that got
// busier or quieter meanwhile does not decide it; the plain times are printed too.
bool report(const char *thread, const Figures &before, const Figures &after)
{
    const double ratio = after.perFill / before.perFill;
    const Bench::Verdict verdict = Bench::medianRatioAtMost(after.ratios, before.ratios, goalRatio);
    const Bench::MedianRange afterRange = Bench::medianRange(after.ratios);
    const Bench::MedianRange beforeRange = Bench::medianRange(before.ratios);
    std::printf("%s thread: a cycle after the verification %.0f us (%.1f page faults), before it %.0f us (%.1f page "
                "faults): %.2f x; the fills alone (reference, same rounds) %.0f us after, %.0f us before; the cycle "
                "against the fills %.2f after (%.2f-%.2f), %.2f before (%.2f-%.2f): %.2f x; goal at most %.1f x: "
                "%s\n",
        thread, after.microsecondsPerCycle, after.faultsPerCycle, before.microsecondsPerCycle, before.faultsPerCycle,
        after.microsecondsPerCycle / before.microsecondsPerCycle, after.fillMicroseconds, before.fillMicroseconds,
        after.perFill, afterRange.low, afterRange.high, before.perFill, beforeRange.low, beforeRange.high, ratio,
        goalRatio, Bench::text(verdict));
    std::printf("%s thread: a cycle's %zu buffers in %d places %.1f MiB apart after the verification, in %d places "
                "%.1f MiB apart before it\n",
        thread, bufferSizes().size(), after.places, after.spreadMiB, before.places, before.spreadMiB);
    // The same as one line for scripts/bench-report, which prints the README's table.
    std::printf("figures: thread=%s beforeUs=%.0f afterUs=%.0f ratio=%.2f faultsBefore=%.1f faultsAfter=%.1f\n", thread,
        before.microsecondsPerCycle, after.microsecondsPerCycle, ratio, before.faultsPerCycle, after.faultsPerCycle);
    return Bench::met(verdict);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const qsizetype service = app.arguments().indexOf(QStringLiteral("--service")); service >= 0)
        return Bench::serviceChild(app.arguments().value(service + 1));

    HostWorker worker;
    const Figures mainBefore = measure();
    const Figures workerBefore = worker.measure();
    {
        Bench::DemoWalk walk(10);
        if (!walk.started) {
            std::fprintf(stderr, "simulator: %s\n", qPrintable(walk.error));
            return 1;
        }
        if (!walk.run(240000)) {
            std::fprintf(stderr, "the walk did not end accepted\n");
            return 2;
        }
        Bench::DemoWalk::settle(2000);
    }
    const Figures mainAfter = measure();
    const Figures workerAfter = worker.measure();
    std::printf(
        "buffers of 1 to 4 MiB, %zu a cycle, %d rounds of %d cycles\n", bufferSizes().size(), rounds, cyclesPerRound);
    const bool mainMet = report("main", mainBefore, mainAfter);
    const bool workerMet = report("worker", workerBefore, workerAfter);
    return mainMet && workerMet ? 0 : 3;
}
