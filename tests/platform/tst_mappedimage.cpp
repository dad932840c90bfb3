/*
 * Checks pictures whose pixels live in a memory mapping of their own, and the mirroring in
 * ImageTools. Large pictures get a mapping and small ones stay as they are; the mapping goes away
 * with the last QImage that shares it. The tests rely on QImage's implicit sharing: copies share
 * pixels until one is written, and constBits and cacheKey reveal the sharing without breaking it.
 * MappedImage::isMapped asks the class, while the local isMapped asks the system about an address.
 */
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/MappedImage.h"

#include <QColorSpace>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <cstring>

using namespace NimbraPro;

namespace {

// Random bytes show up a shifted row or swapped channel that a flat colour would hide. The fixed
// seed gives the same picture on every run.
QImage noise(const QSize &size, QImage::Format format)
{
    QImage image(size, format);
    QRandomGenerator generator(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = image.scanLine(y);
        // Goes over bytesPerLine, so the padding at the end of a row is filled with noise too;
        // samePixels has to leave it out.
        for (qsizetype x = 0; x < image.bytesPerLine(); ++x)
            line[x] = uchar(generator.bounded(256));
    }
    return image;
}

// Whether the address lies in one of the process's mappings, as the system lists them.
bool isMapped(const void *address)
{
    // This list exists on Linux. If it can't be opened the answer is false, which fails the checks
    // that expect a mapping.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const quintptr at = quintptr(address);
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // A line starts with "start-end " in hexadecimal, the end being exclusive. The empty piece
        // after the last newline has no dash and is skipped by the size test.
        const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
        if (range.size() == 2 && range.at(0).toULongLong(nullptr, 16) <= at
            && at < range.at(1).toULongLong(nullptr, 16))
            return true;
    }
    return false;
}

bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    // Bytes that hold pixels, rounded up to a whole byte. For 1001 pixels of 24 bits that is 3003,
    // while QImage pads the row to 3004; comparing the padding could report a difference nobody
    // sees.
    const qsizetype lineBytes = (qsizetype(a.width()) * a.depth() + 7) / 8;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(lineBytes)) != 0)
            return false;
    }
    return true;
}

} // namespace

