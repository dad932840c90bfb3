// What the user does on the capture screen, and the hand-over of a captured proof: collected
// frames and the best one, the manual photo, the five-second video, torch, focus, back.

#include "CaptureOverlayView.h"
#include "FittedCameraFrame.h"
#include "ProofCapturingViewController.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/CaptureGeometry.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Recorder.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/server/SocketManagerAutoCapture.h"
#include "NimbraPro/uikit/KitImages.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace NimbraPro {

// Keeps the single most confident frame until autoCaptureDone is set, after which neither the
// frame nor the countdown is touched. With confidences 0.6, 0.8 and 0.8 the second frame stays,
// because a tie does not replace it. For services other than face, an accepted call also gets the
// countdown going, even when its frame is then turned away as no better.
void ProofCapturingViewController::saveAutoCaptureFrame(double confidence)
{
    if (autoCaptureDone)
        return;
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    if (!service || service->service != ServiceType::face)
        startAutoCaptureCountdownIfNeeded();
    // Only the best frame is ever handed over, so only the best is kept: a later frame
    // replaces it when it is strictly more confident.
    if (bestAutoCaptureFrame && !(confidence > bestAutoCaptureFrame->confidenceLevel))
        return;
    AutoCaptureFramesModel frame;
    frame.confidenceLevel = confidence;
    // Kept as it came from the camera; moveNext fits it to the view only if this frame is the one
    // handed over.
    frame.originalImage = cameraImage;
    bestAutoCaptureFrame = std::move(frame);
}

// The two guards cover two phases: m_countdownScheduled while the start is still queued, the timer
// once it runs. Several frames arriving close together therefore give one countdown.
void ProofCapturingViewController::startAutoCaptureCountdownIfNeeded()
{
    if (autoCaptureCountDownTimer || m_countdownScheduled)
        return;
    m_countdownScheduled = true;
    MainQueue::async(this, [this] {
        // resetAutoCaptureCountdown cancels a queued start by clearing the flag. If a new start is
        // requested before the old block has run, the old block uses up the flag and the newer one
        // returns here, so still only one countdown starts.
        if (!m_countdownScheduled)
            return; // reset meanwhile
        m_countdownScheduled = false;
        startAutoCaptureCountdown();
    });
}

void ProofCapturingViewController::resetAutoCaptureCountdown()
{
    m_viewModel->isAutoCaptureCountDownStart = false;
    m_countdownScheduled = false;
    stopTimer(autoCaptureCountDownTimer);
    // startAutoCaptureCountdown takes this to 1 and the first one-second step to 0, so 2 means a
    // countdown of about one second.
    counterAutoCaptureCountDown = 2;
    if (autoCaptureCountdownLabel)
        autoCaptureCountdownLabel->hide();
}

// Ends a completed countdown. The latch is taken at once, not after the delay, so that a tap on
// the photo button during the 0.2 seconds cannot start a second hand-over.
void ProofCapturingViewController::finishAutoCapture()
{
    if (isUserClickOnAnyAction)
        return;
    isUserClickOnAnyAction = true;
    removeFeedbackLabels();
    MainQueue::asyncAfter(0.2, this, [this] {
        NimbraPro::setUserInteractionEnabled(this, true);
        moveNext(true);
    });
}

// Hands over a still picture for both automatic and manual capture. The latch taken by the caller
// is released here only when there is no picture; on success it stays held.
void ProofCapturingViewController::moveNext(bool isAutoCapture)
{
    // No frame goes out while the capture is made: its pictures get the frames' room.
    m_frameCanvas.release();
    m_viewModel->isAutoCapture = isAutoCapture;
    renderCapturedFrame();
    QImage image = originalImage;
    // An automatic capture without a stored best frame falls back on the picture just rendered. A
    // stored frame whose image is missing gives a null image instead, which ends in the alert
    // below.
    if (isAutoCapture && bestAutoCaptureFrame) {
        const QImage best = bestAutoCaptureFrame->originalImage.value_or(QImage());
        image = best.isNull() ? QImage() : FittedCameraFrame(best, size(), renderScale()).fitted();
        bestAutoCaptureFrame.reset();
    }
    autoCaptureStopped = false;
    counterForTimer = 0;
    stopTimer(autocaptureTimer);
    if (image.isNull()) {
        // No camera picture yet: nothing to hand over. The screen stays usable.
        isUserClickOnAnyAction = false;
        showSomethingWentWrongAlert(this);
        return;
    }
    // Images are implicitly shared in Qt, so the proof's copies keep their pixels when the screen
    // lets go of its own.
    auto proof = std::make_shared<SelectedProofModel>();
    proof->takenFromCamera = true;
    proof->selectedMode = VerificationModeType::imageOnly;
    proof->selectedImage = image;
    if (!croppedImage.isNull())
        proof->croppedImage = croppedImage;
    // The proof holds what it needs; the screen keeps no frames.
    releaseFrames();
    // Set before proofCaptured, which takes no argument and so has to find the proof in the view
    // model.
    m_viewModel->selectedProofModel = proof;
    m_viewModel->proofCaptured();
}

