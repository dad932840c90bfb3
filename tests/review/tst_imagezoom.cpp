/*
 * Checks the screen that shows a proof enlarged: where it zooms to, which picture it shows and how
 * it is left. The picture can come from a camera capture, a picked file or base64 text, and
 * decoding runs in the background while a spinner shows. Tests that only need the finished screen
 * go through open, which pushes it and lets time pass; the decoding test builds the screen itself
 * to see the state in between. Gestures are fired directly on the recognizers, so no touch input
 * is simulated.
 */
#include "review/ReviewFixture.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/PinchGestureRecognizer.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/scenes/review/ImageZoomBuilder.h"
#include "NimbraPro/scenes/review/ImageZoomViewController.h"
#include "NimbraPro/scenes/review/ProofPreviewBuilder.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/uikit/BusyOverlay.h"
#include "support/PictureBombs.h"

#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

using namespace NimbraPro;

namespace {

// Red on the left half, x from 0 to 31, and blue on the right, so that a mirrored picture can be
// told from one that is not.
QImage twoColours()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixelColor(x, y, Qt::red);
    return image;
}

SelectedProofModelPtr camera()
{
    auto proof = std::make_shared<SelectedProofModel>();
    proof->takenFromCamera = true;
    proof->selectedMode = VerificationModeType::imageOnly;
    proof->selectedImage = twoColours();
    return proof;
}

// Looks at one pixel near the left edge at half height. The limit of 200 leaves room for the
// colour loss of JPEG; a mirrored picture has blue there, with hardly any red.
bool leftIsRed(const QImage &image)
{
    return image.pixelColor(2, image.height() / 2).red() > 200;
}

// The bytes are first copied into the private store, since the proof refers to a file and not to
// data. ReviewFixture discards that store when it is destroyed, so the fixture must outlive the
// use of the proof.
SelectedProofModelPtr pickedFile(const QByteArray &bytes)
{
    auto proof = std::make_shared<SelectedProofModel>();
    proof->selectedMode = VerificationModeType::imageOnly;
    proof->selectedUrl = QUrl::fromLocalFile(PrivateFileStore::shared().importData(bytes, "jpg").value_or(QString()));
    return proof;
}

} // namespace

// Each test that shows a screen makes its own ReviewFixture, so window, services and log records
// are not shared between tests.
class ImageZoomTest : public QObject
{
    Q_OBJECT

