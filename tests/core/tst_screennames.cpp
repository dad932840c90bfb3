/*
 * Runs one data-driven check over seven screens: open the screen through its builder or view
 * model, let the fixture's time pass, then compare the names it left behind. init() creates a new
 * routing fixture and log capture and sets the kit's globals, visit() opens the screen the row
 * names, and the test gathers request records from two places, the log capture and the main
 * socket's waiting queue. The setting is read from the shared user defaults, which outlive a row,
 * so it is overwritten before each visit. cleanup() takes the objects down and discards the
 * private file store.
 */
#include "core/RoutingFixture.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/scenes/capture/CameraInstructionBuilder.h"
#include "NimbraPro/scenes/capture/ProofCapturingRouter.h"
#include "NimbraPro/scenes/capture/ProofCapturingViewModelImpl.h"
#include "NimbraPro/scenes/contact/MFAHelpBuilder.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingBuilder.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/scenes/review/ProofPreviewBuilder.h"
#include "NimbraPro/scenes/review/UploadProofBuilder.h"
#include "NimbraPro/server/SocketHelper.h"
#include "support/PictureBombs.h"
#include "support/RequestLogCapture.h"

#include <QJsonDocument>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// The request-log records the screens handed to the main socket themselves; it is not open
// here, so they wait in its queue.
QList<QJsonObject> socketQueueRecords()
{
    // A queued text is an event frame such as 42["save-detailed-log",{...}]. Cutting this prefix
    // from the front and one closing bracket from the end leaves the bare object; with either
    // still in place the parse would fail and give an empty object.
    const QString prefix = QStringLiteral("42[\"save-detailed-log\",");
    QList<QJsonObject> records;
    for (const QString &text : std::as_const(SocketHelper::shared().stringQueue.elements)) {
        if (text.startsWith(prefix) && text.endsWith(QLatin1Char(']')))
            records << QJsonDocument::fromJson(text.mid(prefix.size()).chopped(1).toUtf8()).object();
    }
    return records;
}

} // namespace

// The texts by which the service tells the kit's screens apart, byte for byte: the screen name
// of the request-log records a screen sends, and the "screenName" setting it leaves, which
// the log of an ending application carries.
class ScreenNamesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RoutingFixture> fixture;
    std::unique_ptr<RequestLogCapture> log;
    std::unique_ptr<ProofCapturingViewModelImpl> camera;

    void settle()
    {
        // Ten steps of 0.1 add up to 1.0 on the fixture's clock. Small steps, rather than one
        // jump, let work started in one step finish in a later one.
        for (int step = 0; step < 10; ++step)
            fixture->advance(0.1);
    }

    void present(ViewController *screen)
    {
        screen->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverCurrentContext);
        fixture->navigation->present(screen, false);
    }

    SelectedProofModelPtr storedPhoto()
    {
        auto proof = std::make_shared<SelectedProofModel>();
        proof->selectedMode = VerificationModeType::imageOnly;
        // The photo goes through the private store so that the proof points to a file. Should the
        // import yield nothing, the path is empty and so is the URL.
        proof->selectedUrl = QUrl::fromLocalFile(
            PrivateFileStore::shared().importData(PictureBombs::photoJpeg(QSize(64, 48), 80), "jpg").value_or(""));
        return proof;
    }

    // Opens `screen` as the flow does and lets it come on screen.
    void visit(const QString &screen)
    {
        NavigationController *navigation = fixture->navigation;
        RoutingFixture::setServices({ RoutingFixture::service(ServiceType::document) }, 0);
        if (screen == "consent") {
            present(UserConsentTakingBuilder::build(navigation, nullptr));
        } else if (screen == "help") {
            presentUserFeedBack(navigation);
        } else if (screen == "code help") {
            present(MFAHelpBuilder::build(navigation, QStringLiteral("+15550001111"), true));
        } else if (screen == "camera") {
            // The camera's own work: a document taken by the auto-capture sends what it saw.
            camera = std::make_unique<ProofCapturingViewModelImpl>(
                std::make_unique<ProofCapturingRouter>(), VerificationModeType::imageOnly, nullptr);
            // No view listens here, so a receiver that does nothing takes the model's output. It
            // is set before the first call that could produce any.
            camera->output = [](const ProofCapturingOutput &) {};
            camera->isAutoCapture = true;
            camera->screenWillAppear();
            camera->appendAutoCaptureLog(QStringLiteral("Frame Accepted"));
            camera->proofCaptured();
        } else if (screen == "camera instruction") {
            present(CameraInstructionBuilder::build(navigation, true, nullptr));
        } else if (screen == "upload") {
            navigation->pushViewController(UploadProofBuilder::build(navigation), false);
        } else if (screen == "preview") {
            navigation->pushViewController(
                ProofPreviewBuilder::build(navigation, storedPhoto(), nullptr, std::nullopt, QString()), false);
        } else {
            QFAIL(qPrintable("no such screen: " + screen));
        }
        settle();
    }

