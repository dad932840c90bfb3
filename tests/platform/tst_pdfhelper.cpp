// The kit's PDF helper: documents counted and drawn in a bounded process of their own, its
// answers read within the protocol's caps, and every way the helper can fail ending in a
// verdict, never in a crash or a wait.
#include "support/LargestAllocation.h"
#include "support/PdfHelperAnswers.h"
#include "support/PictureBombs.h"
#include "support/TestSupport.h"

#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/Crypto.h"
#include "NimbraPro/platform/MappedImage.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfHelperProcess.h"
#include "NimbraPro/platform/PdfSpawnedHelper.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/ThumbnailCache.h"
#include "tools/pdf-render/PdfPages.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace NimbraPro;
using Verdict = PdfRewrite::Verdict;
namespace Protocol = PdfHelperProtocol;

namespace {

QByteArray helperFixture(const char *name)
{
    return PictureBombs::hostilePdf(
        QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs"), QString::fromLatin1(name));
}

QByteArray ordinaryPdf(const char *name)
{
    QFile file(QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/pdfs/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether a process of that id is gone (or only waits to be reaped).
bool processGone(qint64 id)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(id));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = status.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

// How many bytes, sent after an 8-byte header into a fresh socket like the one to a worker's
// helper, fill it so that nothing more goes in while no one reads; -1 when unknown.
qsizetype socketFillingBytes()
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    const QByteArray header(8, '\0');
    const QByteArray plenty(8 << 20, 'x');
    qsizetype filling = -1;
    if (::send(pair[0], header.constData(), size_t(header.size()), MSG_DONTWAIT | MSG_NOSIGNAL) == header.size()) {
        const ssize_t sent = ::send(pair[0], plenty.constData(), size_t(plenty.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0 && sent < plenty.size() && ::send(pair[0], "x", 1, MSG_DONTWAIT | MSG_NOSIGNAL) < 0
            && errno == EAGAIN)
            filling = sent;
    }
    ::close(pair[0]);
    ::close(pair[1]);
    return filling;
}

// A soft limit of /proc/<id>/limits, in its own unit; -1 for unlimited or unknown.
qint64 softLimit(qint64 id, const QByteArray &name)
{
    bool ok = false;
    const qint64 value = Testing::processLimit(id, name).split(' ').value(0).toLongLong(&ok);
    return ok ? value : -1;
}

using HelperAnswers::answer;
using HelperAnswers::numbers;

// Pages of `points` (A4 unless said).
QByteArray openedAnswer(int pages, const QSizeF &points = QSizeF(595, 842))
{
    QByteArray payload = numbers({ quint32(pages) });
    for (int page = 0; page < pages; ++page)
        payload += numbers({ quint32(std::lround(points.width() * 100)), quint32(std::lround(points.height() * 100)) });
    return answer(Protocol::Answer::opened, payload);
}

// A page of 1,280 by 1 points: drawn at the width a check asks, its picture is one row.
const QSizeF StripPage(1280, 1);

// A white picture of `size` as the answer for `page`.
QByteArray pageAnswerOfSize(int page, const QSize &size)
{
    const QByteArray pixels(qsizetype(size.width()) * size.height() * Protocol::PixelBytes, '\xff');
    return answer(
        Protocol::Answer::page, numbers({ quint32(page), quint32(size.width()), quint32(size.height()) }) + pixels);
}

// The picture the helper draws of a page of `points` for `box` (a check's unless said).
QByteArray pageAnswer(int page, const QSizeF &points, const QSize &box = QSize(PdfHelper::PageWidth, 0))
{
    const Protocol::PixelSize fitted
        = Protocol::fittedPixels(points.width(), points.height(), quint32(box.width()), quint32(box.height()));
    return pageAnswerOfSize(page, QSize(int(fitted.width), int(fitted.height)));
}

// `pages` pages, each drawing one deflated content stream of `bytes` spaces: measuring a page
// unpacks it once, so every page costs the helper the same.
QByteArray pdfOfPagesUnpacking(int pages, qint64 bytes)
{
    const QByteArray compressed = PictureBombs::deflatedSpaces(bytes);
    QByteArray kids;
    for (int page = 0; page < pages; ++page)
        kids += QByteArray::number(page + 4) + " 0 R ";
    QList<QByteArray> bodies { "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Count " + QByteArray::number(pages) + "/Kids[" + kids + "]>>",
        "<</Length " + QByteArray::number(compressed.size()) + "/Filter/FlateDecode>>stream\n" + compressed
            + "\nendstream" };
    for (int page = 0; page < pages; ++page)
        bodies.append("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 3 0 R>>");
    return PictureBombs::pdfFromObjects(bodies);
}

// Shell of a stand-in that spends `milliseconds` of its own CPU time (as /proc counts it) and
// goes on: on a busy machine it takes longer on the clock, never less.
QByteArray spendingCpu(qint64 milliseconds)
{
    const qint64 ticks = (milliseconds * sysconf(_SC_CLK_TCK) + 999) / 1000;
    const QByteArray used = "read -r stat < /proc/$$/stat; set -- ${stat##*) }; ";
    return used + "until=$(( ${12} + ${13} + " + QByteArray::number(ticks)
        + " )); while [ $(( ${12} + ${13} )) -lt $until ]; do " + used + "done; ";
}

// What a stand-in for the helper does: runs `first` (shell), writes `output`, runs `after`, and
// then hangs, when asked.
struct StandIn
{
    QByteArray output;
    bool hangs = false;
    QByteArray first;
    QByteArray after = {};
};

} // namespace

class PdfHelperTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    int m_standIns = 0;

    // A shell script in the helper's place that writes the stand-in's output.
    QString standInProgram(const StandIn &standIn)
    {
        const QString name = QStringLiteral("stand-in-%1").arg(++m_standIns);
        QFile output(m_folder.filePath(name + QStringLiteral(".out")));
        if (!output.open(QIODevice::WriteOnly) || output.write(standIn.output) != standIn.output.size())
            return {};
        QFile script(m_folder.filePath(name));
        if (!script.open(QIODevice::WriteOnly))
            return {};
        script.write("#!/bin/sh\n" + standIn.first + "\ncat '" + QFile::encodeName(output.fileName()) + "'\n"
            + standIn.after + "\n");
        if (standIn.hangs)
            script.write("exec sleep 60\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script.fileName();
    }

    // A file in the test's folder holding a stand-in's `answers`, for its shell to write out; its
    // path, or nothing when it could not be written.
    QByteArray answersFile(const QString &name, const QByteArray &answers)
    {
        QFile file(m_folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(answers) != answers.size())
            return QByteArray();
        return QFile::encodeName(file.fileName());
    }

    // A check of `pdf` on a worker, waited for up to `patience` (for a loaded machine), then
    // given up, so that a helper that holds it holds nothing after the test: its result, or
    // nothing when it did not end by itself.
    static std::optional<PdfHelper::Checked> checkedOnAWorker(const QByteArray &pdf, int patience)
    {
        struct Asked
        {
            std::atomic_bool done = false;
            PdfHelper::Checked checked;
        };
        auto asked = std::make_shared<Asked>();
        auto cancelled = std::make_shared<std::atomic_bool>(false);
        Background::start([pdf, cancelled, asked] {
            asked->checked = PdfHelper::check(pdf, cancelled);
            asked->done = true;
        });
        const bool ended = QTest::qWaitFor([&] { return asked->done.load(); }, patience);
        *cancelled = true;
        const bool givenUp = QTest::qWaitFor([&] { return asked->done.load(); }, 5000);
        if (!ended || !givenUp)
            return std::nullopt;
        return asked->checked;
    }

    static bool noHelperLeft()
    {
        return QTest::qWaitFor([] { return PdfHelper::runningCount() == 0; }, 10000);
    }

    // CPU seconds a process has used (/proc/<id>/stat).
    static double cpuSecondsOf(qint64 id)
    {
        const QList<QByteArray> fields = Testing::processStat(id);
        if (fields.isEmpty())
            return -1;
        return (fields.value(11).toDouble() + fields.value(12).toDouble()) / sysconf(_SC_CLK_TCK);
    }

    // The first page of `pdf` drawn by a fresh helper whose answers each have `cpuMilliseconds`:
    // the page's verdict (fine when drawn), and what drawing it cost the helper. The document
    // must open within the budget. The helper of the call before is let go first: killed, it is
    // reaped as the event loop turns, which a loaded machine may leave for later, and its id
    // would be taken for this helper's.
    static Verdict drawnUnderBudget(const QByteArray &pdf, int cpuMilliseconds, double *cost = nullptr)
    {
        if (!noHelperLeft()) {
            qWarning("the helper before was not reaped");
            return Verdict::unreadable;
        }
        PdfHelper::Limits limits;
        limits.cpuMilliseconds = cpuMilliseconds;
        limits.answerMilliseconds = 120000;
        PdfHelper::setLimits(limits);
        PdfRenderSession session;
        QSignalSpy opened(&session, &PdfRenderSession::opened);
        QSignalSpy drawn(&session, &PdfRenderSession::pageDrawn);
        QSignalSpy pageFailed(&session, &PdfRenderSession::pageFailed);
        session.open(pdf);
        if (!opened.wait(60000) || PdfHelper::runningProcessIds().size() != 1) {
            qWarning("the document did not open under a budget of %d ms", cpuMilliseconds);
            return Verdict::unreadable;
        }
        const qint64 id = PdfHelper::runningProcessIds().constFirst();
        const double before = cpuSecondsOf(id);
        session.draw(0, QSize(PdfHelper::PageWidth, 0));
        if (!QTest::qWaitFor([&] { return !drawn.isEmpty() || !pageFailed.isEmpty(); }, 60000))
            return Verdict::unreadable;
        if (cost)
            *cost = cpuSecondsOf(id) - before;
        return drawn.isEmpty() ? pageFailed.constFirst().at(1).value<Verdict>() : Verdict::fine;
    }

    // What a fresh helper whose answers each have `cpuMilliseconds` answers when asked to
    // measure every page of `pdf`: fine when measured, the refusal, or too large when its bound
    // ended it; and what measuring cost it. The document must open within the budget.
    static Verdict measuredUnderBudget(const QByteArray &pdf, int cpuMilliseconds, double *cost = nullptr)
    {
        QProcess helper;
        helper.start(PdfHelper::program(), { QStringLiteral("--cpu-milliseconds"), QString::number(cpuMilliseconds) });
        if (!helper.waitForStarted(10000))
            return Verdict::unreadable;
        PdfHelper::AnswerReader reader;
        const auto nextAnswer = [&]() -> std::optional<PdfHelper::Answer> {
            const QDeadlineTimer patience(120000);
            while (!reader.isBroken() && !patience.hasExpired()) {
                if (std::optional<PdfHelper::Answer> answer = reader.take())
                    return answer;
                const bool ready = helper.waitForReadyRead(100);
                reader.readFrom(helper);
                if (!ready && helper.state() == QProcess::NotRunning)
                    return reader.take();
            }
            return std::nullopt;
        };
        helper.write(PdfHelper::Process::openHeader(Crypto::sha256(pdf), quint32(pdf.size())) + pdf);
        const std::optional<PdfHelper::Answer> opened = nextAnswer();
        if (!opened || opened->kind != Protocol::Answer::opened) {
            qWarning("the document did not open under a budget of %d ms", cpuMilliseconds);
            return Verdict::unreadable;
        }
        const double before = cpuSecondsOf(helper.processId());
        helper.write(PdfHelper::Process::numbersRequest(Protocol::Request::measure, {}));
        const std::optional<PdfHelper::Answer> measured = nextAnswer();
        if (cost)
            *cost = cpuSecondsOf(helper.processId()) - before;
        helper.closeWriteChannel();
        helper.waitForFinished(10000);
        if (measured)
            return measured->kind == Protocol::Answer::measured ? Verdict::fine : measured->refusal;
        return helper.exitStatus() == QProcess::CrashExit ? Verdict::tooLarge : Verdict::unreadable;
    }

    // The most CPU seconds a helper spent while `ask` ran on a worker: until it ended (then
    // `ended` is set), or until a helper had spent `enough` (then it is cancelled).
    static double mostSpentWhile(
        const std::function<void(const PdfHelper::CancelFlag &)> &ask, double enough, bool *ended)
    {
        auto done = std::make_shared<std::atomic_bool>(false);
        auto cancelled = std::make_shared<std::atomic_bool>(false);
        Background::start([ask, cancelled, done] {
            ask(cancelled);
            *done = true;
        });
        double mostSpent = 0;
        const bool settled = QTest::qWaitFor(
            [&] {
                for (qint64 id : PdfHelper::runningProcessIds())
                    mostSpent = std::max(mostSpent, cpuSecondsOf(id));
                return done->load() || mostSpent > enough;
            },
            120000);
        *ended = settled && done->load();
        *cancelled = true;
        // A worker that holds on past its cancellation fails the test too.
        if (!QTest::qWaitFor([&] { return done->load(); }, 5000))
            *ended = false;
        return mostSpent;
    }

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void cleanup()
    {
        PdfHelper::setProgram({});
        PdfHelper::setLimits({});
        PdfHelper::setMostKeptVerdicts(0);
        PdfHelper::stopAll();
        PrivateFileStore::shared().discard();
        ThumbnailCache::shared().clear();
        QVERIFY(noHelperLeft());
    }

    void installedBesideTheLibrary()
    {
        const QFileInfo helper(PdfHelper::program());
        QVERIFY2(helper.isExecutable(), qPrintable(helper.filePath()));
        QVERIFY(helper.filePath().endsWith(QLatin1String("/nimbrapro/nimbra-pdf-render")));
    }

    // The kit's library is never unloaded, so the thread that reaps its helpers never runs in
    // code a host's dlclose() unmapped: a host that loads it and closes it again keeps it.
    void libraryStaysLoaded()
    {
        QProcess probe;
        // What the library keeps for the process's life is no leak.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
            environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        probe.setProcessEnvironment(environment);
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/unload-probe"), {});
        QVERIFY(probe.waitForFinished(30000));
        const QByteArray output = probe.readAllStandardOutput();
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
            (output + probe.readAllStandardError()).constData());
        QCOMPARE(output.trimmed(), QByteArray("still mapped"));
    }

    // Each small hostile file is refused, or drawn within the bounds, by the helper; the kit
    // only gets its verdict or pictures within the caps.
    void hostileFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Verdict>("expected");
        QTest::addColumn<int>("pages");
        QTest::newRow("20 pages") << PictureBombs::pdfWithPages(20) << Verdict::fine << 20;
        QTest::newRow("forms drawing the form below twice, 16 deep")
            << helperFixture("pdf-bomb-nested-forms-depth16-3KB.pdf") << Verdict::tooLarge << 0;
        QTest::newRow("forms drawing the form below twice, 20 deep")
            << helperFixture("pdf-bomb-nested-forms-depth20-4KB.pdf") << Verdict::tooLarge << 0;
        QTest::newRow("16000 x 16000 image inline")
            << helperFixture("pdf-bomb-inline-image-16000sq-flate-747KB.pdf") << Verdict::tooLarge << 0;
        // Its JPEG is drawn no larger than the page asks, within the bounds.
        QTest::newRow("30000 x 30000 JPEG said to be 100 x 100")
            << helperFixture("pdf-bomb-dct-progressive-30000sq-dict-says-100sq.pdf") << Verdict::fine << 1;
        QTest::newRow("two deflated 256 MiB streams")
            << helperFixture("pdf-bomb-flate-2x256MB.pdf") << Verdict::tooLarge << 0;
        QTest::newRow("pages its readers count differently")
            << helperFixture("pdf-pagecount-declared-400-over-1.pdf") << Verdict::unreadable << 0;
        QTest::newRow("no pdf") << PictureBombs::photoJpeg(QSize(32, 32)) << Verdict::unreadable << 0;
    }

