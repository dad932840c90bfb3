// The kit's PDF helper: documents counted and drawn in a bounded process of their own, its
// answers read within the protocol's caps, and every way the helper can fail ending in a
// verdict, never in a crash or a wait.
#include "support/PictureBombs.h"

#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/PdfHelper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace NimbraPro;
using Verdict = PdfRewrite::Verdict;
namespace Protocol = PdfHelperProtocol;

namespace {

QByteArray helperFixture(const char *name)
{
    return PictureBombs::hostilePdf(
        QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs"), QString::fromLatin1(name));
}

QByteArray littleEndian(std::initializer_list<quint32> numbers)
{
    QByteArray bytes;
    for (quint32 number : numbers) {
        char part[4];
        qToLittleEndian(number, part);
        bytes.append(part, 4);
    }
    return bytes;
}

// One answer as the helper writes it.
QByteArray helperAnswer(Protocol::Answer kind, const QByteArray &payload)
{
    return littleEndian({ quint32(kind), quint32(payload.size()) }) + payload;
}

QByteArray openedAnswer(int pages)
{
    QByteArray payload = littleEndian({ quint32(pages) });
    for (int page = 0; page < pages; ++page)
        payload += littleEndian({ 59500, 84200 });
    return helperAnswer(Protocol::Answer::opened, payload);
}

// What a stand-in for the helper does: writes `output` (and then hangs, when asked).
struct StandIn
{
    QByteArray output;
    bool hangs = false;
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
        script.write("#!/bin/sh\ncat '" + QFile::encodeName(output.fileName()) + "'\n");
        if (standIn.hangs)
            script.write("exec sleep 60\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script.fileName();
    }

    static bool noHelperLeft()
    {
        return QTest::qWaitFor([] { return PdfHelper::runningCount() == 0; }, 10000);
    }

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void cleanup()
    {
        PdfHelper::setProgram({});
        PdfHelper::setLimits({});
        PdfHelper::stopAll();
        QVERIFY(noHelperLeft());
    }

    void installedBesideTheLibrary()
    {
        const QFileInfo helper(PdfHelper::program());
        QVERIFY2(helper.isExecutable(), qPrintable(helper.filePath()));
        QVERIFY(helper.filePath().endsWith(QLatin1String("/nimbrapro/nimbra-pdf-render")));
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
            << helperFixture("pdf-pagecount-differential-fuzz.pdf") << Verdict::unreadable << 0;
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
        QTest::addColumn<int>("withinMs");
        const QByteArray small = PictureBombs::smallPdf();
        const QByteArray forms = helperFixture("pdf-bomb-nested-forms-depth16-3KB.pdf");
        PdfHelper::Limits tightMemory;
        tightMemory.addressSpaceMiB = 64;
        PdfHelper::Limits tightCpu;
        tightCpu.cpuSeconds = 1;
        tightCpu.answerMilliseconds = 60000;
        PdfHelper::Limits quickWatchdog;
        quickWatchdog.answerMilliseconds = 300;
        const PdfHelper::Limits usual;
        QByteArray cutPicture = openedAnswer(1) + helperAnswer(Protocol::Answer::page, littleEndian({ 0, 2, 2 }));
        cutPicture.chop(4 * 4 - 4); // the length says four pixels; one comes
        QTest::newRow("refused by its address-space limit")
            << small << tightMemory << QString() << StandIn() << Verdict::tooLarge << 10000;
        QTest::newRow("killed by its CPU limit")
            << forms << tightCpu << QString() << StandIn() << Verdict::tooLarge << 10000;
        QTest::newRow("killed by the watchdog")
            << forms << quickWatchdog << QString() << StandIn() << Verdict::tooLarge << 3000;
        QTest::newRow("a helper that never answers, killed by the watchdog")
            << small << quickWatchdog << "stand-in" << StandIn { {}, true } << Verdict::tooLarge << 3000;
        QTest::newRow("answer cut off as it ends")
            << small << usual << "stand-in" << StandIn { openedAnswer(2).chopped(5), false } << Verdict::unreadable
            << 10000;
        QTest::newRow("picture cut off as it ends")
            << small << usual << "stand-in" << StandIn { cutPicture, false } << Verdict::unreadable << 10000;
        QTest::newRow("picture over the caps")
            << small << usual << "stand-in"
            << StandIn { openedAnswer(1)
                       + littleEndian({ quint32(Protocol::Answer::page), 12 + 100000u * 4, 0, 100000, 1 }),
                   true }
            << Verdict::unreadable << 3000;
        QTest::newRow("an answer of no kind")
            << small << usual << "stand-in" << StandIn { littleEndian({ 77, 4, 1 }), true } << Verdict::unreadable
            << 3000;
        QTest::newRow("helper missing") << small << usual << QString(m_folder.filePath("no-such-helper")) << StandIn()
                                        << Verdict::unreadable << 10000;
        QTest::newRow("helper no program")
            << small << usual << QString(m_folder.path()) << StandIn() << Verdict::unreadable << 10000;
    }

    void bounds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PdfHelper::Limits, limits);
        QFETCH(QString, program);
        QFETCH(StandIn, standIn);
        QFETCH(Verdict, expected);
        QFETCH(int, withinMs);
        PdfHelper::setLimits(limits);
        if (program == QLatin1String("stand-in"))
            program = standInProgram(standIn);
        PdfHelper::setProgram(program);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(PdfHelper::check(bytes).verdict, expected);
        QVERIFY2(clock.elapsed() < withinMs, qPrintable(QString::number(clock.elapsed())));
        PdfHelper::stopAll(); // forgets the verdict: the page is asked of a helper again
        clock.restart();
        Verdict drawn = Verdict::fine;
        QVERIFY(PdfHelper::drawPage(bytes, 0, QSize(200, 200), &drawn).isNull());
        QCOMPARE(drawn, expected);
        QVERIFY(clock.elapsed() < withinMs);

        // The same for a view's session, which never waits.
        PdfHelper::stopAll();
        PdfRenderSession session;
        QSignalSpy failed(&session, &PdfRenderSession::failed);
        QObject::connect(
            &session, &PdfRenderSession::opened, &session, [&session] { session.draw(0, QSize(200, 200)); });
        clock.restart();
        session.open(bytes);
        QVERIFY(clock.elapsed() < 250); // started, not waited for
        QVERIFY(failed.wait(withinMs));
        QCOMPARE(failed.constFirst().constFirst().value<Verdict>(), expected);
        QVERIFY(noHelperLeft());
    }