private slots:
    void init()
    {
        fixture = std::make_unique<RoutingFixture>();
        log = std::make_unique<RequestLogCapture>();
        encryptedId = QStringLiteral("enc-1");
        // The test expects this text as the request_id of the matching records, so the two must
        // change together.
        requestReference = QStringLiteral("ref-names");
        removeConsentScreenEnabled = true;
        isConsentGiven = true;
    }

    void cleanup()
    {
        // Reverse order of creation: the camera model goes while the capture and the fixture still
        // exist, and the capture goes before the fixture.
        camera.reset();
        log.reset();
        fixture.reset();
        PrivateFileStore::shared().discard();
    }

    void screensNameThemselves_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("code"); // of the record that names the screen; none: no record checked
        QTest::addColumn<QString>("recordName");
        QTest::addColumn<QString>("setting");
        // clang-format off
        QTest::newRow("consent")            << "consent"            << "KQMOB22" << "Consent Declaration Screen" << "UserConsentTaking Screen";
        QTest::newRow("help")               << "help"               << "KQMOB81" << "Help Screen"                << "UserFeedBackScreen Screen";
        // Shares its code with the row above, so only the screen name in the record tells the two
        // help screens apart.
        QTest::newRow("code help")          << "code help"          << "KQMOB81" << "MFAHelp Screen"             << "MFAHelpScreen Screen";
        // The two spaces in the setting belong to the expected text; joining them into one would
        // fail the comparison.
        QTest::newRow("camera")             << "camera"             << "KQMOB76" << "Camera Screen"              << "ProofCapturing  Screen";
        // An empty code makes the test skip the records, so this row and the two below check the
        // setting alone.
        QTest::newRow("camera instruction") << "camera instruction" << ""        << ""                           << "CameraInstruction Screen";
        QTest::newRow("upload")             << "upload"             << ""        << ""                           << "UploadProof Screen";
        QTest::newRow("preview")            << "preview"            << ""        << ""                           << "ProofPreview Screen";
        // clang-format on
    }

    void screensNameThemselves()
    {
        QFETCH(QString, screen);
        QFETCH(QString, code);
        QFETCH(QString, recordName);
        QFETCH(QString, setting);
        // A marker no screen uses: a screen that writes nothing leaves "before" and fails, instead
        // of passing on a value from an earlier row.
        UserDefaults::standard().set(QStringLiteral("screenName"), QStringLiteral("before"));
        visit(screen);
        if (!code.isEmpty()) {
            QStringList names;
            for (const QJsonObject &record : log->records + socketQueueRecords()) {
                // A record without these fields reads as an empty text, which cannot match because
                // the code is not empty here.
                if (record.value("data").toObject().value("status_code").toString() == code) {
                    names << record.value("screen_name").toString();
                    QCOMPARE(record.value("request_id").toString(), QStringLiteral("ref-names"));
                }
            }
            // Comparing whole lists also checks the count: no matching record gives an empty list
            // and a record sent twice gives two names, and both fail.
            QCOMPARE(names, QStringList { recordName });
        }
        QCOMPARE(UserDefaults::standard().string(QStringLiteral("screenName")), setting);
    }
};

QTEST_MAIN(ScreenNamesTest)
#include "tst_screennames.moc"
