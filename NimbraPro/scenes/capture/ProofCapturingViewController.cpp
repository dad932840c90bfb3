/*
 * Runs the camera screen's life cycle and turns the view model's outputs into work on the screen.
 * viewDidLoad builds the views, binds the outputs to handleOutput and then starts the view model's
 * configuration. Each appearance resets the state of the last visit and listens for network and
 * app notifications; tearDownCapture ends the sockets, timer, observers and camera again.
 * autocaptureTimer is the shared sign that automatic capture is on: the frame sockets are
 * connected from here only while it is set. Much of the delayed work looks at the state again when
 * it runs, since the screen may have moved on.
 */
#include "ProofCapturingViewController.h"

#include "CaptureOverlayView.h"
#include "TriangleView.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AppLifecycle.h"
#include "NimbraPro/platform/BracketsBorderView.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/CaptureGeometry.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/StaticFrameCheck.h"
#include "NimbraPro/platform/ViewAnimation.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketManagerAutoCapture.h"
#include "NimbraPro/uikit/InsetsLabel.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QMouseEvent>
#include <QPushButton>

namespace NimbraPro {

ProofCapturingViewController::ProofCapturingViewController(
    std::unique_ptr<ProofCapturingViewModel> viewModel, QWidget *parent)
    : ViewController(parent)
    , m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("ProofCapturingViewController"));
    // The check is shared and can outlive the screen for the length of one frame, so its callback
    // holds a guarded pointer instead of a bare this.
    QPointer<ProofCapturingViewController> self = this;
    m_staticFrameCheck = std::make_shared<StaticFrameCheck>([self] {
        if (self)
            self->updateCaptureButtonForMotion();
    });
}

ProofCapturingViewController::~ProofCapturingViewController()
{
    NotificationCenter::defaultCenter().removeObservers(this);
    // The camera's frame thread must not reach this screen's check any more.
    if (CameraSource *source = cameraSource())
        source->setFrameHandler({});
}

bool ProofCapturingViewController::isFaceKind()
{
    // No current service counts as "not a face", so socketConnected then places its indicator
    // below the rectangle.
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    return service && (service->service == ServiceType::face || service->service == ServiceType::consent);
}

bool ProofCapturingViewController::hasOval() const
{
    return cameraOverlayView && cameraOverlayView->oval().has_value();
}

double ProofCapturingViewController::renderScale()
{
    return DeviceProfile::current().renderScale;
}

QColor ProofCapturingViewController::idleColor() const
{
    return captureYellowColor.value_or(QColor(Qt::yellow));
}

void ProofCapturingViewController::viewDidLoad()
{
    m_viewModel->isInMemory = true;
    buildViews();
    checkCameraPermission();
    setupCaptureScreenUI();
    // Bound after buildViews, because handleOutput works on the views, and before the view model
    // calls below, so that an output sent during one of them already has a receiver.
    bindSceneOutput(*m_viewModel, this,
        [](ProofCapturingViewController &controller, const Output &output) { controller.handleOutput(output); });
    m_viewModel->applyCaptureMode();
    m_viewModel->applyServiceConfiguration();
    m_viewModel->requestBackSideRequirement();
    m_viewModel->presentConsentIfNeeded();
    startNetworkMonitoring(this);
    startAutofocusTimer();
    currentViewController = this;
}

void ProofCapturingViewController::startAutofocusTimer()
{
    QPointer<ProofCapturingViewController> self = this;
    // Refocuses on the middle of the capture window every 0.3 s. Until an overlay has set
    // capturedRect a tick does nothing. The guarded pointer covers a tick that comes after the
    // screen is gone.
    autofocusTimer = Timer::scheduled(0.3, true, [self](Timer &) {
        if (self && self->capturedRect)
            self->focusCamera(ScreenDimension::notchAdjustedRect(*self->capturedRect).center());
    });
}

