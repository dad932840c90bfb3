/*
 * Drives the kit through a document service followed by a face service, stops on a chosen screen,
 * then either backs out or cuts the network, and checks what the host and the simulated service
 * received. The data tables name the screen and the way the proof is given; playTo() gets there,
 * and cancelHere() presses back until it can confirm the cancel. init() prepares the fixture and a
 * rig on top of it for each data row, and the test bodies build their FlowUser from both.
 * Comparing the whole completions list with a single payload checks the content and also that the
 * host was told once.
 */
#include "EndToEndFixture.h"
#include "FlowUser.h"
#include "ServiceRig.h"

#include <QJsonArray>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;
using Sim::StatefulVerification;

namespace {

// A document of two types, taken with the camera or uploaded, then a face.
QJsonObject documentAndFace()
{
    // Two document types and both online and offline proofs give the document its type list and
    // options screens. With no back side the document is one upload and the face another, which is
    // where the counts 1 (document only) and 2 (all done) in the tests come from.
    return setupWithServices({ "document", "face" },
        { { "document",
              QJsonObject { { "verification_mode", "any" }, { "allow_online", "1" }, { "allow_offline", "1" },
                  { "supported_types", QJsonArray { "id_card", "passport" } }, { "backside_proof_required", "0" } } },
            { "face",
                QJsonObject {
                    { "verification_mode", "image_only" }, { "allow_online", "1" }, { "allow_offline", "0" } } } });
}

QVariantMap cancelPayload()
{
    // The map is compared as a whole, so an extra key would fail too; unlike the accepted payload,
    // this one has no "error" entry.
    return { { "event", "verification.cancelled" }, { "message", "User has canceled verification." },
        { "reference", QLatin1String(EndToEndFixture::Reference) } };
}

} // namespace

