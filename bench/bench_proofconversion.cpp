// Converting proofs to data URIs as the preview does (a 20 MB PDF and a 12 MP photo, both
// files in the private store), against reading the same file and Base64 of its bytes in the
// same run; how long the main thread stalls meanwhile, against the same loop idle for as long
// right after each conversion whose stall exceeded the goal (eleven rounds and more while the
// verdict is undecided); and the memory the PDF's conversion takes at its peak, against
// the file's size.
#include "BenchGoals.h"
#include "BenchSupport.h"
#include "BenchTurns.h"
#include "NimbraPro/core/SelectedProofModel.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/scenes/review/ProofConversion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <vector>

using namespace NimbraPro;
using Bench::resetPeak;
using Bench::statusKilobytes;

namespace {

constexpr int MostRounds = 41;
constexpr double RoundsSeconds = 90;

QByteArray pdfBytes(qsizetype size)
{
    QByteArray bytes("%PDF-1.7\n");
    bytes.reserve(size);
    QRandomGenerator random(7);
    while (bytes.size() < size)
        bytes.append(char(random.bounded(256)));
    return bytes;
}

QImage photo12MP()
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 0, photo.height());
    sky.setColorAt(0, QColor(90, 140, 210));
    sky.setColorAt(1, QColor(70, 90, 60));
    painter.fillRect(photo.rect(), sky);
    painter.end();
    QRandomGenerator random(11);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int offset = int(random.bounded(9)) - 4;
            const QRgb pixel = line[x];
            line[x] = qRgb(std::clamp(qRed(pixel) + offset, 0, 255), std::clamp(qGreen(pixel) + offset, 0, 255),
                std::clamp(qBlue(pixel) + offset, 0, 255));
        }
    }
    return photo;
}

struct Run
{
    double ms = 0;
    double longestStallMs = 0;
    qsizetype bytes = 0;
};

// One conversion, with the main thread's event loop turning meanwhile: the longest gap
// between two turns is the stall the user would feel.
Run convert(const SelectedProofModel &proof, VerificationModeType mode)
{
    Run run;
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    ProofConversion::convertInBackground(
        proof, mode, QImage(), true, nullptr, [&](std::optional<ProofConversion::Result> result) {
            run.bytes = result ? result->dataUri.size() : 0;
            done = true;
        });
    qint64 lastTurn = clock.nsecsElapsed();
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const qint64 now = clock.nsecsElapsed();
        run.longestStallMs = std::max(run.longestStallMs, double(now - lastTurn) / 1e6);
        lastTurn = now;
    }
    run.ms = double(clock.nsecsElapsed()) / 1e6;
    return run;
}

// The same loop with nothing to wait for, for `forMs`: what the machine itself costs it.
double idleStallMs(double forMs)
{
    double longest = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 lastTurn = clock.nsecsElapsed();
    while (clock.nsecsElapsed() < qint64(forMs * 1e6)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - lastTurn) / 1e6);
        lastTurn = now;
    }
    return longest;
}

double readAndBase64(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray encoded = file.readAll().toBase64();
    return encoded.isEmpty() ? -1 : double(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

class ProofConversionBench : public QObject
{
    Q_OBJECT

    QString pdfPath;
    QString photoPath;

private slots:
    void initTestCase()
    {
        pdfPath = PrivateFileStore::shared()
                      .importData(pdfBytes(20 * 1024 * 1024), QStringLiteral("pdf"))
                      .value_or(QString());
        photoPath = PrivateFileStore::shared()
                        .importData(ImageTools::jpegData(photo12MP(), 0.92), QStringLiteral("jpg"))
                        .value_or(QString());
        QVERIFY(!pdfPath.isEmpty() && !photoPath.isEmpty());
    }

    void cleanupTestCase() { PrivateFileStore::shared().discard(); }

    void conversion_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("20 MB PDF") << "pdf";
        QTest::newRow("12 MP photo") << "photo";
    }

    void conversion()
    {
        QFETCH(QString, kind);
        const bool pdf = kind == QLatin1String("pdf");
        SelectedProofModel proof;
        proof.selectedUrl = QUrl::fromLocalFile(pdf ? pdfPath : photoPath);
        const VerificationModeType mode = pdf ? VerificationModeType::any : VerificationModeType::imageOnly;
        std::vector<double> reference;
        std::vector<double> converted;
        std::vector<double> stalls;
        std::vector<double> idle;
        bool convertedAll = true;
        // Eleven rounds, and more while the stall's verdict is undecided; the idle loop only
        // beside a stall over the goal, which alone needs it (-1 elsewhere).
        const auto round = [&] {
            reference.push_back(readAndBase64(proof.selectedUrl->toLocalFile()));
            const Run run = convert(proof, mode);
            convertedAll = convertedAll && run.bytes > 0;
            converted.push_back(run.ms);
            stalls.push_back(run.longestStallMs);
            idle.push_back(run.longestStallMs > 16 ? idleStallMs(run.ms) : -1);
            return convertedAll;
        };
        Bench::roundsUntilDecided(
            round, [&](double reach) { return Bench::gapsAtMost(stalls, idle, 16, reach).verdict; }, MostRounds,
            RoundsSeconds);
        QVERIFY(convertedAll);
        const double referenceMs = median(reference);
        const double convertedMs = median(converted);
        const Bench::GapJudgement stall = Bench::gapsAtMost(stalls, idle, 16, Bench::lookReach);
        qInfo(
            "%s: conversion %.1f ms, read + Base64 %.1f ms, ratio %.2f; longest main-thread stall %.2f ms, median "
            "of the %d of %d rounds judged (within the goal, or beside an idle loop within 8 ms) (worst %.2f ms; idle loop: median %.2f ms, "
            "worst %.2f ms, where run); goal at most 16 ms: %s",
            qPrintable(kind), convertedMs, referenceMs, convertedMs / referenceMs, stall.workMs, stall.judged,
            stall.rounds, *std::max_element(stalls.begin(), stalls.end()), Bench::medianOfIdle(idle),
            *std::max_element(idle.begin(), idle.end()), Bench::text(stall.verdict));
        QVERIFY2(Bench::met(stall.verdict), "the main thread stalled longer than a frame");
    }

    // Peak memory of the PDF's conversion against the file's size (goal: at most 3.5 times).
    void pdfPeakMemory()
    {
        if (!resetPeak())
            QSKIP("peak memory cannot be reset here");
        SelectedProofModel proof;
        proof.selectedUrl = QUrl::fromLocalFile(pdfPath);
        const qint64 before = statusKilobytes("VmRSS:");
        const Run run = convert(proof, VerificationModeType::any);
        const qint64 peak = statusKilobytes("VmHWM:");
        QVERIFY(run.bytes > 0);
        const double ratio = double(peak - before) / (20.0 * 1024);
        const Bench::Verdict verdict = Bench::atMost(ratio, 3.5);
        qInfo("20 MB PDF: peak %.1f MiB over the resident %.1f MiB, %.2f times the file (goal at most 3.5): %s",
            double(peak - before) / 1024, double(before) / 1024, ratio, Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "the conversion took more than 3.5 times the file's size");
    }
};

QTEST_MAIN(ProofConversionBench)
#include "bench_proofconversion.moc"