void ProofCapturingViewController::observeApplication()
{
    // Observed from each appearance to the next tear-down, so the screen hears them again
    // when it comes back.
    if (m_observingApplication)
        return;
    // Set together with the registrations below and cleared in stopObservingApplication; without
    // it a second appearance with no tear-down between would register every handler twice.
    m_observingApplication = true;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(
        QLatin1String(InternetNotConnectedNotification), this, [this](const Notification &) { showInternetIssue(); });
    center.addObserver(QLatin1String(InternetConnectedNotification), this, [this](const Notification &) {
        if (!m_viewModel->isConsentShowing)
            return;
        // The timer is looked at after the 2.5 s wait and not before it, so a capture that was
        // stopped in the meantime does not open its sockets again.
        MainQueue::asyncAfter(2.5, this, [this] {
            if (autocaptureTimer)
                m_viewModel->connectFrameSockets();
        });
    });
    center.addObserver(QLatin1String(AppLifecycle::WillEnterForegroundNotification), this,
        [this](const Notification &) { appEnterForGround(); });
    center.addObserver(QLatin1String(AppLifecycle::DidEnterBackgroundNotification), this,
        [this](const Notification &) { appEnterBackGround(); });
    center.addObserver(QLatin1String(InternetCheckingPopUpNotification), this,
        [this](const Notification &) { MainQueue::async(this, [this] { m_viewModel->presentConsentIfNeeded(); }); });
}

// Removes all observers registered for this screen and clears the flag with them. If the flag
// stayed set, observeApplication would return early at the next appearance and the screen would
// hear nothing.
void ProofCapturingViewController::stopObservingApplication()
{
    NotificationCenter::defaultCenter().removeObservers(this);
    m_observingApplication = false;
}

void ProofCapturingViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (captureButton)
        captureButton->hide();
    initialButtonChecking = false;
    m_staticFrameCheck->reset();
    showedManualCapture = false;
    // tearDownCapture cleared this when the screen last went, and viewDidLoad does not run again
    // for a screen that comes back, so it is set at every appearance.
    m_viewModel->isInMemory = true;
    m_viewModel->isOverlayIncreased = false;
    m_viewModel->widthForTheMlFrame = 0;
    m_viewModel->heightForTheMlFrame = 0;
    m_viewModel->widthForTheSendingFrame = 0;
    m_viewModel->heightForTheSendingFrame = 0;
    m_viewModel->screenWillAppear();
    m_viewModel->cameraDismissed = false;
    isUserClickOnAnyAction = false;
    hideRecordButtonBriefly();
    if (backCancelsVerification() && isDravenkGlobal) {
        if (backButton)
            backButton->hide();
        if (backButtonImage)
            backButtonImage->hide();
    }
    observeApplication();
}

void ProofCapturingViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    tearDownCapture();
}

// Reached from viewWillDisappear and from the screenDisAppear output, so it can run twice for one
// departure, and whatever is added here has to stand being repeated.
void ProofCapturingViewController::tearDownCapture()
{
    counterForTimer = 0;
    stopTimer(autocaptureTimer);
    // Cleared before the sockets go: if the disconnect is reported back as
    // socketDisconnectedOrCancelled, that case then does not schedule the capture button to
    // reappear on a screen that is leaving.
    initialButtonChecking = false;
    SocketManagerAutoCapture::shared().disconnect();
    m_viewModel->frameServerSocketDisconnect();
    m_viewModel->isInMemory = false;
    indexCounter = 0;
    stopObservingApplication();
    // The log goes out before the two assignments below, which already start the screen id and
    // opening time of the next entry.
    sendScreenLog();
    currentScreenId = QStringLiteral("ProofCapturingViewController");
    screenOpenTime = Clock::nowMs();
    stopCameraSession();
}

void ProofCapturingViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    m_viewModel->cameraDismissed = true;
    removeManualCaptureToast();
    m_viewModel->isOverlayIncreased = false;
    m_viewModel->widthForTheMlFrame = 0;
    m_viewModel->heightForTheMlFrame = 0;
    m_viewModel->widthForTheSendingFrame = 0;
    m_viewModel->heightForTheSendingFrame = 0;
    if (m_viewModel->isOverlaysAdded)
        setOverlayBorderColor(idleColor());
    autoCaptureDone = false;
    // Back to the starting value from the header, so the next recording on this screen counts from
    // 5 again.
    counterForVideo = 5;
    stopTimer(videoRecordTimer);
    removeBackSideHint();
    stopCameraSession();
    stopTimer(autofocusTimer);
    resetAutoCaptureCountdown();
    // Comes last, when the camera session and the timers that work with frames have been told to
    // stop.
    releaseFrames();
}

