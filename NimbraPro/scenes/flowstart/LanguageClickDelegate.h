#pragma once

namespace NimbraPro {

// How the consent scene answers the scene that presented it.
class LanguageClickDelegate
{
public:
    virtual ~LanguageClickDelegate() = default;
    virtual void languageButtonClicked() = 0;
    virtual void consentCancelled() = 0;
    virtual void consentAccepted() = 0;
};

} // namespace NimbraPro
