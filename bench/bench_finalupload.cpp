// The final upload of a verification request carrying a 20 MB video proof, through the kit's
// request path (body written from the service's record, the kit's HTTP client with its upload
// progress and inactivity watch), against a raw QNetworkAccessManager POST of the same JSON
// bytes, to the same local service on loopback in the same run. The service runs in a child
// process (this program again, with --serve), so the memory measured is the sender's alone.
//
// Reported: median wall time of each side over eleven alternating rounds and the median of the
// rounds' ratios (goal at most 1.5x), and the peak memory each side adds over what the process
// held before it, as a multiple of the proof size (goal at most 4x for the kit).
//
// Then the main thread while the kit uploads proofs of 20 and 100 MB as the result screen does
// (body written on a worker, then sent): the longest gap between turns of its event loop,
// against an idle loop in the same rounds where it exceeded the goal (goal: at most 16 ms at both
// sizes; eleven rounds and more while the verdict is undecided), and for a view of
// what the worker spares it, against the body written on the main thread in the first rounds.
// The service accepts bodies up to 512 MiB here. The bench fails when a goal is missed.
// NIMBRA_BENCH_EACH=1 prints every round's gaps (an idle loop not run as -1).
#include "BenchGoals.h"
#include "BenchSupport.h"
#include "BenchTurns.h"
#include "NimbraPro/core/ServiceModel.h"
#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/scenes/outcome/FinalUpload.h"
#include "NimbraPro/scenes/outcome/UploadProgress.h"
#include "simulator/Simulator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

using namespace NimbraPro;
using Bench::resetPeak;
using Bench::statusKilobytes;