void ProofCapturingViewController::appEnterForGround()
{
    // Only a visible screen reconnects and checks the permission again; a covered one leaves the
    // camera alone. The foreground flag and the record button are dealt with in both cases.
    if (isVisible()) {
        if (autocaptureTimer)
            m_viewModel->connectFrameSockets();
        checkCameraPermission();
    }
    m_viewModel->enterIntoForeGround = true;
    restoreRecordButton();
}

// Drops the automatic capture socket, for which appEnterForGround asks again on return, and takes
// a visible videoTimerTopView as the sign of a running recording.
void ProofCapturingViewController::appEnterBackGround()
{
    SocketManagerAutoCapture::shared().disconnect();
    // A recording stops whatever the action latch says: the camera goes away with the app.
    if (videoTimerTopView && !videoTimerTopView->isHidden())
        stopRecording(true);
}

void ProofCapturingViewController::hideRecordButtonBriefly()
{
    // A button that is already hidden is left alone, so this pause cannot bring back one that
    // another step took away.
    if (!recordVideoButton || recordVideoButton->isHidden())
        return;
    recordVideoButton->hide();
    // The mode and m_recordingStarted are read after the 2 s, because the user may have left video
    // mode or begun recording by then, and the button must not show over a recording.
    MainQueue::asyncAfter(2.0, this, [this] {
        if (recordVideoButton && m_viewModel->isVideoCamera && !m_recordingStarted)
            recordVideoButton->show();
    });
}

void ProofCapturingViewController::restoreRecordButton()
{
    // A visible pauseRecording button means a recording is still on screen, and then the record
    // button has no place there.
    if (!m_viewModel->isVideoCamera || !pauseRecording || !pauseRecording->isHidden())
        return;
    if (recordVideoButton)
        recordVideoButton->hide();
    showRecordButtonCheck(0);
}

void ProofCapturingViewController::showRecordButtonCheck(int attempt)
{
    // One more set-up of the same camera (the session keeps it) and one more look: the
    // button comes back either way, and a recording that cannot start says so.
    MainQueue::asyncAfter(2.0, this, [this, attempt] {
        CameraSource *source = cameraSource();
        if (!source)
            return;
        // With the camera running, the button is back after 2 s. With it stopped, attempt 0 sets
        // the session up again and attempt 1 shows the button at 4 s whatever the camera does, so
        // there are at most two looks.
        if (source->isRunning() || attempt > 0) {
            if (recordVideoButton && !m_recordingStarted)
                recordVideoButton->show();
            return;
        }
        setupVideoCameraSession();
        showRecordButtonCheck(attempt + 1);
    });
}

void ProofCapturingViewController::showInternetIssue()
{
    SocketManagerAutoCapture::shared().disconnect();
    // The alert's two answers may arrive after the screen has been deleted, so each of them checks
    // the guarded pointer: one starts network monitoring again, the other leaves the verification.
    QPointer<ProofCapturingViewController> self = this;
    MainQueue::async(this, [self] {
        showInternetIssueAlert(
            self,
            [self] {
                if (self)
                    startNetworkMonitoring(self);
            },
            [self] {
                if (self)
                    leaveVerificationFrom(self);
            });
    });
}

