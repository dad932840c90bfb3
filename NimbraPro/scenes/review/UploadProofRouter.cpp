/*
 * Builds the proof preview or the capture scene with the same navigation controller it is then
 * pushed on; both steps run inside navigate, which hands that controller to the lambda.
 */
#include "UploadProofRouter.h"

#include "ProofPreviewBuilder.h"

#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/capture/ProofCapturingBuilder.h"

namespace NimbraPro {

void UploadProofRouter::showProofPreview(const SelectedProofModelPtr &proof, RetakeProofDelegate *delegate) const
{
    // Capturing by reference relies on navigate running the lambda before it returns.
    navigate([&](NavigationController &navigation) {
        navigation.pushViewController(
            ProofPreviewBuilder::build(&navigation, proof, delegate, std::nullopt, QString()), true);
    });
}

void UploadProofRouter::pushProofCapturing(VerificationModeType mode) const
{
    navigate([mode](NavigationController &navigation) {
        navigation.pushViewController(ProofCapturingBuilder::build(&navigation, mode), true);
    });
}

} // namespace NimbraPro
