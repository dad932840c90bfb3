// User pictures and documents off the main thread and within bounds.
//
// (1) Peak resident memory while each hostile file goes through the kit's loaders (the bounded
//     decoder at full and shown size, the PDF limits, the upload preview, thumbnails, the
//     questionnaire's preparation and submission), each in a process of its own, against a 12 MP camera photo through the same
//     loaders and against Qt's plain reader on the same bytes (what the kit did before). Goal:
//     at most 200 MB over the process's size before the file, for every file.
// (2) The longest gap between turns of the main thread's event loop while the proof preview
//     opens and continues on a 12 MP store file, while the upload screen takes a gallery pick of
//     a 12 MP photo and of a 20-page PDF, while a questionnaire attaches three 12 MP photos, and
//     while the zoom screen opens on a 12 MP store file, and while 32 picture answers of 29 MP
//     get their attachment thumbnails, each, where its gap exceeded the goal, against an idle
//     loop for as long right after it (and, in the first round, the same work done on the main
//     thread, as before). Over eight rounds and more while a verdict is undecided (`--gaps N`
//     runs only these, N rounds); a round counts when its gap kept within the goal or its
//     idle loop within half the goal, and when fewer than half of them did, the machine is too
//     busy to judge and the bench fails. Goal: at most 16 ms each.
// (3) Resident memory after 32 questionnaire attachments with their thumbnails and a
//     teardown, against the size before the first one. Goal: within 20 MB.
#include "BenchGoals.h"
#include "BenchSupport.h"
#include "BenchTurns.h"
#include "PictureBombs.h"

#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfRewrite.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PictureDecoder.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ThumbnailCache.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/questionnaire/screen/AttachmentPicking.h"
#include "NimbraPro/questionnaire/screen/PickedFilesCollectionViewCell.h"
#include "NimbraPro/scenes/flowstart/VerificationTeardown.h"
#include "NimbraPro/scenes/review/ImageZoomBuilder.h"
#include "NimbraPro/scenes/review/ImageZoomViewController.h"
#include "NimbraPro/scenes/review/ProofConversion.h"
#include "NimbraPro/scenes/review/UploadProofFiles.h"
#include "NimbraPro/uikit/PdfView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <vector>

using namespace NimbraPro;
using Bench::longestGapMs;
using Bench::median;
using Bench::resetPeak;
using Bench::runChild;
using Bench::statusKilobytes;

