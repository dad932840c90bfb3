#include "NimbraPro/platform/ProcessMemory.h"

#include <QFile>
#include <QTest>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace NimbraPro;

namespace {

// The process's own resident pages (without mapped libraries), in MiB.
double anonymousResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Pictures made and dropped one after another on a thread of its own, as a camera or an
// image worker does; the first one is larger, as a picture fitted to the window is.
void makeAndDropPictures()
{
    std::thread worker([] {
        for (int round = 0; round < 12; ++round) {
            const size_t bytes = (round == 0 ? 24 : 12) * 1024 * 1024 - round * 4096;
            const std::unique_ptr<char[]> picture(new char[bytes]);
            std::memset(picture.get(), round + 1, bytes);
            QVERIFY(picture[bytes - 1] == char(round + 1));
        }
    });
    worker.join();
}

// What a host does before the kit's first verification: a large block freed, after which glibc
// raises its own thresholds for the rest of the process.
void freeOneLargeBlock()
{
    const size_t bytes = 16 * 1024 * 1024;
    const std::unique_ptr<char[]> block(new char[bytes]);
    std::memset(block.get(), 1, bytes);
    QVERIFY(block[bytes - 1] == 1);
}

// Many small blocks made and dropped by a thread that then ends, as a screen's worker does.
void makeAndDropSmallBlocks()
{
    std::thread worker([] {
        constexpr int count = 4096;
        constexpr size_t bytes = 2048;
        std::vector<std::unique_ptr<char[]>> blocks;
        blocks.reserve(count);
        for (int index = 0; index < count; ++index) {
            blocks.emplace_back(new char[bytes]);
            std::memset(blocks.back().get(), index + 1, bytes);
        }
        QVERIFY(blocks.back()[bytes - 1] == char(count));
        while (!blocks.empty())
            blocks.pop_back();
    });
    worker.join();
}

} // namespace

class TestProcessMemory : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: the thresholds are set once per process.
    void smallBlocksOfAFinishedWorkerGoBack()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the allocator here is not glibc's");
#endif
        freeOneLargeBlock();
        ProcessMemory::returnLargeBlocksWhenFreed();
        const double before = anonymousResidentMiB();
        QVERIFY(before >= 0);
        makeAndDropSmallBlocks();
        ProcessMemory::releaseFreeMemory();
        const double grown = anonymousResidentMiB() - before;
        QVERIFY2(grown < 2, qPrintable(QStringLiteral("%1 MiB still resident").arg(grown)));
    }

    void largePicturesOfAWorkerGoBackOnceFreed()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the allocator here is not glibc's");
#endif
        ProcessMemory::returnLargeBlocksWhenFreed();
        const double before = anonymousResidentMiB();
        QVERIFY(before >= 0);
        makeAndDropPictures();
        ProcessMemory::releaseFreeMemory();
        const double grown = anonymousResidentMiB() - before;
        QVERIFY2(grown < 4, qPrintable(QStringLiteral("%1 MiB still resident").arg(grown)));
    }
};

QTEST_GUILESS_MAIN(TestProcessMemory)
#include "tst_processmemory.moc"
