// The kit's watchdog over a PDF helper counts only the helper's own waits: a helper that waits
// for a kit a busy machine has stopped (its answer not read, its document not all sent), or that
// the kernel holds in uninterruptible sleep (paging its memory in), is no idle helper, and is not
// ended; one asleep of itself is. Each stopped kit runs in a child, this program again, which its
// stand-in helper stops (as a machine short of processors stops a thread) for longer than the
// watchdog's period.
#include "support/PdfHelperAnswers.h"
#include "support/PictureBombs.h"
#include "support/TestSupport.h"

#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfHelperProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace PdfHelperStallTest {

using namespace NimbraPro;
namespace Protocol = PdfHelperProtocol;
using HelperAnswers::answer;
using HelperAnswers::numbers;

// The watchdog's period of the kits here.
constexpr int Period = 400;

// The document a kit checks: small, or far larger than the socket to its helper holds.
QByteArray documentOf(bool large)
{
    return large ? PictureBombs::pdfOfSize(qint64(8) << 20) : PictureBombs::smallPdf();
}

// A page of 1,280 by 100 points, drawn at a check's width: a picture of 512 KB, eight pipes full.
const QSizeF TallPage(1280, 100);

QByteArray openedAnswer()
{
    return answer(Protocol::Answer::opened,
        numbers({ 1, quint32(std::lround(TallPage.width() * 100)), quint32(std::lround(TallPage.height() * 100)) }));
}

QByteArray pageAnswer()
{
    const Protocol::PixelSize pixels
        = Protocol::fittedPixels(TallPage.width(), TallPage.height(), PdfHelper::PageWidth, 0);
    const QByteArray picture(qsizetype(pixels.width) * pixels.height * Protocol::PixelBytes, '\xff');
    return answer(Protocol::Answer::page, numbers({ 0, pixels.width, pixels.height }) + picture);
}

// The child: a kit that checks the document with the stand-in `standIn`, and prints its verdict.
int kit(int argc, char *argv[], const char *standIn, bool large)
{
    QCoreApplication application(argc, argv);
    PdfHelper::setProgram(QFile::decodeName(standIn));
    PdfHelper::Limits limits;
    limits.answerMilliseconds = Period;
    PdfHelper::setLimits(limits);
    const QByteArray pdf = documentOf(large);
    std::atomic_bool done = false;
    PdfHelper::Checked checked;
    Background::start([&] {
        checked = PdfHelper::check(pdf);
        done = true;
    });
    while (!done)
        QThread::msleep(5);
    std::printf("decided %d verdict %d\n", int(checked.decided), int(checked.verdict));
    std::fflush(stdout);
    return 0;
}

