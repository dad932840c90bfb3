// The camera side of the capture screen: access, the still and video configurations on the
// one camera session, frame intake with the static-frame check, recording and the retake.

#include "CameraAccessAlert.h"
#include "CaptureOverlayView.h"
#include "ProofCapturingViewController.h"

#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/CameraPermission.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Recorder.h"
#include "NimbraPro/platform/StaticFrameCheck.h"
#include "NimbraPro/server/SocketManagerAutoCapture.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"

#include <QPointer>
#include <QPushButton>

namespace NimbraPro {

namespace {

// The capture screen that set the camera session up last. The next service's capture screen
// is pushed before the last one has disappeared, so the session may already be another's.
QPointer<const ProofCapturingViewController> sessionOwner;

bool frontCameraService()
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    return service && (service->service == ServiceType::face || service->service == ServiceType::consent);
}

} // namespace

CameraSource *ProofCapturingViewController::cameraSource() const
{
    return cameraLayerView ? cameraLayerView->source() : nullptr;
}

Recorder *ProofCapturingViewController::recorder() const
{
    return m_connectedRecorder;
}

void ProofCapturingViewController::checkCameraPermission()
{
    QPointer<ProofCapturingViewController> self = this;
    MainQueue::async(this, [self] {
        if (!self)
            return;
        CameraPermission &permission = CameraPermission::shared();
        switch (permission.status()) {
        case CameraAuthorization::Authorized:
            self->m_viewModel->isCameraAllowed = true;
            self->m_viewModel->runNextStepOnMain();
            break;
        case CameraAuthorization::NotDetermined:
            permission.requestAccess([self](bool granted) {
                if (!self)
                    return;
                if (granted) {
                    self->m_viewModel->isCameraAllowed = true;
                    self->m_viewModel->runNextStepOnMain();
                } else {
                    self->cameraErrorMessage(QString::fromLatin1(CameraAccessAlert::refusedMessage));
                }
            });
            break;
        case CameraAuthorization::Denied: {
            // A proof that may come from a file need not wait for the camera.
            std::function<void()> upload;
            if (self->m_viewModel->uploadOffered()) {
                upload = [self] {
                    if (self)
                        self->m_viewModel->uploadInstead();
                };
            }
            self->present(CameraAccessAlert::make(permission, upload), true);
            break;
        }
        case CameraAuthorization::Restricted:
            self->cameraErrorMessage(QString::fromLatin1(CameraAccessAlert::restrictedMessage));
            break;
        }
    });
}

void ProofCapturingViewController::cameraErrorMessage(const QString &message)
{
    QPointer<ProofCapturingViewController> self = this;
    MainQueue::async(this, [self, message] {
        if (!self)
            return;
        CompletionConfiguration::shared().setCancelled(message);
        if (self->m_viewModel->isConsentShowing && self->presentedViewController()) {
            self->presentedViewController()->dismiss(false, [self] {
                if (self)
                    leaveVerificationFrom(self);
            });
            return;
        }
        leaveVerificationFrom(self);
    });
}

void ProofCapturingViewController::setupStillCameraSession()
{
    const bool front = frontCameraService();
    currentCamera = front ? CameraPosition::Front : CameraPosition::Back;
    if (flashButton)
        flashButton->setVisible(!front);
    // Nothing is taken from the camera, not even for the preview, before the person consents;
    // the view model sets the camera up again once they have.
    if (consentDue())
        return;
    CameraConfiguration configuration = front ? CameraConfiguration::front() : CameraConfiguration::back();
    configuration.focusMode = m_viewModel->isOverlaysAdded ? FocusMode::Auto : FocusMode::ContinuousAuto;
    // One camera session: the same configuration again keeps the running camera.
    CameraSource &source = CameraSession::shared().configure(configuration);
    sessionOwner = this;
    // A frame handled while the screen goes keeps the check until it is done with it.
    source.setFrameHandler([check = std::weak_ptr<StaticFrameCheck>(m_staticFrameCheck)](const QImage &frame) {
        if (const std::shared_ptr<StaticFrameCheck> alive = check.lock())
            alive->offer(frame);
    });
    cameraLayerView->setSource(&source);
    // The platform mirrors the front camera's preview, so the user sees a mirror image.
    cameraLayerView->setMirrored(front);
    if (!source.isRunning())
        source.start();
}

void ProofCapturingViewController::setupVideoCameraSession()
{
    if (!m_viewModel->isCameraAllowed)
        return;
    const bool front = frontCameraService();
    currentCamera = front ? CameraPosition::Front : CameraPosition::Back;
    if (flashButton)
        flashButton->setVisible(!front);
    if (consentDue())
        return;
    CameraConfiguration configuration = front ? CameraConfiguration::front() : CameraConfiguration::back();
    if (!front)
        configuration.zoomFactor = 1.5;
    CameraSource &source = CameraSession::shared().configure(configuration);
    sessionOwner = this;
    // No frames are read while recording: no static-frame check.
    source.setFrameHandler({});
    cameraLayerView->setSource(&source);
    cameraLayerView->setMirrored(front);
    if (!source.isRunning())
        source.start();
    connectRecorder(CameraSession::shared().recorder());
}

