/*
 * Opens the scenes that can follow or cover the camera. Each step runs inside navigate, which
 * hands it the navigation controller to build on. The language, instruction, feedback and result
 * scenes go through presentAfterDismissingAlert, while the proof preview and the upload scene are
 * pushed onto the stack.
 */
#include "ProofCapturingRouter.h"

#include "CameraInstructionBuilder.h"
#include "ProofCapturingViewModelImpl.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/flowstart/SelectLanguageScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingBuilder.h"
#include "NimbraPro/scenes/outcome/ResultBuilder.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/scenes/review/ProofPreviewBuilder.h"
#include "NimbraPro/scenes/review/UploadProofBuilder.h"

namespace NimbraPro {

bool ProofCapturingRouter::presentConsentIfDue(LanguageClickDelegate *delegate) const
{
    // Stays false when navigate does not run the step or presentIfDue gives no sheet, so the
    // caller can read false as "nothing is covering the camera". The step writes to this local by
    // reference and so has to finish before navigate returns.
    bool shown = false;
    navigate([&](NavigationController &navigation) {
        shown = UserConsentTakingBuilder::presentIfDue(&navigation, delegate) != nullptr;
    });
    return shown;
}

void ProofCapturingRouter::presentLanguageScene(LanguageSelectionDelegate *delegate) const
{
    navigate([delegate](NavigationController &navigation) {
        presentAfterDismissingAlert(&navigation, SelectLanguageScreenBuilder::build(&navigation, delegate), true);
    });
}

void ProofCapturingRouter::presentCameraInstruction(bool isUserInitiated, CameraInstructionShowDelegate *delegate) const
{
    navigate([isUserInitiated, delegate](NavigationController &navigation) {
        ViewController *sheet = CameraInstructionBuilder::build(&navigation, isUserInitiated, delegate);
        // Set before the next call, because that call already presents the sheet.
        sheet->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverCurrentContext);
        presentAfterDismissingAlert(&navigation, sheet, true);
    });
}

void ProofCapturingRouter::presentFeedbackScreen() const
{
    navigate([](NavigationController &navigation) {
        ViewController *sheet = UserFeedBackBuilder::build(&navigation);
        sheet->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverCurrentContext);
        presentAfterDismissingAlert(&navigation, sheet, false);
    });
}

void ProofCapturingRouter::showProofPreview(const SelectedProofModelPtr &proof,
    ProofCapturingViewModelImpl *retakeDelegate, bool isAutoCapture, const QString &resultMessage) const
{
    // Without a proof nothing is pushed and the user stays on the camera.
    if (!proof)
        return;
    // The captures are references to the caller's arguments, so this step must not be stored or
    // queued for later.
    navigate([&](NavigationController &navigation) {
        navigation.pushViewController(
            ProofPreviewBuilder::build(&navigation, proof, retakeDelegate, isAutoCapture, resultMessage), true);
    });
}

void ProofCapturingRouter::showUploadProof() const
{
    navigate([](NavigationController &navigation) {
        navigation.pushViewController(UploadProofBuilder::build(&navigation, nullptr), true);
    });
}

void ProofCapturingRouter::presentResult() const
{
    navigate([](NavigationController &navigation) {
        presentAfterDismissingAlert(&navigation,
            ResultBuilder::build(&navigation, QString(), nullptr, false, std::nullopt, nullptr, nullptr), false);
    });
}

VerificationStatusRoutes ProofCapturingRouter::statusRoutes() const
{
    // Hands out routes for the caller to use later, so it passes the navigationController member
    // on instead of opening anything through navigate.
    return defaultVerificationStatusRoutes(navigationController);
}

} // namespace NimbraPro
