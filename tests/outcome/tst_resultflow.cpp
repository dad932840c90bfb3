/*
 * Runs the result scene from the upload of a proof to the end of the kit, against a simulated
 * service that keeps its own state. startAtResult() starts the kit, replaces its services with one
 * document and presents the scene; the tests then use runUntil() to move network events and the
 * virtual clock forward together. Outcomes are read from three places: the requests the simulator
 * recorded, the scene at the top of the navigation stack and the payloads given to the completion
 * handler. Replies have to be scripted before startAtResult(), since the scene begins its work
 * from there.
 */
#include "flowstart/FlowFixture.h"

#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/scenes/outcome/OutcomeArtView.h"
#include "NimbraPro/scenes/outcome/ResultBuilder.h"
#include "NimbraPro/scenes/outcome/ResultViewController.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "simulator/StatefulVerification.h"

#include <QTest>

using namespace NimbraPro;
using Endpoint = Sim::ServiceEndpoints::Endpoint;
using Failure = Sim::StatefulVerification::UploadFailure;

namespace {

// The data URI of a small JPEG, as the proof preview stores it.
QByteArray jpegProof()
{
    // The length is given explicitly because these are raw bytes and not text. With the filler
    // they make 3004 bytes, which is 4008 characters in base64.
    QByteArray jpeg("\xFF\xD8\xFF\xE0", 4);
    jpeg += QByteArray(3000, 'j');
    // The prefix says PNG while the bytes begin like a JPEG. The accepted test expects the kind
    // "jpeg", so the content decides and not the label.
    return "data:image/png;base64," + jpeg.toBase64();
}

} // namespace

// The result scene against the simulator's stateful verification, over loopback: the upload
// and what the service says to it, the service status, the wait for the outcome and the end.
class ResultFlowTest : public QObject
{
    Q_OBJECT

private:
    FlowFixture fixture;
    std::unique_ptr<Testing::VirtualClock> clock;
    std::unique_ptr<Testing::TemporaryDefaults> defaults;
    std::unique_ptr<Sim::StatefulVerification> verification;
    // Shared with the completion handler, which holds its own reference and can therefore still be
    // called after a test has replaced the list.
    std::shared_ptr<QList<QVariantMap>> completions;
    // QPointer turns null once the controller is destroyed, which lets tests wait for a scene to
    // go away and keeps navigation() from using a dead one.
    QPointer<DataLoadingScreenViewController> loading;
    QPointer<ResultViewController> screen;

    NavigationController *navigation() const { return loading ? loading->navigationController() : nullptr; }