namespace {

constexpr qsizetype ProofBytes = 20 * 1000 * 1000; // the data URI as the record keeps it
constexpr int Rounds = Bench::fewestRounds;
// The main thread's gaps: eleven rounds, and more while the verdict is undecided.
constexpr int GapMostRounds = 41;
constexpr double GapSeconds = 120;
// The body written on the main thread is shown, not judged: a few rounds of it are enough.
constexpr int MainThreadRounds = 3;

QByteArray videoProof(qsizetype proofBytes = ProofBytes)
{
    const QByteArray prefix = "data:video/mp4;base64,";
    QByteArray video((proofBytes - prefix.size()) * 3 / 4, Qt::Uninitialized);
    QRandomGenerator random(11);
    for (char &byte : video)
        byte = char(random.bounded(256));
    video.replace(4, 4, "ftyp");
    return prefix + video.toBase64();
}

struct Run
{
    double wallMs = 0;
    qint64 extraPeakBytes = 0;
    bool ok = false;
};

template<typename Work> Run measure(Work work)
{
    const qint64 before = statusKilobytes("VmRSS:") * 1024;
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    Run run;
    run.ok = work();
    run.wallMs = double(timer.nsecsElapsed()) / 1e6;
    run.extraPeakBytes = statusKilobytes("VmHWM:") * 1024 - before;
    return run;
}

// The longest gap between turns of the main thread's event loop while `running` holds.
double longestGapMs(const std::function<void()> &start, const std::function<bool()> &running)
{
    return Bench::longestGapMs(start, [&] { return !running(); });
}

int serve()
{
    Sim::Simulator simulator;
    simulator.httpServer().setMaxBodyBytes(512LL * 1024 * 1024);
    if (!simulator.start())
        return 1;
    simulator.addHandler("POST", QStringLiteral("/upload"), [](const Sim::Request &request) {
        return Sim::Reply::json(
            200, QJsonDocument(QJsonObject { { "error", false }, { "received", double(request.body.size()) } }));
    });
    std::printf("%s\n", simulator.url(QStringLiteral("upload")).toString().toUtf8().constData());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

class FinalUploadBench : public QObject
{
    Q_OBJECT

private slots:
    void uploadAgainstRawPost()
    {
        QProcess server;
        server.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--serve") });
        QVERIFY(server.waitForReadyRead(10000));
        const QUrl url(QString::fromUtf8(server.readLine().trimmed()));
        QVERIFY(url.isValid());

        ServiceModel service;
        service.key = QStringLiteral("face");
        service.service = ServiceType::face;
        service.rawDataObject = QVariantMap { { "proof", videoProof() }, { "proof_upload_method", "manual" } };
        const std::optional<QByteArray> reference
            = FinalUpload::json(FinalUpload::makeBody(service, QStringLiteral("enc-bench"), QStringLiteral("gb")));
        QVERIFY(reference);

        // The kit: the body from the record, the request, the client, progress and the watch.
        const auto kit = [&] {
            const std::optional<QByteArray> body
                = FinalUpload::json(FinalUpload::makeBody(service, QStringLiteral("enc-bench"), QStringLiteral("gb")));
            std::optional<HttpRequest> request
                = body ? FinalUpload::request(url.toString(), QByteArrayLiteral("Bearer bench"), *body) : std::nullopt;
            if (!request)
                return false;
            request->timeoutSeconds = 6 * 60 * 60;
            QEventLoop loop;
            bool ok = false;
            int lastPercent = -1;
            UploadInactivityWatch watch([&loop] { loop.quit(); });
            watch.start();
            HttpTaskHandle task = HttpClient::shared().send(
                *request,
                [&](const HttpResponse &response) {
                    ok = response.statusCode == 200;
                    loop.quit();
                },
                [&](qint64 sent, qint64 expected) {
                    watch.progressed();
                    if (const std::optional<int> percent = UploadProgress::percent(sent, expected))
                        lastPercent = *percent;
                });
            loop.exec();
            return ok && lastPercent == 100;
        };

        // The reference: the same bytes through a bare network manager.
        QNetworkAccessManager manager;
        const auto raw = [&] {
            QNetworkRequest request(url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            request.setRawHeader("Authorization", "Bearer bench");
            QNetworkReply *reply = manager.post(request, *reference);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
            reply->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return ok;
        };

        // One round of each first, to open connections and warm the allocator.
        QVERIFY(kit());
        QVERIFY(raw());
        std::vector<double> kitTimes;
        std::vector<double> rawTimes;
        qint64 kitPeak = 0;
        qint64 rawPeak = 0;
        for (int round = 0; round < Rounds; ++round) {
            const Run kitRun = measure(kit);
            const Run rawRun = measure(raw);
            QVERIFY(kitRun.ok && rawRun.ok);
            kitTimes.push_back(kitRun.wallMs);
            rawTimes.push_back(rawRun.wallMs);
            kitPeak = std::max(kitPeak, kitRun.extraPeakBytes);
            rawPeak = std::max(rawPeak, rawRun.extraPeakBytes);
        }
        server.kill();
        server.waitForFinished();

        const double kitMs = Bench::median(kitTimes);
        const double rawMs = Bench::median(rawTimes);
        std::printf("final upload, %lld-byte proof (%lld-byte body), median of %d rounds:\n",
            static_cast<long long>(ProofBytes), static_cast<long long>(reference->size()), Rounds);
        std::printf(
            "  kit  %8.1f ms   peak +%6.1f MB (%.2fx the proof)\n", kitMs, kitPeak / 1e6, double(kitPeak) / ProofBytes);
        std::printf(
            "  raw  %8.1f ms   peak +%6.1f MB (%.2fx the proof)\n", rawMs, rawPeak / 1e6, double(rawPeak) / ProofBytes);
        const std::vector<double> ratios = Bench::perRound(kitTimes, rawTimes);
        const Bench::Verdict timeVerdict = Bench::medianAtMost(ratios, 1.5);
        const Bench::Verdict memoryVerdict = Bench::atMost(double(kitPeak) / ProofBytes, 4);
        std::printf("  time ratio kit/raw: %.2fx, median of the rounds' (goal at most 1.5x): %s\n",
            Bench::medianOf(ratios), Bench::text(timeVerdict));
        std::printf("  kit memory: %.2fx the proof (goal at most 4x): %s\n", double(kitPeak) / ProofBytes,
            Bench::text(memoryVerdict));
        std::fflush(stdout);
        QVERIFY2(Bench::met(timeVerdict), "the kit's upload takes more than 1.5x a raw POST");
        QVERIFY2(Bench::met(memoryVerdict), "the kit's upload takes more than 4x the proof in memory");
    }

    void mainThreadWhileUploading()
    {
        QProcess server;
        server.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--serve") });
        QVERIFY(server.waitForReadyRead(10000));
        const QUrl url(QString::fromUtf8(server.readLine().trimmed()));
        QVERIFY(url.isValid());

        bool allMet = true;
        for (const qsizetype megabytes : { 20, 100 }) {
            ServiceModel service;
            service.key = QStringLiteral("face");
            service.service = ServiceType::face;
            service.rawDataObject
                = QVariantMap { { "proof", videoProof(megabytes * 1000 * 1000) }, { "proof_upload_method", "manual" } };

            // As the result screen uploads: the body from the record, written on a worker, then sent.
            bool done = false;
            bool ok = false;
            HttpTaskHandle task;
            QObject context;
            const auto send = [&](std::optional<QByteArray> json) {
                std::optional<HttpRequest> request = json
                    ? FinalUpload::request(url.toString(), QByteArrayLiteral("Bearer bench"), *json)
                    : std::nullopt;
                json.reset();
                if (!request) {
                    done = true;
                    return;
                }
                request->timeoutSeconds = 6 * 60 * 60;
                task = HttpClient::shared().send(*request, [&](const HttpResponse &response) {
                    ok = response.statusCode == 200;
                    done = true;
                });
            };
            // Rounds of each, alternating, so the idle loop meets the machine as the kit's upload
            // did; more while the verdict is undecided.
            std::vector<double> kitGaps;
            std::vector<double> mainGaps;
            std::vector<double> idleGaps;
            bool uploaded = true;
            const auto round = [&] {
                done = false;
                ok = false;
                // An idle loop, as long as the kit's upload took, where its gap exceeded the goal.
                const Bench::GapBeside gap = Bench::gapBesideIdle(
                    [&] {
                        const FinalUpload::Body body
                            = FinalUpload::makeBody(service, QStringLiteral("enc-bench"), QStringLiteral("gb"));
                        FinalUpload::jsonInBackground(body, &context, send);
                    },
                    [&] { return done; }, 16);
                uploaded = uploaded && ok;
                task.reset();
                kitGaps.push_back(gap.workMs);
                idleGaps.push_back(gap.idleMs);

                // The body written on the main thread, as before.
                if (int(mainGaps.size()) < MainThreadRounds) {
                    done = false;
                    ok = false;
                    mainGaps.push_back(longestGapMs(
                        [&] { send(FinalUpload::json(FinalUpload::makeBody(service, "enc-bench", "gb"))); },
                        [&] { return !done; }));
                    uploaded = uploaded && ok;
                    task.reset();
                }
                return uploaded;
            };
            Bench::roundsUntilDecided(
                round, [&](double reach) { return Bench::gapsAtMost(kitGaps, idleGaps, 16, reach).verdict; },
                GapMostRounds, GapSeconds);
            QVERIFY(uploaded);
            if (qEnvironmentVariableIsSet("NIMBRA_BENCH_EACH")) {
                for (size_t round = 0; round < kitGaps.size(); ++round)
                    std::printf(
                        "  round %zu: kit %.1f ms, idle loop %.1f ms\n", round, kitGaps[round], idleGaps[round]);
            }
            const Bench::GapJudgement kit = Bench::gapsAtMost(kitGaps, idleGaps, 16, Bench::lookReach);
            allMet = allMet && Bench::met(kit.verdict);
            std::printf(
                "upload of a %lld MB proof: longest main-thread gap %.1f ms, median of the %d of %d rounds "
                "judged (within 16 ms, or beside an idle loop within 8 ms) (body written on the main thread %.1f ms, median of %d "
                "rounds; idle loop beside the rounds over the goal %.1f ms); goal at most 16 ms: %s\n",
                static_cast<long long>(megabytes), kit.workMs, kit.judged, kit.rounds, Bench::median(mainGaps),
                MainThreadRounds, Bench::medianOfIdle(idleGaps), Bench::text(kit.verdict));
            std::fflush(stdout);
        }
        server.kill();
        server.waitForFinished();
        QVERIFY2(allMet, "the main thread stalled for more than 16 ms during an upload");
    }
};

int main(int argc, char **argv)
{
    // Large blocks always mapped and given back when freed, so the resident size follows what
    // is in use and its peak is what a side needed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    QCoreApplication application(argc, argv);
    if (application.arguments().contains(QStringLiteral("--serve")))
        return serve();
    FinalUploadBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_finalupload.moc"