    ImageZoomViewController *open(ReviewFixture &fixture, SelectedProofModelPtr proof,
        std::optional<bool> isAutoCapture, const std::optional<QString> &base64 = std::nullopt)
    {
        auto *screen = qobject_cast<ImageZoomViewController *>(
            ImageZoomBuilder::build(fixture.window.navigation(), std::move(proof), isAutoCapture, false, base64));
        // Pushed without animation; the short wait afterwards lets the decoding finish, so callers
        // can look at the picture at once.
        fixture.window.navigation()->pushViewController(screen, false);
        fixture.advance(0.1);
        return screen;
    }

private slots:
    void toggleTargets_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QRectF>("rect");
        // clang-format off
        QTest::newRow("magnify") << 1.0 << QPointF(150, 300) << QRectF(100, 200, 100, 200);
        QTest::newRow("back to 1") << 3.0 << QPointF(150, 300) << QRectF(0, 0, 300, 600);
        // Anything above the minimum goes back to 1, even 1.01. The full 300 by 600 centred on (0,
        // 0) starts at (-150, -300): the function does not push the rectangle back into the
        // picture.
        QTest::newRow("barely magnified") << 1.01 << QPointF(0, 0) << QRectF(-150, -300, 300, 600);
        // clang-format on
    }

    void toggleTargets()
    {
        QFETCH(double, scale);
        QFETCH(QPointF, point);
        QFETCH(QRectF, rect);
        QCOMPARE(zoomToggleRect(scale, 1.0, 3.0, QSizeF(300, 600), point), rect);
    }

    void opensMagnifiedFromThePreview()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto *preview = qobject_cast<ProofPreviewViewController *>(
            ProofPreviewBuilder::build(fixture.window.navigation(), camera(), nullptr, false, QString()));
        // The preview needs to be on the navigation stack, because its zoom button pushes the next
        // screen there and the back arrow has to return to it.
        fixture.window.navigation()->pushViewController(preview, false);
        fixture.advance(0.1);
        QVERIFY(preview->imageZoomTopView()->isVisible());
        preview->imageZoomButton()->click();
        fixture.advance(0.1);
        auto *zoom = qobject_cast<ImageZoomViewController *>(fixture.window.navigation()->topViewController());
        QVERIFY(zoom);
        QCOMPARE(zoom->zoomScale(), 3.0);
        // Magnified around the centre: a third of the view, centred.
        const QSizeF frame = zoom->imageScrollView()->viewport()->size();
        // At scale 3 the content is three frames wide, so the centred offset is (3w - w) / 2 = w,
        // and the same holds for the height. Two pixels are allowed for rounding.
        QVERIFY2(qAbs(zoom->contentOffset().x() - frame.width()) <= 2
                && qAbs(zoom->contentOffset().y() - frame.height()) <= 2,
            qPrintable(QString("%1,%2 in %3x%4")
                           .arg(zoom->contentOffset().x())
                           .arg(zoom->contentOffset().y())
                           .arg(frame.width())
                           .arg(frame.height())));

        // One and a half frames is the middle of the content at scale 3. The tap has to go back to
        // 1 with no offset left over.
        zoom->doubleTapRecognizer()->fire(QPointF(frame.width() * 1.5, frame.height() * 1.5));
        QCOMPARE(zoom->zoomScale(), 1.0);
        QCOMPARE(zoom->contentOffset(), QPointF(0, 0));
        zoom->backButton()->click();
        fixture.advance(0.1);
        QCOMPARE(fixture.window.navigation()->topViewController(), preview);
    }

    void encodedImageOpensAtOne()
    {
        ReviewFixture fixture;
        const QString base64 = ImageTools::base64(ImageTools::jpegData(twoColours(), 1.0));
        // Makes sure the text really has line breaks, so the test also shows that decoding copes
        // with them.
        QVERIFY(base64.contains("\r\n"));
        ImageZoomViewController *zoom = open(fixture, nullptr, std::nullopt, base64);
        QCOMPARE(zoom->zoomScale(), 1.0);
        QVERIFY(leftIsRed(zoom->imageViewToZoom()->image()));
        const QSizeF frame = zoom->imageScrollView()->viewport()->size();
        // A tap at P (the image's coordinates at scale 1) shows P in the middle, magnified.
        const QPointF tap(frame.width() / 2 + 10, frame.height() / 2 + 20);
        zoom->doubleTapRecognizer()->fire(tap);
        QCOMPARE(zoom->zoomScale(), 3.0);
        // Offset plus half a frame is the middle of what is shown, in magnified coordinates;
        // dividing by 3 brings it back to scale 1. For a frame 300 wide and a tap at 160, the
        // offset is 330 and (330 + 150) / 3 = 160.
        const QPointF shownCentre = (zoom->contentOffset() + QPointF(frame.width() / 2, frame.height() / 2)) / 3.0;
        QVERIFY2((shownCentre - tap).manhattanLength() <= 2,
            qPrintable(QString("%1,%2").arg(shownCentre.x()).arg(shownCentre.y())));
    }

    // A 12 MP photo is decoded by a worker while a spinner covers the screen, to no more
    // pixels than the most magnified view shows.
    void photoDecodedOffTheMainThreadAtTheShownSize_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("picked file") << "file";
        QTest::newRow("encoded by the service") << "base64";
        QTest::newRow("camera capture") << "camera";
    }

    void photoDecodedOffTheMainThreadAtTheShownSize()
    {
        QFETCH(QString, source);
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        const QSize photo(4000, 3000);
        const QByteArray jpeg = PictureBombs::photoJpeg(photo, 80);
        SelectedProofModelPtr proof;
        std::optional<QString> base64;
        // Each row fills just one source: a file or a capture goes in through proof, encoded text
        // through base64, and the other stays empty.
        if (source == "file") {
            proof = pickedFile(jpeg);
        } else if (source == "base64") {
            base64 = ImageTools::base64(jpeg);
        } else {
            proof = camera();
            // Already an image in memory, yet it must take the same way through the worker, since
            // reducing 12 million pixels takes time as well.
            proof->selectedImage = PictureBombs::photoImage(photo);
        }
        // Not through open, which lets time pass: the checks below need the moment right after the
        // push, when the picture is still empty and the spinner covers the screen.
        auto *zoom = qobject_cast<ImageZoomViewController *>(
            ImageZoomBuilder::build(fixture.window.navigation(), proof, std::nullopt, false, base64));
        fixture.window.navigation()->pushViewController(zoom, false);
        QVERIFY(zoom->isDecoding());
        QVERIFY(zoom->imageViewToZoom()->image().isNull());
        QVERIFY(zoom->busyOverlay() && zoom->busyOverlay()->isBusy());
        QVERIFY(zoom->busyOverlay()->isVisible());

        fixture.advance(0.1);
        QVERIFY(!zoom->isDecoding());
        QVERIFY(!zoom->busyOverlay()->isBusy());
        const QImage shown = zoom->imageViewToZoom()->image();
        QVERIFY(!shown.isNull());
        const QSize bound = ImageZoomViewController::decodedSizeLimit();
        // The last condition demands a real reduction: without it, a limit larger than the photo
        // would let the test pass with the full 4000 pixels.
        QVERIFY2(shown.width() <= bound.width() && shown.height() <= bound.height() && shown.width() < photo.width(),
            qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
        // At 4:3 three widths equal four heights: 1000 by 750 gives 0, and 1000 by 751 gives 4, so
        // one row of rounding is accepted.
        QVERIFY(qAbs(shown.width() * 3 - shown.height() * 4) <= 4); // the photo's 4:3, rounded
    }

    void notBase64LeavesTheImageEmpty()
    {
        ReviewFixture fixture;
        // Text that cannot be decoded must leave a usable screen: no picture, but the way back
        // still works.
        ImageZoomViewController *zoom = open(fixture, nullptr, std::nullopt, QStringLiteral("@@ not an image @@"));
        QVERIFY(zoom->imageViewToZoom()->image().isNull());
        QVERIFY(zoom->backButton()->isEnabled());
    }

    void backArrowIsTheKitsPictureInTheThemeColour_data()
    {
        QTest::addColumn<std::optional<QColor>>("theme");
        QTest::addColumn<QColor>("tint");
        QTest::newRow("theme colour") << std::optional<QColor>(QColor("#12A456")) << QColor("#12A456");
        // Without a theme colour the arrow falls back to a fixed tint.
        QTest::newRow("no theme colour") << std::optional<QColor>() << QColor("#539FF9");
    }

    void backArrowIsTheKitsPictureInTheThemeColour()
    {
        QFETCH(std::optional<QColor>, theme);
        QFETCH(QColor, tint);
        ReviewFixture fixture;
        // The theme colour is global. It is put back right after opening and before the checks,
        // because a failed QVERIFY leaves the function at once. The tint must therefore have been
        // taken while the screen opened.
        const std::optional<QColor> before = themeColor;
        themeColor = theme;
        ImageZoomViewController *zoom = open(fixture, camera(), false);
        themeColor = before;
        QVERIFY(zoom->backButton()->text().isEmpty());
        QVERIFY(zoom->backImage());
        QVERIFY(!zoom->backImage()->image().isNull());
        QVERIFY(zoom->backImage()->isTemplate());
        QCOMPARE(zoom->backImage()->tintColor(), tint);
        // The picture's position is relative to the button, so it is moved by the button's
        // position before the two rectangles are compared.
        QVERIFY(zoom->backButton()->geometry().contains(
            zoom->backImage()->geometry().translated(zoom->backButton()->pos())));
    }

    void pinchStaysWithinLimits_data()
    {
        QTest::addColumn<double>("pinch");
        QTest::addColumn<double>("scale");
        // clang-format off
        QTest::newRow("in") << 2.0 << 2.0;
        // 1.0 times 10 is cut to the maximum of 3, and 0.2 in the next row is raised to the
        // minimum of 1.
        QTest::newRow("far in") << 10.0 << 3.0;
        QTest::newRow("out") << 0.2 << 1.0;
        // clang-format on
    }

    void pinchStaysWithinLimits()
    {
        QFETCH(double, pinch);
        QFETCH(double, scale);
        ReviewFixture fixture;
        ImageZoomViewController *zoom = open(fixture, nullptr, std::nullopt, QString());
        QCOMPARE(zoom->zoomScale(), 1.0);
        PinchGestureRecognizer *recognizer = zoom->pinchRecognizer();
        recognizer->fire(GestureRecognizer::State::Began, 1.0, QPointF(50, 50));
        recognizer->fire(GestureRecognizer::State::Changed, pinch, QPointF(50, 50));
        // The end repeats the last factor. Applied a second time, the row with 2.0 would reach 4
        // and be cut to 3, so this also shows that the factor counts from the start of the pinch.
        recognizer->fire(GestureRecognizer::State::Ended, pinch, QPointF(50, 50));
        QCOMPARE(zoom->zoomScale(), scale);
    }

    void mirroredCaptures_data()
    {
        QTest::addColumn<int>("service");
        // A QVariant because there are three cases: true, false and no value. An empty one stands
        // for an uploaded picture.
        QTest::addColumn<QVariant>("isAutoCapture");
        QTest::addColumn<bool>("mirrored");
        // clang-format off
        QTest::newRow("face captured") << int(ServiceType::face) << QVariant(true) << true;
        // Mirrored although the value is false: for face and consent it matters that a value is
        // there, not which one.
        QTest::newRow("consent captured") << int(ServiceType::consent) << QVariant(false) << true;
        QTest::newRow("face uploaded") << int(ServiceType::face) << QVariant() << false;
        QTest::newRow("document captured") << int(ServiceType::document) << QVariant(true) << false;
        // clang-format on
    }

    void mirroredCaptures()
    {
        QFETCH(int, service);
        QFETCH(QVariant, isAutoCapture);
        QFETCH(bool, mirrored);
        ReviewFixture fixture;
        fixture.useService(ServiceType(service));
        const std::optional<bool> autoCaptured
            = isAutoCapture.isValid() ? std::optional<bool>(isAutoCapture.toBool()) : std::nullopt;
        ImageZoomViewController *zoom = open(fixture, camera(), autoCaptured);
        // The source has red on the left, so red must still be there exactly when no mirroring is
        // expected.
        QCOMPARE(leftIsRed(zoom->imageViewToZoom()->image()), !mirrored);
    }
};

QTEST_MAIN(ImageZoomTest)
#include "tst_imagezoom.moc"