    // Runs real events and virtual time together until `condition` holds.
    bool runUntil(const std::function<bool()> &condition, double virtualSeconds = 30)
    {
        // The limit counts virtual seconds: the default 30 in steps of 0.05 is about 600 rounds,
        // and a round costs just a short real wait.
        for (double passed = 0; passed < virtualSeconds; passed += 0.05) {
            if (condition())
                return true;
            // The condition is never true, so the wait runs its full length and gives the loopback
            // sockets time to deliver.
            Testing::waitUntil([] { return false; }, 2);
            clock->advance(0.05);
            // Objects given to deleteLater() are destroyed here, since no outer event loop gets
            // its turn between rounds. Without it the checks for a vanished screen could wait in
            // vain.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // One last look, as the final advance may have been what made the condition true.
        return condition();
    }

    // A running kit whose only service is a document with its proof taken; the result scene
    // is presented as the proof preview presents it.
    void startAtResult(const QByteArray &proof = jpegProof())
    {
        // The list is captured by value as a shared pointer, so the handler does not depend on
        // this test object's member.
        loading = DataLoadingScreenBuilder::build(
            nullptr, [list = completions](const QVariantMap &payload) { list->append(payload); });
        QVERIFY(loading);
        // Two controllers on the stack show that the kit has moved on from its loading screen.
        QVERIFY(runUntil([this] { return navigation() && navigation()->viewControllers().size() == 2; }));
        // Consent is not the subject here: its sheet is closed without animation and the flag
        // below is set directly.
        if (ViewController *consent = navigation()->presentedViewController())
            consent->dismiss(false);
        isConsentGiven = true;
        auto document = std::make_shared<ServiceModel>();
        document->key = QStringLiteral("document");
        document->service = ServiceType::document;
        document->rawDataObject = QVariantMap { { "proof", proof }, { "proof_upload_method", "auto" } };
        // Replaces the services the kit loaded, so that no further service is left after this one
        // and the flow goes on to wait for the outcome.
        ServicesConfiguration::shared().allServices = { document };
        ServicesConfiguration::shared().currentService = document;
        ViewController *built
            = ResultBuilder::build(navigation(), QString(), nullptr, false, std::nullopt, nullptr, nullptr);
        // Gives null for another type of controller, and the tests check the pointer before using
        // it.
        screen = qobject_cast<ResultViewController *>(built);
        presentAfterDismissingAlert(navigation(), built, false);
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init()
    {
        // Made before the fixture and the kit, and destroyed last in cleanup().
        clock = std::make_unique<Testing::VirtualClock>();
        defaults = std::make_unique<Testing::TemporaryDefaults>();
        fixture.setUp();
        QVERIFY2(fixture.setupLoaded, qPrintable(fixture.setupError));
        verification = std::make_unique<Sim::StatefulVerification>(fixture.simulator, *fixture.endpoints);
        verification->setSecretKey(QLatin1String(FlowFixture::SecretKey));
        // A fresh list for each test; a late call from an earlier kit would go to the old one and
        // not be counted here.
        completions = std::make_shared<QList<QVariantMap>>();
    }

    void cleanup()
    {
        // Windows go first, while the simulator and the clock they may still use exist.
        Testing::closeKitWindows();
        verification.reset();
        defaults.reset();
        clock.reset();
    }

    void acceptedAfterTheStatusChanges()
    {
        // Two empty replies keep the kit waiting and the third one decides, hence the three
        // requests awaited below.
        verification->setVerificationStatuses(
            { QJsonObject(), QJsonObject(), Sim::StatefulVerification::status("verification.accepted") });
        verification->setRequestStatusEvents({ "verification.accepted" });
        startAtResult();
        QVERIFY(runUntil([this] { return !verification->uploads().isEmpty(); }));
        const Sim::StatefulVerification::Upload upload = verification->uploads("document").first();
        QCOMPARE(upload.proofKind, QString("jpeg"));
        QVERIFY(upload.accepted);
        // Shows that the upload carries the id of the request the kit was started with.
        QCOMPARE(upload.body.value("request_id").toString(), QString("enc-flow-0001"));

        // The service status says "next"; none is left, so the kit polls every 5 s.
        QVERIFY(runUntil([this] { return !fixture.endpoints->requests(Endpoint::ServiceStatus).isEmpty(); }));
        // Three polls at 5 s apart need well over 10 virtual seconds after the upload, so the
        // limit is raised to 40.
        QVERIFY(runUntil([this] { return fixture.endpoints->requests(Endpoint::VerificationStatus).size() >= 3; }, 40));
        QVERIFY(runUntil([this] { return screen && screen->isVerificationAccepted(); }));
        QVERIFY(runUntil([this] { return screen && screen->showResultView()->isVisible(); }));
        QCOMPARE(screen->resultArtView()->art(), QString("SuccessVerified"));
        // Showing the result does not end the kit; that waits for the user to press Proceed.
        QVERIFY(completions->isEmpty());

        // Proceed asks the request status and the kit ends with its reply, once.
        QTest::mouseClick(screen->proceedButton(), Qt::LeftButton);
        QVERIFY(runUntil([this] { return !completions->isEmpty(); }));
        QCOMPARE(completions->first().value("event").toString(), QString("verification.accepted"));
        QCOMPARE(fixture.endpoints->requests(Endpoint::RequestStatus).size(), 1);
        // An idle wait of three virtual seconds, its result unused, which gives a second
        // completion the chance to show up before the count is checked.
        runUntil([] { return false; }, 3);
        QCOMPARE(completions->size(), 1);
    }

    void waitingEndsInTheOutcome_data()
    {
        // clang-format off
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<QString>("scene"); // the scene pushed; empty: the result screen shows it
        // The same declined status leads to two scenes: without retry to the decline screen, and
        // with it, in the next row, to the retry screen.
        QTest::newRow("declined") << Sim::StatefulVerification::status("verification.declined", false, "Blurred")
                                  << "DeclineResultViewController";
        QTest::newRow("retry") << Sim::StatefulVerification::status("verification.declined", true)
                               << "RetryServiceViewController";
        QTest::newRow("pending") << Sim::StatefulVerification::status("review.pending") << "";
        // clang-format on
    }

    void waitingEndsInTheOutcome()
    {
        QFETCH(QJsonObject, status);
        QFETCH(QString, scene);
        // The first poll finds nothing and the second brings the status, so two requests are
        // enough.
        verification->setVerificationStatuses({ QJsonObject(), status });
        startAtResult();
        QVERIFY(runUntil([this] { return fixture.endpoints->requests(Endpoint::VerificationStatus).size() >= 2; }, 40));
        if (scene.isEmpty()) {
            QVERIFY(runUntil([this] { return screen && screen->showResultView()->isVisible(); }));
            QVERIFY(screen->pendingImageView()->isVisibleTo(screen));
        } else {
            // Scenes are recognised by object name, and the stack is checked for null since the
            // kit may be between two scenes.
            QVERIFY(runUntil([this, scene] {
                return navigation() && navigation()->topViewController()
                    && navigation()->topViewController()->objectName() == scene;
            }));
            // The result scene has to be destroyed once another one took over, not merely covered
            // by it.
            QVERIFY(runUntil([this] { return !screen; }));
        }
        QVERIFY(completions->isEmpty());
    }

    void ocrReadAfterSomePolls()
    {
        // Three unfinished answers and then the fields, which makes the four requests counted
        // below.
        verification->scriptOCRStatus("document", 3, QJsonObject { { "document_number", "X-1" } });
        loading = nullptr;
        startAtResult();
        ServiceModelPtr document = ServicesConfiguration::shared().currentService;
        auto field = std::make_shared<OCRFieldModel>();
        field->type = InputTypeOCR::docNumber;
        // Set after startAtResult(), because that is where the document is created. No events run
        // in between, so the scene meets the form fields when it needs them.
        document->OCRFields = { field };
        document->showOCRForm = true;
        QVERIFY(runUntil([this] {
            return navigation() && navigation()->topViewController()
                && navigation()->topViewController()->objectName() == "OCRDataInputViewController";
        }));
        QCOMPARE(fixture.endpoints->requests(Endpoint::OcrStatus).size(), 4);
        // Five more virtual seconds must not add a request: polling ends with the first complete
        // answer.
        runUntil([] { return false; }, 5);
        QCOMPARE(fixture.endpoints->requests(Endpoint::OcrStatus).size(), 4);
    }

    void retryFromTheServiceStatus()
    {
        // Here the service status itself asks for a retry, so the scene changes without waiting
        // for a verification outcome.
        verification->scriptServiceStatus(
            "document", { Sim::StatefulVerification::retry({ "Glare on the card" }, "https://files.example/f.jpg") });
        startAtResult();
        QVERIFY(runUntil([this] {
            return navigation() && navigation()->topViewController()
                && navigation()->topViewController()->objectName() == "RetryServiceViewController";
        }));
        QVERIFY(runUntil([this] { return !screen; }));
        QVERIFY(completions->isEmpty());
    }

    void uploadThatCannotBeReadIsRefused()
    {
        // Labelled as a picture, but the payload is not one the simulator accepts.
        startAtResult("data:image/png;base64,bm90IGEgcGljdHVyZQ==");
        QVERIFY(runUntil([this] { return !completions->isEmpty(); }));
        // Exactly one upload: a refusal ends the kit and the proof is not sent a second time.
        QCOMPARE(verification->uploads().size(), 1);
        QVERIFY(!verification->uploads().first().accepted);
    }

    void uploadFailures_data()
    {
        // clang-format off
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("ending"); // "host": the kit ends; "error": the error outcome; "status": the service status
        QTest::addColumn<QString>("event");
        QTest::newRow("refused with event") << Failure::RefusedWithEvent << "host" << "request.invalid";
        QTest::newRow("refused, sealed") << Failure::RefusedSealed << "host" << "verification.declined";
        // No verdict in the reply: the service failed, the user did not cancel.
        QTest::newRow("server error") << Failure::ServerError << "host" << "verification.error";
        QTest::newRow("non-JSON") << Failure::NonJson << "host" << "verification.error";
        QTest::newRow("dropped mid-upload") << Failure::DroppedMidUpload << "error" << "";
        // A late answer is still a good one, so the flow goes on to the service status as usual.
        QTest::newRow("slow") << Failure::Slow << "status" << "";
        // clang-format on
    }

    void uploadFailures()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, ending);
        QFETCH(QString, event);
        verification->setSlowUploadMs(300);
        // Applies to the next upload alone, which is what allows the retry further down to
        // succeed.
        verification->failNextUpload(failure);
        startAtResult();
        if (ending == "host") {
            QVERIFY(runUntil([this] { return !completions->isEmpty(); }));
            if (!event.isEmpty())
                QCOMPARE(completions->first().value("event").toString(), event);
            // As above, time is left for a second completion; the kit must report its end once.
            runUntil([] { return false; }, 3);
            QCOMPARE(completions->size(), 1);
            return;
        }
        if (ending == "error") {
            // The error may take longer to appear than the default limit allows, so 70 virtual
            // seconds are granted.
            QVERIFY(runUntil([this] { return screen && screen->errorShowed(); }, 70));
            QVERIFY(completions->isEmpty());
            // Retry sends the request again, and this time it goes through.
            QVERIFY(runUntil([this] { return screen->showResultView()->isVisible(); }));
            QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
            QVERIFY(runUntil([this] { return !fixture.endpoints->requests(Endpoint::ServiceStatus).isEmpty(); }));
            // The request was sent twice but one upload is recorded: the dropped one never arrived
            // whole.
            QCOMPARE(verification->uploads().size(), 1);
            QVERIFY(verification->uploads().first().accepted);
            return;
        }
        QVERIFY(runUntil([this] { return !fixture.endpoints->requests(Endpoint::ServiceStatus).isEmpty(); }));
        // Reaching the service status means that the flow is still running, so nothing may have
        // been reported to the host yet.
        QVERIFY(completions->isEmpty());
    }
};

QTEST_MAIN(ResultFlowTest)
#include "tst_resultflow.moc"
