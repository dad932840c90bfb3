// Declined-proof thumbnails: the longest main-thread stall while two 5 MB JPEG thumbnails are
// downloaded from the simulator over loopback and decoded for their cells, against the
// longest stall of an idle event loop pumped the same way for the same time, in the same run.
// The stall is the longest time between two turns of the main thread's event loop.
// Goal: at most 16 ms.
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

using namespace NimbraPro;

namespace {

constexpr int rounds = 7;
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
        qInfo("Two %d MB thumbnails (median of %d): loaded in %.1f ms; longest main-thread stall %.2f ms "
              "(worst %.2f ms), idle loop %.2f ms; stall / idle %.1f; goal %.0f ms",
            largeBytes / (1024 * 1024), rounds, median(durations), median(loading),
            *std::max_element(loading.begin(), loading.end()), median(idle),
            median(loading) / std::max(0.001, median(idle)), goalMs);
        QVERIFY(*std::max_element(loading.begin(), loading.end()) <= goalMs);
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