    // The helper's output read in pieces of any size: within the caps, nothing else.
    void answerReader_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("answers");
        QTest::addColumn<bool>("broken");
        const QByteArray twoPixels = littleEndian({ 0, 2, 1, 0xffff0000, 0xff0000ff });
        QTest::newRow("opened, a picture, a check, a refusal")
            << openedAnswer(2) + helperAnswer(Protocol::Answer::page, twoPixels)
                + helperAnswer(Protocol::Answer::checked, littleEndian({ 1 }))
                + helperAnswer(Protocol::Answer::refused, littleEndian({ 1 }))
            << 4 << false;
        QTest::newRow("an answer half written") << openedAnswer(2).chopped(3) << 0 << false;
        QTest::newRow("an unknown kind") << helperAnswer(Protocol::Answer(9), littleEndian({ 1 })) << 0 << true;
        QTest::newRow("no pages") << helperAnswer(Protocol::Answer::opened, littleEndian({ 0, 1, 1 })) << 0 << true;
        QTest::newRow("more pages than a document may have") << openedAnswer(PdfRewrite::MaxPages + 1) << 0 << true;
        QTest::newRow("a page count its length does not hold")
            << helperAnswer(Protocol::Answer::opened, littleEndian({ 3, 100, 100 })) << 0 << true;
        QTest::newRow("a page of no size")
            << helperAnswer(Protocol::Answer::opened, littleEndian({ 1, 0, 100 })) << 0 << true;
        QTest::newRow("a picture longer than its pixels")
            << helperAnswer(Protocol::Answer::page, twoPixels + littleEndian({ 0 })) << 0 << true;
        QTest::newRow("a picture over the pixel cap")
            << littleEndian({ quint32(Protocol::Answer::page), 12 + 4096u * 4096 * 4, 0, 4096, 4096 }) << 0 << true;
        QTest::newRow("a picture side over the cap")
            << littleEndian({ quint32(Protocol::Answer::page), 12 + 9000u * 4, 0, 9000, 1 }) << 0 << true;
        QTest::newRow("a refusal of no kind")
            << helperAnswer(Protocol::Answer::refused, littleEndian({ 7 })) << 0 << true;
        QTest::newRow("a check of the wrong length")
            << helperAnswer(Protocol::Answer::checked, littleEndian({ 1, 2 })) << 0 << true;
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
                if (answer->kind == Protocol::Answer::opened)
                    QCOMPARE(answer->pagePoints.value(1), QSizeF(595, 842));
                if (answer->kind == Protocol::Answer::refused)
                    QCOMPARE(answer->refusal, Verdict::tooLarge);
            }
            QCOMPARE(taken, answers);
        }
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

    // A check asked for a preview also draws the first page for it, kept for the view that shows
    // that document next; a document that does not pass leaves none.
    void firstPageKeptForThePreview()
    {
        const QByteArray pdf = PictureBombs::pdfWithPages(3);
        QCOMPARE(PdfHelper::check(pdf, {}, QSize(300, 0)).verdict, Verdict::fine);
        const std::optional<PdfHelper::FirstPage> first = PdfHelper::preparedFirstPage(pdf);
        QVERIFY(first);
        QCOMPARE(first->pagePoints.size(), 3);
        QCOMPARE(first->picture.width(), 300);
        QCOMPARE(first->picture.pixel(150, 150), 0xffffffffu); // a blank page, on white
        QVERIFY(!PdfHelper::preparedFirstPage(PictureBombs::pdfWithPages(4)));

        const QByteArray broken = PictureBombs::pdfBrokenXref();
        QCOMPARE(PdfHelper::check(broken, {}, QSize(300, 0)).verdict, Verdict::unreadable);
        QVERIFY(!PdfHelper::preparedFirstPage(broken));
        PdfHelper::stopAll();
        QVERIFY(!PdfHelper::preparedFirstPage(pdf));
    }

    // A helper started ahead (while a pick is checked) is the next session's: no second one
    // starts for it, and the teardown ends a spare nobody took.
    void spareTakenByTheNextSession()
    {
        PdfHelper::prepareSpare();
        PdfHelper::prepareSpare(); // one waits at most
        QCOMPARE(PdfHelper::runningCount(), 1);
        QTest::qWait(300); // loaded meanwhile
        {
            PdfRenderSession session;
            QSignalSpy drawn(&session, &PdfRenderSession::pageDrawn);
            session.open(PictureBombs::smallPdf(), QSize(120, 0));
            QCOMPARE(PdfHelper::runningCount(), 1);
            QVERIFY(drawn.wait(10000));
            QCOMPARE(drawn.constFirst().at(1).value<QImage>().width(), 120);
        }
        QVERIFY(noHelperLeft());
        PdfHelper::prepareSpare();
        QCOMPARE(PdfHelper::runningCount(), 1);
        PdfHelper::stopAll();
        QVERIFY(noHelperLeft());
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
};

QTEST_MAIN(PdfHelperTest)
#include "tst_pdfhelper.moc"
