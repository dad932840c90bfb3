#include "support/PictureBombs.h"

#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfHelperProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <functional>
#include <new>

// The PDF helpers as a host's application object ends, and between two of them. A worker that
// sends a document to a helper that reads nothing holds no exit: the application's wait for the
// kit's workers ends within a second. A place freed for a view's request waiting on the main
// thread goes on when there is no application object to hand it over in, and when the hand-over
// goes with its application object: the next application object gets both places.
// Not a Qt Test class: what is checked happens as application objects end. (A namespace of its
// own: the area's files compile together.)

namespace PdfHelperEndTest {

namespace PdfHelper = NimbraPro::PdfHelper;
namespace Slots = NimbraPro::PdfHelper::Process::Slots;

bool waitFor(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QThread::msleep(5);
    }
    return true;
}

int failures = 0;

void fail(const char *what)
{
    std::fprintf(stderr, "FAIL: %s\n", what);
    ++failures;
    // The next step starts with every place free, whatever this one left.
    while (Slots::inUse() > 0)
        Slots::release();
}

// A view's request waits for a place while both are taken; one of them is freed.
Slots::Ticket waitingRequest(bool &granted)
{
    if (!Slots::tryAcquire() || !Slots::tryAcquire())
        return {};
    Slots::Ticket ticket = Slots::acquireLater([&granted] { granted = true; });
    Slots::release();
    return ticket;
}

int run(int argc, char *argv[])
{
    QTemporaryDir folder;
    QFile standIn(folder.filePath(QStringLiteral("reads-nothing")));
    if (!folder.isValid() || !standIn.open(QIODevice::WriteOnly))
        return std::fprintf(stderr, "FAIL: no stand-in\n"), 1;
    standIn.write("#!/bin/sh\nexec sleep 30\n");
    standIn.close();
    standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PdfHelper::setProgram(standIn.fileName());
    PdfHelper::Limits patient;
    patient.answerMilliseconds = 60000;
    PdfHelper::setLimits(patient);
    alignas(QCoreApplication) static unsigned char place[sizeof(QCoreApplication)];

    // A worker sends a document far larger than the socket to the helper holds as the host ends.
    {
        auto *application = new (place) QCoreApplication(argc, argv);
        const QByteArray pdf = PictureBombs::pdfOfSize(qint64(8) << 20);
        std::atomic_bool done = false;
        NimbraPro::Background::start([&pdf, &done] {
            PdfHelper::check(pdf);
            done = true;
        });
        if (!waitFor([] { return PdfHelper::runningCount() == 1; }, 5000))
            fail("no helper started");
        QThread::msleep(200);
        if (done)
            fail("the document went to a helper that reads nothing");
        QElapsedTimer clock;
        clock.start();
        application->~QCoreApplication();
        const qint64 took = clock.elapsed();
        if (!done)
            fail("the worker still ran after the application object");
        if (took >= 1000) {
            std::fprintf(stderr, "the application object took %lld ms to end\n", static_cast<long long>(took));
            fail("the host's exit waited for the helper");
        }
        if (!waitFor([] { return PdfHelper::runningCount() == 0 && Slots::inUse() == 0; }, 10000))
            fail("the helper was not reaped");
    }

    // No application object: nobody waits on the main thread, and the place goes on.
    {
        bool granted = false;
        if (!waitingRequest(granted))
            fail("no request waited");
        Slots::release();
        if (Slots::inUse() != 0)
            fail("a place stayed with a request no application object can grant");
        if (granted)
            fail("a request was granted without an application object");
    }

    // The hand-over still on its way as the application object ends.
    {
        auto *application = new (place) QCoreApplication(argc, argv);
        bool granted = false;
        if (!waitingRequest(granted))
            fail("no request waited");
        application->~QCoreApplication();
        Slots::release();
        if (Slots::inUse() != 0)
            fail("a place went with the application object's events");
        if (granted)
            fail("a request was granted as its application object ended");
    }

    // The next application object gets both places.
    {
        auto *application = new (place) QCoreApplication(argc, argv);
        const bool both = Slots::tryAcquire() && Slots::tryAcquire();
        while (Slots::inUse() > 0)
            Slots::release();
        application->~QCoreApplication();
        if (!both)
            fail("the next application object did not get both places");
    }

    if (failures > 0)
        return 1;
    std::fprintf(stdout, "PASS: no helper held the end, and every place came back\n");
    return 0;
}

const bool registered = NimbraTestRunner::add(__FILE__, run);

} // namespace PdfHelperEndTest
