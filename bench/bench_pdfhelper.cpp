// PDFs from outside drawn by the kit's helper program in a bounded process of its own.
//
// (1) Each hostile PDF of tests/platform/fixtures/hostile-pdfs and two references (a 12 MP
//     camera photo, a 20-page PDF of text and pictures), each in a process of its own, eight
//     rounds and more while the turn's verdict is undecided (BenchGoals.h); each figure is the
//     median of the rounds:
//     - the upload: the pick's check on a worker, then the preview until its first page is
//       shown or the pick is refused: the time until then and the longest turn of the main
//       thread's event loop meanwhile (a timer asks for a turn every millisecond);
//     - then the attachment's paths, each asking a helper anew: the pick's check, the
//       thumbnail, the submission's conversion;
//     - the kit process's peak resident memory over its size before the file, and the helpers'
//       own peak, read from the helpers while they run.
//     Goals: the kit at most 300 MB over, each helper within its 512 MiB ceiling, the longest
//     turn at most 16 ms (judged only where the idle loop's own longest turn, measured in the
//     same process over as long a time, is within half that: a busier machine is too busy to
//     judge, and fails).
// (2) From choosing a file (the pick's signal) to its first page painted in the preview, for a
//     one-page statement, statements of 100 and 500 pages of the same print and the 500-page
//     one with a field filled in on its last page (a viewer draws it; made here), and forms of 1,
//     100 and 500 pages with 50 fields a page whose viewer makes their appearances or that have
//     them (made here), against Qt PDF's open and first page in the bench's own process (the
//     helper's start, opening and drawing all counted), each a person's first preview in a
//     process of its own, rounds interleaved, eleven and more while a verdict is undecided, the
//     median of each row's ratios. Goals: the long documents within 1.5 times the one-page one of
//     their kind, and within 5 times Qt PDF in-process.
// (3) 32 answers of the 20-deep forms (each with bytes of its own) whose thumbnails are asked
//     for at once, as a file question does: the helpers alive and their resident memory added
//     up at any instant, and the longest turn of the main thread. Goals: at most two helpers,
//     within twice one helper's ceiling, the turn at most 16 ms (judged as in (1), on eight
//     rounds and more while undecided).
// (4) The kit's window closed while the helper draws the 16-deep forms: the longest turn of
//     the main thread from the close until the helper has gone, median of six. Goal: at most
//     100 ms.
// (5) The submission's conversion of a 20-page statement, three 10-page ones and a 500-page one,
//     judged when picked: each file re-written by the helper (every page measured first) and put
//     in Base64, against the in-process re-writing, each in a process of its own, rounds
//     interleaved, eleven and more while the verdict is undecided; and the floor of any work in a
//     helper (one started for a blank page), measured in the kit's rounds. Goals: the kit at most
//     300 MB over, within 1.5 times the in-process re-writing and a floor for each document (each
//     is re-written by a helper of its own) together, and what the submission adds to a person's
//     wait at most 0.5 s for the three 10-page statements and 2 s for the 500-page one.
//
// Each part prints each goal's verdict as BenchGoals.h judged it, and one line a part with the
// worst of them; a process that ended without figures is printed as a failure, never judged.
#include "BenchGoals.h"
#include "BenchSupport.h"
#include "BenchTurns.h"
#include "PictureBombs.h"

#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/PdfHelper.h"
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
#include "tools/pdf-render/PdfPages.h"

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
#include <atomic>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace NimbraPro;
using Bench::idleGapMs;
using Bench::longestGapMs;
using Bench::median;
using Bench::resetPeak;
using Bench::runChild;
using Bench::statusKilobytes;

// `pdf` with a text field filled in on each of `pages` (qpdf/bench_pdfhelper.cpp).
QByteArray withFilledFields(const QByteArray &pdf, const std::vector<int> &pages);
// `pdf` as a form of text fields on every page (qpdf/bench_pdfhelper.cpp).
QByteArray asForm(const QByteArray &pdf, int fieldsPerPage, bool needAppearances);

namespace {

constexpr double goalKitMB = 300;
constexpr double goalTurnMs = 16;
constexpr double goalLengthRatio = 1.5;
constexpr double goalQtPdfRatio = 5;
constexpr int goalHelpers = 2;
constexpr double goalCloseMs = 100;
constexpr double goalSubmissionRatio = 1.5;
// Each file's rounds: eight, the fewest whose median has a range at the looks' reach
// (BenchGoals.h), and more while its turn's verdict is undecided.
constexpr int sampleRounds = 8;
constexpr int sampleMostRounds = 15;
constexpr double sampleSeconds = 90;
// Rounds of the first pages are added while their verdict is undecided, up to these.
constexpr int firstPageMostRounds = 81;
constexpr double firstPageSeconds = 300;
constexpr int submissionMostRounds = 41;
constexpr int manyAnswersRounds = 8;
constexpr int manyAnswersMostRounds = 15;
constexpr double manyAnswersSeconds = 300;
constexpr double submissionSeconds = 60;
const QSizeF screenPoints(390, 844);
const QSize previewSize(390, 600);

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
        { "the 64 MiB x 200 page behind a plain page 1", true,
            [] { return hostile("pdf-bomb-behind-a-plain-page-1-flate-64MiB-x200.pdf"); } },
        { "the same behind 31 plain pages", true,
            [] { return PictureBombs::pdfBombBehindPages(31, qint64(64) << 20, 200); } },
    };
}