namespace {

constexpr double goalPeakMB = 200;
constexpr double goalGapMs = 16;
constexpr double goalAfterTeardownMB = 20;
// Rounds of the main thread's gaps: eight, and more while a verdict is undecided, up to these.
// Eight rounds all within the goal decide it (the range their median lies in is all eight at the
// looks' 98.75 %; seven have none); one slow round leaves it undecided, and more rounds are taken.
constexpr int gapFewestRounds = 8;
constexpr int gapMostRounds = 41;
// Ten minutes: a round of the 32 thumbnails and its idle loop takes half a minute on two busy
// cores, and five minutes ended the rounds at the first look, before fifteen could narrow a
// verdict one slow round left open.
constexpr double gapSeconds = 600;
const QSizeF screenPoints(390, 844);

QString bombFixture(const QString &name)
{
    return QStringLiteral(NIMBRA_SOURCE_DIR "/tests/review/fixtures/") + name;
}

QString hostileFixtures()
{
    return QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs");
}

struct Sample
{
    QString name;
    bool pdf = false;
    std::function<QByteArray()> make;
};

QList<Sample> samples()
{
    using namespace PictureBombs;
    return {
        { "12 MP photo (reference)", false, [] { return photoJpeg(QSize(4000, 3000)); } },
        { "GIF of 43 bytes declaring 257 x 63489", false, [] { return tallGif(); } },
        { "HEIC declaring 16384 x 16384", false,
            [] { return heicDeclaring(bombFixture(QStringLiteral("two-colours.heic")), 16384); } },
        { "PNG of 124 KB, 8000 x 4000", false, [] { return blackPng(8000, 4000); } },
        { "deflate bomb, PNG of 20000 x 20000", false, [] { return blackPng(20000, 20000, 0); } },
        { "truncated JPEG", false, [] { return truncatedJpeg(); } },
        { "20-page PDF (reference)", true, [] { return pdfWithPages(20); } },
        { "PDF of 100,000 pages", true, [] { return pdfWithPages(100000); } },
        { "PDF with one content stream referenced 2,000 times", true, [] { return pdfRepeatingContent(2000); } },
        { "PDF with a broken xref", true, [] { return pdfBrokenXref(); } },
        { "PDF of 1 MB, two deflated 256 MiB streams", true,
            [] { return hostilePdf(hostileFixtures(), QStringLiteral("pdf-bomb-flate-2x256MB.pdf")); } },
        { "PDF of 99 KB, a 64 MiB stream listed 200 times", true,
            [] { return hostilePdf(hostileFixtures(), QStringLiteral("pdf-bomb-flate-64MiB-x200-refs.pdf")); } },
        { "PDF whose pages two readers count differently", true,
            [] { return hostilePdf(hostileFixtures(), QStringLiteral("pdf-pagecount-differential-fuzz.pdf")); } },
        { "PDF with one deflated 512 MiB stream", true, [] { return pdfDeflatedContent(qint64(512) << 20); } },
    };
}

// One sample in this process: its peak resident size over the size before, in MB.
int measureSample(int index, bool plainQt)
{
    const Sample sample = samples().at(index);
    const QByteArray bytes = sample.make();
    const std::optional<QString> path
        = PrivateFileStore::shared().importData(bytes, sample.pdf ? QStringLiteral("pdf") : QStringLiteral("png"));
    if (!path)
        return 1;
    const QByteArray copy = bytes; // the bytes stay, as a picked file's would
    malloc_trim(0); // the bench's own starting level, before the kit runs
    const double before = statusKilobytes("VmRSS:") / 1024.0;
    resetPeak();
    QString outcome;
    if (plainQt) {
        // What the kit did before: Qt's reader with no limit but its own.
        QImageReader reader(*path);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        outcome = image.isNull() ? QStringLiteral("null")
                                 : QStringLiteral("%1 x %2").arg(image.width()).arg(image.height());
    } else if (sample.pdf) {
        // The upload's check and preview, an attachment's thumbnail, the submission's conversion.
        const PdfRewrite::Verdict verdict = PdfTools::checkStoreFile(*path).verdict;
        bool previewed = false;
        {
            PdfView preview;
            preview.resize(390, 600);
            previewed = preview.openFile(*path);
            if (previewed) {
                preview.show();
                Bench::pumpUntil(
                    [&] { return preview.failure() || (!preview.isOpening() && !preview.isDrawing()); }, 60000);
                previewed = !preview.failure();
            }
        }
        const QImage thumbnail = PickedFileThumbnail::thumbnail(QUrl::fromLocalFile(*path).toString(), QSize(225, 225));
        QString reason;
        const bool converted
            = PageRulesManager::convertFileAnswers({ QUrl::fromLocalFile(*path).toString() }, &reason).has_value();
        outcome = QStringLiteral("verdict %1, preview %2, thumbnail %3, submission %4")
                      .arg(int(verdict))
                      .arg(previewed ? "shown" : "refused")
                      .arg(thumbnail.isNull() ? "none" : "made")
                      .arg(converted ? "converted" : "refused");
    } else {
        const PictureDecoder::Picture whole = PictureDecoder::decodeStoreFile(*path);
        const UploadProofFiles::PreparedPictureFile picked = UploadProofFiles::preparePictureFile(*path, screenPoints);
        AttachmentRules::PreparationFailure failure = AttachmentRules::PreparationFailure::none;
        const auto attached = AttachmentRules::prepareImageFile(
            *path, screenPoints, AttachmentRules::qualitiesFor(true), true, &failure);
        outcome = QStringLiteral("failure %1, pick %2, attachment %3")
                      .arg(int(whole.failure))
                      .arg(picked.prepared.image.isNull() ? "refused" : "made")
                      .arg(attached ? "made" : "refused");
    }
    const double peak = statusKilobytes("VmHWM:") / 1024.0;
    std::printf("%s\n",
        QJsonDocument(QJsonObject { { "added", (peak - before) * 1.048576 }, { "outcome", outcome } })
            .toJson(QJsonDocument::Compact)
            .constData());
    return 0;
}

struct GapCase
{
    QString name;
    double kitMs = 0;
    double onMainMs = -1; // measured in the first round only
    double idleMs = -1; // run only beside a gap over the goal (Bench::gapBesideIdle)
};

// The files the rounds work on, made once.
struct GapInputs
{
    QByteArray photo = PictureBombs::photoJpeg(QSize(4000, 3000));
    QByteArray pdf = PictureBombs::pdfWithPages(20);
    // Picture answers the service sent. Line breaks, which the decoder skips, make each answer a
    // picture of its own for the cache.
    QStringList answers = [] {
        const QByteArray large = PictureBombs::photoJpeg(QSize(6600, 4400));
        const QString base = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(large.toBase64());
        QStringList made;
        for (int index = 0; index < 32; ++index)
            made << base + QString(index + 1, QLatin1Char('\n'));
        return made;
    }();
};

QString storeCopy(const QByteArray &bytes, const QString &suffix)
{
    return PrivateFileStore::shared().importData(bytes, suffix).value_or(QString());
}

// The kit's longest gap, and right after it, where it exceeded the goal, an idle loop's for as
// long, so both meet the machine in the same state.
void measureKit(GapCase &gap, const std::function<void()> &start, const std::function<bool()> &done)
{
    const Bench::GapBeside measured = Bench::gapBesideIdle(start, done, goalGapMs);
    gap.kitMs = measured.workMs;
    gap.idleMs = measured.idleMs;
}

// One round of every case; the same work on the main thread (as the kit did before, printed
// beside it) in the first round only.
std::vector<GapCase> gapRound(const GapInputs &inputs, bool first)
{
    const QByteArray &photo = inputs.photo;
    const QByteArray &pdf = inputs.pdf;
    if (first)
        std::printf("12 MP photo: %.2f MB JPEG; 20-page PDF: %.0f KB\n", photo.size() / 1048576.0, pdf.size() / 1024.0);
    std::vector<GapCase> cases;
    QObject context;

    {
        // The preview opening and continuing: the full-resolution work once, on a worker.
        const QString path = storeCopy(photo, QStringLiteral("jpg"));
        SelectedProofModel proof;
        proof.takenFromCamera = false;
        proof.selectedMode = VerificationModeType::imageOnly;
        proof.selectedUrl = QUrl::fromLocalFile(path);
        const QSize shown(1170, 2532);
        bool finished = false;
        GapCase preview { QStringLiteral("proof preview opens and continues, 12 MP store file") };
        measureKit(
            preview,
            [&] {
                Background::run(
                    &context,
                    [proof, shown] {
                        return ProofConversion::preparePreview(proof, std::nullopt, std::nullopt, true, shown);
                    },
                    [&](ProofConversion::PreparedPreview prepared) { finished = prepared.upload.has_value(); });
            },
            [&] { return finished; });
        if (first)
            preview.onMainMs = longestGapMs(
                [&] {
                    // As before: decode, quality at 1.0, encode, decode for the screen, then again on
                    // continue.
                    const QImage image = ProofConversion::imageFromStoreFile(path);
                    const double quality = ImageTools::jpegCompressionQuality(image, true);
                    ImageTools::imageFromData(ImageTools::jpegData(image, quality));
                    ProofConversion::imageFromStoreFile(path);
                },
                [] { return true; });
        cases.push_back(preview);
    }
    {
        const QString path = storeCopy(photo, QStringLiteral("jpg"));
        bool finished = false;
        GapCase pick { QStringLiteral("gallery pick of a 12 MP photo") };
        measureKit(
            pick,
            [&] {
                Background::run(
                    &context, [path] { return UploadProofFiles::preparePictureFile(path, screenPoints); },
                    [&](const UploadProofFiles::PreparedPictureFile &) { finished = true; });
            },
            [&] { return finished; });
        if (first)
            pick.onMainMs = longestGapMs(
                [&] { UploadProofFiles::preparePicture(ProofConversion::imageFromStoreFile(path), screenPoints); },
                [] { return true; });
        cases.push_back(pick);
    }
    {
        const QString path = storeCopy(pdf, QStringLiteral("pdf"));
        bool finished = false;
        GapCase pick { QStringLiteral("document pick of a 20-page PDF") };
        measureKit(
            pick,
            [&] {
                PdfHelper::stopAll(); // nothing remembered from an earlier round
                Background::run(
                    &context, [path] { return UploadProofFiles::checkDocumentFile(path, VerificationModeType::any); },
                    [&](PictureDecoder::Failure) { finished = true; });
            },
            [&] { return finished; });
        if (first)
            pick.onMainMs = longestGapMs(
                [&] {
                    PdfHelper::stopAll(); // the verdict is asked of a helper again, not remembered
                    UploadProofFiles::checkDocumentFile(path, VerificationModeType::any);
                },
                [] { return true; });
        cases.push_back(pick);
    }
    {
        QStringList paths;
        for (int index = 0; index < 3; ++index)
            paths << storeCopy(photo, QStringLiteral("jpg"));
        int finished = 0;
        GapCase attach { QStringLiteral("questionnaire attaches three 12 MP photos") };
        measureKit(
            attach,
            [&] {
                for (const QString &path : paths)
                    Background::run(
                        &context,
                        [path] {
                            return AttachmentRules::prepareImageFile(
                                path, screenPoints, AttachmentRules::qualitiesFor(true), true)
                                .has_value();
                        },
                        [&](bool) { ++finished; });
            },
            [&] { return finished == 3; });
        if (first)
            attach.onMainMs = longestGapMs(
                [&] {
                    for (const QString &path : paths)
                        AttachmentRules::prepareImage(
                            AttachmentRules::decodeImage(*PrivateFileStore::shared().readFile(path)), screenPoints,
                            AttachmentRules::qualitiesFor(true), true);
                },
                [] { return true; });
        cases.push_back(attach);
    }

    {
        // The zoom screen opening on the same photo: the screen itself, as a person opens it.
        const QString path = storeCopy(photo, QStringLiteral("jpg"));
        auto proof = std::make_shared<SelectedProofModel>();
        proof->selectedMode = VerificationModeType::imageOnly;
        proof->selectedUrl = QUrl::fromLocalFile(path);
        auto *navigation = new NavigationController(new ViewController);
        navigation->resize(390, 844);
        navigation->show();
        QPointer<ImageZoomViewController> zoom;
        GapCase open { QStringLiteral("zoom screen opens on a 12 MP store file") };
        measureKit(
            open,
            [&] {
                zoom = qobject_cast<ImageZoomViewController *>(
                    ImageZoomBuilder::build(navigation, proof, std::nullopt, false, std::nullopt));
                navigation->pushViewController(zoom, false);
            },
            [&] { return zoom && !zoom->isDecoding(); });
        if (first)
            open.onMainMs
                = longestGapMs([&] { ProofConversion::previewImage(proof.get(), std::nullopt, std::nullopt, true); },
                    [] { return true; });
        delete navigation;
        cases.push_back(open);
    }
    {
        // Picture answers the service sent, shown as 32 attachment thumbnails.
        const QStringList &answers = inputs.answers;
        if (first)
            std::printf("29 MP picture answer: %.1f MB of Base64\n", answers.first().size() / 1048576.0);
        std::vector<std::unique_ptr<PickedFilesCollectionViewCell>> cells;
        ThumbnailCache::shared().clear();
        GapCase thumbnails { QStringLiteral("32 picture answers of 29 MP as attachment thumbnails") };
        measureKit(
            thumbnails,
            [&] {
                for (int index = 0; index < answers.size(); ++index) {
                    cells.push_back(std::make_unique<PickedFilesCollectionViewCell>());
                    cells.back()->configure(answers.at(index), { 0, index }, nullptr, QuestionModel(), nullptr);
                }
            },
            [&] {
                return std::none_of(cells.begin(), cells.end(), [](const auto &cell) { return cell->isLoading(); });
            });
        cells.clear();
        ThumbnailCache::shared().clear();
        if (first) {
            thumbnails.onMainMs = longestGapMs(
                [&] {
                    for (const QString &answer : std::as_const(answers))
                        PickedFileThumbnail::thumbnail(answer, QSize(225, 225));
                },
                [] { return true; });
            ThumbnailCache::shared().clear();
        }
        cases.push_back(thumbnails);
    }
    PrivateFileStore::shared().discard();
    return cases;
}

// `rounds` rounds of the cases, or, with none given, rounds until every case's verdict is decided.
int measureGaps(int rounds)
{
    const GapInputs inputs;
    std::vector<std::vector<GapCase>> all;
    const auto figures = [&](size_t index, std::vector<double> &kit, std::vector<double> &idle) {
        for (const std::vector<GapCase> &round : all) {
            kit.push_back(round.at(index).kitMs);
            idle.push_back(round.at(index).idleMs);
        }
    };
    const auto round = [&] {
        all.push_back(gapRound(inputs, all.empty()));
        return true;
    };
    const auto judge = [&](double reach) {
        Bench::Verdict worst = Bench::Verdict::met;
        for (size_t index = 0; index < all.front().size(); ++index) {
            std::vector<double> kit, idle;
            figures(index, kit, idle);
            worst = Bench::worst({ worst, Bench::gapsAtMost(kit, idle, goalGapMs, reach).verdict });
        }
        return worst;
    };
    double reach = Bench::oneLookReach;
    if (rounds > 0) {
        while (int(all.size()) < rounds)
            round();
    } else {
        Bench::roundsUntilDecided(round, judge, gapMostRounds, gapSeconds, gapFewestRounds);
        reach = Bench::lookReach;
    }
    bool met = true;
    for (size_t index = 0; index < all.front().size(); ++index) {
        std::vector<double> kit, idle;
        figures(index, kit, idle);
        const Bench::GapJudgement judgement = Bench::gapsAtMost(kit, idle, goalGapMs, reach);
        const int idleRuns = int(std::count_if(idle.begin(), idle.end(), [](double gap) { return gap >= 0; }));
        met = met && Bench::met(judgement.verdict);
        std::printf("%s: longest main-thread gap %.1f ms, median of the %d of %d rounds judged (within the goal, or "
                    "beside an idle loop within %.0f ms) (range of all %.1f-%.1f; on the main thread, first round: "
                    "%.1f ms; idle loop beside the %d rounds over the goal %.1f ms); goal at most %.0f ms: %s\n",
            qPrintable(all.front().at(index).name), judgement.workMs, judgement.judged, judgement.rounds, goalGapMs / 2,
            *std::min_element(kit.begin(), kit.end()), *std::max_element(kit.begin(), kit.end()),
            all.front().at(index).onMainMs, idleRuns, Bench::medianOfIdle(idle), goalGapMs,
            Bench::text(judgement.verdict));
    }
    return met ? 0 : 2;
}

int measureAttachments()
{
    const QByteArray photo = PictureBombs::photoJpeg(QSize(4000, 3000));
    malloc_trim(0); // the bench's own starting level, before the kit runs
    const double before = statusKilobytes("VmRSS:") / 1024.0;
    {
        QStringList answers;
        for (int index = 0; index < 32; ++index) {
            const QString path = storeCopy(photo, QStringLiteral("jpg"));
            const auto prepared
                = AttachmentRules::prepareImageFile(path, screenPoints, AttachmentRules::qualitiesFor(true), false);
            if (!prepared)
                return 1;
            answers << QString::fromLatin1(prepared->dataUrl);
            PickedFileThumbnail::thumbnail(answers.last(), QSize(225, 225));
        }
        const double held = statusKilobytes("VmRSS:") / 1024.0;
        std::printf("32 attachments held: resident %.0f MiB (%.0f MiB before); thumbnail cache %.1f MB\n", held, before,
            ThumbnailCache::shared().totalBytes() / 1e6);
    }
    resetVerificationState();
    Bench::pumpUntil([] { return false; }, 1500);
    const double after = statusKilobytes("VmRSS:") / 1024.0;
    const double added = (after - before) * 1.048576;
    const Bench::Verdict verdict = Bench::atMost(added, goalAfterTeardownMB);
    std::printf("after the teardown: resident %.0f MiB, %+.1f MB against before the first attachment; goal within "
                "%.0f MB: %s\n",
        after, added, goalAfterTeardownMB, Bench::text(verdict));
    return Bench::met(verdict) ? 0 : 2;
}

int measureAllSamples()
{
    bool met = true;
    const QList<Sample> all = samples();
    std::printf("%-52s %12s %12s  %s\n", "file", "kit MB", "plain Qt MB", "kit outcome");
    for (int index = 0; index < all.size(); ++index) {
        const QJsonObject kit = runChild({ QStringLiteral("--sample"), QString::number(index) });
        // Qt's picture reader says nothing about documents: that column is for pictures only.
        const QJsonObject plain = all.at(index).pdf
            ? QJsonObject()
            : runChild({ QStringLiteral("--sample"), QString::number(index), QStringLiteral("--plain") });
        if (kit.isEmpty()) {
            std::printf("%-52s the kit's run failed\n", qPrintable(all.at(index).name));
            met = false;
            continue;
        }
        const double added = kit.value("added").toDouble();
        const bool ok = Bench::met(Bench::atMost(added, goalPeakMB));
        met = met && ok;
        std::printf("%-52s %12.1f %12s  %s%s\n", qPrintable(all.at(index).name), added,
            plain.isEmpty() ? "-" : qPrintable(QString::number(plain.value("added").toDouble(), 'f', 1)),
            qPrintable(kit.value("outcome").toString()), ok ? "" : "  MISSED");
    }
    std::printf("peak resident memory per file: goal at most %.0f MB each: %s\n", goalPeakMB,
        Bench::text(met ? Bench::Verdict::met : Bench::Verdict::missed));
    return met ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("--sample"))
        return measureSample(arguments.at(2).toInt(), arguments.contains(QStringLiteral("--plain")));
    if (arguments.contains(QStringLiteral("--attachments")))
        return measureAttachments();
    const qsizetype gapsOnly = arguments.indexOf(QStringLiteral("--gaps"));
    if (gapsOnly > 0)
        return measureGaps(arguments.value(gapsOnly + 1).toInt());
    const int samplesResult = measureAllSamples();
    const int gapsResult = measureGaps(0);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--attachments") });
    child.waitForFinished(600000);
    const int attachmentsResult = child.exitCode();
    return samplesResult || gapsResult || attachmentsResult ? 1 : 0;
}
