#pragma once

#include <QPointer>

namespace NimbraPro {

class ViewController;

// Flags of the running verification that the flow-start scenes and the service scenes share.
extern bool isConsentGiven;         // the service accepted the user's consent
extern bool isVerificationFinished; // a scene ended the verification; the data-loading screen closes the kit
extern bool isClientUIEnabled;      // configs "altovel_customisation" or the set-up's client-UI feature

// Feature flags of the set-up's "settings"; each false until a set-up names it.
extern bool autoBackgroundChecks;               // "AUTO_BG_CHECKS"
extern bool whiteLabelSolutionEnabled;          // "SDK_WHITE_LABEL_SOLUTION"
extern bool consentScreenTextCustomizations;    // "ZUMQ_CONSENT_SCREEN_TEXT_CUSTOMIZATIONS"
extern bool altovelUIChangesEnabled;            // "AL_TOVEL_UI_CHANGES_SDK"
extern bool faceImageWithoutRealPersonEnabled;  // "SDK_FACE_IMAGE_WITHOUT_REAL_PERSON"
extern bool removeConsentScreenEnabled;         // "REMOVE_CONSENT_SCREEN_SDK"
extern bool disableFrameServerVideoFrames;      // "DISABLE_NS_VIDEO_FRAMES_SDK"

// The data-loading screen as it recorded itself when its view loaded, and its width then.
extern QPointer<ViewController> dataLoadingViewController;
extern double kitScreenWidth;

void resetFeatureFlags();
void resetFlowState();

} // namespace NimbraPro
