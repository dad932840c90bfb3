#pragma once

#include "NimbraPro/core/SelectedProofModel.h"
#include "NimbraPro/core/VerificationModeType.h"
#include "NimbraPro/platform/Scene.h"

namespace NimbraPro {

class RetakeProofDelegate;

// Holds the upload scene's navigation controller (weakly); its steps are the proof preview
// and, for address services that may also be captured, the capture scene.
class UploadProofRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // Pushes the preview of a picked proof (animated).
    void showProofPreview(const SelectedProofModelPtr &proof, RetakeProofDelegate *delegate) const;
    // Pushes the capture scene in `mode` (animated).
    void pushProofCapturing(VerificationModeType mode) const;
};

} // namespace NimbraPro
