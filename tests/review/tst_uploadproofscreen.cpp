/*
 * Drives the proof upload screen from source sheet to preview, with a fake picker and a clock that
 * the tests advance by hand. Most tests build a ReviewFixture, choose a service, push the screen
 * and pick a file, then look at what stands on the navigation controller: the preview, or the
 * upload screen with an alert. The document tests also watch the helper processes that check PDFs,
 * and how they end. OfflineStep serves the tests that need request records and host payloads.
 * Phrases, colours, consent and the current service are shared state, so they are set before the
 * screen is pushed.
 */
#include "review/ReviewFixture.h"
#include "support/PdfHelperAnswers.h"
#include "support/PictureBombs.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/FilePicker.h"
#include "NimbraPro/platform/HeifImage.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/MediaPlayer.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/scenes/outcome/UserFeedBackViewController.h"
#include "NimbraPro/scenes/review/ProofConversion.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/scenes/review/UploadProofBuilder.h"
#include "NimbraPro/scenes/review/UploadProofLayout.h"
#include "NimbraPro/scenes/review/UploadProofViewController.h"
#include "NimbraPro/uikit/BusyOverlay.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NimbraExtendedUILabel.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/StepperView.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using namespace NimbraPro;

namespace {

// Every phrase of the screen reads "p<id>".
void loadScreenPhrases()
{
    std::vector<PhraseModel> phrases;
    for (const char *id : { "2797", "7620", "3469", "3468", "3592", "7617", "7622", "2963", "2964", "2965", "2499",
             "7619", "3703", "7616", "7618", "3671" })
        phrases.push_back(PhraseModel { QString::fromLatin1(id), QStringLiteral("p%1").arg(id) });
    // Replaces the whole list, so a label's text tells which phrase id it was built from: "p3671"
    // can only come from id 3671.
    PhraseManager::shared().phrasesArray = phrases;
}

// Labels here may hold rich text. Passing it through a document drops the markup and resolves
// entities, so tests compare the characters a person sees.
QString plainText(const QString &richText)
{
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

// Counts the records whose data.status_code equals the code. A record without "data" or without a
// code yields an empty string through the JSON defaults, so it adds 0 and needs no check of its
// own.
int countOf(const QList<QJsonObject> &records, const QString &code)
{
    int count = 0;
    for (const QJsonObject &record : records)
        count += record.value("data").toObject().value("status_code").toString() == code;
    return count;
}

} // namespace

// The tests share one temporary folder for their source files. A name used again, such as
// "good.png" or "wide.png", simply overwrites the earlier file, so a test should write its file
// just before picking it.
class UploadProofScreenTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    // Writes the bytes under the given name, replacing an earlier file, and returns the path. The
    // QFile is closed and flushed as it leaves scope, so the content is on disk before the caller
    // uses the path. An empty string means the file could not be opened.
    QString sourceFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(bytes);
        return file.fileName();
    }

    // Saves a readable 120 x 80 picture, as PNG whatever the name's suffix says. An empty path
    // means that saving failed.
    QString picture(const QString &name)
    {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = m_folder.filePath(name);
        return image.save(path, "PNG") ? path : QString();
    }

    // Member order matters: members are destroyed in reverse, so the installation ends while the
    // picker it points to still exists. The controller is not owned here; its QPointer turns null
    // when the navigation controller lets it go, which the leaving tests rely on.
    struct Screen
    {
        std::unique_ptr<FakeFilePicker> picker = std::make_unique<FakeFilePicker>();
        ScopedInstall<FilePicker> installPicker { picker.get() };
        QPointer<UploadProofViewController> controller;
    };

    std::unique_ptr<Screen> push(ReviewFixture &fixture)
    {
        // Consent has to be marked as given before the push, or the consent scene could come up
        // over the upload screen.
        isConsentGiven = true;
        auto screen = std::make_unique<Screen>();
        screen->controller
            = qobject_cast<UploadProofViewController *>(UploadProofBuilder::build(fixture.window.navigation()));
        fixture.window.navigation()->pushViewController(screen->controller, false);
        // Lets the work that the push scheduled run before a test touches the screen.
        fixture.advance(0.1);
        return screen;
    }

    // Picks `path` through the sheet's `source` ("Gallery" or "Downloads").
    [[nodiscard]] static bool pick(ReviewFixture &fixture, Screen &screen, const QString &source, const QString &path)
    {
        // The fake picker answers with these files, so they have to be in place before the sheet's
        // action opens it.
        screen.picker->fixtureFiles = { path };
        screen.controller->uploadButton()->click();
        fixture.advance(0.1);
        AlertController *sheet = AlertController::find(fixture.window.navigation());
        // A missing sheet, another alert in its place or an unknown source title makes the pick
        // fail here, so a test stops at the pick and not at a later, less clear check.
        if (!sheet || sheet->objectName() != QLatin1String("sourceOptionsSheet") || !sheet->triggerAction(source))
            return false;
        // Time for the picker's answer and the reading of the file. Tests with slow documents go
        // on waiting after this.
        fixture.advance(0.5);
        return true;
    }

    // Null while another kind of controller is on top, so the result also tells whether a pick has
    // reached the preview.
    static ProofPreviewViewController *preview(ReviewFixture &fixture)
    {
        return qobject_cast<ProofPreviewViewController *>(fixture.window.navigation()->topViewController());
    }

    // The upload step of a document service, pushed over the data-loading screen of a started
    // kit or over a plain screen; every request-log record and host payload kept.
    struct OfflineStep
    {
        explicit OfflineStep(bool afterDataLoading)
        {
            SocketHelper::shared(); // takes the request log over when made: take it back
            RequestLog::shared().setTransport([this](const QJsonObject &record) { records.append(record); });
            // The reference, the service list and the current service are set before either kind
            // of start, because the data-loading screen runs its start from them.
            requestReference = QStringLiteral("ref-1");
            auto service = std::make_shared<ServiceModel>();
            service->key = QStringLiteral("document");
            service->service = ServiceType::document;
            service->rawDataObject = QVariantMap();
            // The list and the current service share one object, so a change made through either
            // is seen through both.
            ServicesConfiguration::shared().allServices = { service };
            ServicesConfiguration::shared().currentService = service;
            if (afterDataLoading) {
                // The host payload callback exists on this path only; over the plain window,
                // payloads stays empty whatever happens.
                DataLoadingScreenViewController *loading = DataLoadingScreenBuilder::build(
                    &host, [this](const QVariantMap &payload) { payloads.append(payload); });
                navigation = loading ? loading->navigationController() : nullptr;
            } else {
                window = std::make_unique<Testing::KitWindow>();
                navigation = window->navigation();
            }
            // Lets the start finish, so that the upload screen is pushed over a screen that has
            // settled.
            fixture.advance(0.5);
            // A constructor cannot fail a test, so it stops with both pointers null. Tests
            // therefore check navigation before they use the controller.
            if (!navigation)
                return;
            // Set after the start has run and just before the push, so the upload screen opens
            // without a consent request.
            isConsentGiven = true;
            controller = qobject_cast<UploadProofViewController *>(UploadProofBuilder::build(navigation));
            navigation->pushViewController(controller, false);
            fixture.advance(0.1);
        }
        // The store is shared by the whole process, so the document imported by pickOffline is
        // discarded with the step.
        ~OfflineStep() { PrivateFileStore::shared().discard(); }

        // The network goes, then a document comes back from the picker.
        AlertController *pickOffline()
        {
            // The connection has to be gone, and the change noticed, before the document arrives;
            // otherwise the pick would be handled as an online one.
            fixture.reachability.setReachable(false);
            fixture.advance(0.5);
            PickerResult picked;
            // The picked file is a copy in the private store, as the screen expects of a picker.
            // If the import fails, the path is empty.
            picked.paths = { PrivateFileStore::shared().importData("%PDF-1.4\n", "pdf").value_or(QString()) };
            // Calls the picker's answer slot directly, so no source sheet or dialog stands between
            // the step and its alert.
            controller->documentsPicked(picked);
            fixture.advance(0.5);
            return AlertController::find(navigation);
        }

        // Declared first, so they outlast the kit that writes into them.
        QList<QJsonObject> records;
        QList<QVariantMap> payloads;
        // Owns the clock and the reachability switch that the step uses; the constructor already
        // relies on it in its body.
        EntryFixture fixture;
        QWidget host;
        // Set only when there is no data-loading screen. On the other path the navigation
        // controller comes from the kit started over the host.
        std::unique_ptr<Testing::KitWindow> window;
        QPointer<NavigationController> navigation;
        QPointer<UploadProofViewController> controller;
    };

