#pragma once

#include "NimbraPro/core/SelectedProofModel.h"
#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

namespace NimbraPro {

class CameraInstructionShowDelegate;
class LanguageClickDelegate;
class LanguageSelectionDelegate;
class ProofCapturingViewModelImpl;

// The steps the capture scene opens.
class ProofCapturingRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // The consent sheet over the screen when consent is due; whether it is showing.
    bool presentConsentIfDue(LanguageClickDelegate *delegate) const;
    void presentLanguageScene(LanguageSelectionDelegate *delegate) const;
    void presentCameraInstruction(bool isUserInitiated, CameraInstructionShowDelegate *delegate) const;
    void presentFeedbackScreen() const;
    // The captured proof to the preview (pushed, animated).
    void showProofPreview(const SelectedProofModelPtr &proof, ProofCapturingViewModelImpl *retakeDelegate,
        bool isAutoCapture, const QString &resultMessage) const;
    // The upload-proof scene in place of the camera (pushed, animated).
    void showUploadProof() const;
    // The result scene after a stored proof (presented, not animated).
    void presentResult() const;
    VerificationStatusRoutes statusRoutes() const;
};

} // namespace NimbraPro