// The child: a process in uninterruptible sleep for `milliseconds`, as the parent of a vfork
// is until its child goes.
int uninterruptible(int milliseconds)
{
    const pid_t child = vfork();
    if (child == 0) {
        // Gone with its parent, which a test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        usleep(useconds_t(milliseconds) * 1000);
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child ? 0 : 1;
}

class StallTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    int m_files = 0;

    // A file of the test's folder holding `bytes`; its path, or nothing when it was not written.
    QByteArray file(const QByteArray &bytes)
    {
        QFile written(m_folder.filePath(QStringLiteral("file-%1").arg(++m_files)));
        if (!written.open(QIODevice::WriteOnly) || written.write(bytes) != bytes.size())
            return {};
        return QFile::encodeName(written.fileName());
    }

    // A shell script in the helper's place.
    QString script(const QByteArray &lines)
    {
        const QByteArray path = file("#!/bin/sh\n" + lines + "\n");
        if (path.isEmpty())
            return {};
        QFile(QFile::decodeName(path)).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return QFile::decodeName(path);
    }

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    // The stand-in stops the kit at a moment of its check, then goes on: writes the page's
    // picture (more than its output holds, so it waits for the kit to read), reads the rest of
    // the document (and waits for the kit to send more), or sleeps of itself. The kit is let go
    // on after twice the watchdog's period.
    void stoppedKitIsNoIdleHelper_data()
    {
        QTest::addColumn<bool>("large");
        QTest::addColumn<QByteArray>("afterTheStop");
        QTest::addColumn<bool>("decided");
        const QByteArray opened = file(openedAnswer());
        const QByteArray page = file(pageAnswer());
        const QByteArray drawRequest = QByteArray::number(Protocol::HeaderBytes + 12);
        const auto openRequest
            = [](bool large) { return QByteArray::number(Protocol::HeaderBytes + documentOf(large).size()); };
        const QByteArray stop = "kill -STOP $PPID; ";
        // Opened, and asked for the page: the kit waits for its answer.
        const QByteArray asked = "head -c " + openRequest(false) + " > /dev/null; cat '" + opened + "'; head -c "
            + drawRequest + " > /dev/null; ";
        QTest::newRow("its answer not read") << false << asked + stop + "cat '" + page + "'" << true;
        // A byte of the document in: the kit is sending.
        QTest::newRow("its document not all sent") << true
                                                   << "head -c 1 > /dev/null; " + stop + "head -c $(( "
                + openRequest(true) + " - 1 )) > /dev/null; cat '" + opened + "' '" + page + "'"
                                                   << true;
        QTest::newRow("asleep of itself") << false << asked + stop + "sleep 60" << false;
    }

    void stoppedKitIsNoIdleHelper()
    {
        QFETCH(bool, large);
        QFETCH(QByteArray, afterTheStop);
        QFETCH(bool, decided);
        const QString standIn = script(afterTheStop + "\nexec sleep 60");
        QVERIFY(!standIn.isEmpty());
        QProcess kit;
        kit.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("pdfhelperstall"), QStringLiteral("--kit"), standIn,
                large ? QStringLiteral("large") : QStringLiteral("small") });
        QVERIFY(kit.waitForStarted(10000));
        const auto end = qScopeGuard([&kit] {
            ::kill(pid_t(kit.processId()), SIGCONT);
            kit.kill();
            kit.waitForFinished(10000);
        });
        const qint64 id = kit.processId();
        // Its own stand-in stops it, however long a busy machine takes to get there.
        QVERIFY(Testing::waitUntil([id] { return Testing::processStat(id).value(0) == "T"; }, 120000));
        QTest::qWait(2 * Period);
        QCOMPARE(::kill(pid_t(id), SIGCONT), 0);
        QVERIFY(kit.waitForFinished(120000));
        const QByteArray output = kit.readAllStandardOutput();
        QVERIFY2(output.startsWith("decided "), output.constData());
        QVERIFY2((output.mid(8, 1) == "1") == decided, output.constData());
        if (decided)
            QCOMPARE(output.trimmed(),
                QByteArray("decided 1 verdict ") + QByteArray::number(int(PdfRewrite::Verdict::fine)));
    }

    // A helper the kernel holds in uninterruptible sleep (paging, the disk) for a watchdog's
    // period is at work, as far as the watchdog knows; so is one ready to run, also where the
    // kernel's count of its time at work stands still (it adds a wait for a processor only once
    // the wait ends); one asleep of itself is idle.
    void kernelsWaitIsNoIdleness_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("countStandsStill");
        QTest::addColumn<bool>("atWork");
        const QString self = QCoreApplication::applicationFilePath();
        const QStringList uninterruptible { QStringLiteral("pdfhelperstall"), QStringLiteral("--uninterruptible"),
            QStringLiteral("60000") };
        const QString shell = QStringLiteral("/bin/sh");
        const QStringList spinning { QStringLiteral("-c"), QStringLiteral("while :; do :; done") };
        const QString sleep = QStringLiteral("/bin/sleep");
        const QStringList aMinute { QStringLiteral("60") };
        QTest::newRow("uninterruptible") << self << uninterruptible << QByteArray("D") << false << true;
        QTest::newRow("asleep of itself") << sleep << aMinute << QByteArray("S") << false << false;
        QTest::newRow("ready to run, its count behind") << shell << spinning << QByteArray("R") << true << true;
        QTest::newRow("asleep of itself, its count behind") << sleep << aMinute << QByteArray("S") << true << false;
    }

    void kernelsWaitIsNoIdleness()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, state);
        QFETCH(bool, countStandsStill);
        QFETCH(bool, atWork);
        QProcess sleeper;
        sleeper.start(program, arguments);
        QVERIFY(sleeper.waitForStarted(10000));
        const auto end = qScopeGuard([&sleeper] {
            PdfHelper::Process::setScheduleFile({});
            sleeper.kill();
            sleeper.waitForFinished(10000);
        });
        const qint64 id = sleeper.processId();
        if (countStandsStill) {
            const QString pattern = m_folder.filePath(QStringLiteral("schedstat-%1"));
            QFile count(pattern.arg(id));
            QVERIFY(count.open(QIODevice::WriteOnly) && count.write("1000000 1000000 1\n") > 0);
            count.close();
            PdfHelper::Process::setScheduleFile(pattern);
        }
        QVERIFY(Testing::waitUntil([&] { return Testing::processStat(id).value(0) == state; }, 60000));
        PdfHelper::Process::ProgressWatch watch;
        watch.start(id);
        QTest::qWait(Period);
        QCOMPARE(Testing::processStat(id).value(0), state);
        QCOMPARE(watch.atWork(), atWork);
    }
};

int run(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--kit") == 0)
        return kit(argc, argv, argv[2], std::strcmp(argv[3], "large") == 0);
    if (argc == 3 && std::strcmp(argv[1], "--uninterruptible") == 0)
        return uninterruptible(std::atoi(argv[2]));
    QCoreApplication application(argc, argv);
    StallTest test;
    return QTest::qExec(&test, argc, argv);
}

const bool registered = NimbraTestRunner::add(__FILE__, run);

} // namespace PdfHelperStallTest

#include "tst_pdfhelperstall.moc"
