/*
 * Drives the capture screen from opening to the hand-over of a photo or video, with a synthetic
 * camera, a recorder the test finishes by hand, a faked camera permission and a socket endpoint
 * that records frames and answers them with verdicts. init() installs these; a test then picks
 * service, script and scene and calls open(), in that order, because camera and screen are built
 * there. Tests move the clock with advance() and advanceUntil(). Outcomes are read from the
 * navigation stack, the view model and the recorded messages. cleanup() takes the screen down
 * before the things it stands on.
 */
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/AppLifecycle.h"
#include "NimbraPro/platform/BracketsBorderView.h"
#include "NimbraPro/platform/CameraPermission.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/CaptureGeometry.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/Recorder.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/StaticFrameCheck.h"
#include "NimbraPro/platform/SyntheticCameraSource.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/capture/CaptureOverlayView.h"
#include "NimbraPro/scenes/capture/ProofCapturingBuilder.h"
#include "NimbraPro/scenes/capture/ProofCapturingViewController.h"
#include "NimbraPro/scenes/capture/ProofCapturingViewModelImpl.h"
#include "NimbraPro/scenes/outcome/RetryServiceViewController.h"
#include "NimbraPro/scenes/outcome/UserFeedBackViewController.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/scenes/review/UploadProofViewController.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/SocketManagerAutoCapture.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "server/SocketFixture.h"
#include "simulator/AutoCaptureVerdicts.h"
#include "support/KitWindow.h"
#include "support/PlaceholderSceneViewController.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QThread>
#include <condition_variable>
#include <cstring>
#include <mutex>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Sim::AutoCaptureVerdicts;

namespace {

// init() gives the same value to the kit's settings and to the simulated service, so the token of
// each frame can be recomputed on the other side and compared.
const QString Constant = QStringLiteral("0123456789abcdefghijklmno");

// A recorder whose file is finished only when the test says so.
class HeldRecorder final : public Recorder
{
public:
    // Puts an empty file into the private store to get a real path, then reports the start. It
    // refuses while a recording runs and when the store gives no path; in both cases nothing is
    // emitted and the state stays as it was.
    bool start() override
    {
        if (m_recording)
            return false;
        const std::optional<QString> path = PrivateFileStore::shared().importData("movie", QStringLiteral("mp4"));
        if (!path)
            return false;
        m_outputPath = *path;
        m_recording = true;
        emit started(m_outputPath);
        return true;
    }
    // Only counts the request. The recorder goes on saying it records until the test calls
    // finish() or fail(), which opens the gap between stop and finished file that the video tests
    // look into.
    void stop() override { ++stops; }
    bool isRecording() const override { return m_recording; }
    void finish()
    {
        // Cleared before the report, so whoever handles it already sees a recorder that is no
        // longer running.
        m_recording = false;
        reportFinished(m_outputPath);
    }
    void fail()
    {
        m_recording = false;
        reportFailed(QStringLiteral("encoder gone"));
    }

    int stops = 0;

private:
    bool m_recording = false;
};

// Makes one fresh service the whole configuration. The list and the current service share the same
// object, so a test that changes currentService afterwards changes the listed one too. Such
// changes belong after this call, which replaces the object, and before open().
void useCaptureService(ServiceType type, DocumentType kind = DocumentType::idCard)
{
    auto service = std::make_shared<ServiceModel>();
    service->key = serviceKey(type);
    service->service = type;
    service->verificationDocType = kind;
    // An empty map rather than none, which the face test later reads back with the proof in it.
    service->rawDataObject = QVariantMap();
    service->supportedTypes = { SupportedTypesModel { documentTypeRawValue(kind) } };
    ServicesConfiguration::shared().allServices = { service };
    ServicesConfiguration::shared().currentService = service;
}

// The mean difference of the colour channels of two pictures of one size (255 when the sizes differ).
double pictureDifference(const QImage &first, const QImage &second)
{
    // Different sizes give the worst possible value instead of a walk past the end of a line, and
    // a null picture does the same, so a caller's limit check simply fails.
    if (first.size() != second.size() || first.isNull())
        return 255;
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            sum += std::abs(qRed(lineA[x]) - qRed(lineB[x])) + std::abs(qGreen(lineA[x]) - qGreen(lineB[x]))
                + std::abs(qBlue(lineA[x]) - qBlue(lineB[x]));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

// Solid camera frames in as many hues, so a picture made from one tells which it was.
QList<QImage> numberedFrames(int count)
{
    QList<QImage> frames;
    for (int index = 0; index < count; ++index) {
        QImage frame(720, 1558, QImage::Format_RGB32);
        // The hues are spread evenly round the colour circle: with 24 frames they lie 15 degrees
        // apart, and frame 5 has hue 75.
        frame.fill(QColor::fromHsv(index * 360 / count, 255, 255));
        frames << frame;
    }
    return frames;
}

// Reads the number of a frame from numberedFrames() back out of its centre pixel. The count must
// be the one the frames were made with.
int frameNumber(const QImage &image, int count)
{
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    // Rounding forgives the small colour shifts of JPEG: with 24 frames a hue of 77 gives 5.13, so
    // frame 5. The remainder closes the circle, as a hue of 358 gives 23.87, rounds to 24 and is
    // frame 0 again. A grey centre, for which Qt reports hue -1, also reads as 0.
    return int(std::lround(centre.hsvHue() * count / 360.0)) % count;
}

// A frame left (red) and right (blue), to see which way round a picture is shown.
QImage leftRightFrame()
{
    QImage frame(720, 1558, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    // The painter is a temporary and ends with this statement, so the frame is complete before it
    // is returned.
    QPainter(&frame).fillRect(0, 0, 360, 1558, Qt::red);
    return frame;
}

// Holds the first frame-thread reading of the clock (the motion check's, as a frame is
// handled) until the test lets it go; everything else is the virtual clock underneath.
class FrameThreadGate final : public Scheduler
{
public:
    explicit FrameThreadGate(Scheduler &inner)
        : m_inner(inner)
    { }

    qint64 nowMs() const override { return m_inner.nowMs(); }
    double monotonicSeconds() const override
    {
        // The test's own thread always passes. It is the one that calls release(), so holding it
        // here would leave nobody to open the gate.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            std::unique_lock lock(m_mutex);
            if (m_armed) {
                // Disarmed as soon as it catches a reading, so one arm() holds one frame and later
                // readings run through.
                m_armed = false;
                m_held = true;
                m_changed.notify_all();
                // Waiting gives up the mutex, which lets isHolding() and release() work meanwhile.
                // The condition is checked again after each wake-up, so a wake-up without
                // release() does not let the frame go.
                m_changed.wait(lock, [this] { return !m_held; });
            }
        }
        // Read after the lock's block has ended, so the inner clock is never asked while the
        // gate's mutex is held.
        return m_inner.monotonicSeconds();
    }
    TaskId schedule(double delaySeconds, std::function<void()> task) override
    {
        return m_inner.schedule(delaySeconds, std::move(task));
    }
    void cancel(TaskId id) override { m_inner.cancel(id); }

    void arm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = true;
    }
    bool isHolding() const
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }

private:
    Scheduler &m_inner;
    // The clock is read through a const method, yet holding a reader changes the state, hence the
    // mutable members. The mutex guards both flags, which the test thread and the frame thread
    // share.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable bool m_armed = false;
    mutable bool m_held = false;
};

} // namespace

class TestProofCapturingScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<SocketFixture> sockets;
    // Built on the endpoints owned by the socket fixture, so it has to go before the fixture does;
    // cleanup() resets the two in that order.
    std::unique_ptr<AutoCaptureVerdicts> verdicts;
    std::unique_ptr<FakeCameraPermission> permission;
    std::unique_ptr<KitWindow> window;
    // Screen and camera belong to others. QPointer turns null when they are destroyed, so a test
    // can ask whether they are still there.
    QPointer<ProofCapturingViewController> screen;
    QPointer<SyntheticCameraSource> camera;
    // A plain pointer to a recorder owned elsewhere. It is null until a recorder is made and,
    // unlike the two above, does not notice when that recorder is destroyed.
    HeldRecorder *heldRecorder = nullptr;
    // Scene, frame rate and pictures are read when the camera is made, so a test has to set them
    // before open(). init() puts them back for the next one.
    SyntheticCameraSource::Scene scene = SyntheticCameraSource::Scene::StillCard;
    double framesPerSecond = 10;
    QList<QImage> cameraImages; // played instead of the scene when set

    // Builds the screen through its real builder and pushes it without animation, then lets a
    // tenth of a second pass for its first work. The service must have been chosen before, and so
    // must everything the camera factory reads.
    void open(VerificationModeType mode)
    {
        window = std::make_unique<KitWindow>();
        QVERIFY(window->isShown());
        screen = qobject_cast<ProofCapturingViewController *>(
            ProofCapturingBuilder::build(window->navigation(), mode, nullptr));
        QVERIFY(screen);
        window->navigation()->pushViewController(screen, false);
        advance(0.1);
    }

    void advance(double seconds, double step = 0.05)
    {
        // Small steps, so socket traffic and the clock interleave as in real time.
        for (double done = 0; done < seconds - 1e-9; done += step)
            sockets->advance(std::min(step, seconds - done));
    }

    // Tests the condition before each step, so one that already holds costs no time, and once more
    // after the last step. The limit counts seconds of the test clock, not of the wall clock. A
    // larger step makes long waits cheaper but notices the change later.
    bool advanceUntil(const std::function<bool()> &condition, double maxSeconds, double step = 0.05)
    {
        for (double done = 0; done < maxSeconds; done += step) {
            if (condition())
                return true;
            sockets->advance(step);
        }
        return condition();
    }

    ViewController *top() const { return window->navigation()->topViewController(); }

    // Counts what arrived at the simulated service, not what the screen made: a frame still on its
    // way is not in it.
    int sentFrames() const { return int(verdicts->frames().size()); }

