#pragma once

#include <QPointer>

namespace NimbraPro {

class ViewController;

struct FlowState
{
    // Flags of the running verification that the flow-start scenes and the service scenes share.
    bool isConsentGiven = false; // the service accepted the user's consent
    bool isVerificationFinished = false; // a scene ended the verification; the data-loading screen closes the kit
    bool isClientUIEnabled = false; // configs "altovel_customisation" or the set-up's client-UI feature
    bool changeNumberUsed = false; // the code screen's change-number button was used once

    // Feature flags of the set-up's "settings"; each false until a set-up names it.
    struct FeatureFlags
    {
        bool autoBackgroundChecks = false; // "AUTO_BG_CHECKS"
        bool whiteLabelSolutionEnabled = false; // "SDK_WHITE_LABEL_SOLUTION"
        bool consentScreenTextCustomizations = false; // "ZUMQ_CONSENT_SCREEN_TEXT_CUSTOMIZATIONS"
        bool altovelUIChangesEnabled = false; // "AL_TOVEL_UI_CHANGES_SDK"
        bool faceImageWithoutRealPersonEnabled = false; // "SDK_FACE_IMAGE_WITHOUT_REAL_PERSON"
        bool removeConsentScreenEnabled = false; // "REMOVE_CONSENT_SCREEN_SDK"
        bool disableFrameServerVideoFrames = false; // "DISABLE_NS_VIDEO_FRAMES_SDK"
    } featureFlags;

    // The data-loading screen as it recorded itself when its view loaded, and its width then.
    QPointer<ViewController> dataLoadingViewController;
    double kitScreenWidth = 0;
};
extern FlowState flowState;

inline bool &isConsentGiven = flowState.isConsentGiven;
inline bool &isVerificationFinished = flowState.isVerificationFinished;
inline bool &isClientUIEnabled = flowState.isClientUIEnabled;
inline bool &changeNumberUsed = flowState.changeNumberUsed;
inline bool &autoBackgroundChecks = flowState.featureFlags.autoBackgroundChecks;
inline bool &whiteLabelSolutionEnabled = flowState.featureFlags.whiteLabelSolutionEnabled;
inline bool &consentScreenTextCustomizations = flowState.featureFlags.consentScreenTextCustomizations;
inline bool &altovelUIChangesEnabled = flowState.featureFlags.altovelUIChangesEnabled;
inline bool &faceImageWithoutRealPersonEnabled = flowState.featureFlags.faceImageWithoutRealPersonEnabled;
inline bool &removeConsentScreenEnabled = flowState.featureFlags.removeConsentScreenEnabled;
inline bool &disableFrameServerVideoFrames = flowState.featureFlags.disableFrameServerVideoFrames;
inline QPointer<ViewController> &dataLoadingViewController = flowState.dataLoadingViewController;
inline double &kitScreenWidth = flowState.kitScreenWidth;

// Whether the person's consent is still due in this verification: not given yet, and the
// set-up does not remove the consent screen. While it is, nothing of theirs is captured,
// analysed or sent: the capture paths and the requests and sockets that carry frames, proofs,
// typed codes, form values and answers ask here first.
bool consentDue();

// Put the feature flags, or the whole flow state, back to their defaults.
void resetFeatureFlags();
void resetFlowState();

} // namespace NimbraPro
