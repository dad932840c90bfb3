#pragma once

#include "NimbraPro/core/SelectedProofModel.h"

#include <QString>
#include <optional>

namespace NimbraPro {

class NavigationController;
class RetakeProofDelegate;
class ViewController;

// Builds the proof-preview scene for a captured or picked proof; the caller pushes the
// controller it returns (animated). `delegate` (held weakly) is asked for a retake or for the
// back side; `isAutoCapture` is true for automatic capture, false for the capture button and
// none for a picked file; `resultMessageML` is the capture's message about the accepted frame
// (empty for a picked file).
class ProofPreviewBuilder
{
public:
    static ViewController *build(NavigationController *navigationController,
        const SelectedProofModelPtr &selectedProofModel, RetakeProofDelegate *delegate,
        std::optional<bool> isAutoCapture, const QString &resultMessageML);
};

} // namespace NimbraPro
