// PDFs from outside drawn by the kit's helper program in a bounded process of its own.
//
// (1) Each hostile PDF of tests/platform/fixtures/hostile-pdfs and two references (a 12 MP
//     camera photo, a 20-page PDF of text and pictures), each in a process of its own, three
//     rounds; each figure is the median of the rounds:
//     - the upload: the pick's check on a worker, then the preview until its first page is
//       shown or the pick is refused: the time until then and the longest turn of the main
//       thread's event loop meanwhile (a timer asks for a turn every millisecond);
//     - then the attachment's paths, each asking a helper anew: the pick's check, the
//       thumbnail, the submission's conversion;
//     - the kit process's peak resident memory over its size before the file, and the largest
//       helper's peak, apart.
//     Goals: the kit at most 300 MB over, the helper within its 512 MiB ceiling, the longest
//     turn at most 16 ms (or the idle loop's own, measured in the same process, on a busy
//     machine).
// (2) The 20-page PDF's first page in the preview, after the pick's check, against Qt PDF's
//     in-process preview as the kit had it (the limits read, the document loaded and the first
//     page drawn by Qt PDF's page renderer, at the same width), each a person's first preview in
//     a process of its own, alternated in the same run, median of five each. Goal: at most 1.5
//     times. The pick's check before it is given too: it now draws every page (and the first
//     one for the preview), where it used to count them.
// (3) The kit's window closed while the helper draws the 20-deep forms: the longest turn of
//     the main thread from the close until the helper has gone, median of three. Goal: at
//     most 100 ms.
#include "BenchSupport.h"
#include "BenchTurns.h"
#include "PictureBombs.h"

#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfRewrite.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/ThumbnailCache.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/questionnaire/screen/AttachmentPicking.h"
#include "NimbraPro/questionnaire/screen/PickedFilesCollectionViewCell.h"
#include "NimbraPro/scenes/review/ProofPreviewBuilder.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/scenes/review/UploadProofFiles.h"
#include "NimbraPro/uikit/PdfView.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <vector>

using namespace NimbraPro;
using Bench::idleGapMs;
using Bench::longestGapMs;
using Bench::median;
using Bench::resetPeak;
using Bench::runChild;
using Bench::statusKilobytes;

namespace {

constexpr double goalKitMB = 300;
constexpr double goalTurnMs = 16;
constexpr double goalFirstPageRatio = 1.5;
constexpr double goalCloseMs = 100;
constexpr int sampleRounds = 3;
const QSizeF screenPoints(390, 844);
const QSize previewSize(390, 600);

// The first page's box the upload screen asks the pick's check for: the screen's width.
QSize previewPixels()
{
    return QSize(previewSize.width(), 0);
}

QString hostileFixtures()
{
    return QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs");
}

QByteArray hostile(const char *name)
{
    return PictureBombs::hostilePdf(hostileFixtures(), QString::fromLatin1(name));
}

// Twenty A4 pages of text, rules and a coloured block each: a statement, say.
QByteArray twentyPages()
{
    return PictureBombs::a4Pdf(20, [](QPainter &painter, int page, const QRect &) {
        QFont font = painter.font();
        font.setPointSize(9);
        painter.setFont(font);
        painter.fillRect(QRect(30, 30, 535, 60), QColor::fromHsv(page * 18, 160, 200));
        for (int line = 0; line < 55; ++line) {
            painter.drawText(40, 120 + line * 12,
                QStringLiteral("Page %1, line %2: 2026-11-%3  Payment received, thank you  GBP %4.%5")
                    .arg(page + 1)
                    .arg(line + 1)
                    .arg(line % 28 + 1, 2, 10, QLatin1Char('0'))
                    .arg(line * 7 + page)
                    .arg(line % 100, 2, 10, QLatin1Char('0')));
            if (line % 5 == 4)
                painter.drawLine(40, 122 + line * 12, 555, 122 + line * 12);
        }
    });
}

struct Sample
{
    QString name;
    bool pdf = true;
    std::function<QByteArray()> make;
};

QList<Sample> samples()
{
    return {
        { "12 MP photo (reference)", false, [] { return PictureBombs::photoJpeg(QSize(4000, 3000)); } },
        { "20-page PDF (reference)", true, [] { return twentyPages(); } },
        { "forms drawing the form below twice, 16 deep", true,
            [] { return hostile("pdf-bomb-nested-forms-depth16-3KB.pdf"); } },
        { "forms drawing the form below twice, 20 deep", true,
            [] { return hostile("pdf-bomb-nested-forms-depth20-4KB.pdf"); } },
        { "16000 x 16000 image inline", true, [] { return hostile("pdf-bomb-inline-image-16000sq-flate-747KB.pdf"); } },
        { "30000 x 30000 JPEG said to be 100 x 100", true,
            [] { return hostile("pdf-bomb-dct-progressive-30000sq-dict-says-100sq.pdf"); } },
        { "two deflated 256 MiB streams", true, [] { return hostile("pdf-bomb-flate-2x256MB.pdf"); } },
        { "a 64 MiB stream listed 200 times", true, [] { return hostile("pdf-bomb-flate-64MiB-x200-refs.pdf"); } },
        { "pages its readers count differently", true, [] { return hostile("pdf-pagecount-differential-fuzz.pdf"); } },
    };
}

double helperPeakMB()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) * 1024 / 1e6;
}