void ProofCapturingViewController::handleOutput(const Output &output)
{
    using Kind = Output::Kind;
    // There is no default branch, so a compiler that warns about unhandled enum values points here
    // when a Kind is added.
    switch (output.kind) {
    case Kind::toastSocketMessage:
        // The text is copied into the closure, because output is a reference that may be gone when
        // the queued call runs.
        MainQueue::async(this, [this, text = output.text] { showFeedbackLabel(text); });
        break;
    case Kind::saveAutoCaptureFrame:
        saveAutoCaptureFrame(output.confidence);
        break;
    case Kind::stopUserInteraction:
        NimbraPro::setUserInteractionEnabled(this, output.flag);
        break;
    case Kind::socketResponseBoolean:
        // A reply that arrives after automatic capture was stopped must not recolour the overlay.
        // Before that, true gives green, with #0d997b when no colour is configured, and false
        // gives red.
        if (!autoCaptureStopped)
            setOverlayBorderColor(
                output.flag ? captureGreenColor.value_or(QColor(QStringLiteral("#0d997b"))) : QColor(Qt::red));
        break;
    case Kind::stillCameraConfig:
        setupStillCaptureButtons();
        setupStillCameraSession();
        break;
    case Kind::recordVideoConfig:
        // Set first, since hideRecordButtonBriefly and restoreRecordButton both refuse to show the
        // record button without it.
        m_viewModel->isVideoCamera = true;
        showRecordButton();
        setupVideoCameraSession();
        break;
    case Kind::updateRecordingButtons:
        if (Recorder *movie = recorder()) {
            if (movie->isRecording())
                showStopRecordingButton();
            else
                showRecordButton();
        }
        break;
    case Kind::faceConfiguration:
        drawFaceOvalOverlay();
        break;
    case Kind::documentAndDocumentTwoConfiguration:
    case Kind::consentConfiguration:
    case Kind::addressConfiguration: {
        const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
        // The three kinds share this test: a rectangle is drawn for the four card and passport
        // types, while another document type, or no service, gets none from here.
        if (service
            && (service->verificationDocType == DocumentType::idCard
                || service->verificationDocType == DocumentType::passport
                || service->verificationDocType == DocumentType::drivingLicense
                || service->verificationDocType == DocumentType::creditOrDebitCard))
            drawRectangleOverlay();
        break;
    }
    case Kind::sendFrameAgain:
        sendAutoCaptureFrame();
        break;
    case Kind::captureFrameMoveNext:
        finishAutoCapture();
        break;
    case Kind::retakeClickAction:
        resetForRetake();
        break;
    case Kind::startAutoCapture:
        startAutoCaptureTimer();
        break;
    case Kind::invalidateTimer:
        counterForTimer = 0;
        stopTimer(autocaptureTimer);
        break;
    case Kind::backSideProofConfiguration:
        configureBackSideProof();
        break;
    case Kind::autoInstructionButton:
        // click() takes the same path as the user's own tap and, as usual in Qt, does nothing on a
        // disabled button.
        MainQueue::asyncAfter(3.0, this, [this] {
            if (instructionsButton)
                instructionsButton->click();
        });
        break;
    case Kind::autoFocusCamera:
        if (capturedRect)
            focusCamera(ScreenDimension::notchAdjustedRect(*capturedRect).center());
        break;
    case Kind::checkIfAnyPresented:
        if (presentedViewController())
            presentedViewController()->dismiss(false);
        break;
    case Kind::continuesFalse:
        // Starts the choice over: the countdown and the best frame so far are dropped. Once
        // autoCaptureDone is set they stay, because that frame may already be on its way to the
        // next scene.
        if (!autoCaptureDone) {
            resetAutoCaptureCountdown();
            bestAutoCaptureFrame.reset();
        }
        break;
    case Kind::dismissSelf:
        popPastAlert(this);
        break;
    case Kind::cancelVerification:
        // The consent screen stored the cancelled payload when it opened.
        leaveVerificationFrom(this);
        break;
    case Kind::connectSocket:
        MainQueue::async(this, [this] {
            if (autocaptureTimer)
                m_viewModel->connectFrameSockets();
        });
        break;
    case Kind::increaseOvalSize:
        increaseOvalSize(false);
        break;
    case Kind::decreaseOvalSize:
        decreaseOvalSize();
        break;
    case Kind::checkCameraPermission:
        checkCameraPermission();
        break;
    case Kind::sendNSFrames:
        sendFrameServerFrame();
        break;
    case Kind::afterIncreaseFirstTrue:
        MainQueue::asyncAfter(0.1, this,
            [this] { setOverlayBorderColor(captureGreenColor.value_or(QColor(QStringLiteral("#0d997b")))); });
        break;
    case Kind::fromGreenLargeToSmall:
        if (hasOval())
            MainQueue::async(this, [this] { resetOvalDashPattern(); });
        break;
    case Kind::socketConnected:
        if (isFaceKind())
            showAutoCapturingIndicatorBelowOval();
        else
            showAutoCapturingIndicatorBelowRectangle();
        // Manual capture steps back while the socket works; socketDisconnectedOrCancelled is the
        // way it returns.
        if (captureButton && !captureButton->isHidden())
            captureButton->hide();
        break;
    case Kind::socketDisconnectedOrCancelled:
        hideAutoCapturingIndicator();
        if (initialButtonChecking) {
            // The 2 s wait keeps the button from flashing up at once when the connection drops.
            MainQueue::asyncAfter(2.0, this, [this] {
                if (captureButton && captureButton->isHidden())
                    captureButton->show();
            });
        }
        break;
    case Kind::screenDisAppear:
        tearDownCapture();
        break;
    }
}