void ProofCapturingViewController::connectRecorder(Recorder *movie)
{
    if (movie == m_connectedRecorder)
        return;
    if (m_connectedRecorder)
        disconnect(m_connectedRecorder, nullptr, this, nullptr);
    m_connectedRecorder = movie;
    if (!movie)
        return;
    // The movie is handed over only once the recorder has closed the file without error.
    connect(movie, &Recorder::finished, this, [this](const QString &path) {
        if (m_recordingStarted)
            moveNextWithVideo(path);
    });
    connect(movie, &Recorder::failed, this, [this](const QString &) {
        if (m_recordingStarted)
            recordingFailed();
    });
}

void ProofCapturingViewController::setupStillCaptureButtons()
{
    if (hasOval() && !m_viewModel->isVideoCamera) {
        if (captureButton)
            captureButton->hide();
    } else {
        MainQueue::asyncAfter(5.0, this, [this] {
            if (!SocketManagerAutoCapture::shared().isConnected) {
                initialButtonChecking = true;
                if (captureButton)
                    captureButton->show();
            }
        });
    }
    if (pauseRecording)
        pauseRecording->hide();
    if (recordVideoButton)
        recordVideoButton->hide();
}

void ProofCapturingViewController::showRecordButton()
{
    if (captureButton)
        captureButton->hide();
    if (pauseRecording)
        pauseRecording->hide();
    if (recordVideoButton)
        recordVideoButton->show();
}

void ProofCapturingViewController::showStopRecordingButton()
{
    if (captureButton)
        captureButton->hide();
    if (pauseRecording)
        pauseRecording->show();
    if (recordVideoButton)
        recordVideoButton->hide();
}

bool ProofCapturingViewController::startMovieRecording()
{
    Recorder *movie = recorder();
    if (!movie || movie->isRecording())
        return false;
    if (!movie->start())
        return false;
    outputURL = movie->outputPath();
    return true;
}

void ProofCapturingViewController::resetForRetake()
{
    if (m_viewModel->backProofStart)
        showBackSideHint();
    if (m_viewModel->isOverlaysAdded && !m_viewModel->isVideoCamera) {
        resetOvalToSmallSize();
        setOverlayBorderColor(idleColor());
    }
    restartCapture();
}

void ProofCapturingViewController::restartCapture()
{
    if (m_viewModel->proofSelectionMode == VerificationModeType::imageOnly && m_viewModel->isCameraAllowed
        && m_viewModel->autoCaptureSupported()) {
        reconnectAutoCaptureSocket();
        counterForTimer = 1;
        if (!autocaptureTimer) {
            startAutoCaptureTimer();
            startAutofocusTimer();
        }
        sendAutoCaptureFrame();
    }
    if (m_viewModel->isVideoCamera) {
        showRecordButton();
        setupVideoCameraSession();
    } else {
        setupStillCaptureButtons();
        setupStillCameraSession();
    }
    if (demoAppDocTypesLabel)
        demoAppDocTypesLabel->hide();
}

void ProofCapturingViewController::reconnectAutoCaptureSocket()
{
    if (!m_viewModel->isConsentShowing && autocaptureTimer)
        m_viewModel->connectFrameSockets();
}

void ProofCapturingViewController::updateCaptureButtonForMotion()
{
    if (!captureButton)
        return;
    const MotionButtonState state { !captureButton->isHidden(),
        m_viewModel->proofSelectionMode == VerificationModeType::imageOnly && m_viewModel->isCameraAllowed
            && m_viewModel->autoCaptureSupported() && !showedManualCapture,
        autoCaptureStopped };
    switch (
        motionButtonAction(m_staticFrameCheck->staticFrameCount(), m_staticFrameCheck->nonStaticFrameCount(), state)) {
    case MotionButtonAction::None:
        break;
    case MotionButtonAction::Hide:
        removeManualCaptureToast();
        captureButton->hide();
        break;
    case MotionButtonAction::Show:
        captureButton->show();
        break;
    case MotionButtonAction::ShowWithToast:
        captureButton->show();
        removeManualCaptureToast();
        showManualCaptureToast(phraseText(QStringLiteral("3386")), 350, 45);
        break;
    }
}

void ProofCapturingViewController::stopCameraSession()
{
    const bool ownsSession = !sessionOwner || sessionOwner == this;
    if (CameraSource *source = cameraSource(); source && ownsSession)
        source->setFrameHandler({});
    if (cameraLayerView)
        cameraLayerView->setSource(nullptr);
    // A recording under way ends with the session; its file is not handed over.
    m_recordingStarted = false;
    m_connectedRecorder = nullptr;
    // A screen that has gone leaves the camera of the screen after it running.
    if (!ownsSession)
        return;
    CameraSession::shared().release();
    sessionOwner = nullptr;
}

} // namespace NimbraPro