// The user leaves a service path at every step, or loses the network in the middle of one;
// the kit always ends in a defined place and the host hears once.
class ServiceCancelTest : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fixture;
    // Declared after the fixture it is built on, so it is also destroyed before it.
    std::unique_ptr<ServiceRig> rig;

    // Names the same two services as documentAndFace(); the set-up and the rig from init() must
    // already be in place.
    void start()
    {
        fixture.start({ { "reference", EndToEndFixture::Reference }, { "country", "GB" },
            { "document", QVariantMap {} }, { "face", QVariantMap {} } });
    }

    // Plays until a screen of class `screen` (the `visit`-th one) takes touches.
    bool playTo(FlowUser &user, const QString &screen, int visit = 1)
    {
        int visits = 0;
        QPointer<ViewController> last;
        return user.playUntil([&] {
            // Runs again and again while the user plays. A screen that is not ready, has another
            // name or comes before the consent was seen is not counted, and the user plays on.
            ViewController *ready = FlowUser::readyTop();
            if (!ready || FlowUser::topName() != screen || !user.consentSeen())
                return false;
            // A preview counts only once its conversion is over and Continue is enabled, so the
            // tests do not act in the middle of a conversion.
            if (auto *preview = qobject_cast<ProofPreviewViewController *>(ready);
                preview && (preview->isConverting() || !preview->continueButton()->isEnabled()))
                return false;
            // Counts screens, not polls: for visit 2 of the camera, the document's camera gives 1
            // however often it is polled, the preview between leaves `last` alone, and the face's
            // camera, another object, gives 2. The QPointer clears when its screen is deleted, so
            // a new screen at the same address still counts.
            if (ready != last) {
                last = ready;
                ++visits;
            }
            return visits >= visit;
        });
    }

    // The user's way out from the screen on top: back (the step header's, or the camera's own)
    // until the cancel question comes, then confirm it.
    bool cancelHere()
    {
        // One back press may only lead to the screen before, so each round starts afresh from
        // whatever is on top; the limit of 8 ends a path that never asks.
        for (int move = 0; move < 8; ++move) {
            QPointer<ViewController> shown;
            fixture.drive(
                [&] {
                    shown = FlowUser::readyTop();
                    return shown != nullptr;
                },
                10);
            if (!shown)
                return false;
            QPushButton *back = nullptr;
            // The camera screen is tried first because its button is its own member; on other
            // screens the button is looked up in the step header.
            if (auto *capture = qobject_cast<ProofCapturingViewController *>(shown.data()))
                back = capture->backButton;
            else if (auto *stepper = shown->findChild<StepperView *>())
                back = stepper->backButton;
            if (!back) {
                qWarning("no way back on %s", qPrintable(FlowUser::topName()));
                return false;
            }
            back->click();
            AlertController *question = nullptr;
            // The wait ends on an alert that has appeared or on another screen that is ready,
            // since back can do either.
            fixture.drive(
                [&] {
                    question = qobject_cast<AlertController *>(EndToEndFixture::top());
                    return EndToEndFixture::appeared(question)
                        || (EndToEndFixture::top() != shown && FlowUser::readyTop());
                },
                5);
            // Only the cancel question is confirmed; after any other outcome the next round looks
            // again at the top screen.
            if (question && question->title() == QLatin1String("Cancel Verification"))
                return question->triggerAction(QStringLiteral("Confirm"));
        }
        return false;
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init()
    {
        fixture.setUp(documentAndFace());
        // Qt Test calls init() before every data row, so uploads counted through the rig start
        // from none.
        rig = std::make_unique<ServiceRig>(fixture);
    }

    void cleanup()
    {
        fixture.endpoints->clearScripts();
        // The exit rows of networkLostMidStep() return with the network still off, and a failed
        // check can too; cleanup() runs in both cases.
        fixture.reachability.setReachable(true);
        // The rig goes before the fixture it was built with is torn down.
        rig.reset();
        fixture.tearDown();
    }

    void cancelAtEveryStep_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("visit");
        QTest::addColumn<ProofWay>("way");
        QTest::addColumn<int>("uploads"); // proofs the service got before the cancel
        // clang-format off
        QTest::newRow("document types")   << "SupportedDocumentsListViewController" << 1 << ProofWay::AutoCapture << 0;
        QTest::newRow("proof options")    << "ProofSubmitOptionsViewController"     << 1 << ProofWay::AutoCapture << 0;
        QTest::newRow("document camera")  << "ProofCapturingViewController"         << 1 << ProofWay::ManualCapture << 0;
        QTest::newRow("upload")           << "UploadProofViewController"            << 1 << ProofWay::UploadImage << 0;
        QTest::newRow("document preview") << "ProofPreviewViewController"           << 1 << ProofWay::AutoCapture << 0;
        // The second camera is the face's, reached after the document was sent, hence one upload.
        QTest::newRow("face camera")      << "ProofCapturingViewController"         << 2 << ProofWay::ManualCapture << 1;
        // The face needs manual capture here: one taken automatically goes to the upload without a
        // preview.
        QTest::newRow("face preview")     << "ProofPreviewViewController"           << 2 << ProofWay::ManualCapture << 1;
        // clang-format on
    }

    void cancelAtEveryStep()
    {
        QFETCH(QString, screen);
        QFETCH(int, visit);
        QFETCH(ProofWay, way);
        QFETCH(int, uploads);
        if (way == ProofWay::ManualCapture)
            rig->verdicts->setContentVerdicts(false);
        FlowUser user(fixture, *rig);
        user.way = way;
        start();
        QVERIFY(playTo(user, screen, visit));
        QVERIFY2(cancelHere(), fixture.story());
        QVERIFY2(fixture.driveToEnd(), fixture.story());

        // One list entry, so a second call to the host would fail here as well.
        QCOMPARE(*fixture.completions, QList<QVariantMap> { cancelPayload() });
        QCOMPARE(int(rig->verification->uploads().size()), uploads);
        // The consent is taken back with the cancel; no outcome was asked.
        QCOMPARE(fixture.bodies(Endpoint::UserConsent).size(), 2);
        // toString() gives an empty string for a JSON number, so the status has to be sent as the
        // text "0".
        QCOMPARE(fixture.bodies(Endpoint::UserConsent).last().value("consent_status").toString(), QString("0"));
        QCOMPARE(fixture.bodies(Endpoint::RequestStatus).size(), 0);
    }

    void networkLostMidStep_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<ProofWay>("way");
        QTest::addColumn<bool>("retry");
        // clang-format off
        QTest::newRow("camera, retry")  << "ProofCapturingViewController" << ProofWay::ManualCapture << true;
        QTest::newRow("camera, exit")   << "ProofCapturingViewController" << ProofWay::ManualCapture << false;
        QTest::newRow("upload, retry")  << "UploadProofViewController"    << ProofWay::UploadImage   << true;
        QTest::newRow("preview, retry") << "ProofPreviewViewController"   << ProofWay::AutoCapture   << true;
        QTest::newRow("preview, exit")  << "ProofPreviewViewController"   << ProofWay::AutoCapture   << false;
        // clang-format on
    }

    void networkLostMidStep()
    {
        QFETCH(QString, screen);
        QFETCH(ProofWay, way);
        QFETCH(bool, retry);
        if (way == ProofWay::ManualCapture)
            rig->verdicts->setContentVerdicts(false);
        FlowUser user(fixture, *rig);
        user.way = way;
        // Acceptance is held back until the document and the face are both in; with one upload the
        // statuses stay as they were.
        user.onWaitingForStatus = [this] {
            if (rig->verification->uploads().size() >= 2)
                rig->verification->setVerificationStatuses({ StatefulVerification::status("verification.accepted") });
        };
        start();
        QVERIFY(playTo(user, screen));
        fixture.reachability.setReachable(false);
        AlertController *lost = fixture.waitForAlert("Slow or no internet connection found", 10);
        QVERIFY2(lost, fixture.story());
        // Losing the network alone must not end the verification; the host hears nothing until the
        // person chooses.
        QVERIFY(fixture.completions->isEmpty());
        if (!retry) {
            lost->triggerAction("Exit");
            QVERIFY2(fixture.driveToEnd(), fixture.story());
            const QVariantMap noNetwork { { "event", "verification.error" }, { "message", "No internat connection" },
                { "reference", QLatin1String(EndToEndFixture::Reference) } };
            QCOMPARE(*fixture.completions, QList<QVariantMap> { noNetwork });
            // The exit rows stop at the document's first camera or preview, before anything is
            // sent.
            QCOMPARE(rig->verification->uploads().size(), 0);
            return;
        }
        // The network is back before Retry is pressed, so the step resumes with a connection.
        fixture.reachability.setReachable(true);
        lost->triggerAction("Retry");
        // The step goes on where it was and the verification ends as usual.
        QVERIFY(user.playToEnd());
        const QVariantMap accepted { { "error", false }, { "event", "verification.accepted" },
            { "reference", EndToEndFixture::Reference }, { "message", "Status of the request" } };
        QCOMPARE(*fixture.completions, QList<QVariantMap> { accepted });
        // Document and face once each: the interruption neither loses a proof nor sends one twice.
        QCOMPARE(rig->verification->uploads().size(), 2);
    }
};

QTEST_MAIN(ServiceCancelTest)
#include "tst_servicecancel.moc"