class TestMappedImage : public QObject
{
    Q_OBJECT

private slots:
    void largePicturesAreMappedAndKeepWhatTheyShow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<bool>("mapped");
        // clang-format off
        QTest::newRow("camera frame") << QSize(1170, 2080) << QImage::Format_RGB32 << true;
        // The rows carry one byte of padding, so a copy that mistakes width times 3 for the row
        // length comes out slanted.
        QTest::newRow("odd width, 24 bits") << QSize(1001, 700) << QImage::Format_RGB888 << true;
        QTest::newRow("premultiplied alpha") << QSize(800, 700) << QImage::Format_ARGB32_Premultiplied << true;
        // 511 x 256 x 4 is 523264 bytes, 1024 short of 512 KiB, and the picture must stay
        // unmapped.
        QTest::newRow("just under the size") << QSize(511, 256) << QImage::Format_RGB32 << false;
        QTest::newRow("small") << QSize(64, 64) << QImage::Format_ARGB32 << false;
        // clang-format on
    }

    void largePicturesAreMappedAndKeepWhatTheyShow()
    {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QFETCH(bool, mapped);
        QImage original = noise(size, format);
        // Resolution, colour space and texts are not pixels, so a picture moved to new memory has
        // to be given them separately.
        original.setDevicePixelRatio(3);
        original.setDotsPerMeterX(11811);
        original.setColorSpace(QColorSpace::SRgb);
        original.setText(QStringLiteral("Description"), QStringLiteral("front side"));

        const QImage adopted = MappedImage::adopted(original);
        QCOMPARE(MappedImage::isMapped(adopted), mapped);
        // An equal key means the very same image data: a small picture is handed back untouched, a
        // large one is new.
        QCOMPARE(adopted.cacheKey() == original.cacheKey(), !mapped);
        QVERIFY(samePixels(adopted, original));
        QCOMPARE(adopted.devicePixelRatio(), 3.0);
        QCOMPARE(adopted.dotsPerMeterX(), 11811);
        QCOMPARE(adopted.colorSpace(), QColorSpace(QColorSpace::SRgb));
        QCOMPARE(adopted.text(QStringLiteral("Description")), QStringLiteral("front side"));
        // Adopting again copies nothing.
        QCOMPARE(MappedImage::adopted(adopted).cacheKey(), adopted.cacheKey());
    }

    void theMemoryGoesBackWithTheLastCopy()
    {
        // Kept outside the block as a bare address, which holds no share of the picture, so it can
        // be looked up after the last QImage is gone.
        const void *pixels = nullptr;
        {
            QImage image = MappedImage::create(QSize(1024, 1024), QImage::Format_RGB32);
            QVERIFY(MappedImage::isMapped(image));
            image.fill(Qt::red);
            pixels = image.constBits();
            QVERIFY(isMapped(pixels));
            const QImage copy = image;
            // Drops one of two holders; the mapping must stay for the copy.
            image = QImage();
            QVERIFY(isMapped(pixels));
            QCOMPARE(copy.pixelColor(1023, 1023), QColor(Qt::red));
        }
        QVERIFY(!isMapped(pixels));
    }

    void aWrittenCopyLeavesTheMappedPictureAsItWas()
    {
        const QImage mapped = MappedImage::adopted(noise(QSize(1024, 1024), QImage::Format_RGB32));
        QVERIFY(MappedImage::isMapped(mapped));
        const QRgb first = mapped.pixel(0, 0);
        QImage written = mapped;
        // Writing makes QImage detach: this copy gets ordinary memory of its own. Inverting the
        // bits makes the new pixel certain to differ.
        written.setPixel(0, 0, ~first);
        QCOMPARE(mapped.pixel(0, 0), first);
        QVERIFY(!MappedImage::isMapped(written));
    }

    void aCanvasDrawsAgainIntoItsPictureOnlyOnceNothingElseHoldsIt()
    {
        MappedImage::Canvas canvas;
        const QSize size(960, 890);
        // Taken by reference. A QImage by value would be a second holder, and the canvas could not
        // reuse the memory.
        QImage &first = canvas.picture(size, QImage::Format_RGB888);
        QVERIFY(MappedImage::isMapped(first));
        QCOMPARE(first.size(), size);
        first.fill(Qt::red);
        const uchar *pixels = first.constBits();
        {
            // Sent and dropped: the next picture is drawn in the same memory.
            const QImage sent = first;
        }
        QCOMPARE(canvas.picture(size, QImage::Format_RGB888).constBits(), pixels);

        // Still held elsewhere: the holder's picture stays as it was.
        const QImage held = canvas.picture(size, QImage::Format_RGB888);
        QImage &next = canvas.picture(size, QImage::Format_RGB888);
        // With held sharing the old pixels, drawing into them again would change a picture already
        // handed out.
        QVERIFY(next.constBits() != pixels);
        QVERIFY(MappedImage::isMapped(next));
        next.fill(Qt::blue);
        QCOMPARE(held.constBits(), pixels);
        // The last pixel of 960 x 890. It is still the red filled in before the reuse, so
        // picture() neither clears reused memory nor lets the blue reach it.
        QCOMPARE(held.pixelColor(959, 889), QColor(Qt::red));

        // Another size or format is another picture.
        QCOMPARE(canvas.picture(QSize(900, 890), QImage::Format_RGB888).size(), QSize(900, 890));
        QCOMPARE(canvas.picture(QSize(900, 890), QImage::Format_RGB32).format(), QImage::Format_RGB32);

        // Released, its memory goes back.
        const void *kept = canvas.picture(QSize(900, 890), QImage::Format_RGB32).constBits();
        // kept is an address and not a holder, so release() drops the last share.
        QVERIFY(isMapped(kept));
        canvas.release();
        QVERIFY(!isMapped(kept));
    }

    void aCopyIsItsOwn_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("mapped");
        QTest::newRow("large") << QSize(1170, 844) << true;
        QTest::newRow("small") << QSize(64, 64) << false;
    }

    // Written at once (a blur), a copy shares nothing with the picture it was made from, even
    // when that one is mapped already.
    void aCopyIsItsOwn()
    {
        QFETCH(QSize, size);
        QFETCH(bool, mapped);
        // In the large row this is mapped already, the case where adopted() would just share it
        // and copied() must not.
        QImage original = MappedImage::adopted(noise(size, QImage::Format_ARGB32_Premultiplied));
        original.setDevicePixelRatio(3);
        QImage copy = MappedImage::copied(original);
        QCOMPARE(MappedImage::isMapped(copy), mapped);
        QVERIFY(copy.constBits() != original.constBits());
        QVERIFY(samePixels(copy, original));
        QCOMPARE(copy.devicePixelRatio(), 3.0);
        const uchar *pixels = copy.constBits();
        const QRgb first = original.pixel(0, 0);
        copy.setPixel(0, 0, ~first);
        // An unchanged address shows that the write did not detach, so the copy was the sole
        // holder of writable memory.
        QCOMPARE(copy.constBits(), pixels); // written in place
        QCOMPARE(original.pixel(0, 0), first);
    }

    void mirroringMatchesQtsOwn_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        // clang-format off
        QTest::newRow("large, 32 bits") << QSize(1170, 2080) << QImage::Format_RGB32;
        // An odd width has a middle column that must stay where it is.
        QTest::newRow("large, alpha") << QSize(999, 800) << QImage::Format_ARGB32;
        QTest::newRow("large, 24 bits") << QSize(1001, 700) << QImage::Format_RGB888;
        QTest::newRow("small") << QSize(33, 17) << QImage::Format_RGB32;
        // clang-format on
    }

    void mirroringMatchesQtsOwn()
    {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QImage original = noise(size, format);
        original.setDevicePixelRatio(3);
        const QImage mirrored = ImageTools::mirroredHorizontally(original);
        // Qt's arguments are horizontal, then vertical. samePixels ignores padding, which the two
        // ways of mirroring may fill differently.
        QVERIFY(samePixels(mirrored, original.mirrored(true, false)));
        QCOMPARE(mirrored.devicePixelRatio(), 3.0);
    }
};

QTEST_GUILESS_MAIN(TestMappedImage)
#include "tst_mappedimage.moc"
