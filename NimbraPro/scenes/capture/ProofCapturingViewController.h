#pragma once

#include "ProofCapturingViewModel.h"

#include "NimbraPro/core/AutoCaptureFramesModel.h"

#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/MappedImage.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ViewController.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace NimbraPro {

class AlertLabelManualCapture;
class BracketsBorderView;
class CameraPreviewView;
class CaptureOverlayView;
class ImageView;
class LayoutConstraint;
class Recorder;
class StaticFrameCheck;
class SwipeGestureRecognizer;
class TriangleView;
class ViewAnimation;

// The camera screen of the capture scene. Its work is split by theme over several files:
// lifecycle and the output dispatcher (this file's .cpp), the layout and look (Layout), the
// camera and recording (Camera), the overlay window (Overlay), automatic capture with its
// frames and hints (AutoCapture), and the user's actions (Actions).
class ProofCapturingViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr const char *BackSideHintResource = ":/nimbra/animations/backSideGif.gif";

    using Output = ProofCapturingOutput;

    explicit ProofCapturingViewController(
        std::unique_ptr<ProofCapturingViewModel> viewModel, QWidget *parent = nullptr);
    ~ProofCapturingViewController() override;

    ProofCapturingViewModel *viewModel() const { return m_viewModel.get(); }

    // Outlets.
    QPointer<QPushButton> captureButton;
    QPointer<CameraPreviewView> cameraLayerView;
    QPointer<QPushButton> pauseRecording;
    QPointer<QPushButton> recordVideoButton;
    QPointer<CaptureOverlayView> cameraOverlayView;
    QPointer<QPushButton> flashButton;
    QPointer<QWidget> backButtonTopView;
    QPointer<QWidget> buttonsStackView;
    QPointer<QWidget> poweredByView;
    QPointer<QWidget> videoTimerTopView;
    QPointer<QLabel> videoTimerLabel;
    QPointer<QPushButton> backButton;
    QPointer<QLabel> backButtonImage;
    QPointer<QPushButton> instructionsButton;
    QPointer<QPushButton> feedBackIcon;
    QPointer<QLabel> documentInstructionLabel;
    QPointer<QLabel> demoAppDocTypesLabel;
    QPointer<QWidget> instructionsTopView;
    QPointer<QLabel> autoCaptureCountdownLabel;
    QPointer<QLabel> poweredByLabel;
    QPointer<ImageView> poweredByLogo;
    QPointer<QWidget> autoCapturingView;
    QPointer<QLabel> labelAutoCapturing;
    QPointer<SwipeGestureRecognizer> backSwipe;

    // State the rest of the kit and the tests read.
    std::optional<QRectF> capturedRect;
    std::optional<QRectF> bufferedRect;
    QPointer<BracketsBorderView> rectAngleView;
    // The latest camera frame as the camera gave it (shared with the camera, not copied) and
    // the window's crop of it, normalised by the view; `originalImage` (the frame fitted to the
    // view) and `croppedImage` (its window) are made from them only for the hand-over.
    QImage cameraImage;
    std::optional<QRectF> cameraCropRect;
    QImage originalImage;
    QImage croppedImage;
    // The most confident accepted frame so far (the earliest of equal ones); its image is the
    // camera frame, fitted only if it is handed over.
    std::optional<AutoCaptureFramesModel> bestAutoCaptureFrame;
    std::shared_ptr<Timer> autocaptureTimer;
    std::shared_ptr<Timer> autofocusTimer;
    std::shared_ptr<Timer> videoRecordTimer;
    std::shared_ptr<Timer> autoCaptureCountDownTimer;
    std::shared_ptr<Timer> dotTimer;
    std::shared_ptr<Timer> flipImageTimer;
    // Turns the back-side hint's pictures.
    std::shared_ptr<Timer> flipFrameTimer;
    int counterForTimer = 1;
    int counterForVideo = 5;
    int counterAutoCaptureCountDown = 2;
    int indexCounter = 0;
    int dotCount = 0;
    int flipImageCounter = 0;
    bool isUserClickOnAnyAction = false;
    bool autoCaptureDone = false;
    bool initialButtonChecking = false;
    bool showedManualCapture = false;
    bool autoCaptureStopped = false;
    QString outputURL; // the recorded movie's file
    std::optional<CameraPosition> currentCamera;

    // Whether the oval is drawn (the face window).
    bool hasOval() const;
    // The current service is a face or consent service.
    static bool isFaceKind();
    // Focus points handed to the camera, newest last (the camera platform has no focus).
    const QList<QPointF> &focusPoints() const { return m_focusPoints; }
    // The camera in use, if any.
    CameraSource *cameraSource() const;
    Recorder *recorder() const;
    StaticFrameCheck *staticFrameCheck() const { return m_staticFrameCheck.get(); }

    // Output dispatcher.
    void handleOutput(const Output &output);

    // Lifecycle pieces.
    void tearDownCapture();
    void configureBackSideProof();
    void positionInstructionLabels();
    void hideRecordButtonBriefly();
    void restoreRecordButton();
    void showFeedbackLabel(const QString &text);
    void showManualCaptureToast(const QString &text, double width, double height);
    void showInternetIssue();
    void appEnterForGround();
    void appEnterBackGround();

    // Appearance.
    void setupCaptureScreenUI();
    void setInstructionText();
    void setupInstructionBackground();
    void setupAutoCapturingIndicator();
    void startAutoCapturingDots();
    void layoutCountdownLabel();
    void showOvalGrowthPrompt();
    // White text over whatever the camera shows: a dark backdrop keeps it readable.
    void setCountdownBackdrop(bool on);
    void showBackSideHint();
    void removeBackSideHint();

    // Camera.
    void checkCameraPermission();
    void cameraErrorMessage(const QString &message);
    void setupStillCameraSession();
    void setupVideoCameraSession();
    void setupStillCaptureButtons();
    void showRecordButton();
    void showStopRecordingButton();
    bool startMovieRecording();
    void resetForRetake();
    // Auto capture again where the mode allows it, and the camera session of the proof kind.
    void restartCapture();
    void reconnectAutoCaptureSocket();
    void updateCaptureButtonForMotion();

    // Overlay.
    void drawRectangleOverlay();
    void drawFaceOvalOverlay();
    void setRectangleBorderColor(const QColor &color);
    void setOvalBorderColor(const QColor &color);
    void setOverlayBorderColor(const QColor &color);
    void resetOvalDashPattern();
    void increaseOvalSize(bool skipIndicator);
    void decreaseOvalSize();
    void resetOvalToSmallSize();
    void cropCapturedFrame();
    // `originalImage` and `croppedImage` of the latest frame taken by cropCapturedFrame().
    void renderCapturedFrame();
    // Lets go of the frames the screen holds.
    void releaseFrames();

    // Automatic capture.
    void autoCaptureTick();
    void startAutoCaptureCountdown();
    void autoCaptureCountdownStep();
    std::optional<QRectF> captureFrameRect() const;
    void sendAutoCaptureFrame();
    void sendFrameServerFrame();
    std::optional<QRectF> frameRegion() const;
    void startAutoCaptureTimer();
    void showAutoCapturingIndicatorBelowRectangle();
    void showAutoCapturingIndicatorBelowOval();
    void hideAutoCapturingIndicator();
    bool updateFeedbackLabel(const QString &text);
    int feedbackLabelWidth() const;
    QPoint feedbackLabelOrigin() const;
    void fadeOutFeedbackLabel(QWidget *label);
    void removeFeedbackLabels();
    void removeManualCaptureToast();
    void raiseManualCaptureToast();
    void showPoweredByFooter();

    // Actions.
    void saveAutoCaptureFrame(double confidence);
    void startAutoCaptureCountdownIfNeeded();
    void resetAutoCaptureCountdown();
    void finishAutoCapture();
    void moveNext(bool isAutoCapture);
    void capturePhoto();
    void startRecording();
    void startVideoTimer();
    void videoTimerTick();
    void stopRecording(bool fromBackground = false);
    void finishVideoRecording();
    void moveNextWithVideo(const QString &path);
    void recordingFailed();
    void stopCameraSession();
    void toggleTorch();
    void turnTorchOff();
    void focusCamera(const QPointF &point);
    void focusOnTouch(const QPointF &point);
    void handleBackAction();
    bool backCancelsVerification() const;
    void cancelVerificationAndReturn();
    void presentFeedbackScreen();
    void presentCameraInstructions();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void mousePressEvent(QMouseEvent *event) override;
    void hostWindowCloseRequested() override;

