/*
 * Checks the image helpers on small inputs made in the test: Base64 text and data URIs, JPEG and
 * PNG encoding, cropping, resizing, mirroring, SVG rendering and GIF frames. Pictures with four
 * coloured quadrants show where pixels went, since each corner has its own colour, and noise shows
 * how quality changes the size. Bad input is answered by value, with a null image, an empty result
 * or an empty optional. Only resizeAtDeviceRenderScale() changes shared state, the current device
 * profile, and it puts the old one back.
 */
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/ImageTools.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace NimbraPro;
namespace Images = NimbraPro::ImageTools;

namespace {
// Four coloured quadrants: red top left, green top right, blue bottom left, white bottom right.
QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // Halves are rounded down and the right and bottom parts take the rest, so odd sizes are
    // covered without a gap: a width of 5 splits into 2 and 3.
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::white);
    return image;
}

// Detail that JPEG cannot compress away, so the quality shows in the size.
QImage toolsNoise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator generator(42);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, generator.generate() | 0xff000000);
    }
    return image;
}

QByteArray toolsPatternBytes(int size)
{
    // The buffer starts uninitialized, so the loop has to write each byte. The values wrap at 256
    // and, as 31 is odd, take in all of them once size reaches 256.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int index = 0; index < size; ++index)
        bytes[index] = char(index * 31 + 7);
    return bytes;
}

// Compares channel by channel and ignores alpha. The default of 24 leaves room for the blending of
// a resize; 0 asks for the exact colour.
bool toolsNear(QRgb actual, QColor expected, int tolerance = 24)
{
    return qAbs(qRed(actual) - expected.red()) <= tolerance && qAbs(qGreen(actual) - expected.green()) <= tolerance
        && qAbs(qBlue(actual) - expected.blue()) <= tolerance;
}

// Two 4x4 frames, red for 100 ms then blue for 250 ms, played three more times.
const QByteArray twoFrameGif
    = QByteArray::fromHex("47494638396104000400f10000ff00000000ff00ff00ffffff21ff0b4e45545343415045322e3003010300"
                          "0021f904000a0000002c000000000400040000020d044110044110044110044110050021f90400190000002c"
                          "000000000400040000020d0cc3300cc3300cc3300cc33005003b");
} // namespace

// Qt Test runs the private slots in this order; a slot ending in _data is no test itself but runs
// before its namesake to fill the table.
class TestImageTools : public QObject
{
    Q_OBJECT

private slots:
    void base64LineWrapping_data();
    void base64LineWrapping();
    void base64WithoutLineBreaks();
    void fromBase64_data();
    void fromBase64();
    void dataUriOfJpegRoundTrips();
    void dataUriOfDocumentIsOneLine();
    void dataUriRefusals_data();
    void dataUriRefusals();
    void jpegQuality();
    void pngAndImageFromData();
    void crop();
    void resize();
    void resizeAtDeviceRenderScale();
    void mirror();
    void svgRendering();
    void svgLeavesOutFileImages();
    void gifFrames();
};

void TestImageTools::base64LineWrapping_data()
{
    // clang-format off
    QTest::addColumn<int>("byteCount");
    QTest::addColumn<int>("lineCount");
    // An empty text still splits into one empty line, so the count is 1 and not 0.
    QTest::newRow("empty") << 0 << 1;
    QTest::newRow("short") << 10 << 1;
    QTest::newRow("one full line") << 48 << 1;
    QTest::newRow("four characters over") << 49 << 2;
    QTest::newRow("two full lines") << 96 << 2;
    // 1000 bytes make 1336 characters: 20 lines of 64 and a last one of 56.
    QTest::newRow("many lines") << 1000 << 21;
    // clang-format on
}

void TestImageTools::base64LineWrapping()
{
    QFETCH(int, byteCount);
    QFETCH(int, lineCount);
    const QByteArray bytes = toolsPatternBytes(byteCount);
    const QString text = Images::base64(bytes);

    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), lineCount);
    for (qsizetype index = 0; index + 1 < lines.size(); ++index)
        QCOMPARE(lines.at(index).size(), 64);
    QVERIFY(lines.last().size() <= 64);
    QVERIFY(byteCount == 0 || !lines.last().isEmpty()); // no separator after the last line
    for (const QString &line : lines) {
        // The split took out the CR LF pairs, so a CR or LF found here would be a lone one.
        QVERIFY(!line.contains(QLatin1Char('\r')));
        QVERIFY(!line.contains(QLatin1Char('\n')));
    }
    // Joined again, the lines must be the plain Base64 text: wrapping adds breaks and changes
    // nothing else.
    QCOMPARE(lines.join(QString()), QString::fromLatin1(bytes.toBase64()));
    QCOMPARE(Images::fromBase64(text), std::optional<QByteArray>(bytes));
}

