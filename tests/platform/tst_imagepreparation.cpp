/*
 * Checks how pictures and files become proofs: a JPEG whose quality depends on the size of its
 * full-quality encoding, or a stored file, wrapped as a Base64 data URI. The tests go from the
 * size table over cropping, fitting and text forms to whole proofs. Expected proofs come from the
 * plain path of a full encode and a table lookup, so a shortcut in the kit cannot change the
 * result unseen. payloadOf() takes a URI apart again so that its bytes can be compared with the
 * source. The background variants must deliver on the main thread, or not at all once their
 * context is gone.
 */
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/MappedImage.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/Scheduler.h"

#include "support/LargestAllocation.h"
#include "support/TestSupport.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace NimbraPro;
using NimbraPro::Testing::waitUntil;
namespace Images = NimbraPro::ImageTools;

namespace {
constexpr qint64 MiB = 1048576;

// Detail that JPEG cannot compress away, so sizes are large and qualities differ.
QImage noise(int width, int height, quint32 seed = 7)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator generator(seed);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores a pixel as one 32-bit value, so the row can be written as QRgb; the
        // OR below sets the unused alpha byte to 0xff, as the format expects.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = generator.generate() | 0xff000000;
    }
    return image;
}

// Undoes the 64-character lines and checks their shape on the way.
QByteArray payloadOf(const QByteArray &uri, const QByteArray &prefix, bool lines)
{
    // Problems come back as text in place of the payload, so the caller's QCOMPARE fails and
    // prints which rule was broken.
    if (!uri.startsWith(prefix))
        return "bad prefix";
    const QByteArray body = uri.mid(prefix.size());
    // Splitting at LF leaves the CR at the end of each part but the last, where it is checked and
    // then cut off.
    const QList<QByteArray> parts = body.split('\n');
    for (qsizetype index = 0; index < parts.size(); ++index) {
        const bool last = index == parts.size() - 1;
        QByteArray part = parts[index];
        if (!last && !part.endsWith('\r'))
            return "LF without CR";
        if (!last)
            part.chop(1);
        // Full lines have exactly 64 characters and the last one 1 to 64. The 1000 bytes used in
        // dataUris() give 1336 characters: 20 full lines and one of 56.
        if (lines && ((!last && part.size() != 64) || (last && (part.isEmpty() || part.size() > 64))))
            return "bad line length";
    }
    if (!lines && parts.size() != 1)
        return "line breaks in a one-line URI";
    // The decoder stops at any character outside the Base64 alphabet, so the CR LF pairs must go
    // first.
    auto decoded
        = QByteArray::fromBase64Encoding(QByteArray(body).replace("\r\n", ""), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray("bad base64");
}
} // namespace

