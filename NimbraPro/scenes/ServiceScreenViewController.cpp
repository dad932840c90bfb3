#include "ServiceScreenViewController.h"

#include "NimbraPro/scenes/flowstart/SelectLanguageScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingBuilder.h"

namespace NimbraPro {

void addConsentAndLanguageHooks(ServiceScreenFrame::Hooks &hooks, ViewController *screen,
    LanguageClickDelegate *consentAnswers, LanguageSelectionDelegate *languageAnswers,
    const SceneDelegate<LanguageSelectionDelegate> *passOnTo)
{
    hooks.presentConsentIfDue = [screen, consentAnswers] {
        return UserConsentTakingBuilder::presentIfDue(screen->navigationController(), consentAnswers) != nullptr;
    };
    hooks.buildLanguageScene = [screen, languageAnswers] {
        return SelectLanguageScreenBuilder::build(screen->navigationController(), languageAnswers);
    };
    hooks.passLanguageOn = [passOnTo](const LanguageModelPtr &language) {
        if (LanguageSelectionDelegate *next = passOnTo->get())
            next->languageSelected(language);
    };
}

} // namespace NimbraPro