void TestImageTools::base64WithoutLineBreaks()
{
    const QByteArray bytes = toolsPatternBytes(500);
    QCOMPARE(Images::base64(bytes, Images::LineBreaks::None), QString::fromLatin1(bytes.toBase64()));
}

void TestImageTools::fromBase64_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << "SGVsbG8=" << true << QByteArray("Hello");
    // CR and LF inside the text are skipped; a space or a tab is not, and makes the whole text
    // invalid.
    QTest::newRow("CR LF inside") << "SGVs\r\nbG8=" << true << QByteArray("Hello");
    QTest::newRow("LF inside") << "SGVs\nbG8=" << true << QByteArray("Hello");
    QTest::newRow("space") << "SGVs bG8=" << false << QByteArray();
    QTest::newRow("tab") << "SGVs\tbG8=" << false << QByteArray();
    QTest::newRow("foreign character") << "SGVs*bG8=" << false << QByteArray();
    QTest::newRow("non-Latin character") << QString::fromUtf8("SGVsé") << false << QByteArray();
    QTest::newRow("URL alphabet") << "-_8=" << false << QByteArray();
    // clang-format on
}

void TestImageTools::fromBase64()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);
    const std::optional<QByteArray> decoded = Images::fromBase64(text);
    QCOMPARE(decoded.has_value(), valid);
    if (valid)
        QCOMPARE(*decoded, bytes);
}

void TestImageTools::dataUriOfJpegRoundTrips()
{
    const QByteArray jpeg = Images::jpegData(quadrants(120, 80), 0.8);
    // With no type given the label is image/png, even for JPEG bytes, and the lines are wrapped.
    const QString uri = Images::dataUri(jpeg);
    QVERIFY(uri.startsWith(QStringLiteral("data:image/png;base64,")));
    // 22 is the length of the prefix up to and including the comma, and 66 is one line of 64
    // characters with its CR LF.
    QCOMPARE(uri.mid(22, 66), Images::base64(jpeg).left(66)); // first line, then CR LF
    QVERIFY(uri.mid(22 + 64, 2) == QStringLiteral("\r\n"));
    QVERIFY(!uri.endsWith(QStringLiteral("\r\n")));

    QString error;
    const std::optional<QByteArray> bytes = Images::imageBytesFromDataUri(uri, &error);
    QVERIFY2(bytes, qPrintable(error));
    QCOMPARE(*bytes, jpeg);
    QCOMPARE(Images::imageFromData(*bytes).size(), QSize(120, 80));

    const std::optional<Images::DataUri> parsed = Images::parseDataUri(uri);
    QVERIFY(parsed);
    QCOMPARE(parsed->mimeType, QStringLiteral("image/png"));
}

void TestImageTools::dataUriOfDocumentIsOneLine()
{
    const QByteArray document = toolsPatternBytes(300);
    const QString uri = Images::dataUri(document, QStringLiteral("application/pdf"), Images::LineBreaks::None);
    QCOMPARE(uri, QStringLiteral("data:application/pdf;base64,") + QString::fromLatin1(document.toBase64()));
    const std::optional<Images::DataUri> parsed = Images::parseDataUri(uri);
    QVERIFY(parsed);
    QCOMPARE(parsed->mimeType, QStringLiteral("application/pdf"));
    QCOMPARE(parsed->data, document);
}

void TestImageTools::dataUriRefusals_data()
{
    // clang-format off
    QTest::addColumn<QString>("uri");
    // Tells whether parseDataUri() accepts the row; imageBytesFromDataUri() must refuse all of
    // them.
    QTest::addColumn<bool>("parses");
    QTest::newRow("web address") << "https://example.com/logo.png" << false;
    QTest::newRow("no comma") << "data:image/png;base64" << false;
    QTest::newRow("not Base64") << "data:image/png,hello" << false;
    QTest::newRow("invalid Base64") << "data:image/png;base64,@@@@" << false;
    QTest::newRow("space in payload") << "data:image/png;base64,SGVs bG8=" << false;
    QTest::newRow("empty payload") << "data:image/png;base64," << false;
    // Well formed, with the payload Hello, but no image: parsing succeeds and only the image check
    // refuses it.
    QTest::newRow("text, not an image") << "data:text/plain;base64,SGVsbG8=" << true;
    QTest::newRow("no media type") << "data:;base64,SGVsbG8=" << true;
    // clang-format on
}

void TestImageTools::dataUriRefusals()
{
    QFETCH(QString, uri);
    QFETCH(bool, parses);
    QString error;
    QCOMPARE(Images::parseDataUri(uri, &error).has_value(), parses);
    QCOMPARE(error.isEmpty(), parses);
    // Cleared so that the last check cannot pass on the text left by parseDataUri().
    error.clear();
    QVERIFY(!Images::imageBytesFromDataUri(uri, &error));
    QVERIFY(!error.isEmpty());
}

