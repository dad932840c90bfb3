/*
 * Drives the proof preview screen inside a navigation stack: a picture, document or video goes in
 * as a SelectedProofModel, the screen shows it, and continue stores it as a data URI under "proof"
 * in the service's rawDataObject. A test makes a ReviewFixture, picks the service with useService,
 * then creates the screen through push(), or straight from ProofPreviewBuilder when its state
 * before the first event matters. Converting and drawing end later, so tests advance the fixture
 * or wait on a condition. The media player factory and PDF helper limits are process-wide, so
 * cleanup resets them.
 */
#include "review/ReviewFixture.h"
#include "support/PictureBombs.h"

#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/Base64.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/MediaPlayer.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/PdfHelperProcess.h"
#include "NimbraPro/platform/PictureDecoder.h"
#include "NimbraPro/scenes/outcome/UserFeedBackViewController.h"
#include "NimbraPro/scenes/review/ProofPreviewBuilder.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/uikit/BusyOverlay.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/StepperView.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace NimbraPro;

namespace {

// Counts the delegate calls instead of acting on them, so a test can tell one call from two or
// none.
class Opener : public QObject, public RetakeProofDelegate
{
public:
    int retakes = 0;
    int backSides = 0;
    void retakeProof() override { ++retakes; }
    void proceedToBackSide() override { ++backSides; }
};

// Left half red, right half blue: a mirror image shows blue on the left.
QImage redLeftImage(int width = 64, int height = 48)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The integer division puts the border at 32 for the default width: columns 0 to 31 turn red,
    // 32 to 63 stay blue.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixelColor(x, y, Qt::red);
    return image;
}

// Reads one pixel, two columns in at half height, so the image must be at least three wide. The
// thresholds leave room for colours shifted by scaling: pure red (255, 0, 0) passes, pure blue (0,
// 0, 255) fails.
bool previewLeftIsRed(const QImage &image)
{
    const QColor left = image.pixelColor(2, image.height() / 2);
    return left.red() > 200 && left.blue() < 60;
}

// Puts the bytes in the shared private store and gives the path, or an empty string when the
// import fails. The suffix goes in without its dot.
QString storeFile(const QByteArray &bytes, const QString &suffix)
{
    return PrivateFileStore::shared().importData(bytes, suffix).value_or(QString());
}

// Gives an empty array while the key is absent, because an invalid QVariant converts to one. The
// waits below use that emptiness as "not converted yet".
QByteArray proofOf(const ServiceModelPtr &service)
{
    return service->rawDataObject->value("proof").toByteArray();
}

} // namespace

// QtTest runs init and cleanup around each data row as well as each plain test, so rows share no
// player factory or helper limits.
class ProofPreviewScreenTest : public QObject
{
    Q_OBJECT

    ProofPreviewViewController *push(ReviewFixture &fixture, SelectedProofModelPtr proof, RetakeProofDelegate *opener,
        std::optional<bool> isAutoCapture)
    {
        // isAutoCapture has three states: true for an automatic capture, false for a manual one,
        // and nullopt for a file the user uploaded.
        auto *screen = qobject_cast<ProofPreviewViewController *>(
            ProofPreviewBuilder::build(fixture.window.navigation(), proof, opener, isAutoCapture, QString()));
        fixture.window.navigation()->pushViewController(screen, false);
        // The caller gets the screen a tenth of a second into its life. A test that must see the
        // busy state of the first moment builds the screen itself.
        fixture.advance(0.1);
        return screen;
    }

    // A captured proof carries its pixels in memory and no file, so nothing has to be read from
    // disk to show or convert it.
    static SelectedProofModelPtr camera(const QImage &image)
    {
        auto proof = std::make_shared<SelectedProofModel>();
        proof->takenFromCamera = true;
        proof->selectedMode = VerificationModeType::imageOnly;
        proof->selectedImage = image;
        return proof;
    }