// The latch keeps a second tap, or an automatic capture finishing meanwhile, from handing over
// another proof. The torch is switched off from the queue, and the picture is made 0.1 seconds
// later.
void ProofCapturingViewController::capturePhoto()
{
    if (isUserClickOnAnyAction || consentDue())
        return;
    isUserClickOnAnyAction = true;
    MainQueue::async(this, [this] { turnTorchOff(); });
    MainQueue::asyncAfter(0.1, this, [this] {
        cropCapturedFrame();
        moveNext(false);
    });
}

void ProofCapturingViewController::startRecording()
{
    if (isUserClickOnAnyAction || consentDue())
        return;
    isUserClickOnAnyAction = true;
    // Here the latch is released by time, which also covers the early return below. Until then
    // stopRecording ignores the stop button, so a recording cannot be stopped by hand in its first
    // 1.5 seconds; going to the background still stops it.
    MainQueue::asyncAfter(1.5, this, [this] { isUserClickOnAnyAction = false; });
    Recorder *movie = recorder();
    if (!movie || movie->isRecording())
        return;
    showStopRecordingButton();
    // The recorder's finished and failed handlers act only while this is set, so it has to be set
    // before the recorder starts.
    m_recordingStarted = true;
    if (!startMovieRecording()) {
        recordingFailed();
        return;
    }
    startVideoTimer();
}

void ProofCapturingViewController::startVideoTimer()
{
    if (videoTimerTopView) {
        videoTimerTopView->show();
        videoTimerTopView->raise();
        ViewLayer::of(videoTimerTopView)->setCornerRadius(2);
    }
    counterForVideo = 5;
    // The format has room for one digit: 5 gives 00:05, while a limit of 10 would give 00:010.
    if (videoTimerLabel)
        videoTimerLabel->setText(QStringLiteral("00:0%1").arg(counterForVideo));
    QPointer<ProofCapturingViewController> self = this;
    videoRecordTimer = Timer::scheduled(1.0, true, [self](Timer &) {
        if (self)
            self->videoTimerTick();
    });
}

// Runs once a second and shows 4, 3, 2, 1, 0; the fifth tick ends the recording. The counter goes
// back to 5 for the next recording, while the label is only rewritten when that one starts.
void ProofCapturingViewController::videoTimerTick()
{
    counterForVideo -= 1;
    if (videoTimerLabel)
        videoTimerLabel->setText(QStringLiteral("00:0%1").arg(counterForVideo));
    if (counterForVideo > 0)
        return;
    counterForVideo = 5;
    stopTimer(videoRecordTimer);
    MainQueue::async(this, [this] { turnTorchOff(); });
    MainQueue::asyncAfter(0.1, this, [this] { finishVideoRecording(); });
}

void ProofCapturingViewController::stopRecording(bool fromBackground)
{
    // Going to the background stops a recording even while another action holds the latch.
    if (isUserClickOnAnyAction && !fromBackground)
        return;
    isUserClickOnAnyAction = true;
    stopTimer(videoRecordTimer);
    MainQueue::async(this, [this] { turnTorchOff(); });
    // In the background the recording is finished at once rather than after the 0.1 seconds given
    // to the torch.
    if (fromBackground) {
        finishVideoRecording();
        return;
    }
    MainQueue::asyncAfter(0.1, this, [this] { finishVideoRecording(); });
}

// Reached from the timer, the stop button and the background, possibly more than once for one
// recording. A running recorder is only stopped here; its finished signal then leads to
// moveNextWithVideo.
void ProofCapturingViewController::finishVideoRecording()
{
    counterForVideo = 5;
    stopTimer(videoRecordTimer);
    Recorder *movie = recorder();
    if (movie && movie->isRecording()) {
        movie->stop(); // the hand-over waits for the finished file
        return;
    }
    // Started but no longer recording, and not being handed over, means that no movie is coming.
    // After a hand-over or a failure m_recordingStarted is false, so a late call does nothing.
    if (m_recordingStarted && !m_handingOverVideo)
        recordingFailed();
}

void ProofCapturingViewController::moveNextWithVideo(const QString &path)
{
    if (m_handingOverVideo)
        return;
    // Covers calls that come back in while proofCaptured runs; finishVideoRecording reads it too,
    // so that a hand-over under way is not taken for a failure.
    m_handingOverVideo = true;
    m_recordingStarted = false;
    stopTimer(videoRecordTimer);
    auto proof = std::make_shared<SelectedProofModel>();
    proof->takenFromCamera = true;
    proof->selectedMode = VerificationModeType::videoOnly;
    proof->selectedUrl = QUrl::fromLocalFile(path);
    m_viewModel->selectedProofModel = proof;
    m_viewModel->proofCaptured();
    if (videoTimerTopView)
        videoTimerTopView->hide();
    m_handingOverVideo = false;
}

// Puts the screen back to where a recording can be started: counter at 5, record button showing,
// latch released.
void ProofCapturingViewController::recordingFailed()
{
    m_recordingStarted = false;
    counterForVideo = 5;
    stopTimer(videoRecordTimer);
    if (videoTimerTopView)
        videoTimerTopView->hide();
    showRecordButton();
    isUserClickOnAnyAction = false;
    showSomethingWentWrongAlert(this);
}