void TestImageTools::jpegQuality()
{
    const QImage image = toolsNoise(96, 96);
    const QByteArray low = Images::jpegData(image, 0.1);
    const QByteArray high = Images::jpegData(image, 0.9);
    QVERIFY(low.startsWith("\xff\xd8\xff"));
    // Noise at quality 0.1 must take less than half the bytes of 0.9, which shows that the quality
    // really reaches the encoder.
    QVERIFY2(low.size() * 2 < high.size(), qPrintable(QStringLiteral("%1 vs %2").arg(low.size()).arg(high.size())));
    QCOMPARE(Images::imageFromData(low).size(), image.size());
    // Out-of-range qualities are clamped.
    QCOMPARE(Images::jpegData(image, 3.0), Images::jpegData(image, 1.0));
    QCOMPARE(Images::jpegData(image, -1.0), Images::jpegData(image, 0.0));
    QVERIFY(Images::jpegData(QImage(), 0.5).isEmpty());
}

void TestImageTools::pngAndImageFromData()
{
    const QImage image = quadrants(10, 6);
    const QByteArray png = Images::pngData(image);
    QVERIFY(png.startsWith("\x89PNG"));
    const QImage back = Images::imageFromData(png);
    QCOMPARE(back.size(), image.size());
    // (9, 5) is the last pixel of the 10 x 6 picture; PNG is lossless, so white must come back
    // exactly.
    QCOMPARE(QColor(back.pixel(9, 5)), QColor(Qt::white));
    QVERIFY(Images::imageFromData("not an image").isNull());
    QVERIFY(Images::imageFromData(QByteArray()).isNull());
}

void TestImageTools::crop()
{
    const QImage image = quadrants(100, 100);
    // The rectangle spans columns 40 to 59 and rows 30 to 69, across the centre at (50, 50), so
    // each corner of the cut lies in a different quadrant.
    const QImage middle = Images::cropped(image, QRect(40, 30, 20, 40));
    QCOMPARE(middle.size(), QSize(20, 40));
    QCOMPARE(QColor(middle.pixel(0, 0)), QColor(Qt::red));
    QCOMPARE(QColor(middle.pixel(19, 0)), QColor(Qt::green));
    QCOMPARE(QColor(middle.pixel(0, 39)), QColor(Qt::blue));
    QCOMPARE(QColor(middle.pixel(19, 39)), QColor(Qt::white));

    // From (90, 95) only 100 - 90 = 10 columns and 100 - 95 = 5 rows are left.
    const QImage corner = Images::cropped(image, QRect(90, 95, 50, 50));
    QCOMPARE(corner.size(), QSize(10, 5)); // clipped to the image
    QVERIFY(Images::cropped(image, QRect(200, 200, 10, 10)).isNull());
    QVERIFY(Images::cropped(image, QRect(10, 10, 0, 5)).isNull());
}

void TestImageTools::resize()
{
    const QImage image = quadrants(400, 200);
    // The size is in points and the last argument is the pixels per point: 50 x 30 at 2 gives 100
    // x 60 pixels. The shape is not kept; 2:1 becomes 5:3.
    const QImage result = Images::resized(image, QSizeF(50, 30), 2.0);
    QCOMPARE(result.size(), QSize(100, 60));
    QCOMPARE(result.devicePixelRatio(), 2.0);
    QCOMPARE(result.deviceIndependentSize(), QSizeF(50, 30));
    QVERIFY(toolsNear(result.pixel(5, 5), Qt::red));
    QVERIFY(toolsNear(result.pixel(95, 55), Qt::white));

    QVERIFY(Images::resized(image, QSizeF(0, 10), 2.0).isNull());
    QVERIFY(Images::resized(image, QSizeF(10, 10), 0.0).isNull());
    QVERIFY(Images::resized(QImage(), QSizeF(10, 10), 1.0).isNull());
}

void TestImageTools::resizeAtDeviceRenderScale()
{
    // The current profile is shared by the whole process, so it is kept here and set back at the
    // end; later tests would otherwise run with the tablet's scale.
    const DeviceProfile saved = DeviceProfile::current();
    const QImage image = quadrants(40, 40);

    DeviceProfile::setCurrent(DeviceProfile::phone());
    // Without a scale argument the render scale of the current profile counts: 3 on the phone
    // turns 10 x 20 points into 30 x 60 pixels, 2 on the tablet into 20 x 40.
    QCOMPARE(Images::resized(image, QSizeF(10, 20)).size(), QSize(30, 60));
    DeviceProfile::setCurrent(DeviceProfile::tablet());
    const QImage onTablet = Images::resized(image, QSizeF(10, 20));
    QCOMPARE(onTablet.size(), QSize(20, 40));
    QCOMPARE(onTablet.devicePixelRatio(), 2.0);

    DeviceProfile::setCurrent(saved);
}