    // A picked proof carries no picture, just the file's location; the screen has to open the file
    // itself, which is why a missing or broken file can fail here.
    static SelectedProofModelPtr file(const QString &path, VerificationModeType mode)
    {
        auto proof = std::make_shared<SelectedProofModel>();
        proof->takenFromCamera = false;
        proof->selectedMode = mode;
        proof->selectedUrl = QUrl::fromLocalFile(path);
        return proof;
    }

private slots:
    void init()
    {
        // Has to be in place before a screen is built: the video test casts the screen's player to
        // FakeMediaPlayer and gets null if another kind was made.
        MediaPlayer::installFactory([] { return std::make_unique<FakeMediaPlayer>(); });
    }
    void cleanup()
    {
        // Both settings outlive a test. Without the reset, the 60000 ms answer limit set by
        // windowClosedWhileAPageIsDrawn would also apply to the tests after it.
        MediaPlayer::installFactory({});
        PdfHelper::setLimits({});
    }

    void imageProofConvertedAndHandedOver()
    {
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::document);
        ProofPreviewViewController *screen = push(fixture, camera(redLeftImage(300, 200)), nullptr, true);
        QVERIFY(screen->imagePreview()->isVisible());
        QVERIFY(!screen->imagePreview()->image().isNull());

        // Both clicks come before the event loop runs again, so the second arrives while the first
        // one's conversion is still pending.
        screen->continueButton()->click();
        screen->continueButton()->click(); // the second tap is ignored
        QVERIFY(NimbraPro::Testing::waitUntil([&] { return !proofOf(service).isEmpty(); }));
        const QByteArray uri = proofOf(service);
        QVERIFY(uri.startsWith("data:image/png;base64,"));
        // The prefix "data:image/png;base64," is 22 characters long, so mid(22) is the bare
        // base64. Splitting at the line feed leaves the carriage return on the line, hence 64 + 1
        // = 65.
        const QList<QByteArray> lines = uri.mid(22).split('\n');
        QVERIFY(lines.size() > 2);
        QCOMPARE(lines.first().size(), 65); // 64 characters and the CR
        QVERIFY(lines.first().endsWith('\r'));
        QCOMPARE(service->rawDataObject->value("proof_upload_method").toString(), QString("Captured"));
        fixture.advance(0.1);
        // Keeps the entries about the proof's source and the hand-over; the screen's own entry,
        // KQMOB34, is filtered out.
        const QStringList logs = fixture.logLines().filter(QRegularExpression("KQMOB(77|12|13)"));
        // A captured proof logs KQMOB77 twice in a single pass, so the pair is not a sign of the
        // double tap. A second accepted tap would lengthen the list and fail this exact
        // comparison.
        QCOMPARE(logs,
            QStringList({ "KQMOB77 Captured", "KQMOB77 Captured", "KQMOB12  Proceed to normal Flow NFC not Detected",
                "KQMOB13 AutoCaptured" }));
        ViewController *presented = fixture.window.navigation()->presentedViewController();
        QVERIFY(presented);
        QCOMPARE(presented->objectName(), QString("ResultViewController"));
    }

    // A picked photo is decoded and encoded once, on a worker, while a spinner covers the
    // screen; the preview holds it at the size of the screen, and continue sends what was
    // prepared without reading the file again.
    void pickedPictureShownAtScreenSizeAndPreparedOnce()
    {
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::document);
        const QString path = storeFile(PictureBombs::photoJpeg(QSize(4000, 3000), 80), "jpg");
        // Built without push(), whose advance would let the preparation finish before the spinner
        // could be seen.
        auto *screen
            = qobject_cast<ProofPreviewViewController *>(ProofPreviewBuilder::build(fixture.window.navigation(),
                file(path, VerificationModeType::imageOnly), nullptr, std::nullopt, QString()));
        fixture.window.navigation()->pushViewController(screen, false);
        QVERIFY(screen->isPreparingPreview());
        QVERIFY(screen->busyOverlay() && screen->busyOverlay()->isBusy());
        fixture.advance(0.1);
        QVERIFY(!screen->isPreparingPreview());
        QVERIFY(!screen->busyOverlay()->isBusy());
        const DeviceProfile device = DeviceProfile::current();
        // The device's size is in logical units; times the render scale it gives pixels. A 400 x
        // 800 screen at scale 2 would allow 800 x 1600.
        const QSize bound = (QSizeF(device.size()) * device.renderScale).toSize();
        const QImage shown = screen->shownPicture();
        QVERIFY(!shown.isNull());
        QVERIFY2(shown.width() <= bound.width() && shown.height() <= bound.height(),
            qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
        // Cross-multiplied to avoid division: 800 x 600 gives 2400 - 2400 = 0. A height one pixel
        // off gives a difference of 4 and passes; two pixels off gives 8 and fails.
        QVERIFY(qAbs(shown.width() * 3 - shown.height() * 4) <= 4); // the photo's 4:3, rounded

        QVERIFY(QFile::remove(path)); // nothing reads it again
        screen->continueProof();
        QVERIFY(NimbraPro::Testing::waitUntil([&] { return !proofOf(service).isEmpty(); }));
        const QByteArray uri = proofOf(service);
        QVERIFY(uri.startsWith("data:image/png;base64,"));
        // What is sent keeps the photo's full size, although the preview holds a smaller picture.
        // fromBase64 skips line breaks by default, so the base64 can be decoded as it stands.
        const QByteArray jpeg = QByteArray::fromBase64(uri.mid(22));
        QCOMPARE(PictureDecoder::inspect(jpeg).size, QSize(4000, 3000));
    }

    void hostilePictureInThePreview_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("png of 8000 x 4000") << PictureBombs::blackPng(8000, 4000);
        QTest::newRow("truncated jpeg") << PictureBombs::truncatedJpeg();
        QTest::newRow("gif declaring 257 x 63489") << PictureBombs::tallGif();
    }

    void hostilePictureInThePreview()
    {
        QFETCH(QByteArray, bytes);
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::document);
        // The three rows are stored under the suffix "png", also the JPEG and the GIF, so the name
        // agrees with the content in the first row alone.
        ProofPreviewViewController *screen
            = push(fixture, file(storeFile(bytes, "png"), VerificationModeType::imageOnly), nullptr, std::nullopt);
        fixture.advance(0.1);
        // The failure is known before continue is tapped: the error flag is up and no partly
        // decoded picture is kept.
        QVERIFY(screen->isNanError());
        QVERIFY(screen->shownPicture().isNull());
        screen->continueProof();
        fixture.advance(0.1);
        AlertController *alert = AlertController::find(fixture.window.navigation());
        QVERIFY(alert);
        // The key must be absent altogether. An empty value would also read as no proof through
        // proofOf, but would still count as an entry in the service's data.
        QVERIFY(!service->rawDataObject->contains("proof"));
        QVERIFY(alert->triggerAction("OK"));
        fixture.advance(0.5);
        QCOMPARE(fixture.window.navigation()->topViewController(), screen);
        // After OK the user is still on the preview and the action flag is down again, so the
        // refused continue does not leave the screen marked as busy with an action.
        QVERIFY(!screen->isUserClickOnAnyAction());
    }

    void fileProofs_data()
    {
        // The mode travels as an int and is cast back in the test, so the table needs no metatype
        // for the enum.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("prefix");
        // clang-format off
        QTest::newRow("document") << int(VerificationModeType::any) << "pdf" << QByteArray("data:application/pdf;base64,");
        QTest::newRow("video") << int(VerificationModeType::videoOnly) << "mp4" << QByteArray("data:video/mp4;base64,");
        // clang-format on
    }

    void fileProofs()
    {
        QFETCH(int, mode);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, prefix);
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::address);
        // The video row keeps these 9 + 5000 = 5009 bytes. They begin like a PDF, yet the row
        // expects the video/mp4 prefix, so the content does not decide the type.
        QByteArray bytes = "%PDF-1.4\n";
        bytes += QByteArray(5000, 'x');
        if (suffix == QLatin1String("pdf"))
            bytes = PictureBombs::smallPdf(); // one the preview draws
        const QString path = storeFile(bytes, suffix);
        ProofPreviewViewController *screen
            = push(fixture, file(path, VerificationModeType(mode)), nullptr, std::nullopt);
        screen->continueProof();
        QVERIFY(NimbraPro::Testing::waitUntil([&] { return !proofOf(service).isEmpty(); }));
        const QByteArray uri = proofOf(service);
        QVERIFY(uri.startsWith(prefix));
        // Files are encoded as one unbroken line, unlike captured pictures, whose base64 is cut
        // after 64 characters.
        QVERIFY(!uri.contains('\n'));
        // Compares the whole round trip. A decoding that fails gives nullopt, which differs from
        // the expected bytes and so fails the test too.
        QCOMPARE(Base64::decode(uri.mid(prefix.size())), std::optional<QByteArray>(bytes));
        QCOMPARE(service->rawDataObject->value("proof_upload_method").toString(), QString("Uploaded"));
        QVERIFY(fixture.logLines().contains("KQMOB77 Uploaded"));
    }

    // A document's pages come from the helper behind the spinner, every page one under the
    // other as wide as the view.
    void documentPagesDrawnByTheHelper()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::address);
        const QString path = storeFile(PictureBombs::smallPdf(3), "pdf");
        // Seen as the screen comes, before any event: a busy machine can let the helper draw
        // every page while the first turns are taken.
        auto *screen = qobject_cast<ProofPreviewViewController *>(ProofPreviewBuilder::build(
            fixture.window.navigation(), file(path, VerificationModeType::any), nullptr, std::nullopt, QString()));
        fixture.window.navigation()->pushViewController(screen, false);
        PdfView *view = screen->pdfView();
        QVERIFY(view && view->isVisible());
        // Either state will do, since the helper may already have moved from opening the document
        // to drawing its first page.
        QVERIFY(view->isOpening() || view->isDrawing());
        QVERIFY(view->spinner()->isAnimating());
        fixture.advance(0.1);
        QVERIFY(Testing::waitUntil([&] { return !view->isDrawing(); }, 20000));
        QCOMPARE(view->pageCount(), 3);
        QVERIFY(!view->spinner()->isAnimating());
        const QImage first = view->pagePicture(0);
        QVERIFY(!first.isNull());
        // Equal widths mean the picture was drawn for this view and is not stretched to fit the
        // page's rectangle.
        QCOMPARE(first.width(), view->pageRect(0).width());
        // QRect's bottom() is top + height - 1, so a page at 0 with height 100 ends at 99 and the
        // next may start at 100. The strict comparison therefore rules out an overlap.
        QVERIFY(view->pageRect(1).top() > view->pageRect(0).bottom());
        QVERIFY(!AlertController::find(fixture.window.navigation()));
    }

    // Previews left in the navigation stack, under the screens pushed after them, hold no
    // helper: three documents previewed in one verification leave the helpers to the next
    // document's check, which gets its verdict as if it were the only one. Back on a preview,
    // the pages it held show at once and the others come.
    void coveredPreviewsLeaveTheHelpersFree()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::address);
        NavigationController *navigation = fixture.window.navigation();
        QList<QPointer<ProofPreviewViewController>> screens;
        // Makes documents of 3, 4 and 5 pages, each preview covering the one before. The last is
        // not waited for, so it may be covered while its helper is still opening or drawing.
        for (int pages = 3; pages <= 5; ++pages) {
            const QString path = storeFile(PictureBombs::smallPdf(pages), "pdf");
            screens.append(push(fixture, file(path, VerificationModeType::any), nullptr, std::nullopt));
            PdfView *view = screens.last()->pdfView();
            QVERIFY(view && view->isVisible());
            if (pages < 5)
                QVERIFY(Testing::waitUntil([&] { return !view->isOpening() && !view->isDrawing(); }, 20000));
        }
        // The cache key names the image's data: it is 0 for a null image and changes when a new
        // picture is made. Finding the same key later shows that the page was kept, not drawn
        // again.
        const qint64 secondFirstPage = screens.at(1)->pdfView()->pagePicture(0).cacheKey();
        QVERIFY(secondFirstPage != 0);
        navigation->pushViewController(new ViewController, false);
        fixture.advance(0.1);
        // The guarded pointers also prove that the covered screens still exist. Helpers freed
        // because the screens were destroyed would show nothing here.
        for (const QPointer<ProofPreviewViewController> &screen : std::as_const(screens))
            QVERIFY(screen && !screen->pdfView()->isVisible());
        // Helpers end some time after the screens are hidden, so this waits for the slots to empty
        // before the count of running processes is compared.
        QVERIFY(Testing::waitUntil([] { return PdfHelper::Process::Slots::inUse() == 0; }, 10000));
        QCOMPARE(PdfHelper::runningCount(), 0);

        // The next document's check, on a worker as a questionnaire's pick does it.
        auto gone = std::make_shared<std::atomic_bool>(false);
        // The result and the flags are shared pointers copied into the worker, so they stay valid
        // for it even if a failed check ends this test early.
        auto checked = std::make_shared<std::optional<PdfHelper::Checked>>();
        auto done = std::make_shared<std::atomic_bool>(false);
        // The result is written before done is set. Because done is atomic, the test can read the
        // result without a lock once it has seen true.
        Background::start([gone, checked, done] {
            *checked = PdfHelper::check(PictureBombs::pdfWithPages(2), gone);
            *done = true;
        });
        // A failing QVERIFY returns from the function at once. This guard then tells the check to
        // stop and gives the worker up to ten seconds to end; it is destroyed before the fixture,
        // which was made earlier.
        auto release = qScopeGuard([&] {
            *gone = true;
            Testing::waitUntil([&] { return done->load(); }, 10000);
        });
        // However long a busy machine makes it: its helper's answer or bounds end the check.
        while (!done->load())
            QTest::qWait(20);
        // A check can end without a decision, so that is ruled out before the verdict is compared.
        QVERIFY(checked->has_value() && (*checked)->decided);
        QCOMPARE((*checked)->verdict, PdfRewrite::Verdict::fine);

        // Back on the second preview: its first page as it was, the last one drawn when wanted.
        navigation->popToViewController(screens.at(1), false);
        // Going back to the second preview takes the plain screen and the third preview off the
        // stack and makes the second one visible again.
        fixture.advance(0.5);
        PdfView *view = screens.at(1)->pdfView();
        QVERIFY(view->isVisible());
        QCOMPARE(view->pagePicture(0).cacheKey(), secondFirstPage);
        // The second document has four pages; the one at index 3 has no picture until the scroll
        // below brings it into view.
        QVERIFY(view->pagePicture(view->pageCount() - 1).isNull());
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QVERIFY(Testing::waitUntil([&] { return !view->isDrawing(); }, 20000));
        QVERIFY(!view->pagePicture(view->pageCount() - 1).isNull());
        QVERIFY(!view->failure());
        QVERIFY(!AlertController::find(navigation));
    }

    // A document the helper refuses gets the unreadable file's message; the screen stays
    // usable and continue sends nothing.
    void refusedDocumentAlertsAndKeepsTheScreenUsable()
    {
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::address);
        // With this single phrase loaded, the text p3431 in the alert shows that the message was
        // looked up under that id.
        PhraseManager::shared().phrasesArray = { PhraseModel { QStringLiteral("3431"), QStringLiteral("p3431") } };
        const QString path = storeFile(PictureBombs::pdfBrokenXref(), "pdf");
        Opener opener;
        ProofPreviewViewController *screen
            = push(fixture, file(path, VerificationModeType::any), &opener, std::nullopt);
        QVERIFY(Testing::waitUntil([&] { return AlertController::find(fixture.window.navigation()); }, 20000));
        AlertController *alert = AlertController::find(fixture.window.navigation());
        QCOMPARE(alert->message(), QString("p3431"));
        QCOMPARE(screen->pdfView()->failure(), std::optional(PdfRewrite::Verdict::unreadable));
        QVERIFY(!screen->pdfView()->spinner()->isAnimating());
        QVERIFY(alert->triggerAction("OK"));
        fixture.advance(0.5);
        // The first alert is dismissed before this, so the alert found afterwards comes from
        // continue and not from opening the document.
        screen->continueProof();
        fixture.advance(0.5);
        QVERIFY(!service->rawDataObject->contains("proof"));
        AlertController *again = AlertController::find(fixture.window.navigation());
        QVERIFY(again && again->triggerAction("OK"));
        fixture.advance(0.5);
        // Retake still reaches the opener after two alerts, which is the proof that the screen
        // stayed usable.
        screen->retakeButton()->click();
        QCOMPARE(opener.retakes, 1);
    }

    // Closing the kit's window while the helper draws a page returns at once; the helper goes.
    void windowClosedWhileAPageIsDrawn()
    {
        PdfHelper::Limits patient;
        // Raised so that the helper's own time limit does not end the drawing during the test. It
        // has to be set before the fixture's screen starts a helper.
        patient.answerMilliseconds = 60000;
        PdfHelper::setLimits(patient);
        const QString path = storeFile(
            PictureBombs::hostilePdf(QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs"),
                QStringLiteral("pdf-bomb-nested-forms-depth16-3KB.pdf")),
            "pdf");
        {
            ReviewFixture fixture;
            fixture.useService(ServiceType::address);
            ProofPreviewViewController *screen
                = push(fixture, file(path, VerificationModeType::any), nullptr, std::nullopt);
            // Opening must be over and drawing still under way, otherwise the window would be
            // closed at a moment this test is not about.
            QVERIFY(Testing::waitUntil([&] { return !screen->pdfView()->isOpening(); }, 20000));
            QVERIFY(screen->pdfView()->isDrawing());
            QTest::qWait(200);
            // Confirms that one helper is alive before the close; without it, the final count of
            // zero would prove nothing.
            QCOMPARE(PdfHelper::runningCount(), 1);
            QElapsedTimer clock;
            clock.start();
            Testing::closeKitWindows();
            // Less than a second against an answer limit of 60 seconds: the close cannot have
            // waited for the helper to run into its limit.
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        }
        // The process may take a while to go after the window has closed, so its end gets a longer
        // bound than the close itself.
        QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 0; }, 10000));
    }

    // The fault this guards: a conversion that gave nothing stored an empty proof as a success.
    void failedConversionAlertsAndKeepsTheScreenUsable()
    {
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::document);
        const QString path = storeFile(PictureBombs::smallPdf(), "pdf");
        ProofPreviewViewController *screen
            = push(fixture, file(path, VerificationModeType::any), nullptr, std::nullopt);
        // The document is opened before its file is removed, so the failure comes from the
        // conversion and not from the preview.
        QVERIFY(Testing::waitUntil([&] { return !screen->pdfView()->isOpening(); }, 20000));
        QVERIFY(QFile::remove(path)); // gone before continue
        screen->continueProof();
        // The flag goes up within the call to continueProof, before the conversion reports back,
        // and must be down again once the alert shows.
        QVERIFY(screen->isUserClickOnAnyAction());
        QVERIFY(NimbraPro::Testing::waitUntil([&] { return AlertController::find(fixture.window.navigation()); }));
        AlertController *alert = AlertController::find(fixture.window.navigation());
        QCOMPARE(alert->message(), QString(SomethingWentWrongMessage));
        QVERIFY(!screen->isUserClickOnAnyAction());
        QVERIFY(!service->rawDataObject->contains("proof"));
        // The upload entry belongs to a proof that was handed over, so a failed conversion must
        // not leave one in the log.
        QVERIFY(!fixture.logLines().contains("KQMOB77 Uploaded"));
        QVERIFY(alert->triggerAction("OK"));
        fixture.advance(0.5);
        QCOMPARE(fixture.window.navigation()->topViewController(), screen);
    }

    void faceCapturesAreMirrored_data()
    {
        QTest::addColumn<int>("service");
        // A QVariant can hold the three states of the optional: true, false, or invalid for no
        // value.
        QTest::addColumn<QVariant>("isAutoCapture");
        QTest::addColumn<bool>("mirrored");
        // clang-format off
        QTest::newRow("face captured") << int(ServiceType::face) << QVariant(false) << true;
        // The proof is the same camera picture as in the row above, so what turns the mirroring
        // off is the missing capture flag and not takenFromCamera.
        QTest::newRow("face uploaded") << int(ServiceType::face) << QVariant() << false;
        // A consent picture stays as it was taken, although a consent video is mirrored in the
        // test below.
        QTest::newRow("consent captured") << int(ServiceType::consent) << QVariant(true) << false;
        // clang-format on
    }

    void faceCapturesAreMirrored()
    {
        QFETCH(int, service);
        QFETCH(QVariant, isAutoCapture);
        QFETCH(bool, mirrored);
        ReviewFixture fixture;
        fixture.useService(ServiceType(service));
        const std::optional<bool> autoCaptured
            = isAutoCapture.isValid() ? std::optional<bool>(isAutoCapture.toBool()) : std::nullopt;
        ProofPreviewViewController *screen = push(fixture, camera(redLeftImage()), nullptr, autoCaptured);
        // Mirroring brings the blue half to the left, so the left edge is red exactly when the
        // picture was not mirrored.
        QCOMPARE(previewLeftIsRed(screen->imagePreview()->image()), !mirrored);
    }

    void videoPlaysMirroredForFaces_data()
    {
        // Needs no capture column: the screen is pushed with nullopt in each row and face videos
        // are mirrored all the same, unlike face pictures.
        QTest::addColumn<int>("service");
        QTest::addColumn<bool>("mirrored");
        // clang-format off
        QTest::newRow("face") << int(ServiceType::face) << true;
        QTest::newRow("consent") << int(ServiceType::consent) << true;
        QTest::newRow("document") << int(ServiceType::document) << false;
        // clang-format on
    }

    void videoPlaysMirroredForFaces()
    {
        QFETCH(int, service);
        QFETCH(bool, mirrored);
        ReviewFixture fixture;
        fixture.useService(ServiceType(service));
        const QString path = storeFile(QByteArray(100, 'v'), "mp4");
        ProofPreviewViewController *screen
            = push(fixture, file(path, VerificationModeType::videoOnly), nullptr, std::nullopt);
        auto *player = qobject_cast<FakeMediaPlayer *>(screen->player());
        QVERIFY(player);
        // Playback starts with the screen, without a tap.
        QVERIFY(player->isPlaying());
        QCOMPARE(player->source(), path);
        QCOMPARE(player->isMirrored(), mirrored);
        screen->continueProof();
        // Checked straight after the call, so continue has to stop the player itself and not leave
        // that to the end of the conversion.
        QVERIFY(!player->isPlaying());
    }

    void retakeTellsTheOpenerOnce()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        Opener opener;
        ProofPreviewViewController *screen = push(fixture, camera(redLeftImage()), &opener, false);
        QPointer<ProofPreviewViewController> guard = screen;
        screen->retakeButton()->click();
        // The screen is still used here, so the first click may not destroy it on the spot; it
        // leaves while the fixture advances.
        screen->retakeButton()->click();
        fixture.advance(0.5);
        QCOMPARE(opener.retakes, 1);
        // The guarded pointer turns null when the screen is destroyed, so this shows that it was
        // deleted and not just taken off the stack.
        QVERIFY(!guard);
    }

    // The step header's help lays the feedback card over the preview, which stays underneath.
    void helpOpensTheFeedback()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        ProofPreviewViewController *screen = push(fixture, camera(redLeftImage()), nullptr, false);
        StepperView *stepper = screen->findChild<StepperView *>();
        QVERIFY(stepper && stepper->helpButton);
        stepper->helpButton->click();
        fixture.advance(0.5);
        QVERIFY(qobject_cast<UserFeedBackViewController *>(fixture.window.navigation()->presentedViewController()));
        // The feedback is presented over the stack and not pushed onto it, so the preview remains
        // the top controller.
        QCOMPARE(fixture.window.navigation()->topViewController(), screen);
    }

    void backFromACaptureRetakes_data()
    {
        QTest::addColumn<QString>("twoBelow");
        QTest::addColumn<int>("retakes");
        // clang-format off
        QTest::newRow("capture screen") << "ProofCapturingViewController" << 1;
        QTest::newRow("other screen") << "UploadProofViewController" << 0;
        // clang-format on
    }

    void backFromACaptureRetakes()
    {
        QFETCH(QString, twoBelow);
        QFETCH(int, retakes);
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto *below = new ViewController;
        below->setObjectName(twoBelow);
        // The stack becomes this named screen, a plain one, then the preview. The name checked is
        // therefore the one two places below the preview, not the one directly under it.
        fixture.window.navigation()->pushViewController(below, false);
        fixture.window.navigation()->pushViewController(new ViewController, false);
        Opener opener;
        QPointer<ProofPreviewViewController> screen = push(fixture, camera(redLeftImage()), &opener, false);
        screen->backAction();
        fixture.advance(0.5);
        QCOMPARE(opener.retakes, retakes);
        // The preview leaves in both rows; the screen two below decides just whether the opener is
        // told to retake.
        QVERIFY(!screen);
    }
};

// The moc output included below is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(ProofPreviewScreenTest)
#include "tst_proofpreviewscreen.moc"
