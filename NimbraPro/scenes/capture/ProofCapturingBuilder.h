#pragma once

#include "NimbraPro/core/VerificationModeType.h"

namespace NimbraPro {

class LanguageSelectionDelegate;
class NavigationController;
class ViewController;

// Builds the camera capture scene for the current service in `proofSelectionMode` on the
// kit's navigation controller; the caller pushes the controller it returns. `delegate` is
// told about a language chosen from the scene.
// This version of the kit shows a placeholder screen that names the step and offers cancel.
class ProofCapturingBuilder
{
public:
    static ViewController *build(NavigationController *navigationController, VerificationModeType proofSelectionMode,
        LanguageSelectionDelegate *delegate = nullptr);
};

} // namespace NimbraPro