QString verdictName(PdfRewrite::Verdict verdict)
{
    switch (verdict) {
    case PdfRewrite::Verdict::fine:
        return QStringLiteral("fine");
    case PdfRewrite::Verdict::tooLarge:
        return QStringLiteral("too large");
    case PdfRewrite::Verdict::unreadable:
        return QStringLiteral("unreadable");
    }
    return {};
}

QString failureName(PictureDecoder::Failure failure)
{
    switch (failure) {
    case PictureDecoder::Failure::none:
        return QStringLiteral("fine");
    case PictureDecoder::Failure::tooLarge:
        return QStringLiteral("size alert");
    case PictureDecoder::Failure::unreadable:
        return QStringLiteral("unreadable alert");
    }
    return {};
}

// One sample in this process: the upload, then the attachment's paths.
int measureSample(int index)
{
    const Sample sample = samples().at(index);
    const QByteArray bytes = sample.make();
    const std::optional<QString> path
        = PrivateFileStore::shared().importData(bytes, sample.pdf ? QStringLiteral("pdf") : QStringLiteral("jpg"));
    if (!path || bytes.isEmpty())
        return 1;
    const QString answer = QUrl::fromLocalFile(*path).toString();
    QWidget window;
    window.resize(previewSize);
    auto *view = new PdfView(&window);
    view->setGeometry(QRect(QPoint(0, 0), previewSize));
    window.show();
    Bench::pumpUntil([] { return false; }, 200);

    malloc_trim(0); // the bench's own starting level, before the kit runs
    const double before = statusKilobytes("VmRSS:") / 1024.0;
    resetPeak();

    // The upload: the pick's check on a worker, then the preview's first page.
    QElapsedTimer clock;
    qint64 untilMs = -1;
    QString upload;
    bool ended = false;
    QObject::connect(view, &PdfView::pageShown, view, [&](int page) {
        if (page == 0 && !ended) {
            untilMs = clock.elapsed();
            upload = QStringLiteral("first page shown");
            ended = true;
        }
    });
    QObject::connect(view, &PdfView::failed, view, [&](PdfRewrite::Verdict verdict) {
        untilMs = clock.elapsed();
        upload = QStringLiteral("preview: ") + verdictName(verdict);
        ended = true;
    });
    const double turnMs = longestGapMs(
        [&] {
            clock.start();
            if (sample.pdf) {
                Background::run(
                    view,
                    [file = *path] {
                        return UploadProofFiles::checkDocumentFile(file, VerificationModeType::any, {}, true);
                    },
                    [&, file = *path](PictureDecoder::Failure failure) {
                        if (failure != PictureDecoder::Failure::none) {
                            untilMs = clock.elapsed();
                            upload = failureName(failure);
                            ended = true;
                            return;
                        }
                        view->openFile(file);
                    });
            } else {
                Background::run(
                    view, [file = *path] { return UploadProofFiles::preparePictureFile(file, screenPoints); },
                    [&](const UploadProofFiles::PreparedPictureFile &picture) {
                        untilMs = clock.elapsed();
                        upload = picture.failure == PictureDecoder::Failure::none ? QStringLiteral("picture shown")
                                                                                  : failureName(picture.failure);
                        ended = true;
                    });
            }
        },
        [&] { return ended; });
    // The idle loop's own longest turn over as long a time: the machine's share.
    const double idleMs = idleGapMs(int(std::clamp<qint64>(untilMs, 300, 5000)));

    // The attachment's paths, each asking a helper anew.
    QString attachment;
    if (sample.pdf) {
        PdfHelper::stopAll();
        const PdfRewrite::Verdict picked = PdfTools::checkStoreFile(*path).verdict;
        PdfHelper::stopAll();
        ThumbnailCache::shared().clear();
        const QImage thumbnail = PickedFileThumbnail::thumbnail(answer, QSize(225, 225));
        PdfHelper::stopAll();
        QString reason;
        const bool converted = PageRulesManager::convertFileAnswers({ answer }, &reason).has_value();
        attachment
            = QStringLiteral("pick %1, thumbnail %2, submission %3")
                  .arg(verdictName(picked), thumbnail.isNull() ? QStringLiteral("none") : QStringLiteral("drawn"),
                      converted ? QStringLiteral("converted") : QStringLiteral("refused"));
    } else {
        const auto prepared
            = AttachmentRules::prepareImageFile(*path, screenPoints, AttachmentRules::qualitiesFor(true), true);
        const QImage thumbnail = prepared
            ? PickedFileThumbnail::thumbnail(QString::fromLatin1(prepared->dataUrl), QSize(225, 225))
            : QImage();
        attachment = QStringLiteral("attachment %1, thumbnail %2")
                         .arg(prepared ? QStringLiteral("made") : QStringLiteral("refused"),
                             thumbnail.isNull() ? QStringLiteral("none") : QStringLiteral("drawn"));
    }
    const double peak = statusKilobytes("VmHWM:") / 1024.0;
    delete view;
    Bench::pumpUntil([] { return PdfHelper::runningCount() == 0; }, 10000);
    std::printf("%s\n",
        QJsonDocument(QJsonObject { { "kit", (peak - before) * 1.048576 }, { "helper", helperPeakMB() },
                          { "untilMs", double(untilMs) }, { "turnMs", turnMs }, { "idleMs", idleMs },
                          { "upload", upload }, { "attachment", attachment } })
            .toJson(QJsonDocument::Compact)
            .constData());
    return 0;
}