// Reads the helpers' own memory while they run, on a thread of its own (the main thread's turns
// are measured meanwhile): each helper's peak, and the helpers alive and their resident memory
// added up at any instant.
class HelperWatch
{
public:
    HelperWatch()
        : m_thread([this] {
            while (!m_stop.load()) {
                look();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        })
    { }
    ~HelperWatch() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double peakMB() const { return m_peakMB; }
    double mostTogetherMB() const { return m_togetherMB; }
    int mostAlive() const { return m_alive; }

private:
    void look()
    {
        const QList<qint64> ids = PdfHelper::runningProcessIds();
        double together = 0;
        int alive = 0;
        for (qint64 id : ids) {
            const qint64 peak = statusKilobytes("VmHWM:", id);
            const qint64 resident = statusKilobytes("VmRSS:", id);
            if (peak < 0 || resident < 0)
                continue;
            ++alive;
            together += double(resident) * 1024 / 1e6;
            m_peakMB = std::max(m_peakMB.load(), double(peak) * 1024 / 1e6);
        }
        m_togetherMB = std::max(m_togetherMB.load(), together);
        m_alive = std::max(m_alive.load(), alive);
    }

    std::atomic_bool m_stop = false;
    std::atomic<double> m_peakMB = 0;
    std::atomic<double> m_togetherMB = 0;
    std::atomic<int> m_alive = 0;
    std::thread m_thread;
};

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
    HelperWatch helpers;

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
    // The idle loop's own longest turn over as long a time, the machine's share, where the turn
    // exceeded the goal.
    const Bench::GapBeside turn = Bench::gapBesideIdle(
        [&] {
            clock.start();
            if (sample.pdf) {
                Background::run(
                    view,
                    [file = *path] {
                        return UploadProofFiles::checkDocumentFile(
                            file, VerificationModeType::any, {}, QSize(previewSize.width(), 0));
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
        [&] { return ended; }, goalTurnMs, 300, 5000);

    // The attachment's paths, each asking a helper anew.
    QString attachment;
    if (sample.pdf) {
        PdfHelper::stopAll();
        // As a questionnaire's pick judges it: every page measured once the first is drawn.
        const PdfRewrite::Verdict picked = PdfTools::checkBytes(bytes, {}, PdfHelper::Extent::everyPage).verdict;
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
    helpers.stop();
    std::printf("%s\n",
        QJsonDocument(QJsonObject { { "kit", (peak - before) * 1.048576 }, { "helper", helpers.peakMB() },
                          { "untilMs", double(untilMs) }, { "turnMs", turn.workMs }, { "idleMs", turn.idleMs },
                          { "upload", upload }, { "attachment", attachment } })
            .toJson(QJsonDocument::Compact)
            .constData());
    return 0;
}

int measureAllSamples()
{
    Bench::Verdict all = Bench::Verdict::met;
    const QList<Sample> samplesToMeasure = samples();
    const double ceilingMB = double(PdfHelper::limits().addressSpaceMiB) * 1.048576;
    std::printf("%-45s %9s %10s %12s %10s %9s  %s\n", "file", "kit MB", "helper MB", "until ms", "turn ms", "idle ms",
        "outcome");
    for (int index = 0; index < samplesToMeasure.size(); ++index) {
        std::vector<double> kit, helper, until, turn, idle;
        QString outcome;
        int failedRounds = 0;
        const auto round = [&] {
            const QJsonObject result = runChild({ QStringLiteral("--sample"), QString::number(index) });
            if (result.isEmpty()) {
                ++failedRounds;
                return false;
            }
            kit.push_back(result.value("kit").toDouble());
            helper.push_back(result.value("helper").toDouble());
            until.push_back(result.value("untilMs").toDouble());
            turn.push_back(result.value("turnMs").toDouble());
            idle.push_back(result.value("idleMs").toDouble());
            const QString said
                = result.value("upload").toString() + QStringLiteral("; ") + result.value("attachment").toString();
            // Every round must end the same way.
            outcome = outcome.isEmpty() || outcome == said ? said : outcome + QStringLiteral(" | ") + said;
            return true;
        };
        // Rounds are added while the turn's verdict is undecided: the other figures are not moved
        // by the load.
        Bench::roundsUntilDecided(
            round, [&](double reach) { return Bench::gapsAtMost(turn, idle, goalTurnMs, reach).verdict; },
            sampleMostRounds, sampleSeconds, sampleRounds);
        if (failedRounds > 0) {
            std::printf("%-45s a round ended without figures, after %zu that did: %s\n",
                qPrintable(samplesToMeasure.at(index).name), kit.size(), Bench::text(Bench::Verdict::failed));
            all = Bench::worst({ all, Bench::Verdict::failed });
            continue;
        }
        // Memory the load does not move; the turns only on the rounds whose idle loop stayed quiet.
        const double kitMB = median(kit);
        const double helperMB = median(helper);
        const Bench::Verdict kitVerdict = Bench::atMost(kitMB, goalKitMB);
        const Bench::Verdict helperVerdict = Bench::atMost(*std::max_element(helper.begin(), helper.end()), ceilingMB);
        const Bench::GapJudgement turns = Bench::gapsAtMost(turn, idle, goalTurnMs, Bench::lookReach);
        // Rounds that end differently are a fault of the work, whatever the goals say.
        const bool alike = !outcome.contains(QLatin1String(" | "));
        const Bench::Verdict row = Bench::worst(
            { kitVerdict, helperVerdict, turns.verdict, alike ? Bench::Verdict::met : Bench::Verdict::failed });
        all = Bench::worst({ all, row });
        std::printf("%-45s %9.1f %10.1f %12.0f %10.1f %9.1f  %s\n", qPrintable(samplesToMeasure.at(index).name), kitMB,
            helperMB, median(until), turns.workMs, Bench::medianOfIdle(idle), qPrintable(outcome));
        std::printf("%45s kit %s, helper %s, turn %s (%d of %d rounds judged)%s\n", "", Bench::text(kitVerdict),
            Bench::text(helperVerdict), Bench::text(turns.verdict), turns.judged, turns.rounds,
            alike ? "" : ", rounds ended differently (FAILED)");
    }
    std::printf("goals: kit at most %.0f MB over its size before, each helper within its %.0f MB ceiling, longest "
                "turn at most %.0f ms (judged on rounds within it, or beside an idle loop within half of it): %s\n",
        goalKitMB, ceilingMB, goalTurnMs, Bench::text(all));
    return Bench::met(all) ? 0 : 2;
}

QString statement(const QString &name)
{
    return QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/pdfs/") + name;
}

// A statement with a field a person filled in (made here, qpdf/bench_pdfhelper.cpp): the
// 500-page one with its last page's field, whose other pages have nothing a viewer draws on them.
const QString annotatedStatement = QStringLiteral("text-500-pages.pdf, a field filled on its last page");

// Forms of 50 fields a page, made here of the statements: filled by a program that asks the
// viewer to make the fields' appearances, or saved by a viewer with them.
constexpr int formFields = 50;
QString formName(int pages, bool needAppearances)
{
    return QStringLiteral("form of %1 page%2, %3")
        .arg(pages)
        .arg(pages > 1 ? "s" : "")
        .arg(needAppearances ? "appearances asked" : "appearances saved");
}

// Each row, with the one-page document of its kind it is judged against.
struct FirstPageRow
{
    QString name;
    QString reference;
};
const QList<FirstPageRow> firstPageRows = [] {
    QList<FirstPageRow> rows { { QStringLiteral("text-1-page.pdf"), {} },
        { QStringLiteral("text-100-pages.pdf"), QStringLiteral("text-1-page.pdf") },
        { QStringLiteral("text-500-pages.pdf"), QStringLiteral("text-1-page.pdf") },
        { annotatedStatement, QStringLiteral("text-1-page.pdf") } };
    for (const bool asked : { true, false }) {
        rows.append({ formName(1, asked), {} });
        for (const int pages : { 100, 500 })
            rows.append({ formName(pages, asked), formName(1, asked) });
    }
    return rows;
}();

QByteArray statementBytes(const QString &name)
{
    for (const bool asked : { true, false }) {
        for (const int pages : { 1, 100, 500 }) {
            if (name == formName(pages, asked)) {
                const QString base
                    = pages == 1 ? QStringLiteral("text-1-page.pdf") : QStringLiteral("text-%1-pages.pdf").arg(pages);
                return asForm(statementBytes(base), formFields, asked);
            }
        }
    }
    const bool annotated = name == annotatedStatement;
    QFile file(statement(annotated ? QStringLiteral("text-500-pages.pdf") : name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return annotated ? withFilledFields(bytes, { 499 }) : bytes;
}

// The kit as a person meets it: from the pick's signal, the check on a worker (which draws the
// first page for the preview), then the preview's view until that page is painted.
// A first page's wall time and the CPU time spent meanwhile, by the process and its helpers;
// -1 when no page was drawn.
struct FirstPage
{
    double ms = -1;
    double cpuMs = -1;
};

FirstPage kitFirstPage(const QString &path)
{
    QWidget window;
    window.resize(previewSize);
    auto *view = new PdfView(&window);
    view->setGeometry(QRect(QPoint(0, 0), previewSize));
    window.show();
    Bench::pumpUntil([] { return false; }, 100);
    bool shown = false;
    bool refused = false;
    // As the upload screen does: the helper loads while the person chooses the file.
    PdfHelper::startSpare();
    Bench::pumpUntil([] { return false; }, 300);
    QObject::connect(view, &PdfView::pageShown, view, [&](int page) {
        if (page == 0 && !shown) {
            view->viewport()->repaint();
            shown = true;
        }
    });
    QElapsedTimer clock;
    clock.start();
    const Bench::TreeCpu cpu(PdfHelper::runningProcessIds);
    Background::run(
        view,
        [path] {
            return UploadProofFiles::checkDocumentFile(
                path, VerificationModeType::any, {}, QSize(previewSize.width(), 0));
        },
        [&, path](PictureDecoder::Failure failure) {
            if (qEnvironmentVariableIsSet("NIMBRA_BENCH_TRACE"))
                std::fprintf(stderr, "checked after %.1f ms\n", double(clock.nsecsElapsed()) / 1e6);
            if (failure != PictureDecoder::Failure::none)
                refused = true;
            else
                view->openFile(path);
        });
    Bench::pumpUntil([&] { return shown || refused || view->failure(); }, 60000, 1);
    const FirstPage page { shown ? double(clock.nsecsElapsed()) / 1e6 : -1, shown ? cpu.ms() : -1 };
    delete view;
    Bench::pumpUntil([] { return PdfHelper::runningCount() == 0; }, 10000);
    return page;
}

// Qt PDF in the bench's own process: the file read, the document opened and its first page
// drawn as wide as the kit draws it to judge it.
FirstPage qtPdfFirstPage(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    const Bench::TreeCpu cpu([] { return QList<qint64>(); });
    const std::optional<QByteArray> bytes = PrivateFileStore::shared().readFile(path);
    if (!bytes)
        return {};
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return {};
    // The size the kit judges a first page at, so both sides draw the same pixels.
    const int width = PdfHelper::PageWidth;
    const QSizeF points = document.pagePointSize(0);
    const QImage page = document.render(0, QSize(width, qRound(width * points.height() / points.width())));
    return page.isNull() ? FirstPage() : FirstPage { double(clock.nsecsElapsed()) / 1e6, cpu.ms() };
}

// One statement's first page in a process of its own, each time as a person's first preview.
int measureFirstPageOnce(const QString &name, bool kit)
{
    const QByteArray bytes = statementBytes(name);
    const std::optional<QString> path = PrivateFileStore::shared().importData(bytes, QStringLiteral("pdf"));
    if (bytes.isEmpty() || !path)
        return 1;
    const FirstPage page = kit ? kitFirstPage(*path) : qtPdfFirstPage(*path);
    PrivateFileStore::shared().discard();
    std::printf("%s\n",
        QJsonDocument(QJsonObject { { "ms", page.ms }, { "cpuMs", page.cpuMs } })
            .toJson(QJsonDocument::Compact)
            .constData());
    return page.ms > 0 ? 0 : 1;
}

// One statement's rounds against the one-page statement and Qt PDF of the same rounds.
struct FirstPageRounds
{
    std::vector<double> kit, kitCpu, qtPdf, qtPdfCpu; // each round's times
    std::vector<double> length, lengthCpu, qt, qtCpu; // each round's ratios
    Bench::Verdict lengthVerdict = Bench::Verdict::tooBusy;
    Bench::Verdict qtVerdict = Bench::Verdict::tooBusy;
    bool failed = false; // a round drew nothing: no time to judge
};

int measureFirstPage()
{
    // Each round's ratio sets the spread of two processes' first pages against each other
    // (a one-page statement's alone spans 100 to 140 ms on a quiet machine, and twice that or
    // more where other work shares the cores): the wall times are judged, and where their
    // rounds cannot tell, the CPU time the same rounds spent in the process and its helpers.
    // Rounds are added while a verdict is undecided, for the statements and sides undecided.
    QHash<QString, FirstPageRounds> rounds;
    const auto once = [](const QString &name, bool kit) {
        const QJsonObject result = runChild(
            { QStringLiteral("--first-page-once"), name, kit ? QStringLiteral("kit") : QStringLiteral("qt") });
        return FirstPage { result.value("ms").toDouble(-1), result.value("cpuMs").toDouble(-1) };
    };
    // Interleaved, so a busy moment of the machine falls on every side of a round: each one-page
    // document first, then the rows judged against it.
    const auto round = [&] {
        QHash<QString, FirstPage> references;
        for (const FirstPageRow &row : firstPageRows) {
            if (!row.reference.isEmpty())
                continue;
            const FirstPage reference = once(row.name, true);
            references.insert(row.name, reference);
            rounds[row.name].kit.push_back(reference.ms);
            rounds[row.name].kitCpu.push_back(reference.cpuMs);
            rounds[row.name].failed = rounds[row.name].failed || reference.ms <= 0;
        }
        for (const FirstPageRow &row : firstPageRows) {
            const QString &name = row.name;
            const bool isReference = row.reference.isEmpty();
            const FirstPage reference = references.value(isReference ? name : row.reference);
            FirstPageRounds &those = rounds[name];
            const bool lengthOpen = !isReference && those.lengthVerdict == Bench::Verdict::tooBusy;
            const bool qtOpen = those.qtVerdict == Bench::Verdict::tooBusy;
            if (those.failed || (!lengthOpen && !qtOpen))
                continue;
            const FirstPage ours = isReference ? reference : once(name, true);
            if (!isReference) {
                those.kit.push_back(ours.ms);
                those.kitCpu.push_back(ours.cpuMs);
            }
            const FirstPage theirs = qtOpen ? once(name, false) : FirstPage();
            if (qtOpen) {
                those.qtPdf.push_back(theirs.ms);
                those.qtPdfCpu.push_back(theirs.cpuMs);
            }
            those.failed = those.failed || ours.ms <= 0 || reference.ms <= 0 || (qtOpen && theirs.ms <= 0);
            if (those.failed)
                continue;
            if (lengthOpen) {
                those.length.push_back(ours.ms / reference.ms);
                those.lengthCpu.push_back(ours.cpuMs / reference.cpuMs);
            }
            if (qtOpen) {
                those.qt.push_back(ours.ms / theirs.ms);
                those.qtCpu.push_back(ours.cpuMs / theirs.cpuMs);
            }
        }
        return true;
    };
    // Each row's verdicts on the rounds so far; a verdict once decided stays.
    const auto judge = [&](double reach) {
        Bench::Verdict all = Bench::Verdict::met;
        for (const FirstPageRow &row : firstPageRows) {
            FirstPageRounds &those = rounds[row.name];
            const bool isReference = row.reference.isEmpty();
            if (isReference)
                those.lengthVerdict = Bench::Verdict::met;
            else if (those.lengthVerdict == Bench::Verdict::tooBusy)
                those.lengthVerdict = Bench::wallOrCpuAtMost(those.length, those.lengthCpu, goalLengthRatio, reach);
            if (isReference)
                those.qtVerdict = Bench::Verdict::met;
            else if (those.qtVerdict == Bench::Verdict::tooBusy)
                those.qtVerdict = Bench::wallOrCpuAtMost(those.qt, those.qtCpu, goalQtPdfRatio, reach);
            all = Bench::worst({ all, those.failed ? Bench::Verdict::failed : Bench::Verdict::met, those.lengthVerdict,
                those.qtVerdict });
        }
        return all;
    };
    const Bench::Verdict all = Bench::roundsUntilDecided(round, judge, firstPageMostRounds, firstPageSeconds);
    const auto range = [](const std::vector<double> &values) {
        return values.empty() ? QStringLiteral("-")
                              : QStringLiteral("%1-%2")
                                    .arg(*std::min_element(values.begin(), values.end()), 0, 'f', 0)
                                    .arg(*std::max_element(values.begin(), values.end()), 0, 'f', 0);
    };
    for (const FirstPageRow &row : firstPageRows) {
        const QString &name = row.name;
        const FirstPageRounds &those = rounds[name];
        const bool reference = row.reference.isEmpty();
        const Bench::MedianRange length = Bench::medianRange(those.length, Bench::lookReach);
        const Bench::MedianRange lengthCpu = Bench::medianRange(those.lengthCpu, Bench::lookReach);
        const Bench::MedianRange qt = Bench::medianRange(those.qt, Bench::lookReach);
        std::printf(
            "%-52s first page painted after the pick: kit %.0f ms (range %s; %.0f ms CPU), %s; Qt PDF "
            "in-process %.0f ms (range %s; %.0f ms CPU), kit %.2f x (%.2f-%.2f; CPU %.2f x; %zu rounds; %s)%s\n",
            qPrintable(name), median(those.kit), qPrintable(range(those.kit)), median(those.kitCpu),
            reference ? "the reference"
                      : qPrintable(QStringLiteral("%1 x the one-page document (%2-%3; CPU %4 x, %5-%6; %7 rounds; %8)")
                                       .arg(length.median, 0, 'f', 2)
                                       .arg(length.low, 0, 'f', 2)
                                       .arg(length.high, 0, 'f', 2)
                                       .arg(lengthCpu.median, 0, 'f', 2)
                                       .arg(lengthCpu.low, 0, 'f', 2)
                                       .arg(lengthCpu.high, 0, 'f', 2)
                                       .arg(those.length.size())
                                       .arg(QString::fromLatin1(Bench::text(those.lengthVerdict)))),
            median(those.qtPdf), qPrintable(range(those.qtPdf)), median(those.qtPdfCpu), qt.median, qt.low, qt.high,
            median(those.qtCpu), those.qt.size(), reference ? "no goal" : Bench::text(those.qtVerdict),
            those.failed ? "; a round drew nothing (FAILED)" : "");
    }
    std::printf("goals: a long statement's or form's first page within %.1f x the one-page document's of its kind "
                "and within %.0f x Qt PDF's in-process (wall time, or CPU time where the wall time cannot tell): %s\n",
        goalLengthRatio, goalQtPdfRatio, Bench::text(all));
    return Bench::met(all) ? 0 : 2;
}

// 32 answers of the 20-deep forms whose thumbnails are asked for at once.
int measureManyAnswersOnce()
{
    const QByteArray forms = hostile("pdf-bomb-nested-forms-depth20-4KB.pdf");
    QStringList answers;
    for (int copy = 0; copy < 32; ++copy) {
        // Bytes of its own each: no verdict is shared.
        const std::optional<QString> path = PrivateFileStore::shared().importData(
            forms + "%" + QByteArray::number(copy) + "\n", QStringLiteral("pdf"));
        if (!path)
            return 1;
        answers.append(QUrl::fromLocalFile(*path).toString());
    }
    HelperWatch helpers;
    QObject context;
    int done = 0;
    QElapsedTimer took;
    took.start();
    const double turnMs = longestGapMs(
        [&] {
            for (const QString &answer : std::as_const(answers)) {
                Background::run(
                    &context, [answer] { return PickedFileThumbnail::thumbnail(answer, QSize(225, 225)); },
                    [&](const QImage &) { ++done; }, Background::Priority::fillingIn);
            }
        },
        [&] { return done == int(answers.size()); }, 120000);
    Bench::pumpUntil([] { return PdfHelper::runningCount() == 0; }, 10000);
    helpers.stop();
    // The idle loop's own longest turn over as long a time, the machine's share, where the turn
    // exceeded the goal (-1 otherwise: not needed to judge it).
    const double idleMs = turnMs > goalTurnMs ? idleGapMs(int(std::clamp<qint64>(took.elapsed(), 1000, 30000))) : -1;
    PrivateFileStore::shared().discard();
    std::printf("%s\n",
        QJsonDocument(QJsonObject { { "alive", helpers.mostAlive() }, { "togetherMB", helpers.mostTogetherMB() },
                          { "turnMs", turnMs }, { "idleMs", idleMs }, { "done", done } })
            .toJson(QJsonDocument::Compact)
            .constData());
    return done == int(answers.size()) ? 0 : 1;
}

int measureManyAnswers()
{
    const double ceilingMB = double(PdfHelper::limits().addressSpaceMiB) * 1.048576;
    std::vector<double> turns, idles;
    int alive = 0;
    double togetherMB = 0;
    bool failed = false;
    // A round that failed, or one that never saw a helper, measured nothing to judge.
    const auto round = [&] {
        const QJsonObject result = runChild({ QStringLiteral("--many-answers-once") });
        failed = result.isEmpty() || result.value("alive").toInt(-1) < 1;
        if (failed)
            return false;
        alive = std::max(alive, result.value("alive").toInt());
        togetherMB = std::max(togetherMB, result.value("togetherMB").toDouble());
        turns.push_back(result.value("turnMs").toDouble(-1));
        idles.push_back(result.value("idleMs").toDouble(-1));
        return true;
    };
    // Eight rounds, and more while the turn's verdict is undecided.
    Bench::roundsUntilDecided(
        round, [&](double reach) { return Bench::gapsAtMost(turns, idles, goalTurnMs, reach).verdict; },
        manyAnswersMostRounds, manyAnswersSeconds, manyAnswersRounds);
    if (failed) {
        std::printf("32 answers of the 20-deep forms, thumbnails asked at once: a round failed or saw no helper "
                    "drawing; goals: at most %d helpers within %.0f MB, turn at most %.0f ms: %s\n",
            goalHelpers, goalHelpers * ceilingMB, goalTurnMs, Bench::text(Bench::Verdict::failed));
        return 2;
    }
    const Bench::Verdict helpers = Bench::atMost(alive, goalHelpers);
    const Bench::Verdict memory = Bench::atMost(togetherMB, goalHelpers * ceilingMB);
    const Bench::GapJudgement turn = Bench::gapsAtMost(turns, idles, goalTurnMs, Bench::lookReach);
    const Bench::Verdict all = Bench::worst({ helpers, memory, turn.verdict });
    std::printf("32 answers of the 20-deep forms, thumbnails asked at once: at most %d helpers alive (%s), %.0f MB "
                "resident together at most (%s), longest main-thread turn %.1f ms, median of the %d of %d rounds "
                "judged (idle loop beside the rounds over the goal %.1f ms) (%s); goals: at most %d helpers within "
                "%.0f MB, turn at most %.0f ms: %s\n",
        alive, Bench::text(helpers), togetherMB, Bench::text(memory), turn.workMs, turn.judged, turn.rounds,
        Bench::medianOfIdle(idles), Bench::text(turn.verdict), goalHelpers, goalHelpers * ceilingMB, goalTurnMs,
        Bench::text(all));
    return Bench::met(all) ? 0 : 2;
}

// A statement attached to a questionnaire, as the submission sends it: the kit's conversion
// (the file re-written by the helper, every page measured first, then Base64) against the
// in-process re-writing the kit did before (qpdf in the kit's own process, then Base64), each
// in a process of its own: its time and its peak resident memory over its size before.
// Ten A4 pages of a statement, the `index`th of several a person attaches, each its own bytes.
QByteArray tenPages(int index)
{
    return PictureBombs::a4Pdf(10, [index](QPainter &painter, int page, const QRect &) {
        painter.fillRect(QRect(30, 30, 535, 60), QColor::fromHsv((index * 10 + page) * 12 % 360, 160, 200));
        for (int line = 0; line < 55; ++line)
            painter.drawText(40, 120 + line * 12,
                QStringLiteral("Statement %1, page %2, line %3: GBP %4")
                    .arg(index + 1)
                    .arg(page + 1)
                    .arg(line + 1)
                    .arg(line * 7));
    });
}

// The documents of one row, as a person attaches them.
QList<QByteArray> submissionDocuments(const QString &name)
{
    if (name == QLatin1String("20 pages"))
        return { twentyPages() };
    if (name == QLatin1String("three of 10 pages"))
        return { tenPages(0), tenPages(1), tenPages(2) };
    QFile file(statement(name));
    return { file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray() };
}

const QStringList submissionStatements { QStringLiteral("20 pages"), QStringLiteral("three of 10 pages"),
    QStringLiteral("text-500-pages.pdf") };

// What the submission of documents judged when they were picked may add to a person's wait.
double goalSubmissionMs(const QString &name)
{
    if (name == QLatin1String("three of 10 pages"))
        return 500;
    if (name == QLatin1String("text-500-pages.pdf"))
        return 2000;
    return 0; // no goal of its own
}

int measureSubmissionOnce(const QString &name, bool kit)
{
    const QList<QByteArray> documents = submissionDocuments(name);
    QList<Answer::Text> answers;
    QStringList paths;
    for (const QByteArray &bytes : documents) {
        const std::optional<QString> path = PrivateFileStore::shared().importData(bytes, QStringLiteral("pdf"));
        if (bytes.isEmpty() || !path)
            return 1;
        paths.append(*path);
        answers.append(QUrl::fromLocalFile(*path).toString());
    }
    // As a person's submission comes: the files were judged when they were picked.
    double floorMs = 0;
    if (kit) {
        for (const QByteArray &bytes : documents) {
            if (PdfHelper::check(bytes, {}, {}, PdfHelper::Extent::everyPage).verdict != PdfRewrite::Verdict::fine)
                return 1;
        }
        // The floor of any work in a helper: one started for a blank page, which it opens and draws.
        QElapsedTimer floor;
        floor.start();
        if (PdfHelper::check(PictureBombs::pdfWithPages(1)).verdict != PdfRewrite::Verdict::fine)
            return 1;
        floorMs = double(floor.nsecsElapsed()) / 1e6;
    }
    malloc_trim(0);
    const double before = statusKilobytes("VmRSS:") / 1024.0;
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    qsizetype sent = 0;
    if (kit) {
        const std::optional<QList<Answer::Text>> converted = PageRulesManager::convertFileAnswers(answers);
        if (converted) {
            for (const Answer::Text &text : *converted)
                sent += std::visit([](const auto &value) { return qsizetype(value.size()); }, text);
        }
    } else {
        for (const QString &path : std::as_const(paths)) {
            const std::optional<QByteArray> read = PrivateFileStore::shared().readFile(path);
            const std::optional<QByteArray> pdf = read ? PdfRewrite::rewritePages(*read) : std::nullopt;
            sent += pdf ? (QStringLiteral("data:application/pdf;base64,") + QString::fromLatin1(pdf->toBase64())).size()
                        : 0;
        }
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const double peak = statusKilobytes("VmHWM:") / 1024.0;
    Bench::pumpUntil([] { return PdfHelper::runningCount() == 0; }, 10000);
    PrivateFileStore::shared().discard();
    std::printf("%s\n",
        QJsonDocument(QJsonObject { { "ms", sent > 0 ? ms : -1 }, { "kitMB", (peak - before) * 1.048576 },
                          { "floorMs", floorMs } })
            .toJson(QJsonDocument::Compact)
            .constData());
    return sent > 0 ? 0 : 1;
}

int measureSubmission()
{
    Bench::Verdict all = Bench::Verdict::met;
    for (const QString &name : submissionStatements) {
        std::vector<double> ours, theirs, floors, references, oursMB, theirsMB;
        const qsizetype documents = submissionDocuments(name).size();
        // Interleaved, so a busy moment of the machine falls on both sides.
        const auto round = [&] {
            const QJsonObject kit = runChild({ QStringLiteral("--submission-once"), name, QStringLiteral("kit") });
            const QJsonObject inProcess
                = runChild({ QStringLiteral("--submission-once"), name, QStringLiteral("in-process") });
            ours.push_back(kit.value("ms").toDouble(-1));
            theirs.push_back(inProcess.value("ms").toDouble(-1));
            floors.push_back(kit.value("floorMs").toDouble(-1));
            // What the work costs in the kit's process, plus what any work in a helper costs, for
            // each document: each is re-written by a helper of its own.
            references.push_back(theirs.back() + floors.back() * double(documents));
            oursMB.push_back(kit.value("kitMB").toDouble(-1));
            theirsMB.push_back(inProcess.value("kitMB").toDouble(-1));
            // A round that sent nothing has neither a time nor a size to judge.
            return ours.back() > 0 && theirs.back() > 0 && floors.back() > 0;
        };
        const auto measured = [&] {
            return *std::min_element(ours.begin(), ours.end()) > 0
                && *std::min_element(theirs.begin(), theirs.end()) > 0
                && *std::min_element(floors.begin(), floors.end()) > 0;
        };
        // What it adds to a person's wait, where a row has a goal of its own.
        const double goalMs = goalSubmissionMs(name);
        const auto judgeWait
            = [&](double reach) { return goalMs > 0 ? Bench::medianAtMost(ours, goalMs, reach) : Bench::Verdict::met; };
        const auto judgeTime = [&](double reach) {
            return measured()
                ? Bench::worst({ Bench::medianAtMost(Bench::perRound(ours, references), goalSubmissionRatio, reach),
                    judgeWait(reach) })
                : Bench::Verdict::failed;
        };
        // Rounds are added while the time's verdict is undecided.
        const Bench::Verdict time
            = Bench::roundsUntilDecided(round, judgeTime, submissionMostRounds, submissionSeconds);
        const Bench::Verdict memory = measured()
            ? Bench::atMost(*std::max_element(oursMB.begin(), oursMB.end()), goalKitMB)
            : Bench::Verdict::failed;
        all = Bench::worst({ all, memory, time });
        const Bench::MedianRange ratio = Bench::medianRange(Bench::perRound(ours, references), Bench::lookReach);
        std::printf("%-20s submission's conversion: kit %.0f ms (range %.0f-%.0f), +%.1f MB at most (%s); in-process "
                    "re-writing %.0f ms (range %.0f-%.0f), +%.1f MB; a helper's floor %.0f ms; kit %.2f x the two "
                    "(%.2f-%.2f, %zu rounds, %s)%s\n",
            qPrintable(name), median(ours), *std::min_element(ours.begin(), ours.end()),
            *std::max_element(ours.begin(), ours.end()), *std::max_element(oursMB.begin(), oursMB.end()),
            Bench::text(memory), median(theirs), *std::min_element(theirs.begin(), theirs.end()),
            *std::max_element(theirs.begin(), theirs.end()), *std::max_element(theirsMB.begin(), theirsMB.end()),
            median(floors), ratio.median, ratio.low, ratio.high, ours.size(), Bench::text(time),
            measured() ? "" : "; a round sent nothing");
        if (goalMs > 0 && measured())
            std::printf(
                "%-20s submission's conversion of documents judged when picked: %.0f ms, at most %.0f ms (%s)\n",
                qPrintable(name), median(ours), goalMs, Bench::text(judgeWait(Bench::lookReach)));
    }
    std::printf(
        "goals: the submission's conversion of a statement at most %.0f MB over the kit's size and within "
        "%.1f x the in-process re-writing and a helper's floor a document together; of three 10-page statements at most "
        "0.5 s, of the 500-page one at most 2 s: %s\n",
        goalKitMB, goalSubmissionRatio, Bench::text(all));
    return Bench::met(all) ? 0 : 2;
}

// The kit's window, showing the preview of the 16-deep forms, closed while the helper draws.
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
    // A busy machine stretches the opening; a minute is what the helper's watchdog allows.
    if (!Bench::pumpUntil([&] { return !preview->pdfView()->isOpening(); }, 60000)) {
        std::fprintf(stderr, "the preview did not open within a minute\n");
        return -1;
    }
    // Well into the drawing of its page.
    Bench::pumpUntil([] { return false; }, 500);
    if (PdfHelper::runningCount() != 1) {
        std::fprintf(stderr, "%d helpers drawing when the window was to close\n", PdfHelper::runningCount());
        return -1;
    }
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
        hostile("pdf-bomb-nested-forms-depth16-3KB.pdf"), QStringLiteral("pdf"));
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
    // Six rounds: the fewest whose median has a range at 95 % (BenchGoals.h).
    for (int round = 0; round < 6; ++round) {
        double goneMs = 0;
        turns.push_back(closeWhileDrawingMs(*path, &goneMs));
        gone.push_back(goneMs);
    }
    PdfHelper::setLimits({});
    const double turnMs = median(turns);
    // A round whose window never drew has no close to judge.
    const Bench::Verdict closed = *std::min_element(turns.begin(), turns.end()) >= 0
        ? Bench::medianAtMost(turns, goalCloseMs)
        : Bench::Verdict::failed;
    std::printf("the kit's window closed while the helper draws the 16-deep forms: longest main-thread turn %.1f ms "
                "(range %.1f-%.1f), helper gone after %.0f ms; goal at most %.0f ms: %s\n",
        turnMs, *std::min_element(turns.begin(), turns.end()), *std::max_element(turns.begin(), turns.end()),
        median(gone), goalCloseMs, Bench::text(closed));
    return Bench::met(closed) ? 0 : 2;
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
    if (arguments.size() >= 4 && arguments.at(1) == QLatin1String("--first-page-once"))
        return measureFirstPageOnce(arguments.at(2), arguments.at(3) == QLatin1String("kit"));
    if (arguments.contains(QStringLiteral("--many-answers-once")))
        return measureManyAnswersOnce();
    if (arguments.contains(QStringLiteral("--samples")))
        return measureAllSamples();
    if (arguments.contains(QStringLiteral("--first-page")))
        return measureFirstPage();
    if (arguments.contains(QStringLiteral("--many-answers")))
        return measureManyAnswers();
    if (arguments.contains(QStringLiteral("--close")))
        return measureClose();
    if (arguments.size() >= 4 && arguments.at(1) == QLatin1String("--submission-once"))
        return measureSubmissionOnce(arguments.at(2), arguments.at(3) == QLatin1String("kit"));
    if (arguments.contains(QStringLiteral("--submission")))
        return measureSubmission();
    const int samplesResult = measureAllSamples();
    const int firstPageResult = measureFirstPage();
    const int manyResult = measureManyAnswers();
    const int closeResult = measureClose();
    const int submissionResult = measureSubmission();
    PrivateFileStore::shared().discard();
    return samplesResult || firstPageResult || manyResult || closeResult || submissionResult ? 1 : 0;
}
