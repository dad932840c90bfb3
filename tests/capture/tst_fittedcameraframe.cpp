/*
 * Checks that cutting a region straight out of a camera frame gives the picture that fitting the
 * whole frame to the view and cutting afterwards would give. Patterned frames go into
 * FittedCameraFrame, and what comes out is compared with ImageTools, with a plain QPainter drawing
 * or with its own whole fitted picture. Where two drawing routes meet, a small mean or largest
 * channel difference is allowed, because they round differently. Further tests cover drawing
 * through a reused canvas, the memory behind the whole fitted picture, and empty input. Regions
 * and views are in points; times the scale they are pixels.
 */
#include "support/LargestAllocation.h"

#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/scenes/capture/FittedCameraFrame.h"

#include <QPainter>
#include <QTest>

using namespace NimbraPro;

namespace {

// Stripes and a gradient: a region cut a few pixels off shows on every stripe edge.
QImage stripedCamera(const QSize &size)
{
    // The red channel is a checkerboard of 24-pixel squares: at x = 30, y = 0 the sum 1 + 0 is
    // odd, so red is 230. Green grows with x and blue with y, so two squares of the same shade
    // still differ by where they lie.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int stripe = ((x / 24) + (y / 24)) % 2 ? 230 : 20;
            line[x] = qRgb(stripe, x * 255 / size.width(), y * 255 / size.height());
        }
    }
    return image;
}

// Averages the absolute difference over all four channels, so 0 means equal and 255 is the most
// possible. Both pictures must have the same size and not be empty: the loops take their bounds
// from the first, and the sum is divided by its pixel count.
double meanDifference(const QImage &first, const QImage &second)
{
    // One common format makes each line an array of QRgb, whatever format the pictures came in.
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            sum += std::abs(qRed(lineA[x]) - qRed(lineB[x])) + std::abs(qGreen(lineA[x]) - qGreen(lineB[x]))
                + std::abs(qBlue(lineA[x]) - qBlue(lineB[x])) + std::abs(qAlpha(lineA[x]) - qAlpha(lineB[x]));
        }
    }
    return sum / (4.0 * a.width() * a.height());
}

// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage &first, const QImage &second)
{
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // One wrong pixel is enough to raise this value, while in the mean over a whole
            // picture it would vanish. That is why the comparison with Qt's own drawing uses it.
            largest = std::max(
                { largest, std::abs(qRed(lineA[x]) - qRed(lineB[x])), std::abs(qGreen(lineA[x]) - qGreen(lineB[x])),
                    std::abs(qBlue(lineA[x]) - qBlue(lineB[x])), std::abs(qAlpha(lineA[x]) - qAlpha(lineB[x])) });
        }
    }
    return largest;
}
} // namespace

class TestFittedCameraFrame : public QObject
{
    Q_OBJECT

private slots:
    void regionMatchesResizeThenCrop_data()
    {
        QTest::addColumn<QSize>("camera");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("region");
        // clang-format off
        QTest::newRow("back camera, document, 3x") << QSize(1080, 1920) << 3.0 << QRectF(35.1, 150.08, 319.8, 330.426);
        QTest::newRow("front camera, large oval, 3x") << QSize(720, 1280) << 3.0 << QRectF(58.5, 241, 273, 422);
        QTest::newRow("synthetic, small oval, 3x") << QSize(720, 1558) << 3.0 << QRectF(68.6, 229, 241.1, 345.4);
        QTest::newRow("synthetic, document, 1x") << QSize(720, 1558) << 1.0 << QRectF(0, 222.1, 390, 379.8);
        // At scale 2 the region starts at pixel 0.6, 1.4 and is 400.5 pixels wide, so both routes
        // have to round its edges to the same whole pixels.
        QTest::newRow("back camera, 2x, odd edges") << QSize(1080, 1920) << 2.0 << QRectF(0.3, 0.7, 200.25, 100.5);
        // Fitted to a width of 390 points, this camera picture is about 693 points high, while the
        // region reaches down to 800. Both routes must cut off the same part.
        QTest::newRow("leaves the picture") << QSize(1080, 1920) << 3.0 << QRectF(20, 600, 300, 200);
        QTest::newRow("landscape camera") << QSize(1920, 1080) << 3.0 << QRectF(10, 20, 300, 150);
        // clang-format on
    }

