#pragma once

// Every goal of the benchmarks is judged here, so one switch reaches them all:
// NIMBRA_BENCH_UNREACHABLE_GOALS=1 sets every goal out of reach, and each bench then prints
// each of its goals as missed and exits non-zero (which shows that each goal can fail it).
//
// Figures the machine's load moves are judged from rounds taken in turns with a reference on
// the same machine; when the rounds cannot tell met from missed, the verdict is "machine too
// busy to judge", which fails the bench as a miss does: a busy machine never passes one.

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <vector>

namespace Bench {

// The calling thread's CPU time in milliseconds, which a busy machine does not stretch as it
// stretches the wall time: for work of the kit's own that waits on nothing.
inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The calling thread's CPU time `work` took, in milliseconds.
inline double threadCpuMsOf(const std::function<void()> &work)
{
    const double start = threadCpuMs();
    work();
    return threadCpuMs() - start;
}

inline bool goalsOutOfReach()
{
    static const bool outOfReach = qEnvironmentVariableIntValue("NIMBRA_BENCH_UNREACHABLE_GOALS") == 1;
    return outOfReach;
}

// `failed`: the work itself did not complete (a child that crashed, a round that timed out), so
// no figure of it is judged.
enum class Verdict { met, missed, tooBusy, failed };

inline bool met(Verdict verdict)
{
    return verdict == Verdict::met;
}

inline const char *text(Verdict verdict)
{
    switch (verdict) {
    case Verdict::met:
        return "met";
    case Verdict::missed:
        return goalsOutOfReach() ? "MISSED (goals set out of reach)" : "MISSED";
    case Verdict::tooBusy:
        return "machine too busy to judge (FAILED)";
    case Verdict::failed:
        return "the work did not complete (FAILED)";
    }
    return "";
}

// Several verdicts as one line's: the work's failure first, then a miss, then too busy, so a
// line says the worst that happened and never "missed" where only the load was to blame.
inline Verdict worst(std::initializer_list<Verdict> verdicts)
{
    Verdict result = Verdict::met;
    const auto rank = [](Verdict verdict) {
        switch (verdict) {
        case Verdict::met:
            return 0;
        case Verdict::tooBusy:
            return 1;
        case Verdict::missed:
            return 2;
        case Verdict::failed:
            return 3;
        }
        return 3;
    };
    for (Verdict verdict : verdicts) {
        if (rank(verdict) > rank(result))
            result = verdict;
    }
    return result;
}

// The fewest rounds a median is judged on. With eleven, the range its median lies in (below)
// leaves out the outermost round on each side, so no one slow round decides the verdict.
constexpr int fewestRounds = 11;

// One figure against a goal; for figures the load does not move (memory, counts).
inline Verdict atMost(double figure, double limit)
{
    return !goalsOutOfReach() && figure <= limit ? Verdict::met : Verdict::missed;
}

inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Each round's figure of the work against the reference's of the same round.
inline std::vector<double> perRound(const std::vector<double> &work, const std::vector<double> &reference)
{
    std::vector<double> ratios;
    for (size_t round = 0; round < std::min(work.size(), reference.size()); ++round)
        ratios.push_back(reference[round] > 0 ? work[round] / reference[round] : HUGE_VAL);
    return ratios;
}

// The range the median of `rounds` lies in with 95 % confidence (sign test): the sorted rounds
// with the most left out on each side for which the chance that the median lies beyond them,
// the binomial tail, stays within 2.5 %. `reach` is half the normal deviate: 0.98 for 95 %,
// `lookReach` for rounds looked at more than once (below). Too few rounds have no such range
// (five at 95 %, seven at the looks' reach: the median lies beyond them all more often than
// that), and the range is then unbounded: no verdict is drawn from them.
struct MedianRange
{
    double low = 0;
    double median = 0;
    double high = 0;
};

constexpr double oneLookReach = 0.98;

inline MedianRange medianRange(std::vector<double> rounds, double reach = oneLookReach)
{
    if (rounds.empty())
        return {};
    std::sort(rounds.begin(), rounds.end());
    const size_t n = rounds.size();
    const double tail = std::erfc(2 * reach / std::sqrt(2.0)) / 2;
    // Rounds left out on each side: the median lies below the (left + 1)th round when at most
    // `left` rounds lie below it, which the n rounds, each as likely on either side, do with
    // chance P(Bin(n, 1/2) <= left).
    double chance = std::pow(0.5, double(n));
    double below = chance;
    if (below > tail)
        return { -HUGE_VAL, medianOf(rounds), HUGE_VAL };
    size_t left = 0;
    while (2 * (left + 1) < n) {
        chance *= double(n - left) / double(left + 1);
        if (below + chance > tail)
            break;
        below += chance;
        ++left;
    }
    return { rounds[left], medianOf(rounds), rounds[n - 1 - left] };
}

// The median of rounds (times, or ratios from `perRound`) against a goal of at most `limit`:
// met when the whole range its median lies in is within the goal, missed when the whole range
// is beyond it, and too busy to judge when the rounds spread across the goal.
inline Verdict medianAtMost(const std::vector<double> &rounds, double limit, double reach = oneLookReach)
{
    if (goalsOutOfReach())
        return Verdict::missed;
    const MedianRange range = medianRange(rounds, reach);
    if (rounds.empty())
        return Verdict::tooBusy;
    if (range.high <= limit)
        return Verdict::met;
    if (range.low > limit)
        return Verdict::missed;
    return Verdict::tooBusy;
}

// Each round's work against the reference of the same round, judged as medianAtMost judges:
// the ratios' median and its range, how many rounds were set against each other, the verdict.
struct RatioJudgement
{
    MedianRange range;
    int rounds = 0;
    Verdict verdict = Verdict::tooBusy;
};

inline RatioJudgement ratioAtMost(
    const std::vector<double> &work, const std::vector<double> &reference, double limit, double reach = oneLookReach)
{
    const std::vector<double> ratios = perRound(work, reference);
    return { medianRange(ratios, reach), int(ratios.size()), medianAtMost(ratios, limit, reach) };
}

// A goal on a wall time that a busy machine stretches (a person's wait for work spread over a
// process and its helpers), judged on each round's wall time, and where those rounds cannot
// tell, on the CPU time the same rounds spent, which the load does not stretch: missed or met
// when the wall time says so, otherwise as the CPU time says. Only for work that waits on
// nothing but its own processes, whose CPU time follows its cost.
inline Verdict wallOrCpuAtMost(
    const std::vector<double> &wallRounds, const std::vector<double> &cpuRounds, double limit, double reach)
{
    const Verdict wall = medianAtMost(wallRounds, limit, reach);
    return wall == Verdict::tooBusy ? medianAtMost(cpuRounds, limit, reach) : wall;
}

// Rounds of two sides that cannot take turns (before and after something), each already set
// against a reference of its own rounds: the ratio of their medians against at most `limit`,
// met or missed only when the ranges both medians lie in agree.
inline Verdict medianRatioAtMost(const std::vector<double> &work, const std::vector<double> &reference, double limit)
{
    if (goalsOutOfReach())
        return Verdict::missed;
    if (work.empty() || reference.empty())
        return Verdict::tooBusy;
    const MedianRange top = medianRange(work);
    const MedianRange bottom = medianRange(reference);
    if (top.high <= limit * bottom.low)
        return Verdict::met;
    if (top.low > limit * bottom.high)
        return Verdict::missed;
    return Verdict::tooBusy;
}

// The main thread's longest gap between turns while work runs, against an idle loop measured
// in the same rounds, each right beside its work. The machine's own load can only lengthen a
// gap, never shorten one: a round whose gap kept within the goal is judged as it stands; a
// longer one as it stands only where the idle loop kept within half the goal. Elsewhere the load
// alone could have made it, and the round says neither way: it counts as over the goal for
// "met" and as within it for "missed", so leaving it out favours neither (left out, the slow
// rounds a busy machine hid would leave the quick ones to decide). When fewer than half the
// rounds are judged, no verdict can be drawn: the machine is too busy to judge.
struct GapJudgement
{
    Verdict verdict = Verdict::tooBusy;
    double workMs = 0; // the median of the rounds judged
    int judged = 0;
    int rounds = 0;
};

inline GapJudgement gapsAtMost(
    const std::vector<double> &work, const std::vector<double> &idle, double goalMs, double reach = oneLookReach)
{
    GapJudgement judgement;
    std::vector<double> quiet, ifOver, ifWithin;
    for (size_t round = 0; round < std::min(work.size(), idle.size()); ++round) {
        // An idle loop is needed only beside a gap over the goal: -1 where none was run.
        const bool judged = work[round] <= goalMs || (idle[round] >= 0 && idle[round] <= goalMs / 2);
        if (judged)
            quiet.push_back(work[round]);
        ifOver.push_back(judged ? work[round] : HUGE_VAL);
        ifWithin.push_back(judged ? work[round] : 0);
    }
    judgement.rounds = int(std::min(work.size(), idle.size()));
    judgement.judged = int(quiet.size());
    judgement.workMs = medianOf(quiet.empty() ? work : quiet);
    if (goalsOutOfReach())
        judgement.verdict = Verdict::missed;
    else if (judgement.rounds == 0 || 2 * judgement.judged < judgement.rounds)
        judgement.verdict = Verdict::tooBusy;
    else if (medianAtMost(ifOver, goalMs, reach) == Verdict::met)
        judgement.verdict = Verdict::met;
    else if (medianAtMost(ifWithin, goalMs, reach) == Verdict::missed)
        judgement.verdict = Verdict::missed;
    else
        judgement.verdict = Verdict::tooBusy;
    return judgement;
}

// Rounds taken until their verdict is decided. A busy machine spreads a figure's rounds, and
// the range their median lies in may then reach across a goal that the work meets or misses by
// some margin; more rounds narrow that range. `round` takes one more round of every figure
// (false: the work failed, and no more are taken); `judge` gives the verdict of the rounds
// taken so far, on ranges of the reach it is given. The rounds are judged when there are
// `fewest`, then twice as many less one (11, 21, 41, 81; or 8, 15, 29, 57), up to `most`; once
// `seconds` of wall time have passed,
// the rounds taken are judged and no more are started. That is four looks at the most, each
// on a range of 98.75 % (`lookReach`) instead of 95 %, so together they decide wrongly no more
// often than one look at 95 % did. Returns the last verdict.
constexpr double lookReach = 1.25;

inline Verdict roundsUntilDecided(const std::function<bool()> &round, const std::function<Verdict(double reach)> &judge,
    int most, double seconds, int fewest = fewestRounds)
{
    const auto start = std::chrono::steady_clock::now();
    const auto late = [&] { return std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds); };
    int taken = 0;
    for (int look = 1, wanted = std::min(fewest, most);;
         ++look, wanted = std::min(std::max(2 * wanted - 1, wanted + 2), most)) {
        while (taken < wanted && !(taken >= fewest && late())) {
            if (!round())
                return judge(lookReach);
            ++taken;
        }
        const Verdict verdict = judge(lookReach);
        if (verdict != Verdict::tooBusy || look == 4 || taken >= most || late())
            return verdict;
    }
}

} // namespace Bench
