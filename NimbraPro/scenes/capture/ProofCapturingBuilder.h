#pragma once

#include "NimbraPro/core/VerificationModeType.h"

namespace NimbraPro {

class LanguageSelectionDelegate;
class NavigationController;
class ViewController;

// Builds the camera capture scene for the current service in `proofSelectionMode` on the
// kit's navigation controller; the caller pushes the controller it returns. `delegate` is
// told about a language chosen from the scene.
class ProofCapturingBuilder
{
public:
    static ViewController *build(NavigationController *navigationController, VerificationModeType proofSelectionMode,
        LanguageSelectionDelegate *delegate = nullptr);
};

} // namespace NimbraPro
