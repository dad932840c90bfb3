/*
 * Routes each event of the capture scene into an output for the screen, a router call or a change
 * of the capture state. Text from the auto-capture socket goes from socketDidReceive straight to
 * handleFrameServerMessage, which passes it on as an accepted, wrong-side or declined frame. Those
 * handlers answer with outputs such as sendFrameAgain, so the exchange goes on one frame at a
 * time. Between two replies the lists of Booleans remember how many verdicts of one sort came in a
 * row, and the log lines pile up until sendAutoCaptureLogs takes them.
 */
#pragma once

#include "AutoCaptureMessages.h"
#include "CameraInstructionShowDelegate.h"
#include "ProofCapturingRouter.h"
#include "ProofCapturingViewModel.h"

#include "NimbraPro/core/ServiceModel.h"
#include "NimbraPro/platform/SceneDelegate.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/scenes/flowstart/LanguageClickDelegate.h"
#include "NimbraPro/scenes/flowstart/LanguageSelectionDelegate.h"
#include "NimbraPro/scenes/review/RetakeProofDelegate.h"
#include "NimbraPro/server/BacksideProofRequireOrNotDelegate.h"
#include "NimbraPro/server/NSSocketFrameDelegate.h"
#include "NimbraPro/server/SocketManagerDelegate.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <memory>

namespace NimbraPro {

// Decides the camera configuration for the current service and proof mode, asks the back-side
// question, presents the consent, instruction and language sheets, runs the frame sockets and
// the verdicts of automatic capture, and hands a captured proof on.
class ProofCapturingViewModelImpl final :
    public ProofCapturingViewModel,
    public SocketManagerDelegate,
    public BacksideProofRequireOrNotDelegate,
    public VerificationStatusDelegate,
    public LanguageClickDelegate,
    public LanguageSelectionDelegate,
    public CameraInstructionShowDelegate,
    public NSSocketFrameDelegate,
    public RetakeProofDelegate
{
    Q_OBJECT
public:
    using Output = ProofCapturingOutput;

    ProofCapturingViewModelImpl(std::unique_ptr<ProofCapturingRouter> router,
        std::optional<VerificationModeType> proofSelectionMode, LanguageSelectionDelegate *delegate);
    ~ProofCapturingViewModelImpl() override;

    // Dereferences without a check, so the model must be built with a router that is not null.
    ProofCapturingRouter &router() const { return *m_router; }

    // Inputs.
    void screenWillAppear() override;
    void applyCaptureMode() override;
    void applyServiceConfiguration() override;
    void requestBackSideRequirement() override;
    void presentConsentIfNeeded() override;
    void runNextStepOnMain() override;
    void connectFrameSockets() override;
    void proofCaptured() override;
    QString instructionText() const override;
    QString addressInstructionText() const override;
    void frameServerSocketDisconnect() override;
    bool autoCaptureSupported() const override;
    void presentCameraInstructions() override;
    void presentFeedbackScreen() override;
    bool uploadOffered() const override;
    void uploadInstead() override;

    // RetakeProofDelegate (the preview): take the proof again, or go on with the back side.
    void retakeProof() override;
    void proceedToBackSide() override;

    // Automatic capture.
    void handleFrameServerMessage(const QString &text);
    // Not const because it does more than look up a text: the two blurred keys also ask the camera
    // to focus again.
    QString feedbackMessage(const QString &key);
    void appendAutoCaptureLog(const QString &text, const QString &key = QString());
    void sendAutoCaptureLogs();
    // Hands out the live list, which sendAutoCaptureLogs empties; copy it first if the lines are
    // needed after sending.
    const QStringList &autoCaptureLogsArray() const { return m_autoCaptureLogs; }
    // Runs from 0 to 2 between replies, since the third decline in a row empties the list again.
    int consecutiveLargeOvalDeclines() const { return int(m_continuousFalseFrameFace.size()); }
    bool isFaceKind() const;
    bool isFaceKindService() const;

    // The 0.3 s frame-server timer.
    void startFrameSendTimer() override;
    void stopFrameSendTimer() override;
    // Tells whether a timer object is held, not whether it is still valid, so the pointer has to
    // be emptied for this to turn false.
    bool frameSendTimerRunning() const { return bool(m_frameSendTimer); }

    // SocketManagerDelegate (the auto-capture socket).
    void socketDidReceive(const QString &text) override { handleFrameServerMessage(text); }
    void socketDidConnect() override;
    void socketDidDisconnect() override;
    void socketDidFail() override;
    // BacksideProofRequireOrNotDelegate
    void backsideProofRequired(bool required) override;
    // VerificationStatusDelegate
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;
    // LanguageClickDelegate (the consent sheet)
    void languageButtonClicked() override;
    void consentCancelled() override;
    void consentAccepted() override;
    // LanguageSelectionDelegate (the language scene)
    void languageSelected(const LanguageModelPtr &language) override;
    void languageScreenClosed() override;
    // CameraInstructionShowDelegate
    void cameraInstructionClosed() override;

private:
    void send(Output::Kind kind);
    void sendText(Output::Kind kind, const QString &text);
    void finishCaptureStep();
    void scheduleCaptureStart();
    void presentInstructionSheet();
    void routeToProofPreview();
    void storeImageProof();
    void storeVideoProof();
    void storeProof(VerificationModeType mode, const QImage &image);
    void finishWithStoredProof(const QByteArray &dataUri);
    void presentResultScene();
    void closeAutoCaptureSocket();
    void handleAcceptedFrame(const AutoCaptureMessages::Reply &reply);
    void handleWrongSide();
    void handleDeclinedFrame(const QString &errorKey);
    // The delay holds back only the request for the next frame; the text itself is shown at once.
    void showFeedback(const QString &key, double delaySeconds);
    // The confidence is only handed on with the saved frame; it does not decide whether the face
    // is large enough.
    void acceptedFaceFrame(double confidence);
    void declinedLargeOval(const QString &errorKey);
    void clearFaceSizes();
    QString documentName() const;
    QString selectedCountryName() const;

    std::unique_ptr<ProofCapturingRouter> m_router;
    SceneDelegate<LanguageSelectionDelegate> m_delegate;
    VerificationStatusRouting m_statusRouting;
    std::shared_ptr<Timer> m_frameSendTimer;
    // Holds at most 15 lines; the oldest one makes room for a new one.
    QStringList m_autoCaptureLogs;
    // Marks that a frame failed during the countdown. It gets one entry at most, and the next
    // frame accepted on the right side clears it.
    std::vector<bool> m_continuousFalseFrame;
    // Declines in a row while the oval is large. An accepted face frame clears it, and so does the
    // step back to the small oval.
    std::vector<bool> m_continuousFalseFrameFace;
    // Accepted frames whose face filled the large oval. A decline or a face that is too small
    // clears it.
    std::vector<bool> m_continuousTrueFrameFace;
    bool m_storingProof = false;
};

} // namespace NimbraPro
