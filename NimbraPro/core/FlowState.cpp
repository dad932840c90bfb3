#include "FlowState.h"

#include "NimbraPro/platform/ViewController.h"

namespace NimbraPro {

bool isConsentGiven = false;
bool isVerificationFinished = false;
bool isClientUIEnabled = false;

bool autoBackgroundChecks = false;
bool whiteLabelSolutionEnabled = false;
bool consentScreenTextCustomizations = false;
bool altovelUIChangesEnabled = false;
bool faceImageWithoutRealPersonEnabled = false;
bool removeConsentScreenEnabled = false;
bool disableFrameServerVideoFrames = false;

QPointer<ViewController> dataLoadingViewController;
double kitScreenWidth = 0;

void resetFeatureFlags()
{
    autoBackgroundChecks = false;
    whiteLabelSolutionEnabled = false;
    consentScreenTextCustomizations = false;
    altovelUIChangesEnabled = false;
    faceImageWithoutRealPersonEnabled = false;
    removeConsentScreenEnabled = false;
    disableFrameServerVideoFrames = false;
}

void resetFlowState()
{
    isConsentGiven = false;
    isVerificationFinished = false;
    isClientUIEnabled = false;
    resetFeatureFlags();
    dataLoadingViewController.clear();
    kitScreenWidth = 0;
}

} // namespace NimbraPro