int measureAllSamples()
{
    bool met = true;
    const QList<Sample> all = samples();
    const double ceilingMB = double(PdfHelper::limits().addressSpaceMiB) * 1.048576;
    std::printf("%-45s %9s %10s %12s %10s %9s  %s\n", "file", "kit MB", "helper MB", "until ms", "turn ms", "idle ms",
        "outcome");
    for (int index = 0; index < all.size(); ++index) {
        std::vector<double> kit, helper, until, turn, idle;
        QString outcome;
        for (int round = 0; round < sampleRounds; ++round) {
            const QJsonObject result = runChild({ QStringLiteral("--sample"), QString::number(index) });
            if (result.isEmpty())
                continue;
            kit.push_back(result.value("kit").toDouble());
            helper.push_back(result.value("helper").toDouble());
            until.push_back(result.value("untilMs").toDouble());
            turn.push_back(result.value("turnMs").toDouble());
            idle.push_back(result.value("idleMs").toDouble());
            const QString said
                = result.value("upload").toString() + QStringLiteral("; ") + result.value("attachment").toString();
            // Every round must end the same way.
            outcome = outcome.isEmpty() || outcome == said ? said : outcome + QStringLiteral(" | ") + said;
        }
        if (kit.size() != size_t(sampleRounds)) {
            std::printf("%-45s a round failed\n", qPrintable(all.at(index).name));
            met = false;
            continue;
        }
        const double kitMB = median(kit);
        const double helperMB = median(helper);
        const double turnMs = median(turn);
        const double idleMs = median(idle);
        const bool ok = kitMB <= goalKitMB && helperMB <= ceilingMB && turnMs <= std::max(goalTurnMs, idleMs)
            && !outcome.contains(QLatin1String(" | "));
        met = met && ok;
        std::printf("%-45s %9.1f %10.1f %12.0f %10.1f %9.1f  %s%s\n", qPrintable(all.at(index).name), kitMB, helperMB,
            median(until), turnMs, idleMs, qPrintable(outcome), ok ? "" : "  MISSED");
    }
    std::printf("goals: kit at most %.0f MB over its size before, helper within its %.0f MB ceiling, longest turn at "
                "most %.0f ms (or the idle loop's): %s\n",
        goalKitMB, ceilingMB, goalTurnMs, met ? "met" : "MISSED");
    return met ? 0 : 2;
}

struct FirstPageTimes
{
    double pickMs = -1; // the pick's check
    double previewMs = -1; // from the preview's opening to its first page
};

