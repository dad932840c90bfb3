// Declined-proof thumbnails: the longest main-thread stall while two 5 MB JPEG thumbnails are
// downloaded from the simulator over loopback and decoded for their cells, against the
// longest stall of an idle event loop pumped the same way for the same time, in the same run.
// The stall is the longest time between two turns of the main thread's event loop. Each
// round's stall is one figure; the verdict is on their median over the rounds whose idle loop
// kept within half the goal, and when fewer than half did, the machine is too busy to judge
// and the bench fails (the 90th percentile and the worst are printed beside it). Goal: a
// median stall of at most 16 ms.
#include "BenchGoals.h"
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/scenes/outcome/ServiceDeclineReasonCell.h"
#include "simulator/OutcomeScenarios.h"
#include "simulator/Simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace NimbraPro;

namespace {

constexpr int rounds = 21;
constexpr int largeBytes = 5 * 1024 * 1024;
constexpr double goalMs = 16;

class Proofs : public DeclinedProofSource
{
public:
    QString front;
    QString frontProofAddress() const override { return front; }
    QString backProofAddress() const override { return QString(); }
    QString instructionsText() const override { return QString(); }
    void openProofZoom(const QString &) override { }
};

// Pumps the event loop until `done` holds (or for `forMs` when no condition is given) and
// returns the longest gap between two turns, in milliseconds, and the time it took.
std::pair<double, double> pump(const std::function<bool()> &done, double forMs = 0)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (done ? done() : now >= qint64(forMs * 1e6))
            break;
        if (now > qint64(30e9))
            return { -1, -1 };
    }
    return { longest / 1e6, clock.nsecsElapsed() / 1e6 };
}

// The value below which `fraction` of the values lie (the nearest rank).
double percentile(QList<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const qsizetype rank = qsizetype(std::ceil(fraction * double(values.size())));
    return values.at(std::clamp<qsizetype>(rank - 1, 0, values.size() - 1));
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

class ThumbnailsBenchmark : public QObject
{
    Q_OBJECT

private:
    Sim::Simulator simulator;
    FakeReachability reachability { true };

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(simulator.start(0, &error), qPrintable(error));
        Sim::OutcomeScenarios::addThumbnails(simulator, 0, largeBytes);
        qInfo("Thumbnail body: %lld bytes", qlonglong(Sim::OutcomeScenarios::noisyJpeg(largeBytes).size()));
        Reachability::install(&reachability);
        resetKit();
        auto proof = std::make_shared<SelectedProofModel>();
        proof->selectedMode = VerificationModeType::imageOnly;
        ServicesConfiguration::shared().selectedProofModel = proof;
    }

    void cleanupTestCase() { Reachability::install(nullptr); }

    void twoLargeThumbnails()
    {
        QList<double> loading;
        QList<double> idle;
        QList<double> durations;
        for (int round = 0; round <= rounds; ++round) {
            Proofs first;
            first.front = simulator.url(QStringLiteral("thumbnails/large-1.jpg")).toString();
            Proofs second;
            second.front = simulator.url(QStringLiteral("thumbnails/large-2.jpg")).toString();
            ServiceDeclineReasonCell cellOne;
            ServiceDeclineReasonCell cellTwo;
            cellOne.configure({ "document", { "Blurry" } }, &first, false, 300);
            cellTwo.configure({ "face", { "Dark" } }, &second, false, 300);
            const auto [stall, tookMs]
                = pump([&] { return !cellOne.proofImage(1).isNull() && !cellTwo.proofImage(1).isNull(); });
            QVERIFY2(stall >= 0, "the thumbnails did not arrive");
            const auto [idleStall, idleMs] = pump({}, tookMs);
            Q_UNUSED(idleMs)
            if (round == 0)
                continue; // warms the connection and the decoder
            loading << stall;
            idle << idleStall;
            durations << tookMs;
        }
        const Bench::GapJudgement judgement = Bench::gapsAtMost(
            std::vector<double>(loading.begin(), loading.end()), std::vector<double>(idle.begin(), idle.end()), goalMs);
        const double stall = median(loading);
        qInfo("Two %d MB thumbnails (%d rounds): loaded in %.1f ms (median); longest main-thread stall: median "
              "%.2f ms, 90th percentile %.2f ms, worst %.2f ms; idle loop (reference, same rounds): median %.2f ms, "
              "worst %.2f ms; stall / idle %.1f",
            largeBytes / (1024 * 1024), rounds, median(durations), stall, percentile(loading, 0.9),
            *std::max_element(loading.begin(), loading.end()), median(idle),
            *std::max_element(idle.begin(), idle.end()), stall / std::max(0.001, median(idle)));
        qInfo(
            "median stall of the %d of %d rounds judged (within the goal, or beside an idle loop within %.0f ms): %.2f ms; goal: a median "
            "stall of at most %.0f ms: %s",
            judgement.judged, judgement.rounds, goalMs / 2, judgement.workMs, goalMs, Bench::text(judgement.verdict));
        QVERIFY2(Bench::met(judgement.verdict), "the main thread stalls longer than a frame while the thumbnails load");
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ThumbnailsBenchmark benchmark;
    return QTest::qExec(&benchmark, argc, argv);
}

#include "bench_thumbnails.moc"