class TestImagePreparation : public QObject
{
    Q_OBJECT

private slots:
    // A size exactly on a step still belongs to the step below: 1 MiB of proof gets 0.99, one byte
    // more gets 0.95. Rows sit on both sides of each step, so a changed comparison shows up.
    void qualityTables_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("highQuality");
        QTest::addColumn<double>("quality");
        // Proofs.
        QTest::newRow("proof: no JPEG") << qint64(0) << true << 1.0;
        QTest::newRow("proof: small") << qint64(1000) << true << 1.0;
        QTest::newRow("proof: exactly 0.5 MiB") << MiB / 2 << true << 1.0;
        QTest::newRow("proof: 0.5 MiB + 1 byte") << MiB / 2 + 1 << true << 0.99;
        QTest::newRow("proof: exactly 1 MiB") << MiB << true << 0.99;
        QTest::newRow("proof: 1 MiB + 1 byte") << MiB + 1 << true << 0.95;
        QTest::newRow("proof: exactly 5 MiB") << 5 * MiB << true << 0.95;
        QTest::newRow("proof: 5 MiB + 1 byte") << 5 * MiB + 1 << true << 0.8;
        QTest::newRow("proof: exactly 6 MiB") << 6 * MiB << true << 0.8;
        QTest::newRow("proof: 6 MiB + 1 byte") << 6 * MiB + 1 << true << 0.7;
        QTest::newRow("proof: 40 MiB") << 40 * MiB << true << 0.7;
        // Frames.
        QTest::newRow("frame: no JPEG") << qint64(0) << false << 0.5;
        QTest::newRow("frame: exactly 0.5 MiB") << MiB / 2 << false << 0.5;
        QTest::newRow("frame: 0.5 MiB + 1 byte") << MiB / 2 + 1 << false << 0.2;
        // 0.8 MiB is 838860.8 bytes, so no size hits the step exactly; 838860 and 838861 are its
        // neighbours.
        QTest::newRow("frame: just under 0.8 MiB") << qint64(838860) << false << 0.2;
        QTest::newRow("frame: just above 0.8 MiB") << qint64(838861) << false << 0.15;
        QTest::newRow("frame: exactly 1 MiB") << MiB << false << 0.15;
        QTest::newRow("frame: 1 MiB + 1 byte") << MiB + 1 << false << 0.1;
    }

    void qualityTables()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, highQuality);
        QFETCH(double, quality);
        QCOMPARE(Images::jpegCompressionQualityForSize(bytes, highQuality), quality);
    }

    void qualityFollowsTheFullQualityJpeg()
    {
        const QImage image = noise(900, 700); // about 1.25 MiB at quality 1.0
        const qint64 full = Images::jpegData(image, 1.0).size();
        // Guards the expectations below: 0.95 for a proof holds only between 1 and 5 MiB, and 0.1
        // for a frame only above 1 MiB.
        QVERIFY2(full > MiB && full < 5 * MiB, qPrintable(QString::number(full)));
        QCOMPARE(Images::jpegSizeInKB(image), double(full) / 1024.0);
        QCOMPARE(Images::jpegCompressionQuality(image, true), 0.95);
        QCOMPARE(Images::jpegCompressionQuality(image, false), 0.1);
        QCOMPARE(Images::jpegSizeInKB(QImage()), 0.0);
        QCOMPARE(Images::jpegCompressionQuality(QImage(), true), 1.0);
        QCOMPARE(Images::jpegCompressionQuality(QImage(), false), 0.5);
    }

    void cropInsideCutsPixelsAtScaleOne()
    {
        QImage image(600, 900, QImage::Format_RGB32);
        image.fill(Qt::white);
        // Painted before the pixel ratio is set, as a painter on an image with ratio 3 would take
        // these numbers as points and scale them by 3.
        QPainter(&image).fillRect(QRect(30, 60, 300, 150), Qt::red); // pixels of (10, 20, 100, 50) points
        image.setDevicePixelRatio(3);
        // The crop is given in points: 10, 20, 100, 50 times 3 is the red rectangle of 30, 60,
        // 300, 150 pixels. The cut holds those pixels but reports ratio 1.
        const QImage cut = Images::croppedToPoints(image, QRectF(10, 20, 100, 50));
        QCOMPARE(cut.size(), QSize(300, 150));
        QCOMPARE(cut.devicePixelRatio(), 1.0);
        QCOMPARE(QColor(cut.pixel(0, 0)), QColor(Qt::red));
        QCOMPARE(QColor(cut.pixel(299, 149)), QColor(Qt::red));
    }

    void cropLeavingTheImageIsDrawnAtTheSourceScale()
    {
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.setDevicePixelRatio(3); // 100 x 100 points
        // The box spans 50 to 150 points across while the image ends at 100. The result is 100 x
        // 40 points at ratio 3, so 300 x 120 pixels, and only its first 150 columns are covered.
        const QImage drawn = Images::croppedToPoints(image, QRectF(50, 50, 100, 40));
        QCOMPARE(drawn.size(), QSize(300, 120));
        QCOMPARE(drawn.devicePixelRatio(), 3.0);
        QCOMPARE(QColor(drawn.pixel(10, 10)), QColor(Qt::blue)); // inside the image
        QCOMPARE(qAlpha(drawn.pixel(250, 10)), 0); // past its right edge
        QVERIFY(Images::croppedToPoints(image, QRectF(10, 10, 0, 5)).isNull());
    }

    void resizeFitsTheBox()
    {
        // The smaller factor wins: 390 / 720 is about 0.54 and 844 / 1280 about 0.66, so the width
        // fills the box and the height becomes about 693.3.
        QCOMPARE(Images::aspectFitSize(QSizeF(720, 1280), QSizeF(390, 844)).width(), 390.0);
        QVERIFY(
            qFuzzyCompare(Images::aspectFitSize(QSizeF(720, 1280), QSizeF(390, 844)).height(), 1280.0 * 390.0 / 720.0));
        QImage image(720, 1280, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QImage fitted = Images::resizedToFit(image, QSizeF(390, 844));
        const double scale = DeviceProfile::current().renderScale;
        QCOMPARE(fitted.devicePixelRatio(), scale);
        // Pixels are rounded after the render scale is applied; at scale 3 the result is 1170 x
        // 2080.
        QCOMPARE(fitted.width(), qRound(390 * scale));
        QCOMPARE(fitted.height(), qRound(1280.0 * 390.0 / 720.0 * scale));
    }

    void sizeLogTexts_data()
    {
        QTest::addColumn<double>("kilobytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("fraction") << 512.25 << "512.25 KB";
        QTest::newRow("whole number") << 512.0 << "512.0 KB";
        QTest::newRow("zero") << 0.0 << "0.0 KB";
        QTest::newRow("third") << 1.0 / 3.0 << "0.3333333333333333 KB";
        QTest::newRow("large") << 4096.0009765625 << "4096.0009765625 KB";
    }

    void sizeLogTexts()
    {
        QFETCH(double, kilobytes);
        QFETCH(QString, text);
        QCOMPARE(Images::sizeLogKilobytes(kilobytes), text);
    }

    void dataUris()
    {
        QByteArray bytes(1000, Qt::Uninitialized);
        // 37 is odd, so the pattern runs through all 256 byte values, zero included, before it
        // repeats.
        for (int index = 0; index < bytes.size(); ++index)
            bytes[index] = char(index * 37 + 11);
        QCOMPARE(payloadOf(Images::imageProofDataUri(bytes), "data:image/png;base64,", true), bytes);
        QCOMPARE(payloadOf(Images::documentProofDataUri(bytes), "data:application/pdf;base64,", false), bytes);
        QCOMPARE(payloadOf(Images::videoProofDataUri(bytes), "data:video/mp4;base64,", false), bytes);
        // Exactly one line's worth has no line break at all.
        QCOMPARE(Images::base64Bytes(QByteArray(48, 'x'), Images::LineBreaks::Every64).size(), 64);
        QCOMPARE(Images::base64Bytes(QByteArray(49, 'x'), Images::LineBreaks::Every64).mid(64, 2), QByteArray("\r\n"));
        // The same text as the QString form.
        QCOMPARE(QString::fromLatin1(Images::base64Bytes(bytes, Images::LineBreaks::Every64)),
            Images::base64(bytes, Images::LineBreaks::Every64));
    }

    void imageProof()
    {
        const QImage image = noise(900, 700);
        const QByteArray full = Images::jpegData(image, 1.0);
        const std::optional<Images::ImageProof> proof = Images::prepareImageProof(image, true);
        QVERIFY(proof);
        QCOMPARE(proof->quality, 0.95);
        // Encoding the same pixels at the same quality gives the same bytes, so this also shows
        // that the proof is made from the picture and not from the decoded full-quality JPEG.
        QCOMPARE(proof->jpeg, Images::jpegData(image, 0.95));
        QVERIFY(proof->jpeg.size() < full.size());
        QCOMPARE(proof->originalSizeKB, full.size() / 1024.0);
        // The label and the bytes differ: the URI says image/png while its payload is the JPEG.
        QCOMPARE(payloadOf(proof->dataUri, "data:image/png;base64,", true), proof->jpeg);
        const QVariantMap log = proof->sizeLog();
        QCOMPARE(log.value("crop_original_size").toString(), Images::sizeLogKilobytes(full.size() / 1024.0));
        QCOMPARE(log.value("compress_size").toString(), QString::asprintf("%.2f KB", proof->jpeg.size() / 1024.0));

        // Services without the proof quality send the full-quality JPEG.
        const std::optional<Images::ImageProof> plain = Images::prepareImageProof(image, false);
        QVERIFY(plain);
        QCOMPARE(plain->quality, 1.0);
        QCOMPARE(plain->jpeg, full);

        QVERIFY(!Images::prepareImageProof(QImage(), true));
    }

    // Large images encode the proof beside the full-quality JPEG at a guessed quality; whether
    // the guess holds or not, the result is the one the size table gives.
    void largeImageProofMatchesTheTable_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("detail everywhere") << 0;
        QTest::newRow("detail only between the sampled rows") << 1;
        QTest::newRow("detail only in the sampled rows") << 2;
    }

    void largeImageProofMatchesTheTable()
    {
        QFETCH(int, layout);
        QImage image = noise(1000, 1024, 3);
        if (layout != 0) {
            for (int y = 0; y < image.height(); ++y) {
                // Rows 0 to 15 of each 128 count as sampled, which is 128 of the 1024 rows.
                const bool sampled = y % 128 < 16; // one block row in eight
                // Greys out the side that must be plain. Layout 1 clears the sampled rows, so a
                // sample sees far less detail than the picture has; layout 2 clears the rest, so
                // it sees far more.
                if (sampled == (layout == 1))
                    std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)), image.width(), qRgb(128, 128, 128));
            }
        }
        const QByteArray full = Images::jpegData(image, 1.0);
        const double expected = Images::jpegCompressionQualityForSize(full.size(), true);
        const std::optional<Images::ImageProof> proof = Images::prepareImageProof(image, true);
        QVERIFY(proof);
        QCOMPARE(proof->quality, expected);
        QCOMPARE(proof->jpeg, expected >= 1.0 ? full : Images::jpegData(image, expected));
        QCOMPARE(proof->originalSizeKB, full.size() / 1024.0);
    }

    // The quality is guessed from a sample of the picture's rows: only those rows are converted,
    // into memory the kit maps itself, never the whole picture into a block of the allocator the
    // kit shares with its host (a capture's picture is megabytes in the layout the JPEG writer
    // takes, not the sample's).
    void qualityGuessLeavesNoLargeBlock()
    {
        if (!Testing::LargestAllocation::available())
            QSKIP("a sanitizer owns the allocator");
        // Plain enough that its JPEG and data URI stay small: bytes are the allocator's.
        QImage image(1170, 2532, QImage::Format_RGB888);
        image.fill(QColor(40, 90, 160));
        QPainter(&image).fillRect(QRect(100, 300, 900, 600), QColor(230, 230, 230));
        // Started after the picture is painted, so the picture's own buffer, about 8.9 million
        // bytes, is allocated before the watch begins.
        const Testing::LargestAllocation watch;
        const std::optional<Images::ImageProof> proof = Images::prepareImageProof(image, true);
        QVERIFY(proof);
        // Dividing a byte count by 1024 is exact in a double, so multiplying back gives the same
        // count and the cast loses nothing.
        QCOMPARE(proof->quality, Images::jpegCompressionQualityForSize(qint64(proof->originalSizeKB * 1024), true));
        QVERIFY2(watch.bytes() < std::size_t(MappedImage::FromBytes), qPrintable(QString::number(watch.bytes())));
    }

    void fileProofsFromTheStore_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("document") << int(Images::FileProofKind::Document) << QByteArray("data:application/pdf;base64,");
        QTest::newRow("video") << int(Images::FileProofKind::Video) << QByteArray("data:video/mp4;base64,");
    }

    void fileProofsFromTheStore()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, prefix);
        const auto proofKind = Images::FileProofKind(kind);
        PrivateFileStore &store = PrivateFileStore::shared();
        // The 0xff bytes are not valid UTF-8, so a detour through text would damage them and show
        // in the comparison.
        const QByteArray content = QByteArray(500, 'p') + QByteArray(300, '\xff');
        const std::optional<QString> path = store.importData(content, "bin");
        QVERIFY(path);
        const std::optional<QByteArray> uri = Images::fileProofDataUri(*path, proofKind);
        QVERIFY(uri);
        QCOMPARE(payloadOf(*uri, prefix, false), content);

        // Nothing empty, nothing from outside the store.
        QString error;
        const std::optional<QString> empty = store.importData(QByteArray(), "bin");
        QVERIFY(empty);
        QVERIFY(!Images::fileProofDataUri(*empty, proofKind, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!Images::fileProofDataUri("/etc/hosts", proofKind, &error));

        bool delivered = false;
        QObject context;
        Images::fileProofDataUriInBackground(*path, proofKind, &context, [&](std::optional<QByteArray> result) {
            QVERIFY(MainQueue::isMainThread());
            QCOMPARE(result, uri);
            // Set last: a QVERIFY that fails above leaves only the callback, so delivered stays
            // false and the wait below fails as well.
            delivered = true;
        });
        QVERIFY(waitUntil([&] { return delivered; }));
        store.discard();
    }

    void backgroundPreparationHandsBackOnTheMainThread()
    {
        QImage image = noise(300, 200);
        const QByteArray expected = Images::prepareImageProof(image, true)->dataUri;
        QObject context;
        bool delivered = false;
        Images::prepareImageProofInBackground(image, true, &context, [&](std::optional<Images::ImageProof> proof) {
            QVERIFY(MainQueue::isMainThread());
            QVERIFY(proof);
            QCOMPARE(proof->dataUri, expected);
            delivered = true;
        });
        image.fill(Qt::black); // the caller's copy changes at once; the snapshot does not
        QVERIFY(waitUntil([&] { return delivered; }));

        // The context is destroyed right after the job is handed over. The job may still run, but
        // its result must not be delivered.
        auto gone = std::make_unique<QObject>();
        bool lateDelivery = false;
        bool emptyDelivered = false;
        Images::prepareImageProofInBackground(noise(300, 200), true, gone.get(), [&](auto) { lateDelivery = true; });
        gone.reset();
        // A null context is allowed: the result still arrives, here an empty optional because the
        // image is null.
        Images::prepareImageProofInBackground(QImage(), true, nullptr,
            [&](std::optional<Images::ImageProof> proof) { emptyDelivered = !proof.has_value(); });
        QVERIFY(waitUntil([&] { return emptyDelivered; }));
        // First the workers finish, then the main thread handles what they posted. Without both
        // steps lateDelivery could be false just because nothing had had time to arrive.
        Background::pool().waitForDone();
        QVERIFY(waitUntil([] { return true; }));
        QCoreApplication::processEvents();
        QVERIFY(!lateDelivery);
    }
};

QTEST_MAIN(TestImagePreparation)
#include "tst_imagepreparation.moc"