    void hostileFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Verdict, expected);
        QFETCH(int, pages);
        QVERIFY(!bytes.isEmpty());
        const PdfHelper::Checked checked = PdfHelper::check(bytes);
        QCOMPARE(checked.verdict, expected);
        QCOMPARE(checked.pageCount, pages);
        // Every path then has the same verdict at once, and draws only what passed.
        Verdict drawn = Verdict::unreadable;
        const QImage page = PdfHelper::drawPage(bytes, 0, QSize(PdfHelper::PageWidth, 0), &drawn);
        QCOMPARE(drawn, expected);
        QCOMPARE(page.isNull(), expected != Verdict::fine);
        if (!page.isNull())
            QVERIFY(page.width() <= PdfHelper::PageWidth && page.height() <= int(Protocol::MaxPictureSide));
        QVERIFY(noHelperLeft());
    }

    // The helper's bounds, and the ways it can fail: each ends in a verdict, in time.
    void bounds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PdfHelper::Limits>("limits");
        QTest::addColumn<QString>("program"); // "" the helper; "stand-in" the StandIn; else a path
        QTest::addColumn<StandIn>("standIn");
        QTest::addColumn<Verdict>("expected");
        QTest::addColumn<bool>("decided"); // kept as the document's verdict
        QTest::addColumn<int>("withinMs");
        const QByteArray small = PictureBombs::smallPdf();
        const QByteArray forms = helperFixture("pdf-bomb-nested-forms-depth16-3KB.pdf");
        // Room for the helper's own start (about 95 MiB of libraries and heap), not for a page
        // whose contents unpack to 64 MiB.
        PdfHelper::Limits tightMemory;
        tightMemory.addressSpaceMiB = 128;
        PdfHelper::Limits tightCpu;
        tightCpu.cpuMilliseconds = 1000;
        tightCpu.answerMilliseconds = 60000;
        PdfHelper::Limits quickWatchdog;
        quickWatchdog.answerMilliseconds = 300;
        const PdfHelper::Limits usual;
        QByteArray cutPicture = openedAnswer(1) + answer(Protocol::Answer::page, numbers({ 0, 2, 2 }));
        cutPicture.chop(4 * 4 - 4); // the length says four pixels; one comes
        QTest::newRow("refused by its address-space limit")
            << PictureBombs::pdfDeflatedContent(qint64(64) << 20) << tightMemory << QString() << StandIn()
            << Verdict::tooLarge << true << 10000;
        QTest::newRow("killed by its CPU budget")
            << forms << tightCpu << QString() << StandIn() << Verdict::tooLarge << true << 10000;
        // The clock ends only a helper that hangs, and says nothing about the document.
        QTest::newRow("a helper that never answers, ended by the watchdog")
            << small << quickWatchdog << "stand-in" << StandIn { {}, true, {} } << Verdict::unreadable << false << 3000;
        QTest::newRow("answer cut off as it ends")
            << small << usual << "stand-in" << StandIn { openedAnswer(2).chopped(5), false, {} } << Verdict::unreadable
            << false << 10000;
        QTest::newRow("picture cut off as it ends") << small << usual << "stand-in" << StandIn { cutPicture, false, {} }
                                                    << Verdict::unreadable << false << 10000;
        QTest::newRow("picture over the caps")
            << small << usual << "stand-in"
            << StandIn { openedAnswer(1) + numbers({ quint32(Protocol::Answer::page), 12 + 100000u * 4, 0, 100000, 1 }),
                   true, {} }
            << Verdict::unreadable << true << 3000;
        QTest::newRow("an answer of no kind")
            << small << usual << "stand-in" << StandIn { numbers({ 77, 4, 1 }), true, {} } << Verdict::unreadable
            << true << 3000;
        QTest::newRow("helper missing") << small << usual << QString(m_folder.filePath("no-such-helper")) << StandIn()
                                        << Verdict::unreadable << false << 10000;
        QTest::newRow("helper no program")
            << small << usual << QString(m_folder.path()) << StandIn() << Verdict::unreadable << false << 10000;
    }

    // An ending is the document's only when the helper's own bounds decided it (SIGXCPU at an
    // answer's budget or its whole life's soft CPU limit); an ending from outside (the system
    // short of memory, a person, the kernel's SIGKILL past a CPU limit whose signal was set aside)
    // is none, nor is a crash, which is logged: an abort too (a heap the C library found corrupt,
    // a failed assertion), since a helper refused an allocation answers so itself.
    void endingByDocument_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("document");
        QTest::addColumn<bool>("logged");
        QTest::newRow("its CPU budget") << SIGXCPU << true << false;
        QTest::newRow("an abort") << SIGABRT << false << true;
        QTest::newRow("a crash") << SIGSEGV << false << true;
        QTest::newRow("a bus error") << SIGBUS << false << true;
        QTest::newRow("an illegal instruction") << SIGILL << false << true;
        QTest::newRow("a division by zero") << SIGFPE << false << true;
        QTest::newRow("a trap") << SIGTRAP << false << true;
        QTest::newRow("a call of another table") << SIGSYS << false << true;
        QTest::newRow("killed") << SIGKILL << false << false;
        QTest::newRow("terminated") << SIGTERM << false << false;
        QTest::newRow("interrupted") << SIGINT << false << false;
        QTest::newRow("its output closed") << SIGPIPE << false << false;
    }

    void endingByDocument()
    {
        QFETCH(int, signal);
        QFETCH(bool, document);
        QFETCH(bool, logged);
        if (logged)
            QTest::ignoreMessage(QtWarningMsg,
                qPrintable(QStringLiteral("PdfHelper: the PDF helper crashed on a document (signal %1, %2); it could "
                                          "not be checked")
                               .arg(signal)
                               .arg(QString::fromLocal8Bit(strsignal(signal)))));
        else
            QTest::failOnWarning(QRegularExpression(QStringLiteral("PdfHelper: ")));
        QCOMPARE(PdfHelper::Process::endedByDocument(signal), document);
    }

    // A helper ended as it draws the first page: by a signal from outside the document's verdict
    // is not decided (the file can be checked again), nor by a crash that is none of its bounds;
    // by its own bound it is. Its whole life's CPU time is its answers' budget LifetimeCpuAnswers
    // times, a second here: the kernel ends it there with SIGXCPU (its soft limit, whatever the
    // machine's load), a second before its hard limit. One that set SIGXCPU aside is killed past
    // it (by the kit, which looks at its CPU time, or at the hard limit), which says nothing of
    // the document.
    void endingFromOutsideIsNoVerdict_data()
    {
        QTest::addColumn<QByteArray>("ending");
        QTest::addColumn<int>("cpuMilliseconds");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<bool>("decided");
        const int usual = PdfHelper::Limits().cpuMilliseconds;
        const int aSecondsLife = 1000 / Protocol::LifetimeCpuAnswers;
        const QByteArray life = "ulimit -H -t 2; ulimit -S -t 1; ";
        QTest::newRow("killed") << QByteArray("kill -KILL $$") << usual << Verdict::unreadable << false;
        QTest::newRow("terminated") << QByteArray("kill -TERM $$") << usual << Verdict::unreadable << false;
        QTest::newRow("its CPU budget") << QByteArray("kill -XCPU $$") << usual << Verdict::tooLarge << true;
        QTest::newRow("a crash") << QByteArray("kill -SEGV $$") << usual << Verdict::unreadable << false;
        QTest::newRow("an abort") << QByteArray("kill -ABRT $$") << usual << Verdict::unreadable << false;
        QTest::newRow("its whole life's CPU time")
            << life + "while :; do :; done" << usual << Verdict::tooLarge << true;
        QTest::newRow("past its whole life's CPU time, its signal set aside")
            << life + "trap '' XCPU; while :; do :; done" << aSecondsLife << Verdict::unreadable << false;
        QTest::newRow("killed with CPU time to spare")
            << life + "kill -KILL $$" << aSecondsLife << Verdict::unreadable << false;
    }

    void endingFromOutsideIsNoVerdict()
    {
        QFETCH(QByteArray, ending);
        QFETCH(int, cpuMilliseconds);
        QFETCH(Verdict, verdict);
        QFETCH(bool, decided);
        QCOMPARE(Protocol::lifetimeCpuSeconds(1000 / Protocol::LifetimeCpuAnswers), 1LL);
        PdfHelper::Limits limits;
        limits.cpuMilliseconds = cpuMilliseconds;
        PdfHelper::setLimits(limits);
        if (ending.contains("SEGV") || ending.contains("ABRT"))
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression(QStringLiteral("crashed on a document \\(signal %1")
                                       .arg(ending.contains("SEGV") ? SIGSEGV : SIGABRT)));
        // It opens the document, then ends while it is asked for the page.
        PdfHelper::setProgram(standInProgram(StandIn { openedAnswer(1), true, {}, ending }));
        const QByteArray pdf = PictureBombs::smallPdf();
        const PdfHelper::Checked checked = PdfHelper::check(pdf);
        QCOMPARE(checked.verdict, verdict);
        QCOMPARE(checked.decided, decided);
        QCOMPARE(bool(PdfHelper::knownVerdict(pdf)), decided);
        QVERIFY(noHelperLeft());
    }

    // Re-writing for a submission has the budget its pages earned: a document whose pages each
    // fit an answer's budget with room (about 30 ms each here, drawing the first page as much) is
    // re-written, however much longer the whole takes (about 2.5 budgets).
    void rewriteHasItsPagesBudget()
    {
        PdfHelper::Limits tight;
        tight.cpuMilliseconds = 200;
        tight.answerMilliseconds = 120000;
        PdfHelper::setLimits(tight);
        const QByteArray pdf = PictureBombs::pdfPagesJoiningContents(17, qint64(2) << 20);
        const PdfHelper::Rewritten rewritten = PdfHelper::rewrite(pdf);
        QCOMPARE(rewritten.verdict, Verdict::fine);
        QVERIFY(rewritten.decided);
        QVERIFY(rewritten.pdf);
        int pages = 0;
        QCOMPARE(PdfRewrite::checkLimits(*rewritten.pdf, &pages), Verdict::fine);
        QCOMPARE(pages, 17);
    }

    void bounds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PdfHelper::Limits, limits);
        QFETCH(QString, program);
        QFETCH(StandIn, standIn);
        QFETCH(Verdict, expected);
        QFETCH(bool, decided);
        QFETCH(int, withinMs);
        PdfHelper::setLimits(limits);
        if (program == QLatin1String("stand-in"))
            program = standInProgram(standIn);
        PdfHelper::setProgram(program);

        QElapsedTimer clock;
        clock.start();
        const PdfHelper::Checked checked = PdfHelper::check(bytes);
        QCOMPARE(checked.verdict, expected);
        QCOMPARE(checked.decided, decided);
        QCOMPARE(bool(PdfHelper::knownVerdict(bytes)), decided);
        QVERIFY2(clock.elapsed() < withinMs, qPrintable(QString::number(clock.elapsed())));
        PdfHelper::stopAll(); // forgets the verdict: the page is asked of a helper again
        clock.restart();
        Verdict drawn = Verdict::fine;
        QVERIFY(PdfHelper::drawPage(bytes, 0, QSize(200, 200), &drawn).isNull());
        QCOMPARE(drawn, expected);
        QVERIFY(clock.elapsed() < withinMs);

        // The same for a view's session, which never waits: the document fails when it does not
        // open, the page alone when it does.
        PdfHelper::stopAll();
        PdfRenderSession session;
        QSignalSpy failed(&session, &PdfRenderSession::failed);
        QSignalSpy pageFailed(&session, &PdfRenderSession::pageFailed);
        QObject::connect(
            &session, &PdfRenderSession::opened, &session, [&session] { session.draw(0, QSize(200, 200)); });
        clock.restart();
        session.open(bytes);
        QVERIFY(clock.elapsed() < 250); // started, not waited for
        QVERIFY(QTest::qWaitFor([&] { return !failed.isEmpty() || !pageFailed.isEmpty(); }, withinMs));
        const Verdict shown = failed.isEmpty() ? pageFailed.constFirst().at(1).value<Verdict>()
                                               : failed.constFirst().constFirst().value<Verdict>();
        QCOMPARE(shown, expected);
        if (!pageFailed.isEmpty())
            QCOMPARE(pageFailed.constFirst().constFirst().toInt(), 0);
        session.stop();
        QVERIFY(noHelperLeft());
    }

    // The helper's output read in pieces of any size: within the caps, nothing else.
    void answerReader_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("answers");
        QTest::addColumn<bool>("broken");
        const QByteArray twoPixels = numbers({ 0, 2, 1, 0xffff0000, 0xff0000ff });
        QTest::newRow("opened, a picture, a refusal") << openedAnswer(2) + answer(Protocol::Answer::page, twoPixels)
                + answer(Protocol::Answer::refused, numbers({ 1 }))
                                                      << 3 << false;
        QTest::newRow("an answer half written") << openedAnswer(2).chopped(3) << 0 << false;
        QTest::newRow("an unknown kind") << answer(Protocol::Answer(9), numbers({ 1 })) << 0 << true;
        QTest::newRow("no pages") << answer(Protocol::Answer::opened, numbers({ 0, 1, 1 })) << 0 << true;
        QTest::newRow("more pages than a document may have") << openedAnswer(PdfRewrite::MaxPages + 1) << 0 << true;
        QTest::newRow("a page count its length does not hold")
            << answer(Protocol::Answer::opened, numbers({ 3, 100, 100 })) << 0 << true;
        QTest::newRow("a page of no size") << answer(Protocol::Answer::opened, numbers({ 1, 0, 100 })) << 0 << true;
        // Later pages of a long document are read when they are wanted: their sizes come later.
        QTest::newRow("later pages not read yet, then every size")
            << answer(Protocol::Answer::opened, numbers({ 2, 59500, 84200, 0, 0 }))
                + answer(Protocol::Answer::sized, numbers({ 59500, 84200, 59500, 84200 }))
            << 2 << false;
        QTest::newRow("a first page not read")
            << answer(Protocol::Answer::opened, numbers({ 2, 0, 0, 100, 100 })) << 0 << true;
        QTest::newRow("every size, one of them unknown")
            << answer(Protocol::Answer::sized, numbers({ 100, 100, 0, 0 })) << 0 << true;
        QTest::newRow("sizes of no page") << answer(Protocol::Answer::sized, {}) << 0 << true;
        QTest::newRow("a picture longer than its pixels")
            << answer(Protocol::Answer::page, twoPixels + numbers({ 0 })) << 0 << true;
        QTest::newRow("a picture over the pixel cap")
            << numbers({ quint32(Protocol::Answer::page), 12 + 4096u * 4096 * 4, 0, 4096, 4096 }) << 0 << true;
        QTest::newRow("a picture side over the cap")
            << numbers({ quint32(Protocol::Answer::page), 12 + 9000u * 4, 0, 9000, 1 }) << 0 << true;
        QTest::newRow("a refusal of no kind") << answer(Protocol::Answer::refused, numbers({ 7 })) << 0 << true;
        QTest::newRow("a refusal of the wrong length")
            << answer(Protocol::Answer::refused, numbers({ 1, 2 })) << 0 << true;
        QTest::newRow("an answer kind the helper no longer sends")
            << answer(Protocol::Answer(3), numbers({ 1 })) << 0 << true;
        QTest::newRow("measured, then a document")
            << answer(Protocol::Answer::measured, {}) + answer(Protocol::Answer::rewritten, "%PDF-1.4 x") << 2 << false;
        QTest::newRow("a measure that says something")
            << answer(Protocol::Answer::measured, numbers({ 1 })) << 0 << true;
        QTest::newRow("a document that is no PDF")
            << answer(Protocol::Answer::rewritten, "<html>not a PDF") << 0 << true;
        QTest::newRow("a document over the cap")
            << numbers({ quint32(Protocol::Answer::rewritten), Protocol::MaxRewrittenBytes + 1 }) + "%PDF-" << 0
            << true;
    }

    void answerReader()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, answers);
        QFETCH(bool, broken);
        // All at once, and a byte at a time.
        for (qsizetype piece : { output.size(), qsizetype(1) }) {
            PdfHelper::AnswerReader reader;
            for (qsizetype offset = 0; offset < output.size(); offset += piece)
                reader.readFrom(output.mid(offset, piece));
            QCOMPARE(reader.isBroken(), broken);
            int taken = 0;
            while (const std::optional<PdfHelper::Answer> answer = reader.take()) {
                ++taken;
                if (answer->kind == Protocol::Answer::page) {
                    QCOMPARE(answer->picture.size(), QSize(2, 1));
                    QCOMPARE(answer->picture.pixel(0, 0), 0xffff0000u);
                    QCOMPARE(answer->picture.pixel(1, 0), 0xff0000ffu);
                }
                if (answer->kind == Protocol::Answer::opened) {
                    QCOMPARE(answer->pagePoints.size(), 2);
                    QVERIFY(answer->pagePoints.value(1) == QSizeF(595, 842) || answer->pagePoints.value(1).isEmpty());
                }
                if (answer->kind == Protocol::Answer::sized)
                    QCOMPARE(answer->pagePoints, QList<QSizeF>({ QSizeF(595, 842), QSizeF(595, 842) }));
                if (answer->kind == Protocol::Answer::refused)
                    QCOMPARE(answer->refusal, Verdict::tooLarge);
                if (answer->kind == Protocol::Answer::rewritten)
                    QCOMPARE(answer->document, QByteArray("%PDF-1.4 x"));
            }
            QCOMPARE(taken, answers);
        }
    }

    // What is sent is re-written by the helper, every page measured first, whatever its first
    // page passed: a bomb behind plain pages is refused there, at the pick when every page is
    // asked for or at the submission, and the kit's own process never holds what it unpacks. A
    // file that passes comes back re-written, page for page.
    void rewrittenInTheHelper_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Verdict>("firstPage");
        QTest::addColumn<Verdict>("everyPage");
        QTest::addColumn<int>("pages");
        QTest::newRow("20 pages") << PictureBombs::pdfWithPages(20) << Verdict::fine << Verdict::fine << 20;
        QTest::newRow("a 500-page statement")
            << ordinaryPdf("text-500-pages.pdf") << Verdict::fine << Verdict::fine << 500;
        QTest::newRow("a 64 MiB stream listed 200 times behind a plain page 1")
            << helperFixture("pdf-bomb-behind-a-plain-page-1-flate-64MiB-x200.pdf") << Verdict::fine
            << Verdict::tooLarge << 2;
        QTest::newRow("the same behind 31 plain pages")
            << PictureBombs::pdfBombBehindPages(31, qint64(64) << 20, 200) << Verdict::fine << Verdict::tooLarge << 32;
        QTest::newRow("no pdf") << PictureBombs::photoJpeg(QSize(32, 32)) << Verdict::unreadable << Verdict::unreadable
                                << 0;
    }

    void rewrittenInTheHelper()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Verdict, firstPage);
        QFETCH(Verdict, everyPage);
        QFETCH(int, pages);
        QVERIFY(!bytes.isEmpty());
        const Testing::PeakResident peak;
        // At the pick, with every page asked for: the first page drawn, then the rest measured.
        const PdfHelper::Checked whole = PdfHelper::check(bytes, {}, {}, PdfHelper::Extent::everyPage);
        QVERIFY(whole.decided);
        QCOMPARE(whole.verdict, everyPage);
        QCOMPARE(whole.pageCount, everyPage == Verdict::fine ? pages : 0);
        // The first page's verdict stands for what only shows it, as it was earned.
        QCOMPARE(PdfHelper::check(bytes).verdict, firstPage);
        QCOMPARE(PdfHelper::knownVerdict(bytes)->verdict, firstPage);
        QCOMPARE(PdfHelper::knownVerdict(bytes, PdfHelper::Extent::everyPage)->verdict, everyPage);

        // The submission, with no verdict known: the helper measures every page itself.
        for (bool known : { true, false }) {
            if (!known)
                PdfHelper::stopAll();
            const PdfHelper::Rewritten rewritten = PdfHelper::rewrite(bytes);
            QVERIFY(rewritten.decided);
            QCOMPARE(rewritten.verdict, everyPage);
            QCOMPARE(rewritten.pdf.has_value(), everyPage == Verdict::fine);
            if (rewritten.pdf) {
                int rewrittenPages = 0;
                QCOMPARE(PdfRewrite::checkLimits(*rewritten.pdf, &rewrittenPages), Verdict::fine);
                QCOMPARE(rewrittenPages, pages);
                QVERIFY(*rewritten.pdf != bytes);
            }
            QCOMPARE(PdfHelper::knownVerdict(bytes, PdfHelper::Extent::everyPage)->verdict, everyPage);
        }
        // Every page asked for after the first page passed: the first page's verdict answers
        // for no more than it.
        PdfHelper::stopAll();
        QCOMPARE(PdfHelper::check(bytes).verdict, firstPage);
        const PdfHelper::Checked later = PdfHelper::check(bytes, {}, {}, PdfHelper::Extent::everyPage);
        QVERIFY(later.decided);
        QCOMPARE(later.verdict, everyPage);
        QVERIFY2(peak.overMiB() < 300, qPrintable(QString::number(peak.overMiB())));
        QVERIFY(noHelperLeft());
    }

    // A document's verdict is earned once and then holds everywhere, until the teardown.
    void verdictIsKeptPerDocument()
    {
        const QByteArray pdf = PictureBombs::pdfWithPages(3);
        QVERIFY(!PdfHelper::knownVerdict(pdf));
        QCOMPARE(PdfHelper::check(pdf).verdict, Verdict::fine);
        PdfHelper::setProgram(m_folder.filePath("no-such-helper"));
        const PdfHelper::Checked again = PdfHelper::check(pdf);
        QCOMPARE(again.verdict, Verdict::fine);
        QCOMPARE(again.pageCount, 3);
        // A helper that could not start is no verdict on a document.
        const QByteArray other = PictureBombs::pdfWithPages(4);
        QCOMPARE(PdfHelper::check(other).verdict, Verdict::unreadable);
        QVERIFY(!PdfHelper::knownVerdict(other));
        PdfHelper::stopAll();
        QVERIFY(!PdfHelper::knownVerdict(pdf));
    }

    // However many documents a verification judges, a verdict once kept is never forgotten
    // before the teardown: past the most it keeps (lowered here), new verdicts are not kept.
    void keptVerdictsAreNeverForgotten()
    {
        PdfHelper::setMostKeptVerdicts(500);
        PdfHelper::setProgram(
            standInProgram(StandIn { openedAnswer(1, StripPage) + pageAnswer(0, StripPage), false, {} }));
        const QByteArray first = PictureBombs::pdfWithPages(1);
        QCOMPARE(PdfHelper::check(first).verdict, Verdict::fine);
        const auto other = [&first](int number) { return first + "%" + QByteArray::number(number) + "\n"; };
        for (int number = 0; number < 520; ++number)
            QVERIFY(PdfHelper::check(other(number)).decided);
        PdfHelper::setProgram(m_folder.filePath("no-such-helper"));
        QVERIFY(PdfHelper::knownVerdict(first));
        QCOMPARE(PdfHelper::check(first).verdict, Verdict::fine);
        QVERIFY(PdfHelper::knownVerdict(other(0)));
        QVERIFY(!PdfHelper::knownVerdict(other(519)));
    }

    // A first page's verdict, once earned, stands: a later helper that refuses the document as
    // it opens it (near the bounds, a cold helper where the first one was warm) decides what
    // every page gets, not what a preview was already shown under.
    void shownFirstPageKeepsItsVerdict_data()
    {
        QTest::addColumn<bool>("rewrite");
        QTest::newRow("every page checked") << false;
        QTest::newRow("re-written for sending") << true;
    }

    void shownFirstPageKeepsItsVerdict()
    {
        QFETCH(bool, rewrite);
        const QByteArray opened = QFile::encodeName(m_folder.filePath("opened-once"));
        QFile::remove(QFile::decodeName(opened));
        const QByteArray refusal = QFile::encodeName(m_folder.filePath("refusal"));
        QFile refusalFile(QFile::decodeName(refusal));
        QVERIFY(refusalFile.open(QIODevice::WriteOnly));
        refusalFile.write(answer(Protocol::Answer::refused, numbers({ quint32(Protocol::Refusal::tooLarge) })));
        refusalFile.close();
        // The first helper opens the document and draws its first page; every later one refuses
        // it as it opens it.
        PdfHelper::setProgram(standInProgram(StandIn { openedAnswer(1, StripPage) + pageAnswer(0, StripPage), false,
            "if [ -e '" + opened + "' ]; then exec cat '" + refusal + "'; fi; : > '" + opened + "'" }));
        const QByteArray pdf = PictureBombs::pdfWithPages(1);
        const PdfHelper::Checked shown = PdfHelper::check(pdf, {}, QSize(300, 0));
        QVERIFY(shown.decided);
        QCOMPARE(shown.verdict, Verdict::fine);

        if (rewrite) {
            const PdfHelper::Rewritten sent = PdfHelper::rewrite(pdf);
            QVERIFY(sent.decided);
            QVERIFY(!sent.pdf);
            QCOMPARE(sent.verdict, Verdict::tooLarge);
        } else {
            const PdfHelper::Checked whole = PdfHelper::check(pdf, {}, {}, PdfHelper::Extent::everyPage);
            QVERIFY(whole.decided);
            QCOMPARE(whole.verdict, Verdict::tooLarge);
        }
        QCOMPARE(PdfHelper::knownVerdict(pdf, PdfHelper::Extent::everyPage)->verdict, Verdict::tooLarge);
        QCOMPARE(PdfHelper::knownVerdict(pdf)->verdict, Verdict::fine);
        QCOMPARE(PdfHelper::check(pdf).verdict, Verdict::fine);
    }

    // The first page the check draws is kept, when asked, for the view that shows that document
    // next; a document that does not pass leaves none.
    void firstPageKeptForThePreview()
    {
        const QByteArray pdf = PictureBombs::pdfWithPages(3);
        QCOMPARE(PdfHelper::check(pdf, {}, QSize(300, 0)).verdict, Verdict::fine);
        const std::optional<PdfHelper::FirstPage> first = PdfHelper::preparedFirstPage(pdf);
        QVERIFY(first);
        QCOMPARE(first->pagePoints.size(), 3);
        QCOMPARE(first->picture.width(), PdfHelper::PageWidth); // judged at one size whoever asks
        QCOMPARE(first->picture.pixel(150, 150), 0xffffffffu); // a blank page, on white
        QVERIFY(!PdfHelper::preparedFirstPage(PictureBombs::pdfWithPages(4)));

        const QByteArray broken = PictureBombs::pdfBrokenXref();
        QCOMPARE(PdfHelper::check(broken, {}, QSize(300, 0)).verdict, Verdict::unreadable);
        QVERIFY(!PdfHelper::preparedFirstPage(broken));
        PdfHelper::stopAll();
        QVERIFY(!PdfHelper::preparedFirstPage(pdf));
    }

    // A check on a worker ends at once when whoever asked goes, or at the teardown, and
    // leaves no verdict behind.
    void blockingCheckEndsWhenCancelled_data()
    {
        QTest::addColumn<bool>("teardown");
        QTest::newRow("the asker went") << false;
        QTest::newRow("the teardown") << true;
    }

    void blockingCheckEndsWhenCancelled()
    {
        QFETCH(bool, teardown);
        PdfHelper::Limits patient;
        patient.answerMilliseconds = 60000;
        PdfHelper::setLimits(patient);
        const QByteArray forms = helperFixture("pdf-bomb-nested-forms-depth16-3KB.pdf");
        auto cancelled = std::make_shared<std::atomic_bool>(false);
        std::atomic<int> verdict = -1;
        Background::start([&, cancelled] { verdict = int(PdfHelper::check(forms, cancelled).verdict); });
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::runningCount() == 1; }, 5000));
        QTest::qWait(200);
        QElapsedTimer clock;
        clock.start();
        if (teardown)
            PdfHelper::stopAll();
        else
            *cancelled = true;
        QVERIFY(QTest::qWaitFor([&] { return verdict != -1; }, 2000));
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(Verdict(verdict.load()), Verdict::unreadable);
        QVERIFY(!PdfHelper::knownVerdict(forms));
        QVERIFY(noHelperLeft());
    }

    // A helper that stops reading (stopped, frozen, taken over) holds no worker: the document
    // goes to it as it reads, and whoever asked, the teardown or the watchdog ends the wait as
    // they end the wait for an answer. No verdict comes of it.
    void helperThatStopsReadingHoldsNobody_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("the asker went") << "cancel";
        QTest::newRow("the teardown") << "teardown";
        QTest::newRow("the watchdog") << "watchdog";
    }

    void helperThatStopsReadingHoldsNobody()
    {
        QFETCH(QString, ending);
        const bool watchdog = ending == QLatin1String("watchdog");
        PdfHelper::Limits limits;
        limits.answerMilliseconds = watchdog ? 500 : 60000;
        PdfHelper::setLimits(limits);
        PdfHelper::setProgram(standInProgram(StandIn { {}, true, {} })); // reads nothing
        const qsizetype filling = socketFillingBytes();
        QVERIFY(filling > 1000);
        const QByteArray pdf = PictureBombs::pdfOfSize(4 * filling);
        struct Asked
        {
            std::atomic_bool done = false;
            PdfHelper::Checked checked;
        };
        auto asked = std::make_shared<Asked>();
        auto cancelled = std::make_shared<std::atomic_bool>(false);
        Background::start([pdf, cancelled, asked] {
            asked->checked = PdfHelper::check(pdf, cancelled);
            asked->done = true;
        });
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::runningCount() == 1; }, 5000));
        if (!watchdog) {
            QTest::qWait(200);
            QVERIFY(!asked->done);
            if (ending == QLatin1String("cancel"))
                *cancelled = true;
            else
                PdfHelper::stopAll();
        }
        // Nothing else ends the wait: the helper never reads, and the answer's own limit is a
        // minute away where it is not the watchdog's.
        QVERIFY(QTest::qWaitFor([&] { return asked->done.load(); }, 20000));
        QVERIFY(!asked->checked.decided);
        QVERIFY(!PdfHelper::knownVerdict(pdf));
        QVERIFY(noHelperLeft());
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::Process::Slots::inUse() == 0; }, 5000));
    }

    // The kit watches its helpers' CPU time itself: a helper whose own timers were set aside (by
    // code inside it; the stand-in has none) is ended once it spends past what its request's
    // answers may take, or spends while it waits for the kit's next request. That ending is from
    // outside the document: no verdict.
    void spendingPastItsBoundsEndsTheHelper()
    {
        PdfHelper::Limits limits;
        limits.cpuMilliseconds = 100;
        PdfHelper::setLimits(limits);
        const QByteArray spin = "while :; do :; done";
        const QByteArray pdf = PictureBombs::smallPdf();
        constexpr int Patience = 30000; // for a loaded machine; the helper needs about a second

        // Through a check: it opens the document, then spins as it is asked for the first page.
        PdfHelper::setProgram(standInProgram(StandIn { openedAnswer(1, StripPage), false, {}, spin }));
        const std::optional<PdfHelper::Checked> checked = checkedOnAWorker(pdf, Patience);
        QVERIFY2(checked, "the helper spent on past its answer's budget");
        QCOMPARE(checked->verdict, Verdict::unreadable);
        QVERIFY(!checked->decided);
        QVERIFY(noHelperLeft());

        // Through a view: it opens the document and draws the first page, then spins while it
        // waits for the next request.
        PdfHelper::setProgram(
            standInProgram(StandIn { openedAnswer(2, StripPage) + pageAnswer(0, StripPage), false, {}, spin }));
        PdfRenderSession session;
        QSignalSpy drawn(&session, &PdfRenderSession::pageDrawn);
        QSignalSpy failed(&session, &PdfRenderSession::failed);
        QSignalSpy pageFailed(&session, &PdfRenderSession::pageFailed);
        session.open(pdf, QSize(PdfHelper::PageWidth, 0));
        QVERIFY(QTest::qWaitFor([&] { return !drawn.isEmpty(); }, Patience));
        QVERIFY2(QTest::qWaitFor([] { return PdfHelper::runningCount() == 0; }, Patience),
            "the helper spent on while it waited");
        QVERIFY(failed.isEmpty());
        QVERIFY(pageFailed.isEmpty());
        QVERIFY(session.isOpen());
    }

    // A helper that sleeps between small bursts of work (as code inside it that set its timers
    // aside could, its CPU time moving a little each time) holds no request and no place: at work
    // far less than half of each watchdog period while the kit waits for its answer, it is ended,
    // as no verdict, however long its CPU budgets would let it go. Through a view, a check, and a
    // check that took the helper started ahead.
    void sleepingHelperHoldsNothing_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::newRow("a view") << "view";
        QTest::newRow("a check") << "check";
        QTest::newRow("a check with the helper started ahead") << "spare";
    }

    void sleepingHelperHoldsNothing()
    {
        QFETCH(QString, asker);
        PdfHelper::Limits limits;
        limits.answerMilliseconds = 1000;
        PdfHelper::setLimits(limits);
        // It opens the document, then, asked for the first page, sleeps half a second and works
        // a fiftieth of one by turns, for ever: its first page's budget would last minutes.
        PdfHelper::setProgram(standInProgram(
            StandIn { openedAnswer(1, StripPage), false, {}, "while :; do sleep 0.5; " + spendingCpu(20) + "done" }));
        const QByteArray pdf = PictureBombs::smallPdf();
        constexpr int Patience = 30000; // for a loaded machine; it goes after a second or two
        if (asker == QLatin1String("view")) {
            PdfRenderSession session;
            QSignalSpy failed(&session, &PdfRenderSession::failed);
            QSignalSpy pageFailed(&session, &PdfRenderSession::pageFailed);
            session.open(pdf, QSize(PdfHelper::PageWidth, 0));
            QVERIFY(QTest::qWaitFor([&] { return !failed.isEmpty() || !pageFailed.isEmpty(); }, Patience));
            QVERIFY(failed.isEmpty());
            QCOMPARE(pageFailed.constFirst().at(0).toInt(), 0);
            QCOMPARE(pageFailed.constFirst().at(1).value<Verdict>(), Verdict::unreadable);
        } else {
            if (asker == QLatin1String("spare"))
                PdfHelper::startSpare();
            const std::optional<PdfHelper::Checked> checked = checkedOnAWorker(pdf, Patience);
            QVERIFY2(checked, "the helper held its request");
            QCOMPARE(checked->verdict, Verdict::unreadable);
            QVERIFY(!checked->decided);
            QVERIFY(!PdfHelper::knownVerdict(pdf));
        }
        QVERIFY(noHelperLeft());
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::Process::Slots::inUse() == 0; }, 5000));
    }

    // The warm-up has its own budget, whatever an answer's, and the kit allows it the same: a
    // helper that spends two seconds before it opens the document (as a warm-up may, within its
    // three) under answers of a fifth of a second each is waited for, by a view and by a check.
    void warmUpHasItsOwnBudget_data()
    {
        QTest::addColumn<bool>("view");
        QTest::newRow("a view") << true;
        QTest::newRow("a check") << false;
    }

    void warmUpHasItsOwnBudget()
    {
        QFETCH(bool, view);
        PdfHelper::Limits limits;
        limits.cpuMilliseconds = 200;
        PdfHelper::setLimits(limits);
        QVERIFY(2000 < Protocol::WarmUpCpuMilliseconds);
        PdfHelper::setProgram(
            standInProgram(StandIn { openedAnswer(1, StripPage) + pageAnswer(0, StripPage), true, spendingCpu(2000) }));
        const QByteArray pdf = PictureBombs::smallPdf();
        if (view) {
            PdfRenderSession session;
            QSignalSpy drawn(&session, &PdfRenderSession::pageDrawn);
            QSignalSpy failed(&session, &PdfRenderSession::failed);
            session.open(pdf, QSize(PdfHelper::PageWidth, 0));
            QVERIFY(QTest::qWaitFor([&] { return !drawn.isEmpty() || !failed.isEmpty(); }, 30000));
            QVERIFY(failed.isEmpty());
            QCOMPARE(drawn.size(), 1);
        } else {
            const PdfHelper::Checked checked = PdfHelper::check(pdf);
            QVERIFY(checked.decided);
            QCOMPARE(checked.verdict, Verdict::fine);
        }
    }

    // The kit ends a helper that spent a second past what its request's answers may take, or
    // half a second while it waited for the kit's next request, whatever its own timers do (code
    // inside may re-arm them; the stand-in has none): one that spends a little less is waited
    // for. No verdict comes of such an ending. The stand-in reads each request, then spends and
    // stops (it answers, or sleeps without end): only the kit's look at its CPU time ends it.
    void overspendingEndedFromOutside_data()
    {
        QTest::addColumn<bool>("view");
        QTest::addColumn<int>("spentMs"); // past the page's budget, or after the answer
        QTest::addColumn<bool>("ended");
        QTest::newRow("a check's page, 1.5 s past its budget") << false << 1500 << true;
        QTest::newRow("a check's page, 0.5 s past its budget") << false << 500 << false;
        QTest::newRow("a view's helper, 0.85 s while it waits") << true << 850 << true;
    }

    void overspendingEndedFromOutside()
    {
        QFETCH(bool, view);
        QFETCH(int, spentMs);
        QFETCH(bool, ended);
        PdfHelper::Limits limits;
        limits.cpuMilliseconds = 100;
        limits.answerMilliseconds = 120000; // the watchdog would end one that sleeps
        PdfHelper::setLimits(limits);
        const QByteArray pdf = PictureBombs::pdfWithPages(1);
        const QByteArray opened = answersFile("spender-opened", openedAnswer(1, StripPage));
        const QByteArray page = answersFile("spender-page", pageAnswer(0, StripPage));
        const QByteArray drawRequest = QByteArray::number(Protocol::HeaderBytes + 12);
        const QByteArray openRequest = QByteArray::number(Protocol::HeaderBytes + pdf.size());
        QByteArray script;
        if (view) {
            // Opened and drawn together, then it spends while it waits.
            script = "head -c " + openRequest + " > /dev/null; head -c " + drawRequest + " > /dev/null; cat '" + opened
                + "' '" + page + "'; " + spendingCpu(spentMs);
        } else {
            script = "head -c " + openRequest + " > /dev/null; cat '" + opened + "'; head -c " + drawRequest
                + " > /dev/null; " + spendingCpu(limits.cpuMilliseconds + spentMs)
                + (ended ? "" : "cat '" + page + "'; ");
        }
        PdfHelper::setProgram(standInProgram(StandIn { {}, true, {}, script }));
        constexpr int Patience = 30000; // for a loaded machine; it needs two seconds at most
        if (view) {
            PdfRenderSession session;
            QSignalSpy drawn(&session, &PdfRenderSession::pageDrawn);
            QSignalSpy failed(&session, &PdfRenderSession::failed);
            QSignalSpy pageFailed(&session, &PdfRenderSession::pageFailed);
            session.open(pdf, QSize(PdfHelper::PageWidth, 0));
            QVERIFY(QTest::qWaitFor([&] { return !drawn.isEmpty(); }, Patience));
            QVERIFY2(QTest::qWaitFor([] { return PdfHelper::runningCount() == 0; }, Patience),
                "the helper spent on while it waited");
            QVERIFY(failed.isEmpty());
            QVERIFY(pageFailed.isEmpty());
            return;
        }
        const std::optional<PdfHelper::Checked> checked = checkedOnAWorker(pdf, Patience);
        QVERIFY2(checked, "the helper held its request");
        QCOMPARE(checked->decided, !ended);
        QCOMPARE(checked->verdict, ended ? Verdict::unreadable : Verdict::fine);
    }

    // A helper that runs out of memory refuses its document as too large, whoever would have
    // caught the failure: here the re-writing joins a page's two streams of 120 MiB each (within
    // the limits of what a page unpacks), which a helper of 512 MiB cannot hold.
    void outOfMemoryIsTooLarge()
    {
        const QByteArray pdf = PictureBombs::pdfPagesJoiningContents(2, qint64(120) << 20);
        QCOMPARE(PdfRewrite::checkLimits(pdf), Verdict::fine);
        const PdfHelper::Rewritten rewritten = PdfHelper::rewrite(pdf);
        QVERIFY(!rewritten.pdf);
        QVERIFY(rewritten.decided);
        QCOMPARE(rewritten.verdict, Verdict::tooLarge);
    }

    // The kit waits for a re-write only as long as the pages the pick judged may take, whatever
    // the helper says the document has: a helper that says a one-page document has 500 pages, then
    // spins, is ended once it spent what one page's measure and re-write may take, and a grace
    // (1.2 s here), not what 500 pages' may (57 s).
    void rewriteWaitsForThePagesThePickJudged()
    {
        PdfHelper::Limits limits;
        limits.cpuMilliseconds = 100;
        PdfHelper::setLimits(limits);
        const QByteArray pdf = PictureBombs::pdfWithPages(1);
        PdfHelper::setProgram(standInProgram(
            StandIn { openedAnswer(1, StripPage) + pageAnswer(0, StripPage) + answer(Protocol::Answer::measured, {}),
                true, {} }));
        const PdfHelper::Checked picked = PdfHelper::check(pdf, {}, {}, PdfHelper::Extent::everyPage);
        QCOMPARE(picked.verdict, Verdict::fine);
        QCOMPARE(picked.pageCount, 1);
        QVERIFY(noHelperLeft());

        PdfHelper::setProgram(standInProgram(
            StandIn { openedAnswer(PdfRewrite::MaxPages, StripPage), false, {}, "while :; do :; done" }));
        struct Asked
        {
            std::atomic_bool done = false;
            PdfHelper::Rewritten rewritten;
        };
        auto asked = std::make_shared<Asked>();
        auto cancelled = std::make_shared<std::atomic_bool>(false);
        Background::start([pdf, cancelled, asked] {
            asked->rewritten = PdfHelper::rewrite(pdf, cancelled);
            asked->done = true;
        });
        // Judged by the CPU time it was let spend.
        double mostSpent = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (qint64 id : PdfHelper::runningProcessIds())
                    mostSpent = std::max(mostSpent, cpuSecondsOf(id));
                return asked->done.load() || mostSpent > 10;
            },
            120000));
        *cancelled = true;
        QVERIFY(QTest::qWaitFor([&] { return asked->done.load(); }, 5000));
        QVERIFY2(mostSpent < 10, qPrintable(QString::number(mostSpent)));
        QVERIFY(!asked->rewritten.decided);
        QVERIFY(!asked->rewritten.pdf);
    }

    // Where the kit kept no verdict of its own for a document, the pages its helper says it has
    // bound the wait for its measure no further than the helper's whole life's CPU time, which
    // the kit set: a helper (code inside, its timers set aside) that says it has 500 pages and
    // spins is ended past its life (1 s here, and a grace), not past 560 answers (4.5 s).
    void measureTrustsNoCountOfTheHelpers()
    {
        PdfHelper::Limits limits;
        limits.cpuMilliseconds = 8;
        PdfHelper::setLimits(limits);
        const qint64 life = Protocol::lifetimeCpuSeconds(limits.cpuMilliseconds) * 1000;
        const qint64 saidPages = PdfRewrite::MaxPages;
        const qint64 asSaid
            = limits.cpuMilliseconds * saidPages + Protocol::rewriteCpuMilliseconds(limits.cpuMilliseconds, saidPages);
        QVERIFY(life + 1000 < asSaid);
        PdfHelper::setProgram(
            standInProgram(StandIn { openedAnswer(PdfRewrite::MaxPages, StripPage) + pageAnswer(0, StripPage), false,
                {}, "while :; do :; done" }));
        const QByteArray pdf = PictureBombs::pdfWithPages(1);
        auto checked = std::make_shared<PdfHelper::Checked>();
        bool ended = false;
        const double spent = mostSpentWhile(
            [pdf, checked](const PdfHelper::CancelFlag &cancelled) {
                *checked = PdfHelper::check(pdf, cancelled, {}, PdfHelper::Extent::everyPage);
            },
            double(life + Protocol::BackstopCpuMilliseconds + asSaid) / 2000, &ended);
        QVERIFY2(ended, qPrintable(QString::number(spent)));
        QVERIFY(!checked->decided);
        QVERIFY(!PdfHelper::knownVerdict(pdf, PdfHelper::Extent::everyPage));
    }

    // A re-write costs about what the pick's measure of the document cost (it does that work
    // again, and writes): a helper that spins as it re-writes a document whose measure cost next
    // to nothing is ended past a few times that and two answers' budgets (0.2 s each here, and a grace),
    // not past what its 17 pages may take (6.8 s). No verdict comes of that ending.
    void rewriteBoundedByThePicksMeasure()
    {
        PdfHelper::Limits limits;
        limits.cpuMilliseconds = 200;
        PdfHelper::setLimits(limits);
        constexpr int Pages = 17;
        const QByteArray pdf = PictureBombs::pdfWithPages(Pages);
        PdfHelper::setProgram(standInProgram(StandIn {
            openedAnswer(Pages, StripPage) + pageAnswer(0, StripPage) + answer(Protocol::Answer::measured, {}), true,
            {} }));
        const PdfHelper::Checked picked = PdfHelper::check(pdf, {}, {}, PdfHelper::Extent::everyPage);
        QCOMPARE(picked.verdict, Verdict::fine);
        QVERIFY(picked.decided);
        QVERIFY(noHelperLeft());

        PdfHelper::setProgram(
            standInProgram(StandIn { openedAnswer(Pages, StripPage), false, {}, "while :; do :; done" }));
        const double asPages = double(limits.cpuMilliseconds) * Pages * 2 / 1000;
        auto rewritten = std::make_shared<PdfHelper::Rewritten>();
        bool ended = false;
        const double spent = mostSpentWhile(
            [pdf, rewritten](
                const PdfHelper::CancelFlag &cancelled) { *rewritten = PdfHelper::rewrite(pdf, cancelled); },
            asPages / 2, &ended);
        QVERIFY2(ended, qPrintable(QString::number(spent)));
        QVERIFY(!rewritten->decided);
        QVERIFY(!rewritten->pdf);
        // The pick's verdict stands.
        QCOMPARE(PdfHelper::knownVerdict(pdf, PdfHelper::Extent::everyPage)->verdict, Verdict::fine);
    }

    // A measure does the re-writing's work, and is waited for as long as its pages and that work
    // may take: a helper that spends between the pages' budget (with its grace) and that, then
    // answers, is judged. The stand-in reads each request, and rests after spending, so that the
    // kit looks at its CPU time before it answers.
    void measureHasTheRewritingsShare()
    {
        PdfHelper::Limits limits;
        limits.cpuMilliseconds = 20;
        PdfHelper::setLimits(limits);
        constexpr int Pages = 20;
        const qint64 pagesAlone = qint64(limits.cpuMilliseconds) * Pages + Protocol::BackstopCpuMilliseconds;
        const qint64 withTheShare = pagesAlone + Protocol::rewriteCpuMilliseconds(limits.cpuMilliseconds, Pages);
        QVERIFY(withTheShare <= Protocol::lifetimeCpuSeconds(limits.cpuMilliseconds) * 1000);
        const QByteArray pdf = PictureBombs::pdfWithPages(1);
        const QByteArray opened = answersFile("measurer-opened", openedAnswer(Pages, StripPage));
        const QByteArray page = answersFile("measurer-page", pageAnswer(0, StripPage));
        const QByteArray measured = answersFile("measurer-measured", answer(Protocol::Answer::measured, {}));
        const QByteArray script = "head -c " + QByteArray::number(Protocol::HeaderBytes + pdf.size())
            + " > /dev/null; cat '" + opened + "'; head -c " + QByteArray::number(Protocol::HeaderBytes + 12)
            + " > /dev/null; cat '" + page + "'; head -c " + QByteArray::number(Protocol::HeaderBytes)
            + " > /dev/null; " + spendingCpu((pagesAlone + withTheShare) / 2) + "sleep 1; cat '" + measured + "'; ";
        PdfHelper::setProgram(standInProgram(StandIn { {}, true, {}, script }));
        const PdfHelper::Checked checked = PdfHelper::check(pdf, {}, {}, PdfHelper::Extent::everyPage);
        QVERIFY(checked.decided);
        QCOMPARE(checked.verdict, Verdict::fine);
        QCOMPARE(checked.pageCount, Pages);
    }

    // The time a helper was at work is read from the kernel's count of its time on and waiting
    // for a processor; a kernel built without that count shows zero for every process, and a
    // system may have no such file: the CPU time is read then, so a helper at work is not taken
    // for idle. Read here of this process, which has run.
    void busyTimeWithoutTheKernelsCount_data()
    {
        QTest::addColumn<QByteArray>("count"); // the file's content; empty: no file
        QTest::addColumn<qint64>("busy"); // -1: this process's CPU time
        QTest::newRow("a kernel that counts") << QByteArray("5000000000 3000000000 10\n") << qint64(8000);
        QTest::newRow("a kernel that keeps no count") << QByteArray("0 0 0\n") << qint64(-1);
        QTest::newRow("no count at all") << QByteArray() << qint64(-1);
    }

    void busyTimeWithoutTheKernelsCount()
    {
        QFETCH(QByteArray, count);
        QFETCH(qint64, busy);
        const QString file = m_folder.filePath(QStringLiteral("schedstat-%1"));
        const qint64 self = QCoreApplication::applicationPid();
        QFile::remove(file.arg(self));
        if (!count.isEmpty())
            QVERIFY(!answersFile(QStringLiteral("schedstat-%1").arg(self), count).isEmpty());
        PdfHelper::Process::setScheduleFile(file);
        const auto restore = qScopeGuard([] { PdfHelper::Process::setScheduleFile({}); });
        const std::optional<qint64> before = PdfHelper::Process::cpuMilliseconds(self);
        const std::optional<qint64> read = PdfHelper::Process::busyMilliseconds(self);
        const std::optional<qint64> after = PdfHelper::Process::cpuMilliseconds(self);
        QVERIFY(before && read && after);
        QVERIFY(*before > 0);
        if (busy >= 0)
            QCOMPARE(*read, busy);
        else
            QVERIFY2(*read >= *before && *read <= *after, qPrintable(QString::number(*read)));
    }

    // The CPU time the kit reads of a helper is its user and its system time: a process that
    // spent some of each, then sleeps, reads as the kernel counts both.
    void helperCpuTimeIsUserAndSystem()
    {
        QProcess spender;
        spender.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), spendingCpu(600) + "exec sleep 60" });
        QVERIFY(spender.waitForStarted(5000));
        const auto end = qScopeGuard([&spender] {
            spender.kill();
            spender.waitForFinished(5000);
        });
        const qint64 id = spender.processId();
        QList<QByteArray> stat;
        QVERIFY(QTest::qWaitFor(
            [&] {
                stat = Testing::processStat(id);
                return stat.value(11).toLongLong() + stat.value(12).toLongLong() >= 60 * sysconf(_SC_CLK_TCK) / 100
                    && QFileInfo(QStringLiteral("/proc/%1/exe").arg(id)).symLinkTarget().endsWith("sleep");
            },
            30000));
        stat = Testing::processStat(id);
        const qint64 user = stat.value(11).toLongLong() * 1000 / sysconf(_SC_CLK_TCK);
        const qint64 system = stat.value(12).toLongLong() * 1000 / sysconf(_SC_CLK_TCK);
        // Reading /proc over and over: about as much of each.
        QVERIFY2(user >= 100 && system >= 100, qPrintable(QStringLiteral("%1 %2").arg(user).arg(system)));
        const std::optional<qint64> read = PdfHelper::Process::cpuMilliseconds(id);
        QVERIFY(read);
        QVERIFY2(qAbs(*read - (user + system)) <= 20,
            qPrintable(QStringLiteral("%1 %2 %3").arg(*read).arg(user).arg(system)));
    }

    // A helper that exits with a code that says its readers are unfit for this system, once it
    // has answered (its document's doing: only the warm-up, before any answer, says so), plants
    // no line in the log, for a view or a check; before any answer, it does.
    void unfitExitAfterAnAnswerNotLogged_data()
    {
        QTest::addColumn<bool>("view");
        QTest::newRow("a view") << true;
        QTest::newRow("a check") << false;
    }

    void unfitExitAfterAnAnswerNotLogged()
    {
        QFETCH(bool, view);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("PdfHelper: the PDF helper's readers")));
        const QByteArray unfitExit = "exit " + QByteArray::number(Protocol::UnfitExitBase + SIGABRT);
        PdfHelper::setProgram(standInProgram(StandIn { openedAnswer(1, StripPage), false, {}, unfitExit }));
        const QByteArray pdf = PictureBombs::smallPdf();
        if (view) {
            PdfRenderSession session;
            QSignalSpy pageFailed(&session, &PdfRenderSession::pageFailed);
            session.open(pdf, QSize(PdfHelper::PageWidth, 0));
            QVERIFY(pageFailed.wait(10000));
        } else {
            QVERIFY(!PdfHelper::check(pdf).decided);
        }
        QVERIFY(noHelperLeft());
    }

    void unfitExitBeforeAnyAnswerLogged()
    {
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("readers crash under its confinement on this system \\(signal 6")));
        const QByteArray unfitExit = "exit " + QByteArray::number(Protocol::UnfitExitBase + SIGABRT);
        PdfHelper::setProgram(standInProgram(StandIn { {}, false, {}, unfitExit }));
        QVERIFY(!PdfHelper::check(PictureBombs::smallPdf()).decided);
    }

    // A view's watchdog ends only a helper that makes no real progress: one at work for several of
    // the watchdog's periods (three of its CPU time, more on a busy machine's clock) draws its page.
    void sessionWaitsForAHelperAtWork()
    {
        PdfHelper::Limits limits;
        limits.answerMilliseconds = 400;
        PdfHelper::setLimits(limits);
        // Its work before it answers, then it waits as a helper does.
        PdfHelper::setProgram(standInProgram(StandIn {
            openedAnswer(1, StripPage) + pageAnswer(0, StripPage), true, spendingCpu(3 * limits.answerMilliseconds) }));
        PdfRenderSession session;
        QSignalSpy drawn(&session, &PdfRenderSession::pageDrawn);
        QSignalSpy failed(&session, &PdfRenderSession::failed);
        session.open(PictureBombs::smallPdf(), QSize(PdfHelper::PageWidth, 0));
        QVERIFY(QTest::qWaitFor([&] { return !drawn.isEmpty() || !failed.isEmpty(); }, 30000));
        QVERIFY(failed.isEmpty());
        QCOMPARE(drawn.size(), 1);
    }

    void sessionDrawsThePagesAsked()
    {
        PdfRenderSession session;
        QSignalSpy opened(&session, &PdfRenderSession::opened);
        QSignalSpy drawn(&session, &PdfRenderSession::pageDrawn);
        session.open(PictureBombs::smallPdf(3));
        QVERIFY(opened.wait(10000));
        QCOMPARE(session.pagePoints().size(), 3);
        session.draw(2, QSize(300, 0));
        session.draw(0, QSize(100, 100));
        QVERIFY(QTest::qWaitFor([&] { return drawn.size() == 2; }, 10000));
        QCOMPARE(drawn.at(0).at(0).toInt(), 2);
        QCOMPARE(drawn.at(0).at(1).value<QImage>().width(), 300);
        QCOMPARE(drawn.at(1).at(0).toInt(), 0);
        const QImage fitted = drawn.at(1).at(1).value<QImage>();
        QVERIFY(fitted.width() <= 100 && fitted.height() <= 100 && qMax(fitted.width(), fitted.height()) >= 99);
        QVERIFY(!session.isBusy());
    }

    // Going away while the helper draws costs the main thread nothing: the helper is killed
    // and reaped later.
    void sessionGoesAtOnceWhileDrawing()
    {
        PdfHelper::Limits patient;
        patient.answerMilliseconds = 60000;
        PdfHelper::setLimits(patient);
        auto session = std::make_unique<PdfRenderSession>();
        QSignalSpy opened(session.get(), &PdfRenderSession::opened);
        session->open(helperFixture("pdf-bomb-nested-forms-depth16-3KB.pdf"));
        QVERIFY(opened.wait(10000));
        session->draw(0, QSize(PdfHelper::PageWidth, 0));
        QTest::qWait(300);
        QVERIFY(session->requestInFlight());
        QElapsedTimer clock;
        clock.start();
        session.reset();
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(noHelperLeft());
    }

    // A page that draws slowly, or not at all this time, changes nothing about its document: the
    // verdict of the check stands, and the next draw may work.
    void lateDrawKeepsTheVerdict()
    {
        const QByteArray slow = ordinaryPdf("slow-page-300000-operations.pdf");
        QVERIFY(!slow.isEmpty());
        const PdfHelper::Checked first = PdfHelper::check(slow);
        QCOMPARE(first.verdict, Verdict::fine);
        QVERIFY(first.decided);
        // The draw's helper hangs this time, and the watchdog ends it.
        PdfHelper::Limits hurried;
        hurried.answerMilliseconds = 200;
        PdfHelper::setLimits(hurried);
        PdfHelper::setProgram(standInProgram(StandIn { {}, true, {} }));
        Verdict drawn = Verdict::fine;
        QVERIFY(PdfHelper::drawPage(slow, 0, QSize(PdfHelper::PageWidth, 0), &drawn).isNull());
        QCOMPARE(PdfHelper::check(slow).verdict, Verdict::fine);
        QCOMPARE(PdfHelper::knownVerdict(slow)->verdict, Verdict::fine);
        // Judged afresh by a helper that hangs: no verdict at all, not a refusal.
        PdfHelper::stopAll();
        const PdfHelper::Checked hurriedCheck = PdfHelper::check(slow);
        QVERIFY(!hurriedCheck.decided);
        QVERIFY(!PdfHelper::knownVerdict(slow));
    }

    // The budget is CPU time: the same heavy page gets the same verdict on a quiet machine and
    // on one whose every core is busy.
    void verdictIndependentOfLoad()
    {
        const QByteArray slow = ordinaryPdf("slow-page-300000-operations.pdf");
        const QByteArray forms = helperFixture("pdf-bomb-nested-forms-depth16-3KB.pdf");
        QCOMPARE(PdfHelper::check(slow).verdict, Verdict::fine);
        QCOMPARE(PdfHelper::check(forms).verdict, Verdict::tooLarge);
        PdfHelper::stopAll();
        // The watchdog is for a helper that hangs; here the machine is only slow.
        PdfHelper::Limits patient;
        patient.answerMilliseconds = 180000;
        PdfHelper::setLimits(patient);
        std::atomic_bool stop = false;
        QList<QThread *> busy;
        for (int core = 0; core < 2 * QThread::idealThreadCount(); ++core) {
            busy.append(QThread::create([&stop] {
                volatile quint64 spin = 0;
                while (!stop.load())
                    spin = spin + 1;
            }));
            busy.last()->start();
        }
        const PdfHelper::Checked loadedSlow = PdfHelper::check(slow);
        const PdfHelper::Checked loadedForms = PdfHelper::check(forms);
        stop = true;
        for (QThread *thread : std::as_const(busy)) {
            thread->wait();
            delete thread;
        }
        QCOMPARE(loadedSlow.verdict, Verdict::fine);
        QVERIFY(loadedSlow.decided);
        QCOMPARE(loadedForms.verdict, Verdict::tooLarge);
        QVERIFY(loadedForms.decided);
    }

    // The CPU budget is each answer's own: a helper may spend more than one budget over several
    // pages (fifteen draws of the heavy page), as long as no page needs more than one.
    void budgetIsEachAnswers()
    {
        PdfHelper::Limits tight;
        // Several times the first draw's cost (which also measures the page, about half a second
        // alone), which a machine running two tests a core can double; fifteen draws still cost
        // twice it.
        tight.cpuMilliseconds = 3000;
        tight.answerMilliseconds = 120000;
        PdfHelper::setLimits(tight);
        PdfRenderSession session;
        QSignalSpy drawn(&session, &PdfRenderSession::pageDrawn);
        QSignalSpy pageFailed(&session, &PdfRenderSession::pageFailed);
        QSignalSpy failed(&session, &PdfRenderSession::failed);
        session.open(ordinaryPdf("slow-page-300000-operations.pdf"), QSize(PdfHelper::PageWidth, 0));
        QVERIFY(QTest::qWaitFor([&] { return !drawn.isEmpty() || !pageFailed.isEmpty() || !failed.isEmpty(); }, 60000));
        QCOMPARE(drawn.size(), 1);
        for (int again = 0; again < 14; ++again)
            session.draw(0, QSize(PdfHelper::PageWidth - 1 - again, 0));
        QVERIFY(
            QTest::qWaitFor([&] { return drawn.size() == 15 || !pageFailed.isEmpty() || !failed.isEmpty(); }, 120000));
        QCOMPARE(drawn.size(), 15);
        const QList<qint64> ids = PdfHelper::runningProcessIds();
        QCOMPARE(ids.size(), 1);
        const double cpuSeconds = cpuSecondsOf(ids.first());
        QVERIFY2(cpuSeconds > tight.cpuMilliseconds / 1000.0, // more than one budget in all
            qPrintable(QString::number(cpuSeconds)));
    }

    // Each answer's budget is exactly its own CPU time, whatever the helper used before it: the
    // heavy page, drawn first by a fresh helper each time, is refused in every run under a budget
    // well below what it costs, and drawn in every run under one well above.
    void budgetIsExact()
    {
        const QByteArray slow = ordinaryPdf("slow-page-300000-operations.pdf");
        QVERIFY(!slow.isEmpty());
        double cost = 0;
        QCOMPARE(drawnUnderBudget(slow, 30000, &cost), Verdict::fine);
        QVERIFY2(cost >= 0.1, qPrintable(QString::number(cost)));
        const int well = 3;
        for (int run = 0; run < 3; ++run) {
            QCOMPARE(drawnUnderBudget(slow, int(cost * 1000 / well)), Verdict::tooLarge);
            QCOMPARE(drawnUnderBudget(slow, int(cost * 1000 * well)), Verdict::fine);
        }
    }

    // Every page is measured within a budget of its own: pages that together cost more than one
    // budget pass, a page that costs more than one alone is refused.
    void measureBudgetIsEachPages()
    {
        constexpr int Pages = 8;
        const QByteArray pages = pdfOfPagesUnpacking(Pages, qint64(48) << 20);
        double cost = 0;
        QCOMPARE(measuredUnderBudget(pages, 60000, &cost), Verdict::fine);
        const double pageCost = cost / Pages;
        qInfo("measuring a page costs %.3f s", pageCost);
        QVERIFY2(pageCost >= 0.03, qPrintable(QString::number(pageCost)));
        const int well = 3;
        QCOMPARE(measuredUnderBudget(pages, int(pageCost * 1000 * well)), Verdict::fine);
        QCOMPARE(measuredUnderBudget(pdfOfPagesUnpacking(1, qint64(48) << 20), int(pageCost * 1000 / well)),
            Verdict::tooLarge);
    }

    // A long document is judged by its structure and first page: accepted whatever its length,
    // and a view shows its first page while the others wait until they are wanted.
    void longDocumentFirstPageFirst()
    {
        const QByteArray statement = ordinaryPdf("text-500-pages.pdf");
        const PdfHelper::Checked checked = PdfHelper::check(statement, {}, QSize(400, 0));
        QCOMPARE(checked.verdict, Verdict::fine);
        QCOMPARE(checked.pageCount, 500);
        // Only the first page was read for it; the others' sizes come when they are wanted.
        const QList<QSizeF> prepared = PdfHelper::preparedFirstPage(statement)->pagePoints;
        QCOMPARE(prepared.size(), 500);
        QVERIFY(!prepared.first().isEmpty());
        QVERIFY(prepared.last().isEmpty());

        PdfRenderSession session;
        QSignalSpy drawn(&session, &PdfRenderSession::pageDrawn);
        QSignalSpy sized(&session, &PdfRenderSession::sized);
        session.open(statement, QSize(400, 0));
        QVERIFY(drawn.wait(10000));
        QCOMPARE(drawn.constFirst().constFirst().toInt(), 0);
        session.draw(499, QSize(400, 0));
        QVERIFY(QTest::qWaitFor([&] { return drawn.size() == 2; }, 10000));
        QCOMPARE(drawn.at(1).constFirst().toInt(), 499);
        QCOMPARE(sized.size(), 1);
        QCOMPARE(session.pagePoints().last(), prepared.first());
    }

    // What only the later pages of a document have is read when they are wanted, never at its
    // opening: a second page over the largest side PDF allows leaves the first page shown (and a
    // proof, which goes as it is, accepted); the pages without a size fail alone; every page
    // measured refuses it.
    void laterPagesReadWhenWanted()
    {
        QList<QByteArray> objects { "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 3/Kids[3 0 R 4 0 R 5 0 R]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 6 0 R>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 20000 200]/Contents 6 0 R>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 6 0 R>>" };
        objects.append("<</Length 24>>stream\n0 0 1 rg 0 0 90 90 re f\nendstream");
        const QByteArray pdf = PictureBombs::pdfFromObjects(objects);
        const PdfHelper::Checked first = PdfHelper::check(pdf, {}, QSize(300, 0));
        QVERIFY(first.decided);
        QCOMPARE(first.verdict, Verdict::fine);
        QCOMPARE(first.pageCount, 3);
        const PdfHelper::Checked every = PdfHelper::check(pdf, {}, {}, PdfHelper::Extent::everyPage);
        QVERIFY(every.decided);
        QCOMPARE(every.verdict, Verdict::tooLarge);

        PdfRenderSession session;
        QSignalSpy drawn(&session, &PdfRenderSession::pageDrawn);
        QSignalSpy pageFailed(&session, &PdfRenderSession::pageFailed);
        QSignalSpy failed(&session, &PdfRenderSession::failed);
        session.open(pdf, QSize(300, 0));
        QVERIFY(drawn.wait(10000));
        session.draw(2, QSize(300, 0));
        QVERIFY(QTest::qWaitFor([&] { return !pageFailed.isEmpty(); }, 10000));
        QCOMPARE(pageFailed.constFirst().at(0).toInt(), 2);
        QCOMPARE(pageFailed.constFirst().at(1).value<Verdict>(), Verdict::tooLarge);
        QVERIFY(failed.isEmpty());
        QCOMPARE(drawn.size(), 1);
    }

    // Whoever asks (workers, views), no more than two helpers run; a view's request waits for a
    // slot and starts when one frees.
    void twoHelpersAtMost()
    {
        PdfHelper::Limits patient;
        patient.answerMilliseconds = 60000;
        PdfHelper::setLimits(patient);
        PdfHelper::setProgram(standInProgram(StandIn { {}, true, {} }));
        auto cancelled = std::make_shared<std::atomic_bool>(false);
        std::atomic<int> ended = 0;
        for (int asker = 0; asker < 3; ++asker) {
            Background::start([cancelled, asker, &ended] {
                PdfHelper::check(PictureBombs::pdfWithPages(asker + 1), cancelled);
                ++ended;
            });
        }
        PdfRenderSession session;
        session.open(PictureBombs::pdfWithPages(7));
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::runningCount() == 2; }, 5000));
        int most = 0;
        for (int look = 0; look < 20; ++look) {
            most = qMax(most, PdfHelper::runningCount());
            QTest::qWait(20);
        }
        QCOMPARE(most, 2);
        QCOMPARE(PdfHelper::Process::Slots::inUse(), 2);
        // The workers give up; the view's request is the next to run.
        *cancelled = true;
        QVERIFY(QTest::qWaitFor([&] { return ended == 3; }, 5000));
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::runningCount() == 1; }, 5000));
        session.stop();
        QVERIFY(noHelperLeft());
        QCOMPARE(PdfHelper::Process::Slots::inUse(), 0);
    }

    // A slot that frees while a view and a worker both wait goes to the view, which a person is
    // looking at; the worker gets the next one.
    void freedSlotGoesToTheWaitingView()
    {
        namespace Slots = PdfHelper::Process::Slots;
        QVERIFY(Slots::tryAcquire());
        QVERIFY(Slots::tryAcquire());
        struct Waiting
        {
            std::atomic_bool asking = false;
            std::atomic_bool workerHolds = false;
            std::atomic_bool giveUp = false;
            std::atomic_bool workerDone = false;
            bool viewHolds = false;
            int heldHere = 2;
        };
        auto waiting = std::make_shared<Waiting>();
        Background::start([waiting] {
            waiting->asking = true;
            waiting->workerHolds = Slots::acquire([waiting] { return waiting->giveUp.load(); });
            waiting->workerDone = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return waiting->asking.load(); }, 5000));
        QTest::qWait(100); // the worker waits for a slot
        const Slots::Ticket ticket = Slots::acquireLater([waiting] { waiting->viewHolds = true; });
        // Whatever happens, every slot taken here is given back.
        const auto giveBack = qScopeGuard([&] {
            Slots::cancel(ticket);
            waiting->giveUp = true;
            (void)QTest::qWaitFor([&] { return waiting->workerDone.load(); }, 5000);
            const int held = waiting->heldHere + int(waiting->viewHolds) + int(waiting->workerHolds.load());
            for (int slot = 0; slot < held; ++slot)
                Slots::release();
        });
        QVERIFY(ticket);

        --waiting->heldHere;
        Slots::release();
        QVERIFY(QTest::qWaitFor([&] { return waiting->viewHolds; }, 5000));
        QVERIFY(!waiting->workerHolds);
        QCOMPARE(Slots::inUse(), 2);

        --waiting->heldHere;
        Slots::release();
        QVERIFY(QTest::qWaitFor([&] { return waiting->workerHolds.load(); }, 5000));
        QCOMPARE(Slots::inUse(), 2);
    }

    // The same bytes asked for twice at once are judged by one helper; the second asker gets the
    // first one's verdict.
    void sameBytesJudgedOnce()
    {
        const QString starts = m_folder.filePath("starts");
        QFile::remove(starts);
        PdfHelper::setProgram(standInProgram(StandIn { openedAnswer(1, StripPage) + pageAnswer(0, StripPage), false,
            "echo started >> '" + QFile::encodeName(starts) + "'; sleep 0.5" }));
        const QByteArray pdf = PictureBombs::pdfWithPages(2);
        std::atomic<int> fine = 0;
        for (int asker = 0; asker < 2; ++asker) {
            Background::start([&pdf, &fine] {
                const PdfHelper::Checked checked = PdfHelper::check(pdf);
                if (checked.decided && checked.verdict == Verdict::fine)
                    ++fine;
            });
        }
        QVERIFY(QTest::qWaitFor([&] { return fine == 2; }, 10000));
        QFile started(starts);
        QVERIFY(started.open(QIODevice::ReadOnly));
        QCOMPARE(started.readAll(), QByteArray("started\n"));
    }

    // A second asker of bytes being judged waits for the first one's verdict, but only while it
    // still wants it: cancelled, it returns at once, undecided, and the first goes on.
    void cancelledSecondAskerLeavesAtOnce()
    {
        PdfHelper::Limits patient;
        patient.answerMilliseconds = 60000;
        PdfHelper::setLimits(patient);
        PdfHelper::setProgram(standInProgram(StandIn { {}, true, {} })); // never answers
        const QByteArray pdf = PictureBombs::pdfWithPages(2);
        struct Asker
        {
            PdfHelper::CancelFlag cancelled = std::make_shared<std::atomic_bool>(false);
            std::atomic_bool done = false;
            std::atomic_bool decided = true;
        };
        const auto ask = [&pdf](const std::shared_ptr<Asker> &asker) {
            Background::start([pdf, asker] {
                asker->decided = PdfHelper::check(pdf, asker->cancelled).decided;
                asker->done = true;
            });
        };
        const auto first = std::make_shared<Asker>();
        const auto second = std::make_shared<Asker>();
        ask(first);
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::runningCount() == 1; }, 5000));
        ask(second);
        QTest::qWait(200);
        QVERIFY(!second->done); // it waits for the first one's verdict
        QCOMPARE(PdfHelper::runningCount(), 1);

        *second->cancelled = true;
        QVERIFY(QTest::qWaitFor([&] { return second->done.load(); }, 5000));
        QVERIFY(!second->decided);
        QVERIFY(!first->done);
        QCOMPARE(PdfHelper::runningCount(), 1);
        *first->cancelled = true;
        QVERIFY(QTest::qWaitFor([&] { return first->done.load(); }, 5000));
        QVERIFY(!first->decided);
        QVERIFY(!PdfHelper::knownVerdict(pdf));
    }

    // A helper ends with the process that started it, also when that process is killed outright:
    // idle, and busy drawing a page that takes long, which no end of its input would stop.
    void helperEndsWithItsParent_data()
    {
        QTest::addColumn<bool>("view");
        QTest::addColumn<bool>("busy");
        QTest::newRow("a view's helper") << true << false;
        QTest::newRow("a worker's helper") << false << false;
        QTest::newRow("a view's helper drawing") << true << true;
        QTest::newRow("a worker's helper drawing") << false << true;
    }

    void helperEndsWithItsParent()
    {
        QFETCH(bool, view);
        QFETCH(bool, busy);
        // The page takes many seconds of CPU time, within bounds generous enough to let it.
        PdfHelper::Limits generous;
        generous.cpuMilliseconds = 300000;
        generous.answerMilliseconds = 600000;
        PdfHelper::setLimits(generous);
        const QByteArray pdf = helperFixture("pdf-bomb-nested-forms-depth16-3KB.pdf");
        QVERIFY(!pdf.isEmpty());
        const QByteArray requests = PdfHelper::Process::openHeader(Crypto::sha256(pdf), quint32(pdf.size())) + pdf
            + PdfHelper::Process::numbersRequest(Protocol::Request::draw, { 0, quint32(PdfHelper::PageWidth), 0 });
        int channel[2];
        QVERIFY(pipe(channel) == 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(channel[0]);
            qint64 id = 0;
            QProcess helper;
            if (view) {
                PdfHelper::Process::start(helper);
                id = helper.waitForStarted(5000) ? helper.processId() : 0;
                // Once it has answered the opening, it draws.
                if (busy && id > 0) {
                    helper.write(requests);
                    if (!helper.waitForBytesWritten(10000) || !helper.waitForReadyRead(10000))
                        id = 0;
                }
            } else if (PdfHelper::Process::Slots::tryAcquire()) {
                // Left running on purpose: the process that owns it is about to be killed.
                PdfHelper::SpawnedHelper *spawned = PdfHelper::SpawnedHelper::start().release();
                id = spawned ? spawned->id() : 0;
                bool ended = false;
                if (busy && id > 0 && (!spawned->write(requests) || spawned->read(10000, &ended).isEmpty()))
                    id = 0;
            }
            if (::write(channel[1], &id, sizeof id) != sizeof id)
                _exit(1);
            for (;;)
                pause();
        }
        ::close(channel[1]);
        qint64 helperId = 0;
        const bool read = ::read(channel[0], &helperId, sizeof helperId) == sizeof helperId;
        ::close(channel[0]);
        bool childKilled = false;
        const auto killChild = [&] {
            ::kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            childKilled = true;
        };
        // Nothing is left behind by a failure: no child, no helper drawing on.
        const auto leftBehind = qScopeGuard([&] {
            if (!childKilled)
                killChild();
            if (helperId > 0 && !processGone(helperId))
                ::kill(-pid_t(helperId), SIGKILL);
        });
        QVERIFY(read && helperId > 0);
        QTest::qWait(100);
        QVERIFY(!processGone(helperId));
        killChild();
        QVERIFY(QTest::qWaitFor([helperId] { return processGone(helperId); }, 3000));
    }

    // Stopping a helper also ends what it started, and a helper stopped before it got going (or
    // that could not start) is reaped all the same.
    void stoppedHelpersLeaveNothing_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("stopped in the turn it started") << false;
        QTest::newRow("program missing") << true;
    }

    void stoppedHelpersLeaveNothing()
    {
        QFETCH(bool, missing);
        PdfHelper::setProgram(missing ? m_folder.filePath("no-such-helper") : standInProgram(StandIn { {}, true, {} }));
        for (int round = 0; round < 3; ++round) {
            PdfRenderSession session;
            session.open(PictureBombs::smallPdf());
            session.stop();
        }
        QVERIFY(noHelperLeft());
        QCOMPARE(PdfHelper::Process::Slots::inUse(), 0);
    }

    // Ending a helper ends what it started too: a view's helper, and a worker's.
    void childOfAStoppedHelperEnds_data()
    {
        QTest::addColumn<bool>("view");
        QTest::newRow("a view's helper") << true;
        QTest::newRow("a worker's helper") << false;
    }

    void childOfAStoppedHelperEnds()
    {
        QFETCH(bool, view);
        const QString childFile = m_folder.filePath("child");
        QFile::remove(childFile);
        PdfHelper::setProgram(
            standInProgram(StandIn { {}, true, "sleep 60 & echo $! > '" + QFile::encodeName(childFile) + "'" }));
        PdfRenderSession session;
        auto cancelled = std::make_shared<std::atomic_bool>(false);
        std::atomic_bool ended = false;
        if (view) {
            session.open(PictureBombs::smallPdf());
        } else {
            Background::start([cancelled, &ended] {
                PdfHelper::check(PictureBombs::smallPdf(), cancelled);
                ended = true;
            });
        }
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(childFile).size() > 0; }, 5000));
        QFile file(childFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 childId = file.readAll().trimmed().toLongLong();
        QVERIFY(childId > 0 && !processGone(childId));
        session.stop();
        *cancelled = true;
        QVERIFY(QTest::qWaitFor([childId] { return processGone(childId); }, 3000));
        QVERIFY(view || QTest::qWaitFor([&] { return ended.load(); }, 3000));
        QVERIFY(noHelperLeft());
    }

    // A helper started while the person chooses a file is the next check's: no second one
    // starts for it; one nobody took ends when no file comes, or at the teardown.
    void helperStartedAhead()
    {
        PdfHelper::startSpare();
        PdfHelper::startSpare(); // one waits at most
        QCOMPARE(PdfHelper::runningCount(), 1);
        const QList<qint64> ahead = PdfHelper::runningProcessIds();
        QTest::qWait(200);
        std::atomic_bool done = false;
        QList<qint64> during;
        Background::start([&done] {
            PdfHelper::check(PictureBombs::pdfWithPages(2), {}, QSize(100, 0));
            done = true;
        });
        while (!done.load()) {
            for (qint64 id : PdfHelper::runningProcessIds()) {
                if (!during.contains(id))
                    during.append(id);
            }
            QTest::qWait(1);
        }
        QCOMPARE(during, ahead);
        QCOMPARE(PdfHelper::knownVerdict(PictureBombs::pdfWithPages(2))->verdict, Verdict::fine);
        QVERIFY(noHelperLeft());
        PdfHelper::startSpare();
        QCOMPARE(PdfHelper::runningCount(), 1);
        PdfHelper::dropSpare();
        QVERIFY(noHelperLeft());
        PdfHelper::startSpare();
        PdfHelper::stopAll();
        QVERIFY(noHelperLeft());
        QCOMPARE(PdfHelper::Process::Slots::inUse(), 0);
    }

    // A helper started ahead that ended while it waited is not the next check's: a fresh one
    // judges the document, and the verdict is the document's.
    void spareThatEndedIsNotUsed()
    {
        const QString starts = m_folder.filePath("spare-starts");
        QFile::remove(starts);
        PdfHelper::setProgram(standInProgram(StandIn { {}, false,
            "echo started >> '" + QFile::encodeName(starts) + "'; exec '"
                + QFile::encodeName(PdfHelper::defaultProgram()) + "' \"$@\"" }));
        PdfHelper::startSpare();
        const QList<qint64> ahead = PdfHelper::runningProcessIds();
        QCOMPARE(ahead.size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(starts).size() > 0; }, 5000));
        ::kill(pid_t(ahead.first()), SIGKILL);
        QVERIFY(QTest::qWaitFor([&] { return processGone(ahead.first()); }, 5000));

        const QByteArray pdf = PictureBombs::pdfWithPages(3);
        const PdfHelper::Checked checked = PdfHelper::check(pdf);
        QVERIFY(checked.decided);
        QCOMPARE(checked.verdict, Verdict::fine);
        QCOMPARE(checked.pageCount, 3);
        QFile started(starts);
        QVERIFY(started.open(QIODevice::ReadOnly));
        QCOMPARE(started.readAll(), QByteArray("started\nstarted\n"));
        QVERIFY(noHelperLeft());
        QCOMPARE(PdfHelper::Process::Slots::inUse(), 0);
    }

    // A helper that cannot be reaped when it is killed (a debugger or tracer holds it, as
    // strace or gdb attached to it would) costs the thread that lets it go no wait, and keeps its
    // place until it is reaped: only then may another start.
    void helperHeldAfterItsKillKeepsItsPlace_data()
    {
        QTest::addColumn<bool>("spare");
        QTest::newRow("a worker's helper ended") << false;
        QTest::newRow("the spare dropped") << true;
    }

    void helperHeldAfterItsKillKeepsItsPlace()
    {
        QFETCH(bool, spare);
        std::unique_ptr<PdfHelper::SpawnedHelper> helper;
        if (spare) {
            PdfHelper::startSpare();
        } else {
            QVERIFY(PdfHelper::Process::Slots::tryAcquire());
            helper = PdfHelper::SpawnedHelper::start();
            QVERIFY(helper);
        }
        QCOMPARE(PdfHelper::runningProcessIds().size(), 1);
        const pid_t id = pid_t(PdfHelper::runningProcessIds().constFirst());
        int attachedPipe[2];
        int letGoPipe[2];
        QVERIFY(pipe(attachedPipe) == 0 && pipe(letGoPipe) == 0);
        const pid_t tracer = fork();
        QVERIFY(tracer >= 0);
        if (tracer == 0) {
            ::close(attachedPipe[0]);
            ::close(letGoPipe[1]);
            const char attached = ptrace(PTRACE_SEIZE, id, nullptr, nullptr) == 0 ? 1 : 0;
            if (::write(attachedPipe[1], &attached, 1) != 1)
                _exit(1);
            char byte = 0;
            while (::read(letGoPipe[0], &byte, 1) < 0 && errno == EINTR) { }
            _exit(0); // its tracee goes back to its parent
        }
        ::close(attachedPipe[1]);
        ::close(letGoPipe[0]);
        auto letGo = qScopeGuard([&] {
            ::close(letGoPipe[1]);
            waitpid(tracer, nullptr, 0);
        });
        char attached = 0;
        const bool told = ::read(attachedPipe[0], &attached, 1) == 1;
        ::close(attachedPipe[0]);
        if (!told || !attached)
            QSKIP("this machine lets no process trace another");

        QElapsedTimer clock;
        clock.start();
        if (spare)
            PdfHelper::dropSpare();
        else
            helper.reset();
        const qint64 took = clock.elapsed();
        // Killed, and held as a zombie by its tracer: not reaped, so it keeps its place.
        QVERIFY(QTest::qWaitFor([id] { return processGone(id); }, 5000));
        QTest::qWait(200);
        QVERIFY2(took < 2500, qPrintable(QString::number(took)));
        QCOMPARE(PdfHelper::Process::Slots::inUse(), 1);
        QCOMPARE(PdfHelper::runningCount(), 1);
        QCOMPARE(PdfHelper::runningProcessIds(), QList<qint64> { id });

        letGo.dismiss();
        ::close(letGoPipe[1]);
        QCOMPARE(waitpid(tracer, nullptr, 0), tracer);
        // Back with its parent, it is reaped and its place is free.
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::Process::Slots::inUse() == 0; }, 5000));
        QVERIFY(noHelperLeft());
        QVERIFY(PdfHelper::runningProcessIds().isEmpty());
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(id)));
    }

    // The helper gets no more of the kit's process than it needs: none of its descriptors, none
    // of its environment; and its own CPU bound holds without being told one.
    void helperGetsLittle()
    {
        qputenv("NIMBRA_TEST_HOST_SECRET", "kept at home");
        const QString inheritedPath = m_folder.filePath("inherited");
        QFile(inheritedPath).open(QIODevice::WriteOnly);
        const int inherited = ::open(QFile::encodeName(inheritedPath).constData(), O_RDONLY); // no close-on-exec
        QVERIFY(inherited > 2);
        const QString environmentFile = m_folder.filePath("environment");
        PdfHelper::setProgram(
            standInProgram(StandIn { {}, true, "env > '" + QFile::encodeName(environmentFile) + "'" }));
        // A view's helper and a worker's alike.
        for (bool view : { true, false }) {
            QFile::remove(environmentFile);
            PdfRenderSession session;
            auto cancelled = std::make_shared<std::atomic_bool>(false);
            if (view)
                session.open(PictureBombs::smallPdf());
            else
                Background::start([cancelled] { PdfHelper::check(PictureBombs::smallPdf(), cancelled); });
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(environmentFile).size() > 0; }, 5000));
            *cancelled = true;
            QTest::qWait(50);
            QFile environment(environmentFile);
            QVERIFY(environment.open(QIODevice::ReadOnly));
            const QByteArray written = environment.readAll();
            QVERIFY2(!written.contains("NIMBRA_TEST_HOST_SECRET"), written.constData());
        }
        QVERIFY(noHelperLeft());
        PdfHelper::setProgram({});

        PdfRenderSession session;
        QSignalSpy opened(&session, &PdfRenderSession::opened);
        session.open(PictureBombs::smallPdf());
        QVERIFY(opened.wait(10000));
        const QList<qint64> ids = PdfHelper::runningProcessIds();
        QCOMPARE(ids.size(), 1);
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(ids.first()));
        QStringList targets;
        for (const QString &descriptor : descriptors.entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
            targets.append(QFile::symLinkTarget(descriptors.filePath(descriptor)));
        QVERIFY(targets.size() >= 3);
        QVERIFY2(!targets.contains(QFileInfo(inheritedPath).canonicalFilePath()), qPrintable(targets.join(' ')));
        ::close(inherited);
        qunsetenv("NIMBRA_TEST_HOST_SECRET");

        // Started bare, the helper bounds its life by its own default.
        QProcess bare;
        bare.start(PdfHelper::program(), {});
        QVERIFY(bare.waitForStarted(5000));
        const QByteArray pdf = PictureBombs::smallPdf();
        bare.write(numbers({ quint32(Protocol::Request::open), Protocol::DigestBytes + quint32(pdf.size()) })
            + Crypto::sha256(pdf) + pdf);
        QVERIFY(bare.waitForReadyRead(10000));
        QCOMPARE(softLimit(bare.processId(), "Max cpu time"),
            Protocol::lifetimeCpuSeconds(Protocol::DefaultCpuSeconds * 1000LL));
        QCOMPARE(softLimit(bare.processId(), "Max address space"), qint64(Protocol::DefaultAddressSpaceMiB) << 20);
        bare.closeWriteChannel();
        QVERIFY(bare.waitForFinished(5000));
    }

    // What a helper answers after the teardown is not kept: no verdict, no picture.
    void nothingKeptAfterTheTeardown()
    {
        PdfHelper::setProgram(
            standInProgram(StandIn { openedAnswer(1, StripPage) + pageAnswer(0, StripPage), false, "sleep 0.4" }));
        const QByteArray pdf = PictureBombs::pdfWithPages(2);
        std::atomic_bool done = false;
        Background::start([&pdf, &done] {
            PdfHelper::check(pdf, {}, QSize(300, 0));
            done = true;
        });
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::runningCount() == 1; }, 5000));
        PdfHelper::stopAll();
        QVERIFY(QTest::qWaitFor([&] { return done.load(); }, 5000));
        QVERIFY(!PdfHelper::knownVerdict(pdf));
        QVERIFY(!PdfHelper::preparedFirstPage(pdf));
    }

    // Nor what the kit had read from a helper before the teardown, nor what the helper answers
    // after it: whoever asked (a check for a view, a thumbnail, the pick's check of every page,
    // the re-writing for sending), nothing of the file is kept anywhere or handed on. The
    // stand-in answers each request but the last, which it holds until the teardown is done:
    // the first page, or, for the pick and the re-writing, what follows the first page drawn.
    void nothingKeptOfAnswersReadBeforeTheTeardown_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QByteArray>("heldAnswer"); // empty: the first page is held
        QTest::newRow("a check for a view") << "view" << QByteArray();
        QTest::newRow("a thumbnail") << "thumbnail" << QByteArray();
        QTest::newRow("the pick's check of every page") << "pick" << answer(Protocol::Answer::measured, {});
        QTest::newRow("the re-writing") << "rewrite" << answer(Protocol::Answer::rewritten, "%PDF-1.4 x");
    }

    void nothingKeptOfAnswersReadBeforeTheTeardown()
    {
        QFETCH(QString, asker);
        QFETCH(QByteArray, heldAnswer);
        const QByteArray pdf = PictureBombs::pdfWithPages(1);
        const QByteArray opened = answersFile("opened", openedAnswer(1, StripPage));
        const QByteArray page = answersFile("page", pageAnswer(0, StripPage));
        const QByteArray held = answersFile("held", heldAnswer);
        const QByteArray asked = QFile::encodeName(m_folder.filePath("asked"));
        const QByteArray go = QFile::encodeName(m_folder.filePath("go"));
        QFile::remove(QFile::decodeName(asked));
        QFile::remove(QFile::decodeName(go));
        // Each request read whole (the opening, the page's numbers, a plain request), then
        // answered; the last one only once the test has made "go".
        const QByteArray hold = ": > '" + asked + "'; while [ ! -e '" + go + "' ]; do sleep 0.02; done; ";
        QByteArray script = "head -c " + QByteArray::number(8 + pdf.size()) + " > /dev/null; cat '" + opened
            + "'; head -c 20 > /dev/null; ";
        if (heldAnswer.isEmpty())
            script += hold + "cat '" + page + "'; ";
        else
            script += "cat '" + page + "'; head -c 8 > /dev/null; " + hold + "cat '" + held + "'; ";
        PdfHelper::setProgram(standInProgram(StandIn { {}, false, script + "exec cat > /dev/null" }));
        const std::optional<QString> path = PrivateFileStore::shared().importData(pdf, "pdf");
        QVERIFY(path);
        struct Asked
        {
            std::atomic_bool done = false;
            QImage picture;
            std::optional<QByteArray> document;
        };
        auto result = std::make_shared<Asked>();
        Background::start([asker, pdf, file = *path, result] {
            if (asker == QLatin1String("view"))
                result->picture = PdfTools::checkStoreFile(file, {}, QSize(300, 0)).firstPage;
            else if (asker == QLatin1String("thumbnail"))
                result->picture = PdfTools::firstPageThumbnail(file, QSize(60, 60));
            else if (asker == QLatin1String("pick"))
                result->picture = PdfHelper::check(pdf, {}, QSize(300, 0), PdfHelper::Extent::everyPage).firstPage;
            else
                result->document = PdfHelper::rewrite(pdf).pdf;
            result->done = true;
        });
        const auto goOn = qScopeGuard([&go] { QFile(QFile::decodeName(go)).open(QIODevice::WriteOnly); });
        QVERIFY(QTest::qWaitFor([&asked] { return QFile::exists(QFile::decodeName(asked)); }, 10000));
        // The teardown's steps, in its order; the held answer comes after them.
        PdfHelper::stopAll();
        PdfTools::forgetPreparedFile();
        ThumbnailCache::shared().clear();
        QVERIFY(QFile(QFile::decodeName(go)).open(QIODevice::WriteOnly));
        QVERIFY(QTest::qWaitFor([&] { return result->done.load(); }, 10000));
        QVERIFY(result->picture.isNull());
        QVERIFY(!result->document);
        QVERIFY(!PdfHelper::knownVerdict(pdf));
        QVERIFY(!PdfHelper::knownVerdict(pdf, PdfHelper::Extent::everyPage));
        QVERIFY(!PdfHelper::preparedFirstPage(pdf));
        QVERIFY(!PdfTools::preparedFirstPage(*path));
        QCOMPARE(ThumbnailCache::shared().count(), 0);
    }

    // A page drawn for a check is megabytes, read in pieces as the pipe gives them: into memory
    // the kit maps itself, through a buffer no larger than a pipe holds, so no block of it is
    // left in the allocator the kit shares with its host (a worker's arena keeps what it held).
    void aDrawnPageIsNoBlockOfTheAllocators()
    {
        if (!Testing::LargestAllocation::available())
            QSKIP("a sanitizer owns the allocator");
        const QSize page(PdfHelper::PageWidth, 1811);
        const QByteArray pixels(qsizetype(page.width()) * page.height() * Protocol::PixelBytes, '\x5a');
        const QByteArray drawn
            = answer(Protocol::Answer::page, numbers({ 0, quint32(page.width()), quint32(page.height()) }) + pixels);
        PdfHelper::setProgram(standInProgram(StandIn { openedAnswer(1) + drawn, true, {} }));
        const QByteArray pdf = PictureBombs::pdfWithPages(1);
        std::atomic_bool done = false;
        std::size_t largest = 0;
        PdfHelper::Checked checked;
        Background::start([&] {
            const Testing::LargestAllocation watch;
            checked = PdfHelper::check(pdf, {}, QSize(390, 0));
            largest = watch.bytes();
            done = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return done.load(); }, 20000));
        QCOMPARE(checked.verdict, Verdict::fine);
        QCOMPARE(checked.firstPage.size(), page);
        QCOMPARE(checked.firstPage.pixel(1279, 1810), 0xff5a5a5au);
        QVERIFY(MappedImage::isMapped(checked.firstPage));
        QVERIFY2(largest < std::size_t(MappedImage::FromBytes), qPrintable(QString::number(largest)));
    }

    // A picture is trusted only within its page's shape: the helper draws a page at exactly the
    // pixels its size (as the opening gave it) fits the box at, and anything else it answers is
    // none of the document's, which is refused for it. A lying helper's tall picture for an A4
    // page was once taken as the page.
    void pictureOnlyInItsPagesShape_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("as its page") << QSizeF(595, 842) << QSize(1280, 1811) << Verdict::fine;
        QTest::newRow("taller than its page") << QSizeF(595, 842) << QSize(1280, 3276) << Verdict::unreadable;
        QTest::newRow("a row shorter") << QSizeF(595, 842) << QSize(1280, 1810) << Verdict::unreadable;
        QTest::newRow("half its size") << QSizeF(595, 842) << QSize(640, 905) << Verdict::unreadable;
        QTest::newRow("as its page, of fractions of a point")
            << QSizeF(595.28, 841.89) << QSize(1280, 1810) << Verdict::fine;
    }

    void pictureOnlyInItsPagesShape()
    {
        QFETCH(QSizeF, page);
        QFETCH(QSize, picture);
        QFETCH(Verdict, verdict);
        PdfHelper::setProgram(
            standInProgram(StandIn { openedAnswer(1, page) + pageAnswerOfSize(0, picture), true, {} }));
        const QByteArray pdf = PictureBombs::pdfWithPages(1);
        const PdfHelper::Checked checked = PdfHelper::check(pdf, {}, QSize(300, 0));
        QCOMPARE(checked.verdict, verdict);
        QVERIFY(checked.decided);
        QCOMPARE(checked.firstPage.size(), verdict == Verdict::fine ? picture : QSize(0, 0));
        QCOMPARE(PdfHelper::knownVerdict(pdf)->verdict, verdict);
        QCOMPARE(bool(PdfHelper::preparedFirstPage(pdf)), verdict == Verdict::fine);
    }

    // The real helper draws every page at the size the kit expects from the sizes it was told,
    // whatever fractions of a point they have: a page 100.004 points wide, told as 100, is drawn
    // 1,280 pixels high at 1,280 wide, not 1,279.
    void helperDrawsAtTheExpectedSize()
    {
        const QByteArray pdf = PictureBombs::pdfFromObjects({ "<</Type/Catalog/Pages 2 0 R>>",
            "<</Type/Pages/Count 3/Kids[3 0 R 4 0 R 5 0 R]>>", "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100.004 100]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612.004 791.996]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300.005 299.995]>>" });
        PdfRenderSession session;
        QSignalSpy opened(&session, &PdfRenderSession::opened);
        QSignalSpy drawn(&session, &PdfRenderSession::pageDrawn);
        QSignalSpy failed(&session, &PdfRenderSession::pageFailed);
        session.open(pdf);
        QVERIFY(opened.wait(20000));
        const QList<QSize> boxes { QSize(PdfHelper::PageWidth, 0), QSize(1000, 0), QSize(97, 97), QSize(0, 701) };
        for (int page = 0; page < 3; ++page) {
            for (const QSize &box : boxes)
                session.draw(page, box);
        }
        QVERIFY(QTest::qWaitFor([&] { return drawn.size() + failed.size() == 12; }, 60000));
        QCOMPARE(failed.size(), 0);
        for (const QList<QVariant> &page : std::as_const(drawn)) {
            const QSizeF points = session.pagePoints().at(page.at(0).toInt());
            QCOMPARE(page.at(1).value<QImage>().size(), PdfHelper::Process::pictureSize(points, page.at(2).toSize()));
        }
    }

    // The picture a page is drawn at: fitted to the box with its aspect kept, within the pixel
    // and side caps, whatever the page's shape.
    void fittedPictureSizes_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("A4 to a phone's width") << QSizeF(595, 842) << QSize(1170, 0) << QSize(1170, 1655);
        QTest::newRow("A4 into a thumbnail") << QSizeF(595, 842) << QSize(120, 120) << QSize(84, 120);
        QTest::newRow("tall receipt, side cap") << QSizeF(200, 4000) << QSize(1280, 0) << QSize(409, 8192);
        QTest::newRow("wide banner, side cap") << QSizeF(14400, 300) << QSize(0, 1000) << QSize(8192, 170);
        QTest::newRow("large square, pixel cap") << QSizeF(1000, 1000) << QSize(4000, 0) << QSize(2048, 2048);
        QTest::newRow("tiny page grown to the box") << QSizeF(1, 1) << QSize(300, 0) << QSize(300, 300);
        QTest::newRow("no box: its size in points") << QSizeF(595, 842) << QSize(0, 0) << QSize(595, 842);
        QTest::newRow("page of no width") << QSizeF(0, 842) << QSize(1280, 0) << QSize(0, 0);
        QTest::newRow("page of no height") << QSizeF(595, 0) << QSize(1280, 0) << QSize(0, 0);
    }

    void fittedPictureSizes()
    {
        QFETCH(QSizeF, page);
        QFETCH(QSize, box);
        QFETCH(QSize, expected);
        const Protocol::PixelSize fitted
            = Protocol::fittedPixels(page.width(), page.height(), quint32(box.width()), quint32(box.height()));
        QCOMPARE(QSize(int(fitted.width), int(fitted.height)), expected);
        if (fitted.width == 0)
            return;
        QVERIFY(fitted.width <= Protocol::MaxPictureSide && fitted.height <= Protocol::MaxPictureSide);
        QVERIFY(quint64(fitted.width) * fitted.height <= Protocol::MaxPicturePixels);
        // The aspect within a pixel of rounding.
        QVERIFY(
            qAbs(fitted.width * page.height() / page.width() - fitted.height) <= 1.0 + page.height() / page.width());
    }
};

QTEST_MAIN(PdfHelperTest)
#include "tst_pdfhelper.moc"
