#pragma once

#include "NimbraPro/platform/Scene.h"

namespace NimbraPro {

// What the consent view model reports to its screen.
enum class UserConsentTakingOutput {
    updateUI, // refresh the texts and titles
    dismissSelf, // dismiss the screen, not animated
    consentFailed, // the consent was not recorded: take touches again and tell the user
};

// The inputs of the consent view model.
class UserConsentTakingViewModelInput
{
public:
    virtual ~UserConsentTakingViewModelInput() = default;
    // Stores the cancelled payload for the host and asks the screen for its texts.
    virtual void start() = 0;
    // Posts the user's consent to the service.
    virtual void acceptConsent() = 0;
    // The user asked for another language.
    virtual void languageTapped() = 0;
    // The user cancelled the verification from the consent screen.
    virtual void cancelConsent() = 0;
};

class UserConsentTakingViewModel :
    public SceneViewModel<UserConsentTakingOutput>,
    public UserConsentTakingViewModelInput
{ };

} // namespace NimbraPro