private slots:
    // When this check fails, Qt Test skips the test functions, which could not write their source
    // files anyway.
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    // Runs before each test function and each data row, so previews of films get a fake player and
    // need no media backend.
    void init()
    {
        MediaPlayer::installFactory([] { return std::make_unique<FakeMediaPlayer>(); });
    }
    // Runs after each test and data row, even when a failed check returned early. The player
    // factory, the limits and the helpers belong to the process, so without this a row could pass
    // its short time limit or a running helper on to the next.
    void cleanup()
    {
        MediaPlayer::installFactory({});
        PdfHelper::setLimits({});
        PdfHelper::stopAll();
    }

    void sourceSheet()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto screen = push(fixture);
        screen->controller->uploadButton()->click();
        fixture.advance(0.1);
        AlertController *sheet = AlertController::find(fixture.window.navigation());
        QVERIFY(sheet);
        QCOMPARE(sheet->preferredStyle(), AlertController::Style::ActionSheet);
        QCOMPARE(sheet->message(), QString("Choose Option"));
        QCOMPARE(sheet->actionTitles(), QStringList({ "Gallery", "Downloads", "Cancel" }));
        // isVisibleTo asks whether the widget would show if the controller did, so the answer does
        // not depend on the window being on screen.
        QVERIFY(screen->controller->photoView()->isVisibleTo(screen->controller));
        QVERIFY(screen->controller->pdfView()->isVisibleTo(screen->controller));
        QVERIFY(!screen->controller->videoView()->isVisibleTo(screen->controller));
    }

    void oversizedDocumentRefused()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto screen = push(fixture);
        // The 9 bytes of the header and 20 x 1024 x 1024 = 20,971,520 spaces make 20,971,529
        // bytes, just 9 over 20 MiB.
        QVERIFY(pick(
            fixture, *screen, "Downloads", sourceFile("big.pdf", "%PDF-1.4\n" + QByteArray(20 * 1024 * 1024, ' '))));
        AlertController *alert = AlertController::find(fixture.window.navigation());
        QVERIFY(alert);
        QCOMPARE(alert->objectName(), QString("maxSizeAlert"));
        // The flag follows the alert: set while it is up, and cleared once OK has been handled.
        QVERIFY(screen->controller->viewModel().isMaxSizePopUpShow);
        QVERIFY(alert->triggerAction("OK"));
        fixture.advance(0.5);
        QVERIFY(!screen->controller->viewModel().isMaxSizePopUpShow);
        // The refusal leaves the person on the upload screen, free to pick again.
        QCOMPARE(fixture.window.navigation()->topViewController(), screen->controller.data());
    }

    void documentHandedToThePreview()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto screen = push(fixture);
        // The upper-case suffix is deliberate: the kind of file must be recognised whatever the
        // case of its extension.
        QVERIFY(pick(fixture, *screen, "Downloads", sourceFile("statement.PDF", PictureBombs::smallPdf())));
        ProofPreviewViewController *shown = preview(fixture);
        QVERIFY(shown);
        QCOMPARE(screen->picker->requests.last().kind, PickerKind::Document);
        const SelectedProofModelPtr proof = shown->viewModel().selectedProofModel;
        // A PDF from Downloads travels with mode any and a file address, while a gallery picture
        // travels as imageOnly with the picture itself; see the gallery test below.
        QCOMPARE(proof->selectedMode, std::optional(VerificationModeType::any));
        QCOMPARE(proof->takenFromCamera, std::optional(false));
        QVERIFY(PrivateFileStore::shared().owns(proof->selectedUrl->toLocalFile())); // a copy, never the user's file
        // The pick's check drew the first page for the preview: it shows once the file is read.
        fixture.advance(0.1);
        // The view is tested first, since a proof that is no document may have no PDF view. A
        // drawn page 0 means that the preview did not have to wait for another drawing.
        QVERIFY(shown->pdfView() && !shown->pdfView()->pagePicture(0).isNull());
        QVERIFY(!shown->pdfView()->isOpening());
    }

    void unreadablePictureAlerts()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto screen = push(fixture);
        // The suffix promises a picture and the bytes are plain text, so the pick gets past the
        // name and is refused when the content is read.
        QVERIFY(pick(fixture, *screen, "Downloads", sourceFile("broken.png", "not a picture")));
        fixture.advance(0.1);
        AlertController *alert = AlertController::find(fixture.window.navigation());
        QVERIFY(alert);
        // No title, unlike an alert that names its reason; the size alert is told apart by its
        // object name instead.
        QCOMPARE(alert->title(), QString());
        // A refused file must leave the step as if nothing had been chosen; a mode kept here would
        // claim a proof that does not exist.
        QVERIFY(!screen->controller->viewModel().currentSelectedAssetMode);
        QVERIFY(alert->triggerAction("OK"));
        fixture.advance(0.5);
        QCOMPARE(fixture.window.navigation()->topViewController(), screen->controller.data());
    }

    // The fault this guards: a gallery pick that failed left every later pick ignored.
    void failedGalleryPickDoesNotLockTheNext()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto screen = push(fixture);
        QVERIFY(pick(fixture, *screen, "Gallery", sourceFile("broken.jpg", "not a picture")));
        fixture.advance(0.1);
        AlertController *alert = AlertController::find(fixture.window.navigation());
        QVERIFY(alert); // the picture could not be read
        QVERIFY(alert->triggerAction("OK"));
        fixture.advance(0.5);
        // This mark makes the screen ignore further picks. It has to be down again once the alert
        // is closed, or the good picture picked next would be dropped.
        QVERIFY(!screen->controller->pickerPickingDone());
        QVERIFY(pick(fixture, *screen, "Gallery", picture("good.png")));
        ProofPreviewViewController *shown = preview(fixture);
        QVERIFY(shown);
        const SelectedProofModelPtr proof = shown->viewModel().selectedProofModel;
        QCOMPARE(proof->selectedMode, std::optional(VerificationModeType::imageOnly));
        // Gallery pictures are handed on in memory, so there is an image and no address. Code that
        // reads the proof has to cope with either form.
        QVERIFY(!proof->selectedUrl);
        QVERIFY(proof->selectedImage && !proof->selectedImage->isNull());
    }

    // Hostile files end with the size alert or the picture alert, read off the main thread
    // behind a spinner, and the next pick still works; a PDF the helper draws within its bounds
    // goes to the preview, which shows its page.
    void hostileFilesRefused_data()
    {
        // Each row gives the sheet's source, a file name, the bytes and the expected end. The
        // name's suffix need not match the content: the first row stores a GIF as "tall.png".
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("outcome"); // "size alert", "picture alert" or "preview"
        using namespace PictureBombs;
        const QString size = QStringLiteral("size alert");
        const QString picture = QStringLiteral("picture alert");
        // clang-format off
        QTest::newRow("gif declaring 257 x 63489") << "Gallery" << "tall.png" << tallGif() << picture;
        // 8000 x 4000 is 32 million pixels. A black picture compresses to a small file, so the
        // size alert has to come from the declared dimensions and not from the byte count.
        QTest::newRow("png of 8000 x 4000") << "Gallery" << "wide.png" << blackPng(8000, 4000) << size;
        // 20000 x 20000 is 400 million pixels, about 1.6 GB at 4 bytes each, so it has to be
        // refused before it is decoded.
        QTest::newRow("deflate bomb") << "Gallery" << "bomb.png" << blackPng(20000, 20000, 0) << size;
        QTest::newRow("truncated jpeg") << "Gallery" << "cut.jpg" << truncatedJpeg() << picture;
        QTest::newRow("png of 8000 x 4000, downloads") << "Downloads" << "wide.png" << blackPng(8000, 4000) << size;
        // Small pages in great number: the cost lies in the page count, which counts as size.
        QTest::newRow("100,000-page pdf") << "Downloads" << "long.pdf" << pdfWithPages(100000) << size;
        // One stream used 2,000 times: the file stays small, but drawing it repeats the work for
        // each reference.
        QTest::newRow("content referenced 2,000 times") << "Downloads" << "loop.pdf" << pdfRepeatingContent(2000) << size;
        QTest::newRow("broken xref") << "Downloads" << "broken.pdf" << pdfBrokenXref() << picture;
        const QString hostile = QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs");
        QTest::newRow("two deflated 256 MiB streams") << "Downloads" << "two.pdf" << hostilePdf(hostile, "pdf-bomb-flate-2x256MB.pdf") << size;
        // Counted once the stream is 64 MiB; counted for each of its 200 listings it is 12,800
        // MiB, or 12.5 GiB.
        QTest::newRow("a 64 MiB stream listed 200 times") << "Downloads" << "listed.pdf" << hostilePdf(hostile, "pdf-bomb-flate-64MiB-x200-refs.pdf") << size;
        // 512 shifted left by 20 bits is 512 x 1,048,576 = 536,870,912 bytes of content before
        // deflating.
        QTest::newRow("one deflated 512 MiB stream") << "Downloads" << "single.pdf" << pdfDeflatedContent(qint64(512) << 20) << size;
        // Here the file contradicts itself, so it ends as unreadable with the picture alert, not
        // as too large.
        QTest::newRow("pages the readers count differently") << "Downloads" << "pages.pdf" << hostilePdf(hostile, "pdf-pagecount-declared-400-over-1.pdf") << picture;
        // Each level doubles the drawing below it, so 16 levels come to 2^16 = 65,536 drawings and
        // the 20 levels of the next row to 2^20 = 1,048,576, from a file of a few kilobytes.
        QTest::newRow("forms drawing the form below twice, 16 deep") << "Downloads" << "forms16.pdf" << hostilePdf(hostile, "pdf-bomb-nested-forms-depth16-3KB.pdf") << size;
        QTest::newRow("forms drawing the form below twice, 20 deep") << "Downloads" << "forms20.pdf" << hostilePdf(hostile, "pdf-bomb-nested-forms-depth20-4KB.pdf") << size;
        // 16000 x 16000 is 256 million pixels, held in the page content itself and not in a
        // separate image object.
        QTest::newRow("16000 x 16000 image inline") << "Downloads" << "inline.pdf" << hostilePdf(hostile, "pdf-bomb-inline-image-16000sq-flate-747KB.pdf") << size;
        // The one row that reaches the preview: the page can still be drawn within the helper's
        // bounds, although the JPEG is far larger than its dictionary says.
        QTest::newRow("30000 x 30000 JPEG said to be 100 x 100") << "Downloads" << "jpeg.pdf" << hostilePdf(hostile, "pdf-bomb-dct-progressive-30000sq-dict-says-100sq.pdf") << "preview";
        // Without HEIF support such a file gets the picture alert, as a format that is not
        // offered, so the size alert can be expected only where decoding is available.
        if (HeifImage::isAvailable())
            QTest::newRow("heic declaring 16384 x 16384") << "Downloads" << "huge.heic"
                << heicDeclaring(QStringLiteral(NIMBRA_TEST_DATA_DIR "/fixtures/two-colours.heic"), 16384) << size;
        // clang-format on
    }

    void hostileFilesRefused()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, outcome);
        // Some rows read their bytes from fixture files. Without content the outcome would say
        // nothing about the file the row names.
        QVERIFY(!bytes.isEmpty());
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto screen = push(fixture);
        QVERIFY(pick(fixture, *screen, source, sourceFile(name, bytes)));
        fixture.advance(0.1);
        // The spinner has to be gone whatever the outcome; an alert or preview under a busy
        // overlay could not be used.
        QVERIFY(!screen->controller->busyOverlay()->isBusy());
        if (outcome == QLatin1String("preview")) {
            ProofPreviewViewController *shown = preview(fixture);
            QVERIFY(shown && shown->pdfView());
            // The pick ends with the document's check, and the page may be drawn later, hence the
            // wait of up to 20 seconds.
            QVERIFY(Testing::waitUntil([&] { return !shown->pdfView()->pagePicture(0).isNull(); }, 20000));
            // The page picture is bounded by the helper's page width, not by the 30000 pixels of
            // the image inside.
            QVERIFY(shown->pdfView()->pagePicture(0).width() <= PdfHelper::PageWidth);
            QVERIFY(!shown->pdfView()->failure());
            QVERIFY(!AlertController::find(fixture.window.navigation()));
            // There is no alert to close on this path, so the rest of the test does not apply.
            return;
        }
        AlertController *alert = AlertController::find(fixture.window.navigation());
        QVERIFY(alert);
        // One comparison covers both refusals: the size rows need the alert of that name, and the
        // picture rows need an alert that is not it.
        QCOMPARE(alert->objectName() == QLatin1String("maxSizeAlert"), outcome == QLatin1String("size alert"));
        QVERIFY(!preview(fixture));
        QVERIFY(alert->triggerAction("OK"));
        fixture.advance(0.5);
        // As after a failed gallery pick, the screen must accept the next file, whichever source
        // the refused one came from.
        QVERIFY(!screen->controller->pickerPickingDone());
        QVERIFY(pick(fixture, *screen, "Gallery", picture("good.png")));
        QVERIFY(preview(fixture));
    }

    // Leaving the screen while a document is checked ends the helper checking it at once.
    void leavingDuringADocumentsCheckEndsItsHelper()
    {
        PdfHelper::Limits patient;
        // With a minute to answer, the helper cannot run into its own time limit during the test,
        // so its end has to come from leaving the screen.
        patient.answerMilliseconds = 60000;
        PdfHelper::setLimits(patient);
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto screen = push(fixture);
        screen->picker->fixtureFiles = { sourceFile("forms.pdf",
            PictureBombs::hostilePdf(QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs"),
                QStringLiteral("pdf-bomb-nested-forms-depth16-3KB.pdf"))) };
        // Called directly, without the sheet, because pick() would advance the clock and this test
        // needs to stop in the middle of the check.
        screen->controller->pickDocument();
        // Runs what is due now and no more: the picker's answer arrives and the check begins.
        fixture.clock.runDue();
        QVERIFY(screen->controller->busyOverlay() && screen->controller->busyOverlay()->isBusy());
        QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 1; }, 10000));
        // Gives the helper time to get into the document, so that it is ended at work and not
        // while starting.
        QTest::qWait(300);
        fixture.window.navigation()->popViewController(false);
        // The controller is deleted through deleteLater. Sending the pending DeferredDelete events
        // carries that out now, without a return to the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!screen->controller);
        // 2 seconds is far below the 60-second limit, so a helper that merely ran out its time
        // would fail here.
        QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 0; }, 2000));
    }

    // The helper started ahead while the person chooses a document goes once nothing can use
    // it: when the screen goes with its file dialog still open, and when the chosen file's
    // check needed no helper (its verdict was known).
    void helperStartedAheadGoesWhenUnused_data()
    {
        QTest::addColumn<bool>("screenGoes");
        QTest::newRow("the screen goes while the dialog is open") << true;
        QTest::newRow("a file whose verdict was known") << false;
    }

    void helperStartedAheadGoesWhenUnused()
    {
        QFETCH(bool, screenGoes);
        ReviewFixture fixture;
        // Photos, films and documents: a document may be a PDF.
        fixture.useService(ServiceType::document)->verificationMode = VerificationModeType::any;
        auto screen = push(fixture);
        QtFilePicker dialogs;
        dialogs.defaultFolder = m_folder.path();
        if (screenGoes) {
            // This row needs a dialog that really opens and stays open, so Qt's file picker takes
            // the place of the fake one.
            FilePicker::install(&dialogs);
        } else {
            const QByteArray pdf = PictureBombs::smallPdf(2);
            // Checking the same bytes beforehand makes their verdict known, so the later pick of
            // the file needs no helper for its answer.
            QCOMPARE(PdfHelper::check(pdf).verdict, PdfRewrite::Verdict::fine);
            screen->picker->fixtureFiles = { sourceFile("known.pdf", pdf) };
        }
        // The helper that judged it is reaped off the main thread, in its own time.
        QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 0; }, 5000));
        screen->controller->pickDocument();
        // Looked at before the clock moves: the helper starts with the choosing, before there is a
        // file to check. The wait above ensured that none was left over, so this one is it.
        QCOMPARE(PdfHelper::runningProcessIds().size(), 1);
        // The process id is kept because a count would not do: the preview may run a helper of its
        // own while this one has to go.
        const qint64 ahead = PdfHelper::runningProcessIds().constFirst();
        if (screenGoes) {
            // Ensures that the dialog is up when the screen goes; otherwise the row would test
            // leaving before any choice was offered.
            QVERIFY(dialogs.openDialog());
            fixture.window.navigation()->popViewController(false);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!screen->controller);
        } else {
            // Judged at once, and on to the preview.
            QVERIFY(Testing::waitUntil(
                [&] {
                    // The verdict and the push of the preview are delivered through the fixture's
                    // clock, so the wait has to move it on each pass.
                    fixture.advance(0.1);
                    return preview(fixture) != nullptr;
                },
                10000));
        }
        // Looks for this one id, so other helpers neither hide its end nor delay it.
        QVERIFY(Testing::waitUntil([ahead] { return !PdfHelper::runningProcessIds().contains(ahead); }, 5000));
    }

    // The wait for a document's check has a way out: Cancel ends its helper and leaves the
    // screen as it was. A helper that hangs says nothing about the file: the standard alert, and
    // the same file picked again is judged afresh.
    void documentCheckCanBeLeft_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("the person cancels") << true;
        QTest::newRow("the helper hangs") << false;
    }

    void documentCheckCanBeLeft()
    {
        QFETCH(bool, cancel);
        PdfHelper::Limits limits;
        // 60000 ms keeps the time limit out of the cancel row, so only the button can end the
        // check. 150 ms lets the hanging helper run into its limit quickly.
        limits.answerMilliseconds = cancel ? 60000 : 150;
        PdfHelper::setLimits(limits);
        // The clock ends only a helper that hangs: one in the helper's place that does nothing.
        QTemporaryDir folder;
        if (!cancel) {
            const QString hanging = HelperAnswers::hangingHelper(folder, 60);
            QVERIFY(!hanging.isEmpty());
            PdfHelper::setProgram(hanging);
        }
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto screen = push(fixture);
        // 300,000 drawing operations keep the helper busy long enough to find the spinner up and
        // press Cancel.
        const QString slow = sourceFile("slow.pdf",
            PictureBombs::hostilePdf(QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/pdfs"),
                QStringLiteral("slow-page-300000-operations.pdf")));
        screen->picker->fixtureFiles = { slow };
        screen->controller->pickDocument();
        fixture.clock.runDue();
        BusyOverlay *busy = screen->controller->busyOverlay();
        QVERIFY(busy && busy->isBusy());
        // The way out has to be offered as soon as the wait begins, not after a delay.
        QVERIFY(busy->cancelButton()->isVisibleTo(busy));
        if (cancel) {
            // Cancel is pressed only once a helper is running, so the row shows that a live
            // process is ended.
            QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 1; }, 10000));
            busy->cancelButton()->click();
        }
        // Both have to come true: the spinner gone and no helper left. The clock is run on each
        // pass because the end of the check is handled through it.
        QVERIFY(Testing::waitUntil(
            [&] {
                fixture.clock.runDue();
                return !busy->isBusy() && PdfHelper::runningCount() == 0;
            },
            10000));
        fixture.advance(0.5);
        QCOMPARE(fixture.window.navigation()->topViewController(), screen->controller.data());
        AlertController *alert = AlertController::find(fixture.window.navigation());
        if (cancel) {
            // The person chose to stop, so no alert tells them so; only the hang needs explaining.
            QVERIFY(!alert);
        } else {
            QVERIFY(alert);
            QCOMPARE(alert->message(), QString("Something went wrong, please try again."));
            QVERIFY(alert->triggerAction("OK"));
            fixture.advance(0.5);
        }
        // Not refused: with a helper that works, the same file goes to the preview.
        PdfHelper::setLimits({});
        // Limits and program both go back to their defaults before the second pick; with either
        // left in place, the file could fail again for a reason that is not its own.
        PdfHelper::setProgram({});
        QVERIFY(pick(fixture, *screen, "Downloads", slow));
        // pick() waits only half a second of the fixture's clock, which this document may exceed,
        // so the preview is awaited here.
        QVERIFY(Testing::waitUntil(
            [&] {
                fixture.clock.runDue();
                return preview(fixture) != nullptr;
            },
            20000));
    }

    void pickedPictureReadBehindASpinner()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto screen = push(fixture);
        // The file is set by hand and the gallery opened directly, because pick() would run past
        // the moment the spinner shows.
        screen->picker->fixtureFiles = { picture("slow.png") };
        screen->controller->pickFromGallery();
        // The picker hands the file over; the screen is covered until the worker is done.
        fixture.clock.runDue();
        QVERIFY(screen->controller->busyOverlay());
        QVERIFY(screen->controller->busyOverlay()->isBusy());
        // Being busy and being shown are separate states: an overlay that is busy but hidden would
        // leave the screen open to clicks.
        QVERIFY(!screen->controller->busyOverlay()->isHidden());
        fixture.advance(0.5);
        QVERIFY(!screen->controller->busyOverlay()->isBusy());
        QVERIFY(preview(fixture));
    }

    void galleryMovieMeasuredBySize()
    {
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::face);
        // A face service limited to films makes "Gallery" ask the picker for a video, which the
        // request's kind confirms below.
        service->verificationMode = VerificationModeType::videoOnly;
        auto screen = push(fixture);
        // 2048 times the letter m is no playable film. That it reaches the preview shows that the
        // pick does not depend on decoding it.
        QVERIFY(pick(fixture, *screen, "Gallery", sourceFile("clip.mp4", QByteArray(2048, 'm'))));
        ProofPreviewViewController *shown = preview(fixture);
        QVERIFY(shown);
        QCOMPARE(screen->picker->requests.last().kind, PickerKind::Video);
        QCOMPARE(shown->viewModel().selectedProofModel->selectedMode, std::optional(VerificationModeType::videoOnly));
    }

    void heicDecodedOrRefused()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto screen = push(fixture);
        const QString heic = QStringLiteral(NIMBRA_TEST_DATA_DIR "/fixtures/two-colours.heic");
        QVERIFY(pick(fixture, *screen, "Downloads", heic));
        if (!HeifImage::isAvailable()) {
            // Not offered, so refused with the picture alert.
            QVERIFY(AlertController::find(fixture.window.navigation()));
            QVERIFY(!preview(fixture));
            return;
        }
        ProofPreviewViewController *shown = preview(fixture);
        QVERIFY(shown);
        // Reads the stored copy back the way a proof file is read, so the size and colours are
        // those of the file handed on.
        const QImage decoded
            = ProofConversion::imageFromStoreFile(shown->viewModel().selectedProofModel->selectedUrl->toLocalFile());
        QCOMPARE(decoded.size(), QSize(64, 48));
        // Row 24 is the middle of 48, and columns 4 and 60 lie well inside the left and right
        // halves of 64.
        const QColor left = decoded.pixelColor(4, 24);
        const QColor right = decoded.pixelColor(60, 24);
        // Wide thresholds leave room for lossy coding, yet a mirrored picture or swapped red and
        // blue channels would still fail.
        QVERIFY2(left.red() > 150 && left.blue() < 100, qPrintable(left.name()));
        QVERIFY2(right.blue() > 150 && right.red() < 100, qPrintable(right.name()));
    }

    // Which instruction block shows, with which lines and pictures, for each proof kind.
    void proofKindLayout_data()
    {
        QTest::addColumn<std::optional<ServiceType>>("type");
        QTest::addColumn<DocumentType>("documentType");
        QTest::addColumn<bool>("drawnFaces");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("labelPrefix");
        QTest::addColumn<QString>("imagePrefix");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<bool>("infoShown");
        QTest::addColumn<bool>("issueDateShown");

        // An empty type stands for no current service; the screen then shows the same block as for
        // an ID card.
        const std::optional<ServiceType> none;
        const QStringList documentLines { "p2797", "p7620", "p3469", "p3468", "p3592" };
        // The address lines are the document lines without p3469, so the address block has four
        // lines and four pictures.
        const QStringList addressLines { "p2797", "p7620", "p3468", "p3592" };
        // Builds numbered picture names: set("consent", 3) gives consent1, consent2 and consent3.
        // The prefixes in the rows are resource names and have to keep their exact spelling to be
        // found.
        auto set = [](const QString &prefix, int count) {
            QStringList names;
            for (int number = 1; number <= count; ++number)
                names << prefix + QString::number(number);
            return names;
        };
        // clang-format off
        QTest::newRow("no service") << none << DocumentType::idCard << false << "docMainView" << "docLabel" << "doctInstImage" << documentLines << set("docInst", 5) << true << false;
        QTest::newRow("document, ID card") << std::optional(ServiceType::document) << DocumentType::idCard << false << "docMainView" << "docLabel" << "doctInstImage" << documentLines << set("docInst", 5) << true << false;
        QTest::newRow("document, passport") << std::optional(ServiceType::document) << DocumentType::passport << false << "docMainView" << "docLabel" << "doctInstImage" << documentLines << set("passport", 5) << true << false;
        QTest::newRow("second document, licence") << std::optional(ServiceType::documentTwo) << DocumentType::drivingLicense << false << "docMainView" << "docLabel" << "doctInstImage" << documentLines << set("drivinglicense", 5) << true << false;
        QTest::newRow("document, card") << std::optional(ServiceType::document) << DocumentType::creditOrDebitCard << false << "docMainView" << "docLabel" << "doctInstImage" << documentLines << set("creditcard", 5) << true << false;
        // A kind without pictures of its own falls back to the general docInst set.
        QTest::newRow("document, other kind") << std::optional(ServiceType::document) << DocumentType::workPermit << false << "docMainView" << "docLabel" << "doctInstImage" << documentLines << set("docInst", 5) << true << false;
        QTest::newRow("address, ID card") << std::optional(ServiceType::address) << DocumentType::idCard << false << "addressMainView" << "addressLabel" << "addressImage" << addressLines << set("adressid", 4) << true << false;
        QTest::newRow("address, passport") << std::optional(ServiceType::address) << DocumentType::passport << false << "addressMainView" << "addressLabel" << "addressImage" << addressLines << set("addresssPassport", 4) << true << false;
        QTest::newRow("address, licence") << std::optional(ServiceType::address) << DocumentType::drivingLicense << false << "addressMainView" << "addressLabel" << "addressImage" << addressLines << set("addressDrriLic", 4) << true << false;
        // The one row with an issue date: a utility bill has its own block of two lines and two
        // pictures.
        QTest::newRow("address, utility bill") << std::optional(ServiceType::address) << DocumentType::utilityBill << false << "addressAnyMainView" << "addressAnyLabel" << "addressAnyImage" << QStringList { "p7617", "p7622" } << set("address", 2) << true << true;
        QTest::newRow("face") << std::optional(ServiceType::face) << DocumentType::any << false << "commonMainView" << "commonLabel" << "commonImage" << QStringList { "p2963", "p2964", "p2965" } << set("faceInst", 3) << false << false;
        // Same block and lines as the row above; only the pictures change with the flag.
        QTest::newRow("face, drawn pictures") << std::optional(ServiceType::face) << DocumentType::any << true << "commonMainView" << "commonLabel" << "commonImage" << QStringList { "p2963", "p2964", "p2965" } << QStringList { "face_instruction_one", "face_instruction_two", "face_instruction_three" } << false << false;
        QTest::newRow("consent") << std::optional(ServiceType::consent) << DocumentType::idCard << false << "commonMainView" << "commonLabel" << "commonImage" << QStringList { "p2499", "p3469", "p7619" } << set("consent", 3) << false << false;
        // clang-format on
    }

    void proofKindLayout()
    {
        QFETCH(std::optional<ServiceType>, type);
        QFETCH(DocumentType, documentType);
        QFETCH(bool, drawnFaces);
        QFETCH(QString, block);
        QFETCH(QString, labelPrefix);
        QFETCH(QString, imagePrefix);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, images);
        QFETCH(bool, infoShown);
        QFETCH(bool, issueDateShown);

        ReviewFixture fixture;
        loadScreenPhrases();
        // Written in each row, true or false, so a value from an earlier row cannot decide the
        // pictures.
        faceImageWithoutRealPersonEnabled = drawnFaces;
        if (type)
            fixture.useService(*type)->verificationDocType = documentType;
        auto screen = push(fixture);
        UploadProofViewController *controller = screen->controller;

        // Compares all four blocks, so the expected one has to show and the other three have to be
        // hidden.
        for (QWidget *view : { controller->docMainView(), controller->addressMainView(),
                 controller->addressAnyMainView(), controller->commonMainView() })
            QCOMPARE(view->isVisibleTo(controller), view->objectName() == block);
        // Labels and pictures are looked up inside the expected block, by prefix and number
        // counted from 1, such as docLabel1.
        QWidget *shown = controller->findChild<QWidget *>(block);
        QStringList shownLines;
        for (int line = 1; line <= lines.size(); ++line)
            shownLines << shown->findChild<QLabel *>(labelPrefix + QString::number(line))->text();
        QCOMPARE(shownLines, lines);
        for (int picture = 1; picture <= images.size(); ++picture) {
            const QImage expected = UploadProofLayout::illustration(images.at(picture - 1));
            // Two null images compare equal, so a missing resource would pass the next check
            // unnoticed; this one stops it first.
            QVERIFY2(!expected.isNull(), qPrintable(images.at(picture - 1)));
            QVERIFY2(shown->findChild<ImageView *>(imagePrefix + QString::number(picture))->image() == expected,
                qPrintable(images.at(picture - 1)));
        }
        QCOMPARE(controller->infoView()->isVisibleTo(controller), infoShown);
        QCOMPARE(controller->addressIssueDateLabel()->isVisibleTo(controller), issueDateShown);
        if (issueDateShown)
            QCOMPARE(plainText(controller->addressIssueDateLabel()->text()), QString("p3703: p7616"));
        // The place comes from the service, so without one the label is empty.
        QCOMPARE(controller->addressTextLabel()->text(), type ? QString("Los Angeles") : QString());
    }

    // The size line: the phrase small and secondary, " 20 MB" medium and primary; a missing
    // phrase leaves " 20 MB" alone.
    void sizeLine_data()
    {
        QTest::addColumn<bool>("withPhrase");
        QTest::addColumn<bool>("coloursSet");
        // clang-format off
        QTest::newRow("phrase, default colours") << true << false;
        QTest::newRow("phrase, configured colours") << true << true;
        QTest::newRow("no phrase") << false << false;
        // clang-format on
    }

    void sizeLine()
    {
        QFETCH(bool, withPhrase);
        QFETCH(bool, coloursSet);
        ReviewFixture fixture;
        if (withPhrase)
            loadScreenPhrases();
        if (coloursSet) {
            // Set before the push, because the label is styled from these colours when the screen
            // is built.
            primaryHeadingColor = QColor(0x11, 0x22, 0x33);
            secondaryHeadingColor = QColor(0x44, 0x55, 0x66);
        }
        fixture.useService(ServiceType::document);
        auto screen = push(fixture);

        const QString text = screen->controller->viewModel().maxSizeText();
        // Styling must not alter the wording: the label's visible text is the view model's text.
        QCOMPARE(plainText(screen->controller->maxsizeLabelB()->text()), text);
        const QList<UploadProofLayout::TextRun> runs = UploadProofLayout::maxSizeRuns(text);
        QCOMPARE(runs.size(), withPhrase ? 2 : 1);
        // The size part closes the line in both cases, so last() finds it with or without the
        // phrase before it.
        const UploadProofLayout::TextRun &size = runs.last();
        QCOMPARE(size.text, QString(" 20 MB"));
        QCOMPARE(size.font, std::optional(bundleFont("Exo-Medium", 12)));
        // With no colour configured the size falls back to black and the phrase to gray.
        QCOMPARE(size.color, std::optional(coloursSet ? QColor(0x11, 0x22, 0x33) : QColor(Qt::black)));
        if (withPhrase) {
            QCOMPARE(runs.first().text, QString("p3671"));
            QCOMPARE(runs.first().font, std::optional(bundleFont("Exo-Regular", 12)));
            QCOMPARE(runs.first().color, std::optional(coloursSet ? QColor(0x44, 0x55, 0x66) : QColor(Qt::gray)));
        }
    }

    // A part that is not in the text styles nothing; the rest keeps the label's own look.
    void styledRunsLeaveTheRestPlain()
    {
        const QFont font = bundleFont("Exo-Medium", 12);
        // The first part is not found and produces no run. " 20 MB" then splits the text into "Up
        // to", " 20 MB" and " each", with the leading space belonging to the styled run.
        const QList<UploadProofLayout::TextRun> runs = UploadProofLayout::styledRuns(
            "Up to 20 MB each", { { "missing", font, Qt::red }, { " 20 MB", font, Qt::blue } });
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs.at(0).text, QString("Up to"));
        // Unset font and colour, not default ones, are what leave these runs to the label's own
        // look.
        QVERIFY(!runs.at(0).font && !runs.at(0).color);
        QCOMPARE(runs.at(1).text, QString(" 20 MB"));
        QCOMPARE(runs.at(1).color, std::optional(QColor(Qt::blue)));
        QCOMPARE(runs.at(2).text, QString(" each"));
        QVERIFY(!runs.at(2).color);
    }

    // The icon colour tints the kind icons; without one they keep their own colours.
    void kindIconsTinted_data()
    {
        QTest::addColumn<bool>("iconColourSet");
        QTest::newRow("icon colour") << true;
        QTest::newRow("no icon colour") << false;
    }

    void kindIconsTinted()
    {
        QFETCH(bool, iconColourSet);
        ReviewFixture fixture;
        if (iconColourSet)
            iconColor = QColor(0xF1, 0xF6, 0xFB);
        fixture.useService(ServiceType::document);
        auto screen = push(fixture);
        for (ImageView *icon :
            { screen->controller->pdfIcon(), screen->controller->videoIcon(), screen->controller->photoIcon() }) {
            QVERIFY(!icon->image().isNull());
            // A template image is drawn in the tint colour, an ordinary one in its own, so this is
            // the switch between the two looks.
            QCOMPARE(icon->isTemplate(), iconColourSet);
            if (iconColourSet)
                QCOMPARE(icon->tintColor(), QColor(0xF1, 0xF6, 0xFB));
        }
    }

    // Help on the upload screen and on the preview it opens: the feedback scene over the
    // navigation controller, at once (not animated), and nothing of the step changes.
    void helpOpensFeedback_data()
    {
        QTest::addColumn<bool>("fromPreview");
        QTest::newRow("upload screen") << false;
        QTest::newRow("preview") << true;
    }

    void helpOpensFeedback()
    {
        QFETCH(bool, fromPreview);
        ReviewFixture fixture;
        const ServiceModelPtr service = fixture.useService(ServiceType::document);
        auto screen = push(fixture);
        ServiceScreenFrame *frame = screen->controller->frame();
        if (fromPreview) {
            QVERIFY(pick(fixture, *screen, "Downloads", sourceFile("help.pdf", PictureBombs::smallPdf())));
            QVERIFY(preview(fixture));
            // The preview has a frame of its own, and its help button is the one to press; the
            // upload screen's frame is now covered.
            frame = preview(fixture)->frame();
        }
        NavigationController *navigation = fixture.window.navigation();
        // Noted before the click, so the later check can tell that help pushed or popped nothing.
        ViewController *top = navigation->topViewController();
        QVERIFY(frame->stepper() && frame->stepper()->helpButton);
        frame->stepper()->helpButton->click();

        // Checked straight after the click, with the clock still: a presentation that waited for
        // an animation would not be found yet.
        auto *feedback = qobject_cast<UserFeedBackViewController *>(navigation->presentedViewController());
        QVERIFY(feedback);
        QCOMPARE(feedback->modalPresentationStyle(), ViewController::ModalPresentationStyle::OverCurrentContext);
        QCOMPARE(feedback->viewModel().router->navigationController.data(), navigation);
        fixture.advance(0.5);
        QCOMPARE(navigation->topViewController(), top);
        QCOMPARE(ServicesConfiguration::shared().currentService, service);
        // Holds for the preview row too: a picked file is not yet a proof, and opening help must
        // not make it one.
        QVERIFY(!service->hasProof());
    }

    // A document picked offline: the internet alert. Retry right after the data-loading screen
    // runs the step's start again (load log, and consent when due); elsewhere it only checks
    // the connection again. Both mark the retry for the connection check.
    void offlinePickRetry_data()
    {
        QTest::addColumn<bool>("afterDataLoading");
        QTest::newRow("after the data-loading screen") << true;
        QTest::newRow("after another screen") << false;
    }

    void offlinePickRetry()
    {
        QFETCH(bool, afterDataLoading);
        OfflineStep step(afterDataLoading);
        QVERIFY(step.navigation);
        // The start has logged its code once by now; the counts after Retry build on this.
        QCOMPARE(countOf(step.records, "KQMOB26"), 1);
        AlertController *alert = step.pickOffline();
        QVERIFY(alert);
        QCOMPARE(alert->objectName(), QString("pickInternetAlert"));
        // The refused pick leaves no mode behind, so Retry starts from a step without a chosen
        // file.
        QVERIFY(!step.controller->viewModel().currentSelectedAssetMode);

        isConsentGiven = false; // due again: the start sequence asks for it
        // The connection returns before Retry is pressed, since the button checks it again and
        // would otherwise end in another alert.
        step.fixture.reachability.setReachable(true);
        QVERIFY(alert->triggerAction("Retry"));
        step.fixture.advance(1.0);
        // Behind the data-loading screen the repeated start logs a second time; elsewhere the
        // count stays at 1.
        QCOMPARE(countOf(step.records, "KQMOB26"), afterDataLoading ? 2 : 1);
        QVERIFY(UserDefaults::standard().boolValue(QLatin1String(RetryClickedKey)));
        // Consent is asked for in both rows, presented over the upload screen, which stays on top
        // of the navigation stack.
        QVERIFY(qobject_cast<UserConsentTakingViewController *>(step.navigation->presentedViewController()));
        QCOMPARE(step.navigation->topViewController(), step.controller.data());
        // A retry is no outcome, so the host hears nothing.
        QVERIFY(step.payloads.isEmpty());
    }

    // Exit leaves the verification with the no-internet payload.
    void offlinePickExit()
    {
        // Needs the data-loading start, because only that path passes a callback that collects the
        // host's payloads.
        OfflineStep step(true);
        QVERIFY(step.navigation);
        AlertController *alert = step.pickOffline();
        QVERIFY(alert);
        QVERIFY(alert->triggerAction("Exit"));
        step.fixture.advance(2.0);
        // The retry mark belongs to the Retry button; leaving through Exit must not set it.
        QVERIFY(!UserDefaults::standard().boolValue(QLatin1String(RetryClickedKey)));
        // The host gets one payload, so it is told once that the verification ended.
        QCOMPARE(step.payloads.size(), 1);
        QCOMPARE(step.payloads.first().value("event").toString(), QString("verification.error"));
        QCOMPARE(step.payloads.first().value("message").toString(), QString("No internat connection"));
    }

    void offlineDocumentPickShowsTheInternetAlert()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto screen = push(fixture);
        // The clock does not move between losing the connection and the pick, so the pick itself
        // has to find out that the network is gone.
        fixture.reachability.setReachable(false);
        PickerResult picked;
        picked.paths = { PrivateFileStore::shared().importData("%PDF-1.4\n", "pdf").value_or(QString()) };
        screen->controller->documentsPicked(picked);
        fixture.advance(0.5);
        AlertController *alert = AlertController::find(fixture.window.navigation());
        QVERIFY(alert);
        QVERIFY(alert->actionTitles().contains("Retry"));
        QVERIFY(!screen->controller->viewModel().currentSelectedAssetMode);
        // Neither mode nor address is kept, so the offline document cannot slip into a later step.
        QVERIFY(!screen->controller->viewModel().selectedAssetURL);
        QCOMPARE(fixture.window.navigation()->topViewController(), screen->controller.data());
    }
};

// Supplies main() with a widget application, which the screens need; the .moc included below holds
// the meta-object code for the test slots.
QTEST_MAIN(UploadProofScreenTest)
#include "tst_uploadproofscreen.moc"