private:
    void buildViews();
    void layoutViews();
    // The footer's text and wordmark side by side in the middle, mirrored right to left.
    void placePoweredBy(int width);
    void observeApplication();
    void startAutofocusTimer();
    void stopObservingApplication();
    void showManualCaptureHint(const QString &text, double width, double height, bool removeLater);
    void attachOverlay();
    void applyOval(const QRectF &oval, bool animated);
    void connectRecorder(Recorder *recorder);
    void showRecordButtonCheck(int attempt);
    QColor idleColor() const;
    // Pixels per point of the screen the kit lays out for.
    static double renderScale();
    // How soon a frame message is tried again when the camera had no frame yet.
    static constexpr double NoFrameRetrySeconds = 0.1;

    std::unique_ptr<ProofCapturingViewModel> m_viewModel;
    // Shared with the camera's frame handler, which holds it weakly: a frame being handled
    // when the screen goes finishes on the check, which goes with it.
    std::shared_ptr<StaticFrameCheck> m_staticFrameCheck;
    // The frames sent to the services are drawn here, one after the other on this thread.
    MappedImage::Canvas m_frameCanvas;
    QPointer<AlertLabelManualCapture> toastCaptureView;
    QPointer<TriangleView> triangleView;
    QPointer<ImageView> flipImageView;
    QPointer<Recorder> m_connectedRecorder;
    std::shared_ptr<ViewAnimation> m_ovalAnimation;
    std::shared_ptr<Timer> m_toastBobTimer;
    QList<QPointF> m_focusPoints;
    bool m_observingApplication = false;
    bool m_recordingStarted = false;
    bool m_handingOverVideo = false;
    bool m_countdownScheduled = false;
    bool m_frameRetryPending = false; // a frame message waits for the camera's first frame
};

} // namespace NimbraPro