void ProofCapturingViewController::toggleTorch()
{
    CameraSource *source = cameraSource();
    if (!source || !source->hasTorch())
        return;
    // The state is read from the camera, not from the button, so a torch switched off by
    // turnTorchOff toggles correctly next time.
    const bool on = !source->isTorchOn();
    source->setTorchOn(on);
    if (flashButton) {
        const QImage icon = kitImage(on ? QStringLiteral("flashEnbale") : QStringLiteral("flashDisable"));
        if (!icon.isNull())
            flashButton->setIcon(QIcon(QPixmap::fromImage(icon)));
        flashButton->setProperty("torchOn", on);
    }
}

void ProofCapturingViewController::turnTorchOff()
{
    CameraSource *source = cameraSource();
    if (!source || !source->hasTorch() || !source->isTorchOn())
        return;
    source->setTorchOn(false);
    if (flashButton) {
        const QImage icon = kitImage(QStringLiteral("flashDisable"));
        if (!icon.isNull())
            flashButton->setIcon(QIcon(QPixmap::fromImage(icon)));
        flashButton->setProperty("torchOn", false);
    }
}

void ProofCapturingViewController::focusCamera(const QPointF &point)
{
    // The camera in use, not whichever the system lists first.
    if (!cameraSource() || width() <= 0 || height() <= 0)
        return;
    // Stored as a fraction of the view: x = 100 in a view 400 wide becomes 0.25. The list keeps
    // the newest 50 points.
    m_focusPoints.append(QPointF(point.x() / width(), point.y() / height()));
    if (m_focusPoints.size() > 50)
        m_focusPoints.removeFirst();
}

void ProofCapturingViewController::focusOnTouch(const QPointF &point)
{
    if (m_viewModel->isVideoCamera || !capturedRect)
        return;
    const QRectF r = ScreenDimension::notchAdjustedRect(*capturedRect);
    // A touch outside the capture frame focuses on the middle of the frame, not on the place
    // touched.
    focusCamera(r.contains(point) ? point : r.center());
}

namespace {

// Compares the exact runtime class name, so renaming one of these classes or its namespace, or
// subclassing one, makes the match fail without a compile error. A null controller is never a
// selection screen.
bool isSelectionScreen(const ViewController *controller, bool includeUpload)
{
    if (!controller)
        return false;
    const QString name = QString::fromLatin1(controller->metaObject()->className());
    static const QStringList selection { QStringLiteral("NimbraPro::SupportedDocumentsListViewController"),
        QStringLiteral("NimbraPro::ProofSubmitOptionsViewController"),
        QStringLiteral("NimbraPro::SelectCountryViewController") };
    if (selection.contains(name))
        return true;
    return includeUpload && name == QLatin1String("NimbraPro::UploadProofViewController");
}

} // namespace

void ProofCapturingViewController::handleBackAction()
{
    NavigationController *navigation = navigationController();
    const ViewController *below = navigation ? belowTopNonRootViewController(navigation) : nullptr;
    // A null screen below fails this test, so inside the branch navigation is known to be set.
    if (!m_viewModel->backProofStart && isSelectionScreen(below, true)) {
        if (backButton)
            NimbraPro::setUserInteractionEnabled(backButton, false);
        counterForVideo = 5;
        stopTimer(videoRecordTimer);
        counterForTimer = 0;
        stopTimer(autocaptureTimer);
        SocketManagerAutoCapture::shared().disconnect();
        navigation->popViewController(true);
        return;
    }
    // Released so that the screen can be used again if the user decides not to cancel.
    isUserClickOnAnyAction = false;
    if (isDravenkGlobal)
        return;
    QPointer<ProofCapturingViewController> self = this;
    showCancelVerificationAlert(this, {}, [self] {
        if (self)
            self->cancelVerificationAndReturn();
    });
}

// With no navigation controller, or no screen found below, the answer is true: there is no
// selection screen to go back to.
bool ProofCapturingViewController::backCancelsVerification() const
{
    if (m_viewModel->backProofStart)
        return true;
    NavigationController *navigation = navigationController();
    const ViewController *below = navigation ? belowTopNonRootViewController(navigation) : nullptr;
    return !isSelectionScreen(below, false);
}

// Timers and socket are stopped before leaving, so that no tick or reply works on a verification
// that is being cancelled.
void ProofCapturingViewController::cancelVerificationAndReturn()
{
    counterForTimer = 0;
    stopTimer(autocaptureTimer);
    counterForVideo = 5;
    stopTimer(videoRecordTimer);
    SocketManagerAutoCapture::shared().disconnect();
    cancelVerificationFrom(this);
}

void ProofCapturingViewController::presentFeedbackScreen()
{
    m_viewModel->presentFeedbackScreen();
}

void ProofCapturingViewController::presentCameraInstructions()
{
    m_viewModel->presentCameraInstructions();
}

} // namespace NimbraPro