// The kit as it is: the pick's check on a worker (which draws the first page for the preview,
// while the upload screen starts the preview's helper), then the preview's view.
FirstPageTimes helperFirstPage(const QString &path)
{
    FirstPageTimes times;
    PdfHelper::stopAll();
    QElapsedTimer clock;
    clock.start();
    std::optional<PictureDecoder::Failure> checked;
    QObject context;
    Background::run(
        &context, [path] { return UploadProofFiles::checkDocumentFile(path, VerificationModeType::any, {}, true); },
        [&](PictureDecoder::Failure failure) { checked = failure; });
    Bench::pumpUntil([&] { return checked.has_value(); }, 60000, 1);
    if (checked != PictureDecoder::Failure::none)
        return times;
    times.pickMs = double(clock.nsecsElapsed()) / 1e6;
    QWidget window;
    window.resize(previewSize);
    auto *view = new PdfView(&window);
    view->setGeometry(QRect(QPoint(0, 0), previewSize));
    window.show();
    Bench::pumpUntil([] { return false; }, 100);
    bool shown = false;
    QObject::connect(view, &PdfView::pageShown, view, [&](int page) { shown = shown || page == 0; });
    clock.restart();
    view->openFile(path);
    Bench::pumpUntil([&] { return shown || view->failure(); }, 60000, 1);
    if (shown)
        times.previewMs = double(clock.nsecsElapsed()) / 1e6;
    delete view;
    Bench::pumpUntil([] { return PdfHelper::runningCount() == 0; }, 10000);
    return times;
}

// The same as the kit had it: the pick's check (the limits, the renderer's page count) and
// then the preview (the limits read and the document loaded on the main thread, the first page
// drawn by Qt PDF's page renderer at the width the view has).
FirstPageTimes inProcessFirstPage(const QString &path, int width)
{
    FirstPageTimes times;
    QElapsedTimer clock;
    clock.start();
    {
        const std::optional<QByteArray> picked = PrivateFileStore::shared().readFile(path);
        QBuffer buffer;
        buffer.setData(picked.value_or(QByteArray()));
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        if (!picked || PdfRewrite::checkLimits(*picked) != PdfRewrite::Verdict::fine || document.pageCount() < 1)
            return times;
    }
    times.pickMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    const std::optional<QByteArray> bytes = PrivateFileStore::shared().readFile(path);
    if (!bytes || PdfRewrite::checkLimits(*bytes) != PdfRewrite::Verdict::fine)
        return times;
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready)
        return times;
    QPdfPageRenderer renderer;
    renderer.setRenderMode(QPdfPageRenderer::RenderMode::MultiThreaded);
    renderer.setDocument(&document);
    const QSizeF points = document.pagePointSize(0);
    bool rendered = false;
    QObject::connect(&renderer, &QPdfPageRenderer::pageRendered, &renderer, [&](int page) { rendered = page == 0; });
    renderer.requestPage(0, QSize(width, qRound(width * points.height() / points.width())));
    Bench::pumpUntil([&] { return rendered; }, 60000, 1);
    if (rendered)
        times.previewMs = double(clock.nsecsElapsed()) / 1e6;
    document.close();
    return times;
}

// The first page in a process of its own, each time as a person's first preview: by the helper
// or, as before, by Qt PDF in the kit's process.
int measureFirstPageOnce(bool helper)
{
    const std::optional<QString> path = PrivateFileStore::shared().importData(twentyPages(), QStringLiteral("pdf"));
    if (!path)
        return 1;
    const FirstPageTimes times
        = helper ? helperFirstPage(*path) : inProcessFirstPage(*path, previewSize.width() - 2 * PdfView::Margin);
    PrivateFileStore::shared().discard();
    std::printf("%s\n",
        QJsonDocument(QJsonObject { { "pickMs", times.pickMs }, { "previewMs", times.previewMs } })
            .toJson(QJsonDocument::Compact)
            .constData());
    return times.previewMs > 0 ? 0 : 1;
}

int measureFirstPage()
{
    std::vector<double> helper, helperPick, inProcess, inProcessPick;
    // Alternated, so a busy moment of the machine falls on both.
    for (int round = 0; round < 5; ++round) {
        const QJsonObject kit = runChild({ QStringLiteral("--first-page-once"), QStringLiteral("helper") });
        const QJsonObject before = runChild({ QStringLiteral("--first-page-once"), QStringLiteral("qt") });
        helper.push_back(kit.value("previewMs").toDouble(-1));
        helperPick.push_back(kit.value("pickMs").toDouble(-1));
        inProcess.push_back(before.value("previewMs").toDouble(-1));
        inProcessPick.push_back(before.value("pickMs").toDouble(-1));
    }
    const double helperMs = median(helper);
    const double inProcessMs = median(inProcess);
    const bool ok = *std::min_element(helper.begin(), helper.end()) > 0
        && *std::min_element(inProcess.begin(), inProcess.end()) > 0 && helperMs <= goalFirstPageRatio * inProcessMs;
    std::printf("20-page PDF, the preview's first page after the pick: helper %.0f ms (range %.0f-%.0f), Qt PDF in "
                "the kit's process as before %.0f ms (range %.0f-%.0f): %.2f x; goal at most %.1f x: %s\n",
        helperMs, *std::min_element(helper.begin(), helper.end()), *std::max_element(helper.begin(), helper.end()),
        inProcessMs, *std::min_element(inProcess.begin(), inProcess.end()),
        *std::max_element(inProcess.begin(), inProcess.end()), helperMs / inProcessMs, goalFirstPageRatio,
        ok ? "met" : "MISSED");
    // The pick before it, which now counts and draws every page (no goal; for the record).
    std::printf("20-page PDF, the pick's check before the preview: helper %.0f ms, as before %.0f ms; the pick and the "
                "first page together: %.0f ms against %.0f ms\n",
        median(helperPick), median(inProcessPick), median(helperPick) + helperMs, median(inProcessPick) + inProcessMs);
    return ok ? 0 : 2;
}