    void regionMatchesResizeThenCrop()
    {
        QFETCH(QSize, camera);
        QFETCH(double, scale);
        QFETCH(QRectF, region);
        const QSizeF view(390, 844);
        const QImage picture = stripedCamera(camera);
        // The picture fitted to the view at the scale, then cut: what the screen must send.
        const QImage fitted = ImageTools::resized(picture, ImageTools::aspectFitSize(QSizeF(camera), view), scale);
        const QImage expected = ImageTools::croppedToPoints(fitted, region);

        const FittedCameraFrame frame(picture, view, scale);
        QCOMPARE(frame.fittedPixels(), fitted.size());
        const QImage made = frame.croppedToPoints(region);
        // The sizes are compared before the pixels because a failed QCOMPARE ends the test
        // function, so meanDifference() never walks two pictures of different sizes.
        QCOMPARE(made.size(), expected.size());
        QCOMPARE(made.devicePixelRatio(), expected.devicePixelRatio());
        const double difference = meanDifference(made, expected);
        QVERIFY2(difference < 2.5, qPrintable(QString::number(difference)));
        // A region four pixels off is told apart.
        const QImage shifted = ImageTools::croppedToPoints(fitted, region.translated(4 / scale, 0));
        // Shows that the limit above means something. The shift is 4 / scale points, at scale 3
        // about 1.33 points, which is 4 pixels again. With a difference of 2 the shifted picture
        // would have to differ by more than 5.
        const double shiftedDifference = meanDifference(made, shifted);
        QVERIFY2(shiftedDifference > 2 * difference + 1, qPrintable(QString::number(shiftedDifference)));
    }

    void aCanvasGivesTheSamePixels_data()
    {
        QTest::addColumn<QSize>("camera");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QRectF>("region");
        // clang-format off
        QTest::newRow("synthetic, document") << QSize(720, 1558) << QImage::Format_RGB32 << QRectF(35.1, 166.96, 319.8, 296.666);
        QTest::newRow("camera with alpha") << QSize(1080, 1920) << QImage::Format_ARGB32_Premultiplied << QRectF(58.5, 241, 273, 422);
        QTest::newRow("leaves the picture") << QSize(1080, 1920) << QImage::Format_RGB32 << QRectF(20, 600, 300, 200);
        QTest::newRow("reduced") << QSize(1920, 1080) << QImage::Format_RGB32 << QRectF(10, 20, 300, 150);
        // clang-format on
    }

    // Frame after frame through one canvas, as the capture screen sends them: each frame is
    // what it is without the canvas, whatever the one before left in it, and a frame still
    // held is not drawn over by the next.
    void aCanvasGivesTheSamePixels()
    {
        QFETCH(QSize, camera);
        QFETCH(QImage::Format, format);
        QFETCH(QRectF, region);
        const QSizeF view(390, 844);
        QImage striped = stripedCamera(camera).convertToFormat(format);
        QImage inverted = striped;
        // QImage shares its pixels until one side writes, so the inversion detaches this copy and
        // leaves the striped picture as it was.
        inverted.invertPixels();
        const auto alone
            = [&](const QImage &camera) { return FittedCameraFrame(camera, view, 3).croppedToPoints(region); };
        const auto onCanvas = [&](const QImage &camera, MappedImage::Canvas &canvas) {
            return FittedCameraFrame(camera, view, 3).croppedToPoints(region, &canvas);
        };
        MappedImage::Canvas canvas;
        const QImage expected = alone(striped);
        // Whatever an earlier frame of the size left there.
        canvas.picture(expected.size(), expected.format()).fill(Qt::magenta);
        QCOMPARE(onCanvas(striped, canvas), expected);
        // Drawn where the striped frame was.
        const QImage held = onCanvas(inverted, canvas);
        QCOMPARE(held, alone(inverted));
        // Makes sure the two frames really look different; otherwise the last comparison would
        // pass even if the held picture had been drawn over.
        QVERIFY(held != alone(striped));
        QCOMPARE(onCanvas(striped, canvas), alone(striped));
        // The held picture is compared again after another frame went through the same canvas. It
        // still has to show the inverted frame, not the striped one that followed.
        QCOMPARE(held, alone(inverted));
    }

    void anEnlargementIsQtsBilinearDrawing_data()
    {
        QTest::addColumn<QSize>("camera");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QRectF>("region");
        // clang-format off
        QTest::newRow("synthetic, document") << QSize(720, 1558) << QImage::Format_RGB32 << QRectF(35.1, 166.96, 319.8, 296.666);
        QTest::newRow("front camera, at the edges") << QSize(720, 1280) << QImage::Format_RGB32 << QRectF(0, 0, 390, 693);
        QTest::newRow("camera with alpha") << QSize(720, 1280) << QImage::Format_ARGB32_Premultiplied << QRectF(58.5, 241, 273, 422);
        // clang-format on
    }

