#pragma once

#include "NimbraPro/core/SelectedProofModel.h"
#include "NimbraPro/core/VerificationModeType.h"
#include "NimbraPro/platform/Scene.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace NimbraPro {

// What the capture view model asks of its screen. The four cases with a value come first.
struct ProofCapturingOutput
{
    enum class Kind {
        toastSocketMessage, // text
        saveAutoCaptureFrame, // confidence
        stopUserInteraction, // flag: the screen's user-interaction-enabled value
        socketResponseBoolean, // flag: the reply's verdict
        stillCameraConfig,
        recordVideoConfig,
        updateRecordingButtons,
        faceConfiguration,
        documentAndDocumentTwoConfiguration,
        consentConfiguration,
        addressConfiguration,
        sendFrameAgain,
        captureFrameMoveNext,
        retakeClickAction,
        startAutoCapture,
        invalidateTimer,
        backSideProofConfiguration,
        autoInstructionButton,
        autoFocusCamera,
        checkIfAnyPresented,
        continuesFalse,
        dismissSelf,
        cancelVerification,
        connectSocket,
        increaseOvalSize,
        decreaseOvalSize,
        checkCameraPermission,
        sendNSFrames,
        afterIncreaseFirstTrue,
        fromGreenLargeToSmall,
        socketConnected,
        socketDisconnectedOrCancelled,
        screenDisAppear,
    };

    Kind kind;
    QString text;
    double confidence = 0;
    bool flag = false;

    bool operator==(const ProofCapturingOutput &) const = default;
};

// The capture scene's view model as its screen sees it: the inputs, and the state the screen
// reads and writes (as the screen's own fields would be).
class ProofCapturingViewModel : public SceneViewModel<ProofCapturingOutput>
{
public:
    using SceneViewModel::SceneViewModel;

    // Written by the screen.
    std::optional<bool> enterIntoForeGround;
    SelectedProofModelPtr selectedProofModel;
    bool cameraDismissed = false;
    bool isAutoCapture = false;
    bool isOverlaysAdded = false;
    bool isVideoCamera = false;
    bool isInMemory = false;
    bool isCameraAllowed = false;
    // Face sizes of the last reply and of the last frame sent, in the frame's pixels.
    int widthForTheMlFrame = 0;
    int heightForTheMlFrame = 0;
    int widthForTheSendingFrame = 0;
    int heightForTheSendingFrame = 0;
    bool isOverlayIncreased = false;

    // Written by the view model.
    std::optional<VerificationModeType> proofSelectionMode;
    bool backProofStart = false;
    bool socketResponse = true;
    QString resultMessageML;
    int autoCaptureTimer = 0;
    bool isAutoCaptureCountDownStart = false;
    bool isConsentShowing = false;
    bool smallOval = true;

    virtual void screenWillAppear() = 0;
    virtual void applyCaptureMode() = 0;
    virtual void applyServiceConfiguration() = 0;
    virtual void requestBackSideRequirement() = 0;
    virtual void presentConsentIfNeeded() = 0;
    virtual void runNextStepOnMain() = 0;
    virtual void connectFrameSockets() = 0;
    virtual void proofCaptured() = 0;
    virtual QString instructionText() const = 0;
    virtual QString addressInstructionText() const = 0;
    virtual void frameServerSocketDisconnect() = 0;
    virtual bool autoCaptureSupported() const = 0;
    // The sheets of the screen's buttons: the camera instructions and the feedback scene.
    virtual void presentCameraInstructions() = 0;
    virtual void presentFeedbackScreen() = 0;
    // Without a camera: whether the proof options would offer an upload for the current
    // service, and the upload scene in place of the camera.
    virtual bool uploadOffered() const = 0;
    virtual void uploadInstead() = 0;
};

} // namespace NimbraPro
