#include "support/LargestAllocation.h"
#include "support/PictureBombs.h"

#include "NimbraPro/platform/HeifImage.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/MappedImage.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PictureDecoder.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/ThumbnailCache.h"
#include "tools/pdf-render/PdfPages.h"

#include <QImageReader>
#include <QScopeGuard>
#include <QTest>

using namespace NimbraPro;
using Failure = PictureDecoder::Failure;

namespace {
QString fixture(const QString &name)
{
    return QStringLiteral(NIMBRA_SOURCE_DIR "/tests/review/fixtures/") + name;
}
} // namespace

class TestPictureDecoder : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        PrivateFileStore::shared().discard();
        ThumbnailCache::shared().clear();
    }

    void refusesBeforeDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Failure>("expected");
        QTest::newRow("gif declaring 257 x 63489") << PictureBombs::tallGif() << Failure::unreadable;
        QTest::newRow("png of 8000 x 4000") << PictureBombs::blackPng(8000, 4000) << Failure::tooLarge;
        QTest::newRow("deflate bomb, 20000 x 20000 grey")
            << PictureBombs::blackPng(20000, 20000, 0) << Failure::tooLarge;
        QTest::newRow("png one pixel over the side") << PictureBombs::blackPng(12001, 10, 0) << Failure::tooLarge;
        // 16 million pixels of eight bytes: within the area, over the memory.
        QTest::newRow("16-bit png of 4000 x 4000") << PictureBombs::blackPng(4000, 4000, 2, 16) << Failure::tooLarge;
        QTest::newRow("truncated jpeg") << PictureBombs::truncatedJpeg() << Failure::unreadable;
        QTest::newRow("jpeg with a scan after its end")
            << PictureBombs::photoJpeg(QSize(64, 48)) + QByteArray("\xFF\xDA\x00\x08", 4) << Failure::unreadable;
        QTest::newRow("pdf") << PictureBombs::smallPdf() << Failure::unreadable;
        QTest::newRow("text") << QByteArray("not a picture") << Failure::unreadable;
        QTest::newRow("empty") << QByteArray() << Failure::unreadable;
        QTest::newRow("over the file size")
            << QByteArray(PictureDecoder::MaxFileBytes + 1, '\0').replace(0, 3, "\xFF\xD8\xFF") << Failure::tooLarge;
        if (HeifImage::isAvailable())
            QTest::newRow("heic declaring 16384 x 16384")
                << PictureBombs::heicDeclaring(fixture(QStringLiteral("two-colours.heic")), 16384) << Failure::tooLarge;
    }

    void refusesBeforeDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Failure, expected);
        const PictureDecoder::Picture picture = PictureDecoder::decode(bytes, QSize(300, 300));
        QCOMPARE(picture.failure, expected);
        QVERIFY(picture.image.isNull());
        QCOMPARE(PictureDecoder::inspect(bytes).failure, expected);
        // The general decoding the kit uses for any picture keeps the same limits.
        if (expected == Failure::tooLarge)
            QVERIFY(ImageTools::imageFromData(bytes).isNull());
    }

    void decodesAtTheShownSize_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("fitInto");
        QTest::addColumn<QSize>("declared");
        QTest::addColumn<QSize>("expected");
        const QByteArray photo = PictureBombs::photoJpeg(QSize(1200, 800));
        QTest::newRow("whole") << photo << QSize() << QSize(1200, 800) << QSize(1200, 800);
        QTest::newRow("fitted") << photo << QSize(300, 300) << QSize(1200, 800) << QSize(300, 200);
        QTest::newRow("never enlarged") << photo << QSize(4000, 4000) << QSize(1200, 800) << QSize(1200, 800);
        QTest::newRow("jpeg with bytes after its end")
            << photo + QByteArray("trailing") << QSize(300, 300) << QSize(1200, 800) << QSize(300, 200);
        QTest::newRow("png") << PictureBombs::blackPng(640, 480) << QSize(320, 320) << QSize(640, 480)
                             << QSize(320, 240);
        QTest::newRow("16-bit png") << PictureBombs::blackPng(1600, 1200, 2, 16) << QSize(400, 400) << QSize(1600, 1200)
                                    << QSize(400, 300);
        // Exactly at the area limit: 6000 x 5000.
        QTest::newRow("at the limit") << PictureBombs::blackPng(6000, 5000, 0) << QSize(600, 600) << QSize(6000, 5000)
                                      << QSize(600, 500);
    }

    void decodesAtTheShownSize()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, fitInto);
        QFETCH(QSize, declared);
        QFETCH(QSize, expected);
        const PictureDecoder::Picture picture = PictureDecoder::decode(bytes, fitInto);
        QCOMPARE(picture.failure, Failure::none);
        QCOMPARE(picture.size, declared);
        QCOMPARE(picture.image.size(), expected);
    }

    // A picture read at its size is read straight into memory the kit maps itself: the decoded
    // pixels are never a block of the allocator the kit shares with its host, which would keep
    // the room they took.
    void decodedIntoMappedMemory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("jpeg") << PictureBombs::photoJpeg(QSize(1200, 800));
        QTest::newRow("png") << PictureBombs::blackPng(1200, 800);
    }

    void decodedIntoMappedMemory()
    {
        QFETCH(QByteArray, bytes);
        if (!Testing::LargestAllocation::available())
            QSKIP("a sanitizer owns the allocator");
        const Testing::LargestAllocation watch;
        const PictureDecoder::Picture picture = PictureDecoder::decode(bytes, QSize());
        QCOMPARE(picture.image.size(), QSize(1200, 800));
        QVERIFY(MappedImage::isMapped(picture.image));
        QVERIFY2(watch.bytes() < std::size_t(MappedImage::FromBytes), qPrintable(QString::number(watch.bytes())));
    }

    void appliesTheOrientationTag()
    {
        // A JPEG whose pixels lie 400 x 200 with the tag "turn a quarter clockwise".
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setPixelColor(0, 0, Qt::black);
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setTransformation(QImageIOHandler::TransformationRotate90);
            QVERIFY(writer.write(image));
        }
        const PictureDecoder::Picture whole = PictureDecoder::decode(bytes);
        QCOMPARE(whole.size, QSize(200, 400));
        QCOMPARE(whole.image.size(), QSize(200, 400));
        const PictureDecoder::Picture fitted = PictureDecoder::decode(bytes, QSize(100, 100));
        QCOMPARE(fitted.image.size(), QSize(50, 100));
    }

    void decodesHeicWithinTheLimits()
    {
        if (!HeifImage::isAvailable())
            QSKIP("built without libheif");
        QFile file(fixture(QStringLiteral("two-colours.heic")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const PictureDecoder::Picture picture = PictureDecoder::decode(bytes);
        QCOMPARE(picture.failure, Failure::none);
        QVERIFY(!picture.image.isNull());
        const PictureDecoder::Picture fitted = PictureDecoder::decode(bytes, QSize(8, 8));
        QVERIFY(fitted.image.width() <= 8 && fitted.image.height() <= 8);
    }

    // QImageReader's allocation limit is the process's: whatever the host set stays, through
    // every way the kit decodes or refuses a picture.
    void leavesTheHostsAllocationLimit_data()
    {
        QTest::addColumn<int>("hostLimit");
        QTest::newRow("Qt's default") << 128;
        QTest::newRow("no limit") << 0;
        QTest::newRow("the host's own") << 300;
    }

    void leavesTheHostsAllocationLimit()
    {
        QFETCH(int, hostLimit);
        const int before = QImageReader::allocationLimit();
        const auto restore = qScopeGuard([before] { QImageReader::setAllocationLimit(before); });
        QImageReader::setAllocationLimit(hostLimit);

        const QByteArray jpeg = PictureBombs::photoJpeg(QSize(64, 48));
        QCOMPARE(PictureDecoder::decode(jpeg, QSize(32, 32)).image.size(), QSize(32, 24));
        QCOMPARE(PictureDecoder::decode(PictureBombs::blackPng(640, 480)).failure, Failure::none);
        QCOMPARE(PictureDecoder::inspect(jpeg).failure, Failure::none);
        QCOMPARE(PictureDecoder::decode(PictureBombs::blackPng(8000, 4000)).failure, Failure::tooLarge);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(QImage(16, 8, QImage::Format_RGB32).save(&buffer, "BMP"));
        QCOMPARE(ImageTools::imageFromData(bmp).size(), QSize(16, 8));
        const std::optional<QString> path = PrivateFileStore::shared().importData(jpeg, QStringLiteral("jpg"));
        QVERIFY(path);
        QCOMPARE(PictureDecoder::decodeStoreFile(*path).failure, Failure::none);

        QCOMPARE(QImageReader::allocationLimit(), hostLimit);
    }

    void storeFilesOnly()
    {
        const std::optional<QString> path
            = PrivateFileStore::shared().importData(PictureBombs::photoJpeg(QSize(64, 48)), QStringLiteral("jpg"));
        QVERIFY(path);
        QCOMPARE(PictureDecoder::decodeStoreFile(*path).image.size(), QSize(64, 48));
        QCOMPARE(PictureDecoder::decodeStoreFile(QStringLiteral("/etc/hostname")).failure, Failure::unreadable);
        const std::optional<QString> bomb
            = PrivateFileStore::shared().importData(PictureBombs::blackPng(8000, 4000), QStringLiteral("png"));
        QVERIFY(bomb);
        QCOMPARE(PictureDecoder::decodeStoreFile(*bomb).failure, Failure::tooLarge);
    }

    void pdfLimits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PdfRewrite::Verdict>("expected");
        QTest::newRow("20 pages") << PictureBombs::pdfWithPages(20) << PdfRewrite::Verdict::fine;
        QTest::newRow("100,000 pages") << PictureBombs::pdfWithPages(100000) << PdfRewrite::Verdict::tooLarge;
        QTest::newRow("501 pages") << PictureBombs::pdfWithPages(501) << PdfRewrite::Verdict::tooLarge;
        QTest::newRow("content referenced 2,000 times")
            << PictureBombs::pdfRepeatingContent(2000) << PdfRewrite::Verdict::tooLarge;
        QTest::newRow("content referenced 3 times")
            << PictureBombs::pdfRepeatingContent(3) << PdfRewrite::Verdict::fine;
        QTest::newRow("page of 20000 points")
            << PictureBombs::pdfPageOfSize(20000, 600) << PdfRewrite::Verdict::tooLarge;
        // Small files whose drawings unpack to far more than any page needs.
        const QString hostile = QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs");
        QTest::newRow("two deflated 256 MiB streams")
            << PictureBombs::hostilePdf(hostile, "pdf-bomb-flate-2x256MB.pdf") << PdfRewrite::Verdict::tooLarge;
        QTest::newRow("a 64 MiB stream listed 200 times")
            << PictureBombs::hostilePdf(hostile, "pdf-bomb-flate-64MiB-x200-refs.pdf") << PdfRewrite::Verdict::tooLarge;
        QTest::newRow("one deflated 512 MiB stream")
            << PictureBombs::pdfDeflatedContent(qint64(512) << 20) << PdfRewrite::Verdict::tooLarge;
        QTest::newRow("one deflated 32 MiB stream")
            << PictureBombs::pdfDeflatedContent(qint64(32) << 20) << PdfRewrite::Verdict::fine;
        QTest::newRow("broken xref") << PictureBombs::pdfBrokenXref() << PdfRewrite::Verdict::unreadable;
        QTest::newRow("jpeg") << PictureBombs::photoJpeg(QSize(32, 32)) << PdfRewrite::Verdict::unreadable;
    }

    void pdfLimits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PdfRewrite::Verdict, expected);
        QCOMPARE(PdfRewrite::checkLimits(bytes), expected);
        const std::optional<QString> path = PrivateFileStore::shared().importData(bytes, QStringLiteral("pdf"));
        QVERIFY(path);
        QCOMPARE(PdfTools::checkStoreFile(*path).verdict, expected);
        // Nothing opens a document over the limits.
        const bool fine = expected == PdfRewrite::Verdict::fine;
        QCOMPARE(PdfTools::isPdf(*path), fine);
        QCOMPARE(PdfTools::firstPageThumbnail(*path, QSize(60, 60)).isNull(), !fine);
        QCOMPARE(PdfRewrite::rewritePages(bytes).has_value(), fine);
    }

    void thumbnailsAreBoundedInBytes()
    {
        ThumbnailCache &cache = ThumbnailCache::shared();
        QImage picture(512, 512, QImage::Format_ARGB32); // 1 MiB
        picture.fill(Qt::red);
        for (int index = 0; index < 20; ++index)
            cache.insert(ThumbnailCache::keyFor(QString::number(index), picture.size()), picture);
        QVERIFY(cache.totalBytes() <= ThumbnailCache::MaxBytes);
        QVERIFY(cache.count() < 20);
        QVERIFY(cache.find(ThumbnailCache::keyFor(QStringLiteral("19"), picture.size())));
        QVERIFY(!cache.find(ThumbnailCache::keyFor(QStringLiteral("19"), QSize(1, 1))));
        cache.clear();
        QCOMPARE(cache.totalBytes(), 0);
        QVERIFY(!cache.find(ThumbnailCache::keyFor(QStringLiteral("19"), picture.size())));
    }
};

QTEST_MAIN(TestPictureDecoder)
#include "tst_picturedecoder.moc"