    // Every pixel of an enlarged region, and of the whole picture, is what Qt's bilinear drawing
    // of the whole picture has there, to within rounding (Qt weighs the neighbours more coarsely).
    void anEnlargementIsQtsBilinearDrawing()
    {
        QFETCH(QSize, camera);
        QFETCH(QImage::Format, format);
        QFETCH(QRectF, region);
        const QImage picture = stripedCamera(camera).convertToFormat(format);
        const FittedCameraFrame frame(picture, QSizeF(390, 844), 3);
        QImage drawn(frame.fittedPixels(), format);
        drawn.fill(Qt::transparent);
        {
            // The painter lives in its own block so that painting has ended before the picture is
            // read. Source mode writes the camera's alpha as it is instead of blending it with the
            // transparent ground.
            QPainter painter(&drawn);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QRect(QPoint(0, 0), drawn.size()), picture);
        }
        const QImage fitted = frame.fitted();
        QCOMPARE(fitted.size(), drawn.size());
        QVERIFY2(largestDifference(fitted, drawn) <= 4, qPrintable(QString::number(largestDifference(fitted, drawn))));
        // The region in pixels, for the cut out of Qt's drawing: 58.5 points from the left become
        // 175.5 and a width of 273 becomes 819 before rounding.
        const QRect pixels = QRectF(region.topLeft() * 3, region.size() * 3).toRect();
        const QImage made = frame.croppedToPoints(region);
        QCOMPARE(made.size(), pixels.size());
        const QImage expected = drawn.copy(pixels);
        QVERIFY2(
            largestDifference(made, expected) <= 4, qPrintable(QString::number(largestDifference(made, expected))));
    }

    void windowPixelsMatchTheFittedPicture()
    {
        const QImage picture = stripedCamera(QSize(1080, 1920));
        const FittedCameraFrame frame(picture, QSizeF(390, 844), 3);
        const QImage fitted = frame.fitted();
        QCOMPARE(fitted.devicePixelRatio(), 3.0);
        QCOMPARE(fitted.size(), QSize(1170, 2080));
        const QRect window(105, 516, 960, 1140);
        const QImage made = frame.pixels(window);
        QCOMPARE(made.size(), window.size());
        QVERIFY(meanDifference(made, fitted.copy(window)) < 4);
        // Clipped to the picture; nothing outside it.
        QCOMPARE(frame.pixels(QRect(1100, 2000, 200, 200)).size(), QSize(70, 80));
        QVERIFY(frame.pixels(QRect(1200, 0, 10, 10)).isNull());
    }

    // The whole fitted picture (the screen's, megabytes) is drawn straight into memory the kit
    // maps itself, in the camera's format as scaling keeps it: never a block of the allocator
    // the kit shares with its host, whose main heap would keep the room it took.
    void theFittedPictureIsNoBlockOfTheAllocators_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("opaque") << QImage::Format_RGB32;
        QTest::newRow("with alpha") << QImage::Format_ARGB32_Premultiplied;
    }

    void theFittedPictureIsNoBlockOfTheAllocators()
    {
        QFETCH(QImage::Format, format);
        // The measurement needs an allocator that can be watched, so the test is skipped where
        // there is none rather than passed without a check.
        if (!Testing::LargestAllocation::available())
            QSKIP("a sanitizer owns the allocator");
        const QImage picture = stripedCamera(QSize(720, 1558)).convertToFormat(format);
        const QSizeF view(390, 844);
        const FittedCameraFrame frame(picture, view, 3);
        // Declared outside the block so that the picture outlives the watch, which should see the
        // call to fitted() and not the conversions and comparisons below. At 1170 pixels across,
        // the picture takes well over ten million bytes.
        QImage fitted;
        {
            const Testing::LargestAllocation watch;
            fitted = frame.fitted();
            QVERIFY2(watch.bytes() < std::size_t(MappedImage::FromBytes), qPrintable(QString::number(watch.bytes())));
        }
        QVERIFY(MappedImage::isMapped(fitted));
        QCOMPARE(fitted.format(), format);
        QCOMPARE(fitted.devicePixelRatio(), 3.0);
        const QImage expected
            = ImageTools::resized(picture, ImageTools::aspectFitSize(QSizeF(picture.size()), view), 3);
        QCOMPARE(fitted.size(), expected.size());
        QVERIFY(meanDifference(fitted, expected) < 1);
    }

    void nothingFromNothing()
    {
        QVERIFY(FittedCameraFrame(QImage(), QSizeF(390, 844), 3).isNull());
        QVERIFY(FittedCameraFrame(QImage(), QSizeF(390, 844), 3).croppedToPoints(QRectF(0, 0, 10, 10)).isNull());
        const FittedCameraFrame frame(stripedCamera(QSize(720, 1280)), QSizeF(390, 844), 3);
        // Empty input gives a null picture, not an error: no camera picture, a region without
        // width, or a view without width. Callers can test isNull() for all three.
        QVERIFY(frame.croppedToPoints(QRectF(10, 10, 0, 20)).isNull());
        QVERIFY(FittedCameraFrame(stripedCamera(QSize(720, 1280)), QSizeF(0, 844), 3).isNull());
    }
};

QTEST_MAIN(TestFittedCameraFrame)
#include "tst_fittedcameraframe.moc"
