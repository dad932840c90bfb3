#include "EndToEndFixture.h"
#include "FlowUser.h"
#include "ServiceRig.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/platform/FakeWebView.h"
#include "NimbraPro/platform/StaticFrameCheck.h"
#include "NimbraPro/scenes/flowstart/EKYCViewController.h"
#include "simulator/OCRScenarios.h"
#include "simulator/WebFlowScenarios.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;
using Sim::StatefulVerification;

namespace {

QJsonObject captureStep(const QString &mode, bool online, bool offline, const QStringList &types = {},
    const QString &backside = QStringLiteral("0"))
{
    QJsonObject step { { "verification_mode", mode }, { "allow_online", online ? "1" : "0" },
        { "allow_offline", offline ? "1" : "0" }, { "backside_proof_required", backside } };
    if (!types.isEmpty())
        step.insert("supported_types", QJsonArray::fromStringList(types));
    return step;
}

// A set-up whose only service is `key` with the step settings `step`.
QJsonObject oneService(const QString &key, const QJsonObject &step)
{
    return setupWithServices({ key }, { { key, step } });
}

// The OCR form's set-up for one check, with the host's reference.
QJsonObject checkSetup(const QString &key)
{
    QJsonObject data = Sim::OCRScenarios::ocrSetup({ key });
    QJsonObject request = data.value("request").toObject();
    request.insert("reference", QLatin1String(EndToEndFixture::Reference));
    data.insert("request", request);
    return data;
}

// "service:proof kind" of an upload, with "+kind" for the additional proof (a back side).
QString uploadText(const StatefulVerification::Upload &upload)
{
    QString text = upload.service + QLatin1Char(':') + upload.proofKind;
    if (!upload.additionalProofKind.isEmpty())
        text += QLatin1Char('+') + upload.additionalProofKind;
    return text;
}

// The sheet of the upload screen that asks for the gallery or the downloads.
constexpr const char *SourceSheet = "AlertController:/Choose Option";

// Whether `expected` appear in `seen` in that order (others may come between).
bool inOrder(const QStringList &seen, const QStringList &expected)
{
    qsizetype from = 0;
    for (const QString &screen : expected) {
        from = seen.indexOf(screen, from);
        if (from < 0)
            return false;
        ++from;
    }
    return true;
}

} // namespace