// The kit's window, showing the preview of the 20-deep forms, closed while the helper draws.
double closeWhileDrawingMs(const QString &path, double *goneMs)
{
    auto proof = std::make_shared<SelectedProofModel>();
    proof->takenFromCamera = false;
    proof->selectedMode = VerificationModeType::any;
    proof->selectedUrl = QUrl::fromLocalFile(path);
    auto *navigation = new NavigationController(new ViewController);
    if (!ViewController::presentFromHost(nullptr, navigation, false))
        return -1;
    navigation->pushViewController(
        ProofPreviewBuilder::build(navigation, proof, nullptr, std::nullopt, QString()), false);
    auto *preview = qobject_cast<ProofPreviewViewController *>(navigation->topViewController());
    if (!preview || !preview->pdfView())
        return -1;
    Bench::pumpUntil([&] { return !preview->pdfView()->isOpening(); }, 20000);
    // Well into the drawing of its page.
    Bench::pumpUntil([] { return false; }, 500);
    if (PdfHelper::runningCount() != 1)
        return -1;
    QElapsedTimer clock;
    const double turnMs = longestGapMs(
        [&] {
            clock.start();
            Bench::closeKitWindows();
        },
        [] { return PdfHelper::runningCount() == 0; }, 20000);
    *goneMs = double(clock.elapsed());
    return turnMs;
}

int measureClose()
{
    const std::optional<QString> path = PrivateFileStore::shared().importData(
        hostile("pdf-bomb-nested-forms-depth20-4KB.pdf"), QStringLiteral("pdf"));
    if (!path)
        return 1;
    auto service = std::make_shared<ServiceModel>();
    service->key = QStringLiteral("address");
    service->service = ServiceType::address;
    service->rawDataObject = QVariantMap();
    ServicesConfiguration::shared().allServices = { service };
    ServicesConfiguration::shared().currentService = service;
    // The watchdog waits: the helper is still drawing when the window closes.
    PdfHelper::Limits patient;
    patient.answerMilliseconds = 60000;
    PdfHelper::setLimits(patient);
    std::vector<double> turns;
    std::vector<double> gone;
    for (int round = 0; round < 3; ++round) {
        double goneMs = 0;
        turns.push_back(closeWhileDrawingMs(*path, &goneMs));
        gone.push_back(goneMs);
    }
    PdfHelper::setLimits({});
    const double turnMs = median(turns);
    const bool ok = turnMs >= 0 && *std::min_element(turns.begin(), turns.end()) >= 0 && turnMs <= goalCloseMs;
    std::printf("the kit's window closed while the helper draws the 20-deep forms: longest main-thread turn %.1f ms "
                "(range %.1f-%.1f), helper gone after %.0f ms; goal at most %.0f ms: %s\n",
        turnMs, *std::min_element(turns.begin(), turns.end()), *std::max_element(turns.begin(), turns.end()),
        median(gone), goalCloseMs, ok ? "met" : "MISSED");
    return ok ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("--sample"))
        return measureSample(arguments.at(2).toInt());
    // One part alone.
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("--first-page-once"))
        return measureFirstPageOnce(arguments.at(2) == QLatin1String("helper"));
    if (arguments.contains(QStringLiteral("--first-page")))
        return measureFirstPage();
    if (arguments.contains(QStringLiteral("--close")))
        return measureClose();
    const int samplesResult = measureAllSamples();
    const int firstPageResult = measureFirstPage();
    const int closeResult = measureClose();
    PrivateFileStore::shared().discard();
    return samplesResult || firstPageResult || closeResult ? 1 : 0;
}