void TestImageTools::mirror()
{
    const QImage image = quadrants(8, 8);
    const QImage mirrored = Images::mirroredHorizontally(image);
    QCOMPARE(mirrored.size(), image.size());
    // Column x moves to 7 - x, so the top left pixel is now the green one from the right.
    QCOMPARE(QColor(mirrored.pixel(0, 0)), QColor(Qt::green));
    QCOMPARE(QColor(mirrored.pixel(7, 0)), QColor(Qt::red));
    QCOMPARE(QColor(mirrored.pixel(0, 7)), QColor(Qt::white)); // rows stay where they are
}

void TestImageTools::svgRendering()
{
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
                           "<rect x='0' y='0' width='5' height='10' fill='#ff0000'/>"
                           "<rect x='5' y='0' width='5' height='10' fill='#0000ff'/></svg>";
    // The 10 x 10 view box is drawn four times as large, so red ends and blue begins at column 20.
    const QImage image = Images::renderSvg(svg, QSize(40, 40));
    QCOMPARE(image.size(), QSize(40, 40));
    QVERIFY(toolsNear(image.pixel(5, 20), Qt::red, 2));
    QVERIFY(toolsNear(image.pixel(35, 20), Qt::blue, 2));

    // A square drawing in a wide image keeps its shape and is centred.
    const QImage wide = Images::renderSvg(svg, QSize(80, 40));
    // The height limits the scale to 4, so the drawing is 40 wide and starts at column (80 - 40) /
    // 2 = 20: column 5 stays transparent and column 25 is red.
    QCOMPARE(qAlpha(wide.pixel(5, 20)), 0);
    QVERIFY(toolsNear(wide.pixel(25, 20), Qt::red, 2));

    QVERIFY(Images::renderSvg("<svg", QSize(10, 10)).isNull());
    QVERIFY(Images::renderSvg("plain text", QSize(10, 10)).isNull());
    QVERIFY(Images::renderSvg(svg, QSize()).isNull());
}

void TestImageTools::svgLeavesOutFileImages()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("local.png");
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The file must really exist, so that an empty left half means the renderer left it out and
    // not that there was nothing to load.
    QVERIFY(red.save(path));
    QImage blue(4, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QByteArray embedded = "data:image/png;base64," + Images::pngData(blue).toBase64();

    // Left half: a local file by path and by file URL; right half: an embedded picture.
    const QByteArray svg
        = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='20' height='10'>"
          "<image x='0' y='0' width='5' height='10' xlink:href='"
        + path.toUtf8() + "'/><image x='5' y='0' width='5' height='10' href='file://" + path.toUtf8()
        + "'/><image x='10' y='0' width='10' height='10' xlink:href='" + embedded + "'/></svg>";
    // The size equals the drawing's own, so SVG units are pixels: columns 0 to 4 are the path, 5
    // to 9 the file URL and 10 to 19 the embedded picture.
    const QImage image = Images::renderSvg(svg, QSize(20, 10));
    QVERIFY(!image.isNull());
    QCOMPARE(qAlpha(image.pixel(2, 5)), 0);
    QCOMPARE(qAlpha(image.pixel(7, 5)), 0);
    QVERIFY(toolsNear(image.pixel(15, 5), Qt::blue, 2));
}

void TestImageTools::gifFrames()
{
    // Passing bytes picks the overload that reads from memory; a QString, as further down, is
    // taken as a path.
    const Images::GifAnimation animation = Images::loadGif(twoFrameGif);
    QCOMPARE(animation.frames.size(), 2);
    QCOMPARE(animation.frames.at(0).image.size(), QSize(4, 4));
    QVERIFY(toolsNear(animation.frames.at(0).image.pixel(1, 1), Qt::red, 0));
    QVERIFY(toolsNear(animation.frames.at(1).image.pixel(1, 1), Qt::blue, 0));
    QCOMPARE(animation.frames.at(0).delayMs, 100);
    QCOMPARE(animation.frames.at(1).delayMs, 250);
    QCOMPARE(animation.durationMs(), 350);
    QCOMPARE(animation.loopCount, 3);

    QTemporaryDir dir;
    const QString path = dir.filePath("two.gif");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(twoFrameGif);
    // QFile buffers its writes, so the file is closed before loadGif() opens it by path; otherwise
    // it might be read incomplete.
    file.close();
    QCOMPARE(Images::loadGif(path).frames.size(), 2);

    QVERIFY(Images::loadGif(QByteArray("GIF89a broken")).isEmpty());
    QVERIFY(Images::loadGif(dir.filePath("missing.gif")).isEmpty());
}

QTEST_MAIN(TestImageTools)
#include "tst_imagetools.moc"
