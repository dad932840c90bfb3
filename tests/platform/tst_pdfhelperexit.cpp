#include "support/PictureBombs.h"
#include "support/TestSupport.h"

#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PictureDecoder.h"
#include "NimbraPro/platform/PrivateFileStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

// A host that calls exit() while one of the kit's workers sends a document to a helper that
// reads nothing (and never ends by itself): with its application object alive, with none, and
// with the private store made after the workers while a worker reads the store's documents. The
// worker gives the check up as the exit begins and the exit ends, the helper goes with it, and
// nothing the worker still uses has been destroyed by then (the sanitizers see that in their
// build). Each case runs in a child: this program again.
// Not a Qt Test class: what is checked happens as the child's process exits. (A namespace of
// its own: the area's files compile together.)

namespace PdfHelperExitTest {

namespace PdfHelper = NimbraPro::PdfHelper;

double monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

std::atomic<double> exitCalledAt = 0;
// Whether the worker's check returned, and whether the exit had begun by then.
std::atomic_bool workerReturned = false;
std::atomic_bool workerSawTheExit = false;

// Registered before the kit makes anything, so it runs once the kit's own part of the exit is
// done.
void reportExit()
{
    std::printf("exit waited %.0f ms\n", monotonicMs() - exitCalledAt.load());
    if (workerReturned && workerSawTheExit)
        std::printf("the worker gave up as the exit began\n");
    std::fflush(stdout);
}

int child(int argc, char *argv[], bool withApplication, const char *standIn)
{
    std::atexit(reportExit);
    // Alive as exit() runs, as a host's would be.
    if (withApplication)
        new QCoreApplication(argc, argv);
    PdfHelper::setProgram(QFile::decodeName(standIn));
    PdfHelper::Limits patient;
    patient.answerMilliseconds = 60000;
    PdfHelper::setLimits(patient);
    // Far larger than the socket to the helper holds: the worker stays inside the check, sending.
    static const QByteArray pdf = PictureBombs::pdfOfSize(qint64(8) << 20);
    NimbraPro::Background::start([] {
        PdfHelper::check(pdf);
        workerSawTheExit = NimbraPro::Background::exiting();
        workerReturned = true;
    });
    const QDeadlineTimer patience(10000);
    while (PdfHelper::runningProcessIds().size() != 1 && !patience.hasExpired())
        QThread::msleep(5);
    if (PdfHelper::runningProcessIds().size() != 1) {
        std::fprintf(stderr, "FAIL: no helper started\n");
        return 1;
    }
    std::printf("helper %lld\n", static_cast<long long>(PdfHelper::runningProcessIds().constFirst()));
    std::printf("exiting\n");
    std::fflush(stdout);
    exitCalledAt = monotonicMs();
    std::exit(0);
}

// The private store made after the workers (a photo prepared in the background before the
// first file was picked), then a worker checking the store's documents one after the other as
// the host calls exit(): every document the worker reads is still the store's, and the store's
// folder is gone once the process has ended.
std::atomic<bool> storeGoneUnderTheWorker = false;
std::string storeFolder;

// Registered first, so it runs last: after the kit's statics have gone.
void judgeStore()
{
    const char *failure = nullptr;
    struct stat folder
    { };
    if (storeGoneUnderTheWorker.load())
        failure = "the private store was gone while a worker still read its documents";
    else if (storeFolder.empty() || ::stat(storeFolder.c_str(), &folder) == 0)
        failure = "the private folder outlived the process";
    if (!failure)
        return;
    std::fprintf(stderr, "FAIL: %s\n", failure);
    std::fflush(stderr);
    std::_Exit(3);
}

int storeChild(int argc, char *argv[], const char *standIn)
{
    std::atexit(judgeStore);
    std::atexit(reportExit);
    new QCoreApplication(argc, argv);
    PdfHelper::setProgram(QFile::decodeName(standIn));
    PdfHelper::Limits patient;
    patient.answerMilliseconds = 60000;
    PdfHelper::setLimits(patient);
    NimbraPro::Background::start(
        [] { NimbraPro::PictureDecoder::decode(PictureBombs::photoJpeg(QSize(64, 48)), QSize(32, 24)); });
    if (!NimbraPro::Background::waitUntilIdle(10000))
        return std::fprintf(stderr, "FAIL: the photo was not prepared\n"), 1;
    NimbraPro::PrivateFileStore &store = NimbraPro::PrivateFileStore::shared();
    // The first far larger than the socket to the helper holds: the worker stays in its check.
    const std::optional<QString> first = store.importData(PictureBombs::pdfOfSize(qint64(8) << 20), "pdf");
    const std::optional<QString> second = store.importData(PictureBombs::smallPdf(), "pdf");
    if (!first || !second)
        return std::fprintf(stderr, "FAIL: no documents in the store\n"), 1;
    storeFolder = QFile::encodeName(store.folderPath()).toStdString();
    NimbraPro::Background::start([paths = QStringList { *first, *second }] {
        for (const QString &path : paths) {
            // The helper reads nothing and the exit ends it: no verdict of the document's own can
            // come, only the store's refusal of a file it no longer knows.
            if (NimbraPro::PdfTools::checkStoreFile(path).decided)
                storeGoneUnderTheWorker = true;
        }
        workerSawTheExit = NimbraPro::Background::exiting();
        workerReturned = true;
    });
    const QDeadlineTimer patience(10000);
    while (PdfHelper::runningProcessIds().size() != 1 && !patience.hasExpired())
        QThread::msleep(5);
    if (PdfHelper::runningProcessIds().size() != 1)
        return std::fprintf(stderr, "FAIL: no helper started\n"), 1;
    std::printf("helper %lld\n", static_cast<long long>(PdfHelper::runningProcessIds().constFirst()));
    std::printf("exiting\n");
    std::fflush(stdout);
    exitCalledAt = monotonicMs();
    std::exit(0);
}

// One host's exit, in a child; what went wrong, or nothing.
QString exitOfHost(const QString &mode, const QString &standIn)
{
    QProcess host;
    host.start(QCoreApplication::applicationFilePath(), { QStringLiteral("pdfhelperexit"), "--child", mode, standIn });
    if (!host.waitForStarted(10000))
        return QStringLiteral("the host did not start");
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (!output.contains("exiting\n") && host.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        host.waitForReadyRead(100);
        output += host.readAllStandardOutput();
    }
    if (!output.contains("exiting\n")) {
        host.kill();
        host.waitForFinished(10000);
        return QStringLiteral("the host did not get to its exit: %1")
            .arg(QString::fromLocal8Bit(output + host.readAllStandardError()));
    }
    // Its own measure is the one that counts; this only bounds a wait without end.
    if (!host.waitForFinished(60000)) {
        host.kill();
        host.waitForFinished(10000);
        return QStringLiteral("the host's exit did not end within a minute");
    }
    output += host.readAllStandardOutput();
    const QByteArray errors = host.readAllStandardError();
    if (host.exitStatus() != QProcess::NormalExit || host.exitCode() != 0 || errors.contains("Sanitizer"))
        return QStringLiteral("the host's exit failed (status %1, code %2): %3")
            .arg(int(host.exitStatus()))
            .arg(host.exitCode())
            .arg(QString::fromLocal8Bit(errors.right(4000)));
    const qsizetype waited = output.indexOf("exit waited ");
    if (waited < 0)
        return QStringLiteral("the host's exit reported nothing: %1").arg(QString::fromLocal8Bit(output));
    const double milliseconds = output.mid(waited + 12).split(' ').value(0).toDouble();
    std::printf("%s: exit waited %.0f ms\n", qPrintable(mode), milliseconds);
    // The helper never ends by itself: only a worker that gave up lets the exit end.
    if (!output.contains("the worker gave up as the exit began\n"))
        return QStringLiteral("the worker did not give up as the exit began: %1").arg(QString::fromLocal8Bit(output));
    const qsizetype helperLine = output.indexOf("helper ");
    const qint64 helper = output.mid(helperLine + 7).split('\n').value(0).toLongLong();
    if (helperLine < 0 || helper <= 0)
        return QStringLiteral("the host named no helper");
    const auto gone = [helper] {
        const QList<QByteArray> stat = Testing::processStat(helper);
        return stat.isEmpty() || stat.constFirst() == "Z";
    };
    if (!Testing::waitUntil(gone, 10000))
        return QStringLiteral("the helper outlived the host");
    return {};
}

int run(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0 && std::strcmp(argv[2], "store") == 0)
        return storeChild(argc, argv, argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv, std::strcmp(argv[2], "application") == 0, argv[3]);
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    QFile standIn(folder.filePath(QStringLiteral("reads-nothing")));
    if (!folder.isValid() || !standIn.open(QIODevice::WriteOnly))
        return std::fprintf(stderr, "FAIL: no stand-in\n"), 1;
    standIn.write("#!/bin/sh\nexec sleep 600\n");
    standIn.close();
    standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    int failures = 0;
    for (const QString &mode : { QStringLiteral("application"), QStringLiteral("none"), QStringLiteral("store") }) {
        const QString failure = exitOfHost(mode, standIn.fileName());
        if (failure.isEmpty())
            continue;
        std::fprintf(stderr, "FAIL (%s): %s\n", qPrintable(mode), qPrintable(failure));
        ++failures;
    }
    if (failures > 0)
        return 1;
    std::printf("PASS: a host's exit ends with a worker inside a check, which gives it up\n");
    return 0;
}

const bool registered = NimbraTestRunner::add(__FILE__, run);

} // namespace PdfHelperExitTest
