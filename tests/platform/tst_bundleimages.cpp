/*
 * Checks how SVG pictures are looked up by name, drawn at a size and scale, and cached. The cases
 * write small red SVG files into a temporary folder, point the shared image directory at it, and
 * compare the images that come back. That directory is global state, so it is set before the first
 * lookup and reset after each case.
 */
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/platform/BundleImages.h"
#include "NimbraPro/platform/DeviceProfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace NimbraPro;

namespace {

// Writes a red picture `side` high and twice as wide, so a wrong aspect ratio shows up in the
// pixel size.
void writeSquare(const QString &path, int side)
{
    QFile svg(path);
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write(QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                             "<rect width='%1' height='%2' fill='red'/></svg>")
                  .arg(side * 2)
                  .arg(side)
                  .toLatin1());
}

} // namespace

// The kit's pictures: drawn when asked for, at the size and scale asked for, and kept.
class BundleImagesTest : public QObject
{
    Q_OBJECT

private slots:
    // The temporary folder is deleted when its test ends, so the shared directory must not go on
    // pointing at it.
    void cleanup() { BundleImages::setDirectory(QString()); }

    void drawnAtTheSizeAndScaleAskedFor_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("own size") << QSizeF() << 1.0 << QSize(40, 20);
        QTest::newRow("own size at 3x") << QSizeF() << 3.0 << QSize(120, 60);
        // The 40 × 20 picture is fitted into the box: 10 × 10 points leaves 10 × 5, which at scale
        // 2 is 20 × 10 pixels.
        QTest::newRow("smaller, in proportion") << QSizeF(10, 10) << 2.0 << QSize(20, 10);
        QTest::newRow("larger, in proportion") << QSizeF(96, 96) << 1.0 << QSize(96, 48);
    }
    void drawnAtTheSizeAndScaleAskedFor()
    {
        QFETCH(QSizeF, points);
        QFETCH(double, scale);
        QFETCH(QSize, pixels);
        QTemporaryDir folder;
        BundleImages::setDirectory(folder.path());
        writeSquare(folder.filePath("wide.svg"), 20);
        const QImage image = BundleImages::image("wide", points, scale);
        QCOMPARE(image.size(), pixels);
        QCOMPARE(image.devicePixelRatio(), scale);
        QCOMPARE(image.pixelColor(pixels.width() / 2, pixels.height() / 2), QColor(Qt::red));
    }

    void keptOncePerNameSizeAndScale()
    {
        QTemporaryDir folder;
        BundleImages::setDirectory(folder.path());
        writeSquare(folder.filePath("kept.svg"), 20);
        const QImage first = BundleImages::image("kept", {}, 3.0);
        // With the file gone, only the cache can still supply the picture; an equal cacheKey means
        // the same image data, not an equal redrawing.
        QFile::remove(folder.filePath("kept.svg"));
        QCOMPARE(BundleImages::image("kept", {}, 3.0).cacheKey(), first.cacheKey()); // not read again
        QVERIFY(BundleImages::image("kept", {}, 2.0).isNull()); // another scale is another drawing
    }

    void onlyPlainNamesInsideTheFolder()
    {
        for (const QString name : { "", "../images/remove", "sub/remove", "no-such-picture" })
            QVERIFY2(BundleImages::image(name).isNull(), qPrintable(name));
        QVERIFY(!BundleImages::image("remove").isNull()); // the kit's own resources
    }

    void aSlotIsDrawnWhenFirstRead()
    {
        QTemporaryDir folder;
        BundleImages::setDirectory(folder.path());
        const ImageSlot slot = ImageSlot::named("late");
        writeSquare(folder.filePath("late.svg"), 10); // there only after the slot was named
        // The picture is 20 × 10 points here, and a 4 × 4 box holds it at 4 × 2, each times the
        // render scale.
        QVERIFY(slot.has_value());
        QCOMPARE(slot->devicePixelRatio(), AppAssetsConfiguration::renderScale());
        QCOMPARE(slot->size(), (QSizeF(20, 10) * AppAssetsConfiguration::renderScale()).toSize());
        QCOMPARE(slot.at(QSizeF(4, 4)).size(), (QSizeF(4, 2) * AppAssetsConfiguration::renderScale()).toSize());
        QVERIFY(!ImageSlot::named("missing").has_value());
        QCOMPARE(ImageSlot::named("missing").value_or(QImage(1, 1, QImage::Format_RGB32)).size(), QSize(1, 1));
    }
};

QTEST_MAIN(BundleImagesTest)
#include "tst_bundleimages.moc"