void ProofCapturingViewController::configureBackSideProof()
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    // A passport goes without the turn-over hint. A missing service is treated like the other
    // documents and shows it.
    if (!service || service->verificationDocType != DocumentType::passport)
        showBackSideHint();
    setInstructionText();
    setOverlayBorderColor(idleColor());
    restartCapture();
}

void ProofCapturingViewController::showFeedbackLabel(const QString &text)
{
    // True means a label already on screen took the new text, so messages in quick succession do
    // not pile up labels.
    if (updateFeedbackLabel(text))
        return;
    auto *label = new ToastLabel(this);
    const QPoint origin = feedbackLabelOrigin();
    label->setGeometry(origin.x(), origin.y(), feedbackLabelWidth(), 55);
    label->setText(text);
    setViewAlpha(label, 1);
    setViewTag(label, 121);
    NimbraPro::setAccessibilityIdentifier(label, QStringLiteral("autoCaptureerrorLabel"));
    label->show();
    label->raise();
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    if (service && service->service == ServiceType::face)
        return; // a face's label stays until the window changes
    QPointer<QWidget> guard = label;
    // Alpha is 1 at every step, so this is a one-second hold at full strength; the completion then
    // starts the fade. The guard covers a label that is deleted while it waits.
    ViewAnimation::animate(
        1.0, 0, {}, label,
        [guard](double) {
            if (guard)
                setViewAlpha(guard, 1);
        },
        [this, guard](bool) {
            if (guard)
                fadeOutFeedbackLabel(guard);
        });
}

void ProofCapturingViewController::showManualCaptureToast(const QString &text, double width, double height)
{
    // The toast is placed from the button row and points at the capture button, so without a
    // visible button there is nothing to attach it to.
    if (!captureButton || captureButton->isHidden() || !buttonsStackView)
        return;
    const QRect buttons = buttonsStackView->geometry();
    auto *toast = new AlertLabelManualCapture(this);
    toast->setGeometry(int(buttons.center().x() - width / 2), int(buttons.top() - 65), int(width), int(height));
    auto *triangle = new TriangleView(this);
    // For a row centred on x 200 with its top at 700, a 160 by 40 toast sits at 120, 635. Its
    // QRect bottom is 674, so the triangle starts at 675 without a gap, and its left edge at 194
    // centres its 12 points on 200.
    triangle->setGeometry(buttons.center().x() - 6, toast->geometry().bottom() + 1, 12, 12);
    toast->setText(text);
    setViewAlpha(toast, 0);
    setViewAlpha(triangle, 0);
    setViewTag(toast, 131);
    setViewTag(triangle, 141);
    NimbraPro::setAccessibilityIdentifier(toast, QStringLiteral("manualCaptureToastLabel"));
    toast->show();
    triangle->show();
    toast->raise();
    triangle->raise();
    toastCaptureView = toast;
    triangleView = triangle;
    // Either view can be removed during the one-second fade, as viewDidDisappear does with the
    // toast, so both are held by guarded pointers and checked separately.
    QPointer<QWidget> toastGuard = toast;
    QPointer<QWidget> triangleGuard = triangle;
    ViewAnimation::animate(1.0, 0, {}, this, [toastGuard, triangleGuard](double progress) {
        if (toastGuard)
            setViewAlpha(toastGuard, progress);
        if (triangleGuard)
            setViewAlpha(triangleGuard, progress);
    });
}

void ProofCapturingViewController::mousePressEvent(QMouseEvent *event)
{
    focusOnTouch(event->position());
    ViewController::mousePressEvent(event);
}

void ProofCapturingViewController::hostWindowCloseRequested()
{
    // Closing the window counts as pressing Back, so both ways out follow the same rules.
    handleBackAction();
}

} // namespace NimbraPro