private slots:
    // Qt Test runs this before each test and each data row, so every row starts with its own
    // sockets, permission and factories.
    void init()
    {
        sockets = std::make_unique<SocketFixture>();
        QVERIFY(sockets->started);
        // Render scale 1: the frames stay small, the geometry is the phone's.
        DeviceProfile::setCurrent({ 390, 844, 1.0, 47, 34, false, false });
        ServiceSettings::shared().setValue(QString::fromLatin1(ServiceSettings::IntegrityConstant), Constant);
        verdicts = std::make_unique<AutoCaptureVerdicts>(*sockets->endpoints);
        verdicts->setIntegrityConstant(Constant);
        // Verdicts come a tenth of a second after the frame, through the kit's main queue, so the
        // screen meets them as later events and not from inside its own sending.
        verdicts->setLatency(
            0.1, [](double seconds, std::function<void()> task) { MainQueue::asyncAfter(seconds, std::move(task)); });
        permission = std::make_unique<FakeCameraPermission>(CameraAuthorization::Authorized);
        CameraPermission::install(permission.get());
        scene = SyntheticCameraSource::Scene::StillCard;
        framesPerSecond = 10;
        cameraImages.clear();
        // Runs when a camera is asked for, not here, and therefore sees what the test set in
        // between. The raw pointer is kept before ownership passes to the caller.
        CameraSource::installFactory([this] {
            auto source = std::make_unique<SyntheticCameraSource>(scene, framesPerSecond);
            if (!cameraImages.isEmpty())
                source->setImages(cameraImages);
            camera = source.get();
            return source;
        });
        heldRecorder = nullptr;
        Recorder::installFactory([this](CameraSource &) {
            auto recorder = std::make_unique<HeldRecorder>();
            heldRecorder = recorder.get();
            return recorder;
        });
        requestReference = QStringLiteral("REF-CAPTURE");
        isConsentGiven = true;
    }

    void cleanup()
    {
        // The window goes first and takes the screen with it; only then are the camera, the
        // factories and the permission behind it withdrawn. It may be missing when init() failed
        // or a test never opened it.
        if (window)
            window.reset();
        CameraSession::shared().release();
        CameraSource::installFactory({});
        Recorder::installFactory({});
        CameraPermission::install(nullptr);
        // The simulated service holds on to the fixture's endpoints and is therefore destroyed
        // before them.
        verdicts.reset();
        sockets.reset();
        DeviceProfile::setCurrent(DeviceProfile::phone());
        PrivateFileStore::shared().discard();
    }

    // The plain good case: three accepted frames lead to the preview without a tap. It checks the
    // messages on the way, then the proof left in the view model, and that no auto-capture
    // connection stays open behind the preview.
    void documentIsCapturedAutomatically()
    {
        useCaptureService(ServiceType::document, DocumentType::idCard);
        verdicts->setScript({ AutoCaptureVerdicts::Verdict::accept(QStringLiteral("0.8"), QStringLiteral("front")),
            AutoCaptureVerdicts::Verdict::accept(QStringLiteral("0.95"), QStringLiteral("front")),
            AutoCaptureVerdicts::Verdict::accept(QStringLiteral("0.9"), QStringLiteral("front")) });
        open(VerificationModeType::imageOnly);
        QVERIFY(screen->rectAngleView);
        QVERIFY(advanceUntil([&] { return sentFrames() >= 1; }, 5));

        // Every message carries a token the service can recompute, numbered from 0, and the
        // size the kit keeps is that of the JPEG it sent.
        const AutoCaptureVerdicts::Frame first = verdicts->frames().first();
        QVERIFY(first.tokenValid);
        QCOMPARE(first.message.value(QStringLiteral("index")).toString(), QStringLiteral("0"));
        QCOMPARE(first.message.value(QStringLiteral("reference")).toString(), QStringLiteral("REF-CAPTURE"));
        QCOMPARE(first.path, QStringLiteral("/document"));
        QVERIFY2(
            !first.imageSize.isEmpty(), qPrintable(first.message.value(QStringLiteral("frame")).toString().left(80)));
        QCOMPARE(screen->viewModel()->widthForTheSendingFrame, first.imageSize.width());
        QCOMPARE(screen->viewModel()->heightForTheSendingFrame, first.imageSize.height());

        QVERIFY(advanceUntil([&] { return qobject_cast<ProofPreviewViewController *>(top()) != nullptr; }, 5));
        QCOMPARE(verdicts->invalidTokens(), 0);
        const SelectedProofModelPtr proof = screen->viewModel()->selectedProofModel;
        QVERIFY(proof);
        QCOMPARE(proof->selectedMode, VerificationModeType::imageOnly);
        QVERIFY(proof->selectedImage && !proof->selectedImage->isNull());
        QVERIFY(screen->viewModel()->isAutoCapture);
        QCOMPARE(sockets->endpoints->openConnectionIds(SocketFixture::Endpoint::AutoCapture).size(), 0);
    }

    void retakeStartsAgainFromTheFirstFrame()
    {
        useCaptureService(ServiceType::document, DocumentType::idCard);
        open(VerificationModeType::imageOnly);
        QVERIFY(advanceUntil([&] { return qobject_cast<ProofPreviewViewController *>(top()) != nullptr; }, 8));
        // Lets messages still under way arrive, so that the count taken next is final and whatever
        // exceeds it belongs to the retake.
        advance(0.5);
        const int before = sentFrames();
        QVERIFY(before >= 2);
        auto *retake = top()->findChild<QPushButton *>(QStringLiteral("retakeButton"));
        QVERIFY(retake);
        retake->click();
        QVERIFY(advanceUntil([&] { return top() == screen && sentFrames() > before; }, 5));
        // Numbering starts again. The retake's first frame (number 0) waits for the camera; when
        // it is made before the socket is back, the first one the service gets is number 1.
        const QString index = verdicts->frames().at(before).message.value(QStringLiteral("index")).toString();
        QVERIFY2(index == QStringLiteral("0") || index == QStringLiteral("1"), qPrintable(index));
        QVERIFY(screen->autocaptureTimer);
        // A retake repeats the same side; only going on from the preview of a front leads to the
        // back, as the next test shows.
        QVERIFY(!screen->viewModel()->backProofStart);
    }

    void backSideFollowsTheFront()
    {
        useCaptureService(ServiceType::document, DocumentType::idCard);
        // Set after the service was made and before the screen is built, so the screen opens with
        // a document that has two sides.
        ServicesConfiguration::shared().currentService->isBacksideRequire = true;
        open(VerificationModeType::imageOnly);
        QVERIFY(advanceUntil([&] { return qobject_cast<ProofPreviewViewController *>(top()) != nullptr; }, 8));
        advance(0.5);
        const int before = sentFrames();
        top()->findChild<QPushButton *>(QStringLiteral("contineuButton"))->click();
        QVERIFY(advanceUntil([&] { return top() == screen && sentFrames() > before; }, 5));
        QVERIFY(screen->viewModel()->backProofStart);
        QWidget *hint = findViewByAccessibilityIdentifier(screen, QStringLiteral("backSideFlipImage"));
        QVERIFY(hint);
        QCOMPARE(viewTag(hint), 221);
        // The hint is the card turning over: an animation of several pictures.
        QVERIFY(
            ImageTools::loadGif(QLatin1String(ProofCapturingViewController::BackSideHintResource)).frames.size() > 1);
        auto *flip = qobject_cast<ImageView *>(hint);
        QVERIFY(flip && !flip->image().isNull());
        // The back is captured as the front was, and handed over again.
        QVERIFY(advanceUntil([&] { return qobject_cast<ProofPreviewViewController *>(top()) != nullptr; }, 8));
    }

    // The status says declined and also offers a retry, and the retry scene has to win. Delivering
    // the same status a second time must not push another scene, which the unchanged depth of the
    // stack shows.
    void pollerStatusesAreRoutedOnceWithRetryFirst()
    {
        useCaptureService(ServiceType::document, DocumentType::idCard);
        verdicts->setContentVerdicts(false);
        open(VerificationModeType::imageOnly);
        auto *model = static_cast<ProofCapturingViewModelImpl *>(screen->viewModel());
        // The model is converted to the delegate type first, because with several base classes the
        // address of that part can differ from the address of the object.
        QCOMPARE(PollingManager::shared().delegate.get(), static_cast<VerificationStatusDelegate *>(model));
        auto status = std::make_shared<VerificationStatusModel>();
        status->status = QStringLiteral("verification.declined");
        status->hasRetry = true;
        model->didReceiveVerificationStatus(status);
        advance(0.5);
        QVERIFY(qobject_cast<RetryServiceViewController *>(top()));
        const int depth = int(window->navigation()->viewControllers().size());
        model->didReceiveVerificationStatus(status);
        advance(0.5);
        QCOMPARE(int(window->navigation()->viewControllers().size()), depth);
    }

    void faceShrinksAfterThreeDeclines()
    {
        useCaptureService(ServiceType::face);
        using V = AutoCaptureVerdicts::Verdict;
        // The accepted frame lets the oval grow and the three declines after it bring it back.
        // With content verdicts off, nothing follows the script, so no later verdict can enlarge
        // the oval again.
        verdicts->setScript({ V::accept(), V::decline(QStringLiteral("face_too_far")),
            V::decline(QStringLiteral("face_too_far")), V::decline(QStringLiteral("face_too_far")) });
        verdicts->setContentVerdicts(false);
        open(VerificationModeType::imageOnly);
        const QRectF view(0, 0, screen->width(), screen->height());
        QVERIFY(screen->cameraOverlayView->oval());
        QCOMPARE(*screen->cameraOverlayView->oval(), CaptureGeometry::smallOvalRect(view));
        QVERIFY(
            advanceUntil([&] { return screen->cameraOverlayView->oval() == CaptureGeometry::largeOvalRect(view); }, 8));
        QVERIFY(advanceUntil([&] { return sentFrames() >= 4; }, 5));
        // The fourth frame has only been received at this point. Its verdict takes another tenth
        // of a second, and the screen needs time to act on it.
        advance(2.0);
        QVERIFY(!screen->viewModel()->isOverlayIncreased);
        QCOMPARE(*screen->cameraOverlayView->oval(), CaptureGeometry::smallOvalRect(view));
        QCOMPARE(static_cast<ProofCapturingViewModelImpl *>(screen->viewModel())->autoCaptureLogsArray().last(),
            QStringLiteral("Overlay Decreased"));
    }

    // Follows a face to its end without a tap: the proof lands in the service's data as a PNG data
    // address marked as captured automatically, and a result scene is presented over the screen
    // with no preview in between.
    void faceCapturedAutomaticallyIsStoredWithoutPreview()
    {
        useCaptureService(ServiceType::face);
        scene = SyntheticCameraSource::Scene::Face;
        open(VerificationModeType::imageOnly);
        // Content verdicts: the small oval accepts, the face then fills the large oval.
        QVERIFY(advanceUntil(
            [&] {
                return screen->presentedViewController() != nullptr
                    && screen->presentedViewController()->objectName().startsWith(QStringLiteral("Result"));
            },
            12));
        const QVariantMap raw = ServicesConfiguration::shared().currentService->rawDataObject.value();
        QVERIFY(raw.value(QStringLiteral("proof")).toByteArray().startsWith("data:image/png;base64,"));
        QCOMPARE(raw.value(QStringLiteral("auto_capture")).toString(), QStringLiteral("1"));
        QCOMPARE(raw.value(QStringLiteral("proof_upload_method")).toString(), QStringLiteral("Captured"));
        QVERIFY(!qobject_cast<ProofPreviewViewController *>(top()));
        QCOMPARE(verdicts->frames().first().path, QStringLiteral("/face"));
    }

    void documentInstructionKeepsItsFontSizes()
    {
        useCaptureService(ServiceType::document, DocumentType::idCard);
        // Both texts go through QLatin1String, so this helper suits Latin-1 phrases only; the
        // right-to-left test builds its phrase from a QString instead.
        auto phrase = [](const char *id, const char *text) {
            return QVariantMap { { QStringLiteral("phrase_id"), QLatin1String(id) },
                { QStringLiteral("translation"), QLatin1String(text) } };
        };
        PhraseManager::shared().loadPhrases({ phrase("2212", "{0} of your {1} {2}"), phrase("1110", "Front side") });
        open(VerificationModeType::imageOnly);
        // The side in bold, the rest regular, both at the bundle's 18 pixels: an unset point
        // size must not reach the rich text.
        const QString html = screen->documentInstructionLabel->text();
        QVERIFY2(html.contains(QStringLiteral(">Front side</span>")), qPrintable(html));
        QCOMPARE(html.count(QStringLiteral("font-size:18px")), 3);
        QVERIFY2(!html.contains(QStringLiteral("pt;")), qPrintable(html));
        // The phrase manager is shared by all tests in the process, so the phrases are taken out
        // again.
        PhraseManager::shared().loadPhrases({});
    }

    void timesOutAfterSixtyTicks()
    {
        useCaptureService(ServiceType::document, DocumentType::passport);
        QVariantList phrases { QVariantMap { { QStringLiteral("phrase_id"), QStringLiteral("3386") },
            { QStringLiteral("translation"), QStringLiteral("Take the photo yourself") } } };
        PhraseManager::shared().loadPhrases(phrases);
        // Far more declines than frames can be sent before the time-out, so no accepted frame ends
        // the capture early.
        QList<AutoCaptureVerdicts::Verdict> declines;
        for (int index = 0; index < 400; ++index)
            declines << AutoCaptureVerdicts::Verdict::decline(QStringLiteral("document_too_far"));
        verdicts->setScript(declines);
        scene = SyntheticCameraSource::Scene::MovingFace; // a moving picture keeps the shutter offered
        framesPerSecond = 3;
        // Replaces the shorter delay from init(): each verdict now takes half a second.
        verdicts->setLatency(
            0.5, [](double seconds, std::function<void()> task) { MainQueue::asyncAfter(seconds, std::move(task)); });
        open(VerificationModeType::imageOnly);
        // One-second steps keep this long wait short. First the shutter must be offered while
        // automatic capture still runs, and only later may the capture stop.
        QVERIFY(advanceUntil([&] { return screen->showedManualCapture; }, 20, 1));
        QVERIFY(!screen->captureButton->isHidden());
        QVERIFY(advanceUntil([&] { return screen->autoCaptureStopped; }, 50, 1));
        QVERIFY(!screen->autocaptureTimer);
        QVERIFY(sockets->waitFor(
            [&] { return sockets->endpoints->openConnectionIds(SocketFixture::Endpoint::AutoCapture).isEmpty(); }));
        const int sent = sentFrames();
        // The toast may be destroyed while the clock moves. QPointer shows that, which is why the
        // loop looks at it before the step and again before reading its position.
        QPointer<QWidget> toast = findViewByAccessibilityIdentifier(screen, QStringLiteral("manualCaptureToastLabel"));
        QVERIFY(toast);
        // The toast bobs smoothly: many heights in between, 15 points from top to bottom.
        QSet<int> heights;
        for (int step = 0; step < 30 && toast; ++step) {
            advance(0.1);
            if (toast)
                heights.insert(toast->y());
        }
        // Must stay ahead of the comparison below: with no height collected, the largest and
        // smallest element would not exist.
        QVERIFY2(heights.size() > 5, qPrintable(QString::number(heights.size())));
        QCOMPARE(
            *std::max_element(heights.cbegin(), heights.cend()) - *std::min_element(heights.cbegin(), heights.cend()),
            15);
        advance(3, 0.5);
        // Six more seconds of the clock have passed, and not one frame was added. That a fair
        // number had been sent before shows that the capture stopped and did not merely never
        // start.
        QCOMPARE(sentFrames(), sent);
        QVERIFY(sent > 15);
        // A late verdict no longer colours the window.
        screen->handleOutput({ ProofCapturingOutput::Kind::socketResponseBoolean, QString(), 0, true });
        advance(0.1);
        QCOMPARE(screen->rectAngleView->lineColor(), QColor(Qt::yellow)); // the idle colour, unset here
    }

    void frameServerGetsNumberedFramesEveryThreeTenths()
    {
        useCaptureService(ServiceType::document, DocumentType::idCard);
        verdicts->setContentVerdicts(false); // no verdicts: the screen keeps waiting
        open(VerificationModeType::imageOnly);
        QVERIFY(advanceUntil([&] { return verdicts->frameServerEvents().size() >= 3; }, 6));
        QVERIFY(waitForQuiet());
        const QList<Sim::SocketEndpoints::Event> events = verdicts->frameServerEvents();
        // The text before the bracket ends in 1 for the first frame and in 2 for the second, so
        // the frames are numbered from 1 in the order they are sent.
        QVERIFY(events.at(0).text.startsWith(QStringLiteral("421[\"capture_frame\",")));
        QVERIFY(events.at(1).text.startsWith(QStringLiteral("422[\"capture_frame\",")));
        const QJsonObject record = events.at(0).payload.toObject();
        QCOMPARE(record.value(QStringLiteral("request_id")).toString(), QStringLiteral("REF-CAPTURE"));
        QCOMPARE(record.value(QStringLiteral("service_name")).toString(), QStringLiteral("document"));
        // The frame is the camera frame resized to the view, then cut to the frame region.
        const std::optional<QByteArray> jpeg = ImageTools::fromBase64(record.value(QStringLiteral("frame")).toString());
        QVERIFY(jpeg);
        const QImage sent = ImageTools::imageFromData(*jpeg);
        const std::optional<QRectF> region = screen->frameRegion();
        QVERIFY(region);
        // Built from the camera's latest frame, not the one that was sent. That works because the
        // card scene stands still; the limit of 8 leaves room for what JPEG compression changes.
        const QImage expected = ImageTools::croppedToPoints(
            ImageTools::resizedToFit(camera->latestFrame().latest(), screen->size()), *region);
        QCOMPARE(sent.size(), expected.size());
        QVERIFY2(pictureDifference(sent, expected) < 8, qPrintable(QString::number(pictureDifference(sent, expected))));
        const int before = int(events.size());
        advance(1.5);
        QVERIFY(waitForQuiet());
        const int added = int(verdicts->frameServerEvents().size()) - before;
        // 1.5 seconds at one frame each 0.3 seconds make 5. One more or less is allowed, depending
        // on where in the interval the counting began.
        QVERIFY2(added >= 4 && added <= 6, qPrintable(QString::number(added)));
    }

    void noFrameServerFramesWhenTheSettingDisablesThem()
    {
        disableFrameServerVideoFrames = true;
        useCaptureService(ServiceType::document, DocumentType::idCard);
        open(VerificationModeType::imageOnly);
        QVERIFY(advanceUntil([&] { return sentFrames() >= 2; }, 6));
        // Two seconds would hold six frames at the usual rate. The auto-capture frames above prove
        // that the screen is sending, so an empty list here is due to the setting.
        advance(2);
        QVERIFY(verdicts->frameServerEvents().isEmpty());
    }

    // Stopping a recording and having its file are two events. The countdown runs out and asks the
    // recorder to stop, but the proof may appear only with the finished report, since before it
    // the file is not complete.
    void videoIsHandedOverOnlyWhenTheRecorderFinished()
    {
        useCaptureService(ServiceType::face);
        open(VerificationModeType::videoOnly);
        // The record button is not there at once; it is offered about two seconds after the screen
        // has opened.
        advance(2.5);
        QVERIFY(!screen->recordVideoButton->isHidden());
        screen->recordVideoButton->click();
        QVERIFY(heldRecorder && heldRecorder->isRecording());
        QCOMPARE(screen->videoTimerLabel->text(), QStringLiteral("00:05"));
        advance(5.5);
        QCOMPARE(heldRecorder->stops, 1);
        // Stopped but not finished: nothing is handed over yet.
        QVERIFY(!screen->viewModel()->selectedProofModel);
        advance(1);
        QVERIFY(!screen->viewModel()->selectedProofModel);
        heldRecorder->finish();
        // Checked without moving the clock: the proof is set from within the finished report. Only
        // the change of scene afterwards needs time.
        QVERIFY(screen->viewModel()->selectedProofModel);
        QCOMPARE(screen->viewModel()->selectedProofModel->selectedMode, VerificationModeType::videoOnly);
        QCOMPARE(screen->viewModel()->selectedProofModel->selectedUrl->toLocalFile(), screen->outputURL);
        QVERIFY(advanceUntil([&] { return qobject_cast<ProofPreviewViewController *>(top()) != nullptr; }, 2));
    }

    // A recorder that fails in the middle leaves no proof. The record button must come back, the
    // pause button and the timer must go and an alert must appear, all from within the failure
    // report and without the clock moving.
    void failedRecordingRestoresTheButtons()
    {
        useCaptureService(ServiceType::document, DocumentType::idCard);
        open(VerificationModeType::videoOnly);
        advance(2.5);
        screen->recordVideoButton->click();
        QVERIFY(heldRecorder->isRecording());
        advance(2.2);
        heldRecorder->fail();
        QVERIFY(!screen->viewModel()->selectedProofModel);
        QVERIFY(!screen->recordVideoButton->isHidden());
        QVERIFY(screen->pauseRecording->isHidden());
        QVERIFY(screen->videoTimerTopView->isHidden());
        QVERIFY(qobject_cast<AlertController *>(screen->presentedViewController()));
    }

    void backgroundStopsARecordingEvenInsideTheLatch()
    {
        FakeAppLifecycle lifecycle;
        ScopedInstall<AppLifecycle> installed(&lifecycle);
        useCaptureService(ServiceType::face);
        open(VerificationModeType::videoOnly);
        advance(2.5);
        screen->recordVideoButton->click();
        QVERIFY(heldRecorder->isRecording());
        // Short on purpose: half a second after the tap the latch is still set. A stop that
        // respected it would be dropped and the recording would run on in the background.
        advance(0.5);
        QVERIFY(screen->isUserClickOnAnyAction); // the record tap still holds the latch
        lifecycle.fireDidEnterBackground();
        QVERIFY(heldRecorder->stops >= 1);
        QVERIFY(!screen->videoRecordTimer);
        // The file of a recording cut short this way is still handed over as the video proof once
        // the recorder reports it finished.
        heldRecorder->finish();
        QVERIFY(screen->viewModel()->selectedProofModel);
        QCOMPARE(screen->viewModel()->selectedProofModel->selectedMode, VerificationModeType::videoOnly);
    }

    // On return to the foreground the screen hides the record button, starts its camera again and
    // then offers the button once more. The number of cameras made must not change, since the
    // session keeps the one it has.
    void foregroundChecksTheVideoCameraOnceWithTheSameSession()
    {
        FakeAppLifecycle lifecycle;
        ScopedInstall<AppLifecycle> installed(&lifecycle);
        useCaptureService(ServiceType::face);
        open(VerificationModeType::videoOnly);
        advance(2.5);
        QVERIFY(!screen->recordVideoButton->isHidden());
        const int made = CameraSession::shared().camerasMade();
        camera->stop();
        lifecycle.fireWillEnterForeground();
        QVERIFY(screen->recordVideoButton->isHidden());
        advance(2.1);
        // Set up again on the camera the session keeps: running, no new camera.
        QVERIFY(camera && camera->isRunning());
        QCOMPARE(CameraSession::shared().camerasMade(), made);
        advance(2.1);
        QVERIFY(!screen->recordVideoButton->isHidden());
        // One check, not a loop: nothing more happens.
        camera->stop();
        advance(10);
        QVERIFY(!camera->isRunning());
        QCOMPARE(CameraSession::shared().camerasMade(), made);
    }

    void manualCaptureWithoutAFrameHandsNothingOver()
    {
        // Replaces the factory from init() with one whose back camera is missing. It has to record
        // the camera pointer itself, as the test uses it below.
        CameraSource::installFactory([this] {
            auto source = std::make_unique<SyntheticCameraSource>(SyntheticCameraSource::Scene::StillCard, 10);
            source->setAvailable(CameraPosition::Back, false);
            camera = source.get();
            return source;
        });
        useCaptureService(ServiceType::address, DocumentType::utilityBill);
        open(VerificationModeType::imageOnly);
        advance(6);
        QVERIFY(!screen->captureButton->isHidden());
        // Stopped first and cleared second; the other way round, a running camera could put a new
        // frame there before the tap.
        camera->stop();
        camera->latestFrame().clear();
        screen->captureButton->click();
        advance(0.5);
        QVERIFY(!screen->viewModel()->selectedProofModel);
        QVERIFY(qobject_cast<AlertController *>(screen->presentedViewController()));
        // The failed capture has to release the latch, or the user's next tap would do nothing.
        QVERIFY(!screen->isUserClickOnAnyAction);
    }

    void deniedCameraOffersTheUploadWhereTheOptionsWould_data()
    {
        QTest::addColumn<VerificationModeType>("mode");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("upload");
        // Among these rows only the ones for image mode offer the upload, with or without the
        // offline option. The row for any mode still opens the screen for images but gets no
        // upload, so the service's mode decides and not the screen's.
        QTest::newRow("image, online and offline") << VerificationModeType::imageOnly << true << true << true;
        QTest::newRow("image, online only") << VerificationModeType::imageOnly << true << false << true;
        QTest::newRow("video, online only") << VerificationModeType::videoOnly << true << false << false;
        QTest::newRow("any, online only") << VerificationModeType::any << true << false << false;
    }

    void deniedCameraOffersTheUploadWhereTheOptionsWould()
    {
        QFETCH(VerificationModeType, mode);
        QFETCH(bool, online);
        QFETCH(bool, offline);
        QFETCH(bool, upload);
        // The permission is read as the screen starts its camera, so it has to be denied before
        // open().
        permission->setStatus(CameraAuthorization::Denied);
        useCaptureService(ServiceType::document, DocumentType::idCard);
        ServicesConfiguration::shared().currentService->verificationMode = mode;
        ServicesConfiguration::shared().currentService->isOnline = online;
        ServicesConfiguration::shared().currentService->isOffline = offline;
        open(mode == VerificationModeType::videoOnly ? mode : VerificationModeType::imageOnly);
        advance(0.5);
        auto *alert = qobject_cast<AlertController *>(screen->presentedViewController());
        QVERIFY(alert);
        const QString uploadTitle = QStringLiteral("Upload a file");
        QCOMPARE(alert->actionTitles().contains(uploadTitle), upload);
        QVERIFY(alert->actionTitles().contains(QStringLiteral("OK")));
        // The rows without an upload are finished once its absence and the OK button are
        // confirmed.
        if (!upload)
            return;
        // The upload scene comes over the camera, as the proof options would open it.
        QVERIFY(alert->triggerAction(uploadTitle));
        advance(1);
        // On failure the message names the class of the scene that is on top instead.
        QVERIFY2(qobject_cast<UploadProofViewController *>(top()), top()->metaObject()->className());
        QVERIFY(!window->navigation()->presentedViewController());
    }

    void helpOpensTheFeedbackSheetOverTheCamera()
    {
        useCaptureService(ServiceType::document, DocumentType::idCard);
        verdicts->setContentVerdicts(false);
        open(VerificationModeType::imageOnly);
        advance(5); // the instruction sheet has closed itself
        QVERIFY(!window->navigation()->presentedViewController());
        QVERIFY(screen->feedBackIcon);
        screen->feedBackIcon->click();
        advance(0.2);

        // The feedback card lies over the camera, which stays loaded and on screen underneath.
        auto *sheet = qobject_cast<UserFeedBackViewController *>(window->navigation()->presentedViewController());
        QVERIFY(sheet);
        QCOMPARE(sheet->modalPresentationStyle(), ViewController::ModalPresentationStyle::OverCurrentContext);
        QVERIFY(sheet->viewModel().router->navigationController == window->navigation());
        QVERIFY(top() == screen);
        QCOMPARE(screen->appearanceState(), ViewController::AppearanceState::Appeared);

        sheet->dismissFeedback();
        advance(0.5);
        QVERIFY(!window->navigation()->presentedViewController());
        QVERIFY(top() == screen);
        QCOMPARE(screen->appearanceState(), ViewController::AppearanceState::Appeared);
    }

    // The bar over the camera: back at the start, "?" and Help at the end, Help as wide as
    // its title, the flash at the end of the buttons' row; right to left the ends swap.
    void topBarFollowsTheDirection_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("help");
        QTest::newRow("left to right") << QStringLiteral("left") << QStringLiteral("Help");
        QTest::newRow("right to left") << QStringLiteral("right") << QStringLiteral("مساعدة إضافية");
    }

    void topBarFollowsTheDirection()
    {
        QFETCH(QString, direction);
        QFETCH(QString, help);
        // The language and the phrases are shared state that outlives the screen, so both are put
        // back at the end of the test.
        selectedLanguage = std::make_shared<LanguageModel>();
        selectedLanguage->float_ = direction;
        PhraseManager::shared().loadPhrases({ QVariantMap { { "phrase_id", "3680" }, { "translation", help } } });
        setService(ServiceType::document, DocumentType::idCard);
        open(VerificationModeType::imageOnly);
        const bool rightToLeft = direction == QLatin1String("right");
        const int middle = screen->width() / 2;
        QCOMPARE(screen->feedBackIcon->text(), help);
        QVERIFY(screen->feedBackIcon->width() >= screen->feedBackIcon->fontMetrics().horizontalAdvance(help));
        // One comparison serves both directions: read left to right, the back button must not lie
        // past the middle, and right to left it must. The lines for Help and the flash turn the
        // sign round because they sit at the opposite end.
        QCOMPARE(screen->backButton->x() > middle, rightToLeft);
        QCOMPARE(screen->backButtonImage->x() > middle, rightToLeft);
        QCOMPARE(screen->feedBackIcon->x() < middle, rightToLeft);
        QCOMPARE(screen->flashButton->x() < middle, rightToLeft);
        QVERIFY(!screen->feedBackIcon->geometry().intersects(screen->instructionsButton->geometry()));
        QVERIFY(screen->backButtonTopView->rect().contains(screen->feedBackIcon->geometry()));
        selectedLanguage.reset();
        PhraseManager::shared().loadPhrases({});
    }

    // A covered screen may give up its observers, but it must take them up again on its return.
    // The lost-connection notice is posted only after the cover is gone, and the alert shows that
    // the screen heard it.
    void observersComeBackAfterTheScreenReappears()
    {
        useCaptureService(ServiceType::document, DocumentType::idCard);
        verdicts->setContentVerdicts(false);
        open(VerificationModeType::imageOnly);
        advance(5); // the instruction sheet has closed itself
        auto *cover = new PlaceholderSceneViewController(QStringLiteral("Cover"));
        window->navigation()->pushViewController(cover, false);
        advance(0.5);
        window->navigation()->popViewController(false);
        advance(0.5);
        QVERIFY(top() == screen);
        NotificationCenter::defaultCenter().post(QLatin1String(InternetNotConnectedNotification));
        advance(0.1);
        QVERIFY(qobject_cast<AlertController *>(screen->presentedViewController()));
    }

    void coveredScreenLetsGoOfItsCameraFrames()
    {
        setService(ServiceType::document, DocumentType::idCard);
        verdicts->setContentVerdicts(false);
        open(VerificationModeType::imageOnly);
        // Waits until frames have really been collected; otherwise the zero below would prove
        // nothing.
        QVERIFY(advanceUntil([&] { return screen->staticFrameCheck()->bufferedFrameCount() >= 2; }, 5));
        window->navigation()->pushViewController(new PlaceholderSceneViewController(QStringLiteral("Cover")), false);
        advance(0.5);
        QCOMPARE(screen->appearanceState(), ViewController::AppearanceState::Disappeared);
        QCOMPARE(screen->staticFrameCheck()->bufferedFrameCount(), 0);
        QVERIFY(screen->cameraImage.isNull());
    }

    void handsOverTheMostConfidentFrame_data()
    {
        QTest::addColumn<QStringList>("confidences");
        QTest::addColumn<int>("winner");
        // clang-format off
        QTest::newRow("best in the middle") << QStringList { "0.8", "0.95", "0.9" } << 1;
        // On equal confidence the earlier frame stays, so a later one must be strictly better to
        // replace it.
        QTest::newRow("equal: the earliest") << QStringList { "0.9", "0.9", "0.5" } << 0;
        QTest::newRow("rising") << QStringList { "0.5", "0.7", "0.9" } << 2;
        // clang-format on
    }

    void handsOverTheMostConfidentFrame()
    {
        QFETCH(QStringList, confidences);
        QFETCH(int, winner);
        const int hues = 24;
        cameraImages = numberedFrames(hues);
        useCaptureService(ServiceType::document, DocumentType::idCard);
        QList<AutoCaptureVerdicts::Verdict> script;
        for (const QString &confidence : confidences)
            script << AutoCaptureVerdicts::Verdict::accept(confidence, QStringLiteral("front"));
        // Filler for frames sent after the scripted ones. They are accepted too, but at 0.1 they
        // lie below every scripted value and cannot become the best.
        for (int index = 0; index < 40; ++index)
            script << AutoCaptureVerdicts::Verdict::accept(QStringLiteral("0.1"), QStringLiteral("front"));
        verdicts->setScript(script);
        open(VerificationModeType::imageOnly);
        QVERIFY(advanceUntil([&] { return qobject_cast<ProofPreviewViewController *>(top()) != nullptr; }, 8));
        // Frame and verdict share their position, so the winner's number also finds its message;
        // this check keeps the access below inside the list.
        QVERIFY(sentFrames() > winner);
        const AutoCaptureVerdicts::Frame best = verdicts->frames().at(winner);
        const std::optional<QByteArray> jpeg
            = ImageTools::fromBase64(best.message.value(QStringLiteral("frame")).toString());
        QVERIFY(jpeg);
        const SelectedProofModelPtr proof = screen->viewModel()->selectedProofModel;
        QVERIFY(proof && proof->selectedImage);
        // Compares hue numbers and not pixels, because one picture went through JPEG and the
        // region cut while the other is the whole fitted frame. Both must come from the same
        // camera picture.
        QCOMPARE(frameNumber(*proof->selectedImage, hues), frameNumber(ImageTools::imageFromData(*jpeg), hues));
        // The proof is the frame fitted to the screen; the screen itself keeps no frame.
        QCOMPARE(proof->selectedImage->deviceIndependentSize().toSize(), QSize(390, 844));
        QVERIFY(screen->cameraImage.isNull());
        QVERIFY(!screen->bestAutoCaptureFrame);
    }

    void stillPreviewIsMirroredForTheFrontCamera_data()
    {
        QTest::addColumn<ServiceType>("service");
        QTest::addColumn<bool>("mirrored");
        // clang-format off
        QTest::newRow("face") << ServiceType::face << true;
        QTest::newRow("consent") << ServiceType::consent << true;
        QTest::newRow("document") << ServiceType::document << false;
        // clang-format on
    }

    void stillPreviewIsMirroredForTheFrontCamera()
    {
        QFETCH(ServiceType, service);
        QFETCH(bool, mirrored);
        cameraImages = { leftRightFrame() };
        useCaptureService(service);
        open(VerificationModeType::imageOnly);
        QVERIFY(advanceUntil([&] { return camera && !camera->latestFrame().latest().isNull(); }, 2));
        QCOMPARE(screen->cameraLayerView->isMirrored(), mirrored);
        // What the user sees on the left: the camera's right (blue) when mirrored.
        const QImage shown = screen->cameraLayerView->grab().toImage();
        const QColor left = shown.pixelColor(5, shown.height() / 2);
        QCOMPARE(left.blue() > left.red(), mirrored);
    }

    // Destroys the screen while a frame is being handled on the camera's thread. The gate stops
    // that thread in the middle of the motion check, the screen is deleted on the main thread, and
    // the frame then has to finish without touching anything that went with the screen.
    void frameHandledWhileTheScreenIsDestroyedFinishesSafely()
    {
        useCaptureService(ServiceType::document, DocumentType::idCard);
        verdicts->setContentVerdicts(false);
        open(VerificationModeType::imageOnly);
        QVERIFY(advanceUntil([&] { return camera && camera->framesDelivered() > 0; }, 2));
        FrameThreadGate gate(Scheduler::instance());
        Scheduler::install(&gate);
        gate.arm();
        // The next frame stops inside the screen's motion check.
        QVERIFY(advanceUntil([&] { return gate.isHolding(); }, 2));
        // The frame thread is still held here and is let go only further down, so a destructor
        // that waited for the frame would never return.
        delete screen.data();
        // Blocks of the check's size, filled, take the place of a check that died with the
        // screen; a frame still reaching it then fails at once.
        std::vector<std::unique_ptr<char[]>> filler;
        for (int index = 0; index < 512; ++index) {
            filler.push_back(std::make_unique<char[]>(sizeof(StaticFrameCheck)));
            std::memset(filler.back().get(), 0xff, sizeof(StaticFrameCheck));
        }
        gate.release();
        QVERIFY(waitUntil([&] { return !camera->isHandlingFrames(); }, 5000));
        // The gate is a local object, so the fixture's own scheduler is put back before it goes
        // out of scope.
        Scheduler::install(&sockets->clock.scheduler());
    }

    void framesStartWhenTheCameraIsLateForTheFirstOne()
    {
        // The camera's first frame comes two seconds after the auto-capture socket is open: the
        // message asked for then is not lost, and capture goes on without waiting for the time-out.
        framesPerSecond = 0.5;
        useCaptureService(ServiceType::document, DocumentType::idCard);
        verdicts->setContentVerdicts(false);
        verdicts->setScript({ AutoCaptureVerdicts::Verdict::decline(QStringLiteral("document_too_far")),
            AutoCaptureVerdicts::Verdict::decline(QStringLiteral("document_too_far")) });
        open(VerificationModeType::imageOnly);
        QVERIFY(advanceUntil([&] { return camera && camera->framesDelivered() > 0; }, 4));
        // The second frame matters as much as the first: it shows that the exchange goes on after
        // a verdict and did not stop at the one message that had been waiting for the camera.
        QVERIFY(advanceUntil([&] { return sentFrames() >= 2; }, 3));
        QVERIFY(!screen->autoCaptureStopped);
    }
};

QTEST_MAIN(TestProofCapturingScreen)
#include "tst_proofcapturingscreen.moc"
