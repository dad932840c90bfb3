#include "../../bench/BenchGoals.h"

#include <QTest>
#include <vector>

// How the benchmarks draw their verdicts from rounds: a verdict only where the rounds can carry
// it, and rounds the load may have spoilt counted against whichever verdict they would favour.
class TestBenchGoals : public QObject
{
    Q_OBJECT

private slots:
    void medianVerdicts_data();
    void medianVerdicts();
    void gapVerdicts_data();
    void gapVerdicts();
};

namespace {
using BenchRounds = std::vector<double>;

BenchRounds benchRoundsOf(int count, double value)
{
    return BenchRounds(size_t(count), value);
}

// `count` rounds of `value`, the last `others` of them `other` instead.
BenchRounds benchRoundsWith(int count, double value, int others, double other)
{
    BenchRounds rounds = benchRoundsOf(count - others, value);
    rounds.insert(rounds.end(), size_t(others), other);
    return rounds;
}
} // namespace

Q_DECLARE_METATYPE(Bench::Verdict)

void TestBenchGoals::medianVerdicts_data()
{
    QTest::addColumn<BenchRounds>("rounds");
    QTest::addColumn<double>("reach");
    QTest::addColumn<Bench::Verdict>("verdict");
    const double one = Bench::oneLookReach;
    const double looks = Bench::lookReach;
    // A median is never known from a round or two: the median lies beyond them all half the time.
    QTest::newRow("one round over") << benchRoundsOf(1, 20) << looks << Bench::Verdict::tooBusy;
    QTest::newRow("one round within") << benchRoundsOf(1, 10) << looks << Bench::Verdict::tooBusy;
    QTest::newRow("three rounds within") << benchRoundsOf(3, 10) << one << Bench::Verdict::tooBusy;
    QTest::newRow("five rounds within") << benchRoundsOf(5, 10) << one << Bench::Verdict::tooBusy;
    QTest::newRow("six rounds within") << benchRoundsOf(6, 10) << one << Bench::Verdict::met;
    QTest::newRow("seven rounds within, looked at more than once")
        << benchRoundsOf(7, 10) << looks << Bench::Verdict::tooBusy;
    QTest::newRow("eight rounds within, looked at more than once")
        << benchRoundsOf(8, 10) << looks << Bench::Verdict::met;
    QTest::newRow("eight rounds over, looked at more than once")
        << benchRoundsOf(8, 20) << looks << Bench::Verdict::missed;
    // Eleven rounds leave out one round on each side at 95 %, not two.
    QTest::newRow("eleven rounds, one over") << benchRoundsWith(11, 10, 1, 20) << one << Bench::Verdict::met;
    QTest::newRow("eleven rounds, two over") << benchRoundsWith(11, 10, 2, 20) << one << Bench::Verdict::tooBusy;
    QTest::newRow("forty-one rounds, twelve over, looked at more than once")
        << benchRoundsWith(41, 10, 12, 20) << looks << Bench::Verdict::met;
    QTest::newRow("forty-one rounds, thirteen over, looked at more than once")
        << benchRoundsWith(41, 10, 13, 20) << looks << Bench::Verdict::tooBusy;
}

void TestBenchGoals::medianVerdicts()
{
    QFETCH(BenchRounds, rounds);
    QFETCH(double, reach);
    QFETCH(Bench::Verdict, verdict);
    QCOMPARE(Bench::medianAtMost(rounds, 16, reach), verdict);
}

void TestBenchGoals::gapVerdicts_data()
{
    QTest::addColumn<BenchRounds>("work");
    QTest::addColumn<BenchRounds>("idle");
    QTest::addColumn<Bench::Verdict>("verdict");
    const double none = -1; // no idle loop run: the gap kept within the goal
    const double quiet = 4;
    const double busy = 12;
    QTest::newRow("all within") << benchRoundsOf(15, 10) << benchRoundsOf(15, none) << Bench::Verdict::met;
    QTest::newRow("all over beside a quiet machine")
        << benchRoundsOf(15, 20) << benchRoundsOf(15, quiet) << Bench::Verdict::missed;
    QTest::newRow("one round, over beside a quiet machine")
        << benchRoundsOf(1, 20) << benchRoundsOf(1, quiet) << Bench::Verdict::tooBusy;
    QTest::newRow("one round over beside a quiet machine")
        << benchRoundsWith(15, 10, 1, 20) << benchRoundsWith(15, none, 1, quiet) << Bench::Verdict::met;
    // Slow rounds the load may have made say neither way: left out, they would leave the quick
    // ones to pass the work.
    QTest::newRow("three rounds over beside a busy machine")
        << benchRoundsWith(15, 10, 3, 20) << benchRoundsWith(15, none, 3, busy) << Bench::Verdict::tooBusy;
    QTest::newRow("two rounds over beside a busy machine")
        << benchRoundsWith(15, 10, 2, 20) << benchRoundsWith(15, none, 2, busy) << Bench::Verdict::met;
    // Nor do they tell a miss.
    QTest::newRow("twelve rounds over beside a quiet machine, three beside a busy one")
        << benchRoundsOf(15, 20) << benchRoundsWith(15, quiet, 3, busy) << Bench::Verdict::tooBusy;
    QTest::newRow("thirteen rounds over beside a quiet machine, two beside a busy one")
        << benchRoundsOf(15, 20) << benchRoundsWith(15, quiet, 2, busy) << Bench::Verdict::missed;
    QTest::newRow("more than half beside a busy machine")
        << benchRoundsWith(15, 10, 8, 20) << benchRoundsWith(15, none, 8, busy) << Bench::Verdict::tooBusy;
}

void TestBenchGoals::gapVerdicts()
{
    QFETCH(BenchRounds, work);
    QFETCH(BenchRounds, idle);
    QFETCH(Bench::Verdict, verdict);
    QCOMPARE(Bench::gapsAtMost(work, idle, 16, Bench::lookReach).verdict, verdict);
}

QTEST_GUILESS_MAIN(TestBenchGoals)
#include "tst_benchgoals.moc"
