/*
 * Supplies the non-template parts of the service screens: the background and content column, and
 * the hooks through which a frame reaches the consent and language scenes.
 */
#include "ServiceScreenViewController.h"

#include "NimbraPro/scenes/flowstart/SelectLanguageScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingBuilder.h"

#include "NimbraPro/core/AppConfigAppearance.h"

#include <QVBoxLayout>

namespace NimbraPro {

QVBoxLayout *addStepContentColumn(ViewController *screen)
{
    screen->setAutoFillBackground(true);
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, baseBackgroundColor.value_or(QColor(Qt::white)));
    screen->setPalette(palette);

    auto *layout = new QVBoxLayout(screen);
    // A top inset of 44 gives a top margin of 114; the 70 leaves room for the step header.
    layout->setContentsMargins(24, screen->safeAreaInsets().top() + 70, 24, screen->safeAreaInsets().bottom() + 24);
    layout->setSpacing(12);
    return layout;
}

// Replaces these three hooks and leaves the others alone. The lambdas keep raw pointers, so the
// screen, both answer objects and `passOnTo` must outlive the hooks.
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
    // The delegate is looked up at call time, so a change made after installation counts and a
    // null one is skipped.
    hooks.passLanguageOn = [passOnTo](const LanguageModelPtr &language) {
        if (LanguageSelectionDelegate *next = passOnTo->get())
            next->languageSelected(language);
    };
}

} // namespace NimbraPro