// Every service path from the host's call to the host's payload, against the simulator with
// the synthetic camera: the screens the user passes, what the service received and what the
// host was told, once.
class ServicePathsTest : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fixture;
    std::unique_ptr<ServiceRig> rig;

    // A document verification on a desktop without a camera: the user uploads a picture (a
    // JPEG), and the service accepts once it has it.
    bool uploadPictureWithoutCamera(const QJsonObject &setup, const std::function<void()> &whileWaiting = {})
    {
        fixture.setUp(setup);
        rig = std::make_unique<ServiceRig>(fixture);
        rig->permission.setStatus(CameraAuthorization::Denied);
        FlowUser user(fixture, *rig);
        user.way = ProofWay::UploadImage;
        user.answerAlerts = true;
        user.onWaitingForStatus = [&] {
            if (whileWaiting)
                whileWaiting();
            if (!rig->verification->uploads().isEmpty())
                rig->verification->setVerificationStatuses({ StatefulVerification::status("verification.accepted") });
        };
        fixture.start(
            { { "reference", EndToEndFixture::Reference }, { "country", "GB" }, { "document", QVariantMap {} } });
        return user.playToEnd();
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void cleanup()
    {
        fixture.endpoints->clearScripts();
        rig.reset();
        fixture.tearDown();
    }

    void toTheHost_data()
    {
        QTest::addColumn<QJsonObject>("setup");
        QTest::addColumn<QString>("service"); // the key the host's request names
        QTest::addColumn<QVariantMap>("hostSettings"); // what the host's request says of it
        QTest::addColumn<ProofWay>("way");
        QTest::addColumn<QStringList>("uploads"); // "service:proof kind[+back side kind]"
        QTest::addColumn<int>("checks"); // OCR form submissions
        QTest::addColumn<QStringList>("screens"); // passed in this order (others between)

        const QStringList idCard { "id_card" };
        // clang-format off
        // A face taken automatically goes to the upload without a preview.
        QTest::newRow("face, automatic")
            << oneService("face", captureStep("image_only", true, false)) << "face" << QVariantMap {} << ProofWay::AutoCapture
            << QStringList { "face:jpeg" } << 0
            << QStringList { "ProofCapturingViewController", "ResultViewController" };
        QTest::newRow("face, manual")
            << oneService("face", captureStep("image_only", true, false)) << "face" << QVariantMap {} << ProofWay::ManualCapture
            << QStringList { "face:jpeg" } << 0
            << QStringList { "ProofCapturingViewController", "ProofPreviewViewController", "ResultViewController" };
        QTest::newRow("document front and back, automatic")
            << oneService("document", captureStep("image_only", true, false, idCard, "1")) << "document" << QVariantMap {}
            << ProofWay::AutoCapture << QStringList { "document:jpeg+jpeg" } << 0
            << QStringList { "ProofCapturingViewController", "ProofPreviewViewController",
                             "ProofCapturingViewController", "ProofPreviewViewController", "ResultViewController" };
        QTest::newRow("document, picture from the gallery")
            << oneService("document", captureStep("image_only", false, true, idCard)) << "document" << QVariantMap {}
            << ProofWay::UploadImage << QStringList { "document:jpeg" } << 0
            << QStringList { "UploadProofViewController", SourceSheet, "ProofPreviewViewController", "ResultViewController" };
        QTest::newRow("document, PDF")
            << oneService("document", captureStep("any", true, true, idCard)) << "document" << QVariantMap {}
            << ProofWay::UploadPdf << QStringList { "document:pdf" } << 0
            << QStringList { "ProofSubmitOptionsViewController", "UploadProofViewController", SourceSheet,
                             "ProofPreviewViewController", "ResultViewController" };
        QTest::newRow("second document")
            << oneService("document_two", captureStep("image_only", true, false, idCard)) << "document_two" << QVariantMap {}
            << ProofWay::AutoCapture << QStringList { "document_two:jpeg" } << 0
            << QStringList { "ProofCapturingViewController", "ProofPreviewViewController", "ResultViewController" };
        QTest::newRow("address")
            << oneService("address", captureStep("any", false, true, { "utility_bill" })) << "address" << QVariantMap {}
            << ProofWay::UploadPdf << QStringList { "address:pdf" } << 0
            << QStringList { "UploadProofViewController", SourceSheet, "ProofPreviewViewController", "ResultViewController" };
        QTest::newRow("consent video")
            << oneService("consent", captureStep("video_only", true, false, { "consent" })) << "consent"
            << QVariantMap { { "text", "I agree to be recorded for this verification" } }
            << ProofWay::Video << QStringList { "consent:mp4" } << 0
            << QStringList { "ProofCapturingViewController", "ProofPreviewViewController", "ResultViewController" };
        // The document's camera is set up while the face's screen is still going away.
        QTest::newRow("face, then a document")
            << setupWithServices({ "face", "document" }, { { "face", captureStep("image_only", true, false) },
                   { "document", captureStep("image_only", true, false, idCard) } })
            << "document" << QVariantMap {} << ProofWay::AutoCapture << QStringList { "face:jpeg", "document:jpeg" } << 0
            << QStringList { "ProofCapturingViewController", "ResultViewController", "ProofCapturingViewController",
                             "ProofPreviewViewController", "ResultViewController" };
        QTest::newRow("background checks")
            << checkSetup("background_checks") << "background_checks" << QVariantMap {} << ProofWay::AutoCapture
            << QStringList {} << 1 << QStringList { "OCRDataInputViewController", "ResultViewController" };
        QTest::newRow("AML")
            << checkSetup("aml_for_businesses") << "aml_for_businesses" << QVariantMap {} << ProofWay::AutoCapture
            << QStringList {} << 1 << QStringList { "OCRDataInputViewController", "ResultViewController" };
        QTest::newRow("KYB")
            << checkSetup("kyb") << "kyb" << QVariantMap {} << ProofWay::AutoCapture
            << QStringList {} << 1 << QStringList { "OCRDataInputViewController", "ResultViewController" };
        // clang-format on
    }

    void toTheHost()
    {
        QFETCH(QJsonObject, setup);
        QFETCH(QString, service);
        QFETCH(QVariantMap, hostSettings);
        QFETCH(ProofWay, way);
        QFETCH(QStringList, uploads);
        QFETCH(int, checks);
        QFETCH(QStringList, screens);

        fixture.setUp(setup);
        rig = std::make_unique<ServiceRig>(fixture);
        if (way == ProofWay::ManualCapture)
            rig->verdicts->setContentVerdicts(false);
        FlowUser user(fixture, *rig);
        user.way = way;
        // The service decides once every proof is in.
        user.onWaitingForStatus = [&] {
            if (rig->verification->uploads().size() >= uploads.size())
                rig->verification->setVerificationStatuses({ StatefulVerification::status("verification.accepted") });
        };
        fixture.start({ { "reference", EndToEndFixture::Reference }, { "country", "GB" }, { service, hostSettings } });
        QVERIFY(user.playToEnd());

        const QVariantMap accepted { { "error", false }, { "event", "verification.accepted" },
            { "reference", EndToEndFixture::Reference }, { "message", "Status of the request" } };
        QCOMPARE(*fixture.completions, QList<QVariantMap> { accepted });

        // What the service received: each proof once, readable, and the service status asked
        // after it; the checks' forms; consent once; the request status once.
        QStringList uploaded;
        for (const StatefulVerification::Upload &upload : rig->verification->uploads()) {
            uploaded.append(uploadText(upload));
            QVERIFY2(upload.accepted, qPrintable(uploadText(upload)));
            QCOMPARE(upload.body.value("request_id").toString(), QLatin1String(Sim::FlowScenarios::EncryptedId));
        }
        QCOMPARE(uploaded, uploads);
        QStringList statusAsked;
        for (const QJsonObject &body : fixture.bodies(Endpoint::ServiceStatus))
            statusAsked.append(body.value("current_retry_service").toString());
        QCOMPARE(statusAsked.size(), uploads.size());
        QCOMPARE(int(fixture.endpoints->ocrSubmissions().size()), checks);
        if (checks)
            QVERIFY(fixture.endpoints->ocrSubmissions().first().json().object().contains(service));
        QCOMPARE(fixture.bodies(Endpoint::UserConsent).size(), 1);
        QCOMPARE(fixture.bodies(Endpoint::RequestStatus).size(), 1);
        if (way == ProofWay::AutoCapture && !uploads.isEmpty())
            QVERIFY(!rig->verdicts->frames().isEmpty());

        // The screens: the path's own, no stand-in, no alert.
        QVERIFY2(inOrder(fixture.screensSeen, screens), fixture.story());
        for (const QString &screen : std::as_const(fixture.screensSeen)) {
            QVERIFY2(!screen.startsWith("PlaceholderSceneViewController"), fixture.story());
            QVERIFY2(!screen.startsWith("AlertController") || screen == QLatin1String(SourceSheet), fixture.story());
        }
    }

    // On a desktop without a camera the capture screen says so and offers the upload, which
    // takes the proof on to the service.
    void uploadWhenThereIsNoCamera()
    {
        QVERIFY(
            uploadPictureWithoutCamera(oneService("document", captureStep("image_only", true, false, { "id_card" }))));

        QCOMPARE(fixture.completions->size(), 1);
        QCOMPARE(fixture.completions->first().value("event").toString(), QStringLiteral("verification.accepted"));
        QStringList uploaded;
        for (const StatefulVerification::Upload &upload : rig->verification->uploads())
            uploaded.append(uploadText(upload));
        QCOMPARE(uploaded, QStringList { "document:jpeg" });
        // The consent and the camera's instructions come over the screen first; the alert is
        // there again once they have gone.
        const QString noCamera = QStringLiteral("AlertController:No camera available/We cannot find a camera on this "
                                                "computer, or another application is using it. Connect a camera or "
                                                "close the other application, then try again.");
        QVERIFY2(inOrder(fixture.screensSeen,
                     { "CameraInstructionViewController", noCamera, "UploadProofViewController", SourceSheet,
                         "ProofPreviewViewController", "ResultViewController" }),
            fixture.story());
    }

    // QImageReader's allocation limit is the process's: a verification that decodes pictures (a
    // PNG logo of the set-up's theme, the JPEG the user uploads) leaves the host's value.
    void hostsPictureAllocationLimitStays()
    {
        const int before = QImageReader::allocationLimit();
        const auto restore = qScopeGuard([before] { QImageReader::setAllocationLimit(before); });
        constexpr int hostLimit = 300; // MiB, neither Qt's default nor any limit of the kit's
        QImageReader::setAllocationLimit(hostLimit);

        QImage logo(120, 30, QImage::Format_RGB32);
        logo.fill(QColor(0x1B, 0x4F, 0x72));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(logo.save(&buffer, "PNG"));
        QJsonObject setup = oneService("document", captureStep("image_only", true, false, { "id_card" }));
        QJsonObject theme = setup.value("allowed_theme").toObject();
        theme.insert(
            "logo", QJsonObject { { "logoImg", "data:image/png;base64," + QString::fromLatin1(png.toBase64()) } });
        setup.insert("allowed_theme", theme);

        QSize logoSeen;
        QVERIFY(uploadPictureWithoutCamera(setup, [&] {
            if (customLogoImage)
                logoSeen = customLogoImage->size();
        }));
        QCOMPARE(logoSeen, logo.size()); // the logo was decoded
        QCOMPARE(rig->verification->uploads().size(), 1); // and the picture uploaded
        QCOMPARE(QImageReader::allocationLimit(), hostLimit);
    }

    void captureWaitsForConsent_data()
    {
        QTest::addColumn<QString>("service");
        QTest::newRow("document") << "document";
        QTest::newRow("face") << "face";
    }

    // Under the consent the camera takes nothing, not even for its preview or the stillness
    // check: the capture button takes no photo, nothing is sent. Once the person consents the
    // camera starts and takes the proof by itself.
    void captureWaitsForConsent()
    {
        QFETCH(QString, service);
        fixture.setUp(oneService(service, captureStep("image_only", true, false, { "id_card" }, "1")));
        rig = std::make_unique<ServiceRig>(fixture);
        fixture.start(
            { { "reference", EndToEndFixture::Reference }, { "country", "GB" }, { service, QVariantMap {} } });
        QPointer<UserConsentTakingViewController> consent = fixture.waitFor<UserConsentTakingViewController>();
        QVERIFY2(consent, fixture.story());
        auto *navigation = qobject_cast<NavigationController *>(consent->presentingViewController());
        QPointer<ProofCapturingViewController> capture
            = navigation ? qobject_cast<ProofCapturingViewController *>(navigation->topViewController()) : nullptr;
        QVERIFY(capture);

        // Past the time the capture button would show by itself.
        fixture.pass(20);
        QVERIFY(capture->captureButton);
        capture->captureButton->click();
        fixture.pass(2);
        QCOMPARE(fixture.top(), consent.data());
        QVERIFY(!capture->autocaptureTimer);
        QVERIFY(!capture->cameraSource());
        QCOMPARE(capture->staticFrameCheck()->bufferedFrameCount(), 0);
        QVERIFY(rig->verdicts->frames().isEmpty());
        QVERIFY(rig->verdicts->frameServerEvents().isEmpty());
        QVERIFY(rig->verification->uploads().isEmpty());
        QVERIFY(!fixture.screensSeen.contains(QStringLiteral("ProofPreviewViewController")));

        QVERIFY(fixture.acceptConsent());
        FlowUser user(fixture, *rig);
        user.waitForConsent = false;
        QVERIFY(user.playUntil([&] { return !rig->verification->uploads().isEmpty(); }));
        QVERIFY(!rig->verdicts->frames().isEmpty());
        QCOMPARE(rig->verification->uploads().first().service, service);
    }

    // The service says by the document's type whether a back side follows: cards have one,
    // passports and address proofs not.
    void backSideByType_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("type");
        QTest::addColumn<ProofWay>("way");
        QTest::addColumn<QStringList>("uploads");
        // clang-format off
        QTest::newRow("identity card") << "document" << "id_card" << ProofWay::AutoCapture << QStringList { "document:jpeg+jpeg" };
        QTest::newRow("driving licence") << "document" << "driving_license" << ProofWay::AutoCapture << QStringList { "document:jpeg+jpeg" };
        QTest::newRow("passport") << "document" << "passport" << ProofWay::AutoCapture << QStringList { "document:jpeg" };
        QTest::newRow("utility bill") << "address" << "utility_bill" << ProofWay::UploadPdf << QStringList { "address:pdf" };
        QTest::newRow("bank statement") << "address" << "bank_statement" << ProofWay::UploadPdf << QStringList { "address:pdf" };
        // clang-format on
    }

    void backSideByType()
    {
        QFETCH(QString, service);
        QFETCH(QString, type);
        QFETCH(ProofWay, way);
        QFETCH(QStringList, uploads);
        const bool upload = way == ProofWay::UploadPdf;
        // The set-up leaves the back side to the service's answer.
        fixture.setUp(oneService(service, captureStep(upload ? "any" : "image_only", !upload, upload, { type })));
        rig = std::make_unique<ServiceRig>(fixture);
        rig->sockets->setBacksideAnswersPerType(true);
        FlowUser user(fixture, *rig);
        user.way = way;
        user.onWaitingForStatus = [&] {
            if (rig->verification->uploads().size() >= uploads.size())
                rig->verification->setVerificationStatuses({ StatefulVerification::status("verification.accepted") });
        };
        fixture.start(
            { { "reference", EndToEndFixture::Reference }, { "country", "GB" }, { service, QVariantMap {} } });
        QVERIFY(user.playToEnd());

        QStringList uploaded;
        for (const StatefulVerification::Upload &each : rig->verification->uploads())
            uploaded.append(uploadText(each));
        QVERIFY2(uploaded == uploads, qPrintable(uploaded.join(", ") + "\n" + fixture.story()));
        QCOMPARE(fixture.completions->size(), 1);
        QCOMPARE(fixture.completions->first().value("event").toString(), QStringLiteral("verification.accepted"));
    }

    // A face, then the web flow whose page ends on the verification's process path.
    void webFlowAfterAFace()
    {
        FakeWebView::Factory webViews;
        QJsonObject setup = Sim::WebFlowScenarios::webOnlySetup(fixture.simulator.baseUrl(),
            QUrl("https://host.example.net/back"), Sim::WebFlowScenarios::WebSetup::WithFace);
        QJsonObject request = setup.value("request").toObject();
        request.insert("reference", QLatin1String(EndToEndFixture::Reference));
        setup.insert("request", request);
        fixture.setUp(setup);
        ServiceSettings::shared().setValue(
            ServiceSettings::WebAppHost, fixture.simulator.baseUrl().toString(QUrl::StripTrailingSlash));
        rig = std::make_unique<ServiceRig>(fixture);
        FlowUser user(fixture, *rig);
        QList<QUrl> pages;
        user.ownMove = [&](ViewController *screen) {
            if (!qobject_cast<EKYCViewController *>(screen))
                return false;
            FakeWebView *web = webViews.last();
            if (web && !web->loadedUrls().isEmpty() && pages.isEmpty()) {
                pages = web->loadedUrls();
                web->navigate(fixture.simulator.url("/verification/process/enc-flow-0001"));
            }
            return true;
        };
        user.onWaitingForStatus = [&] {
            rig->verification->setVerificationStatuses({ StatefulVerification::status("verification.accepted") });
        };
        fixture.start({ { "reference", EndToEndFixture::Reference }, { "country", "GB" }, { "face", QVariantMap {} } });
        QVERIFY(user.playToEnd());

        const QVariantMap accepted { { "error", false }, { "event", "verification.accepted" },
            { "reference", EndToEndFixture::Reference }, { "message", "Status of the request" } };
        QCOMPARE(*fixture.completions, QList<QVariantMap> { accepted });
        QCOMPARE(pages, QList<QUrl> { fixture.simulator.url("/verify/enc-flow-0001") });
        QCOMPARE(rig->verification->uploads().size(), 1);
        QCOMPARE(uploadText(rig->verification->uploads().first()), QString("face:jpeg"));
        QCOMPARE(fixture.bodies(Endpoint::RequestStatus).size(), 1);
        QVERIFY2(inOrder(fixture.screensSeen,
                     { "ProofCapturingViewController", "ResultViewController", "EKYCViewController" }),
            fixture.story());
        for (const QString &screen : std::as_const(fixture.screensSeen))
            QVERIFY2(!screen.startsWith("AlertController"), fixture.story());
    }
};

QTEST_MAIN(ServicePathsTest)
#include "tst_servicepaths.moc"
