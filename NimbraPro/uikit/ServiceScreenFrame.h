#pragma once

#include "StepperView.h"

#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace NimbraPro {

// What every service screen does around its own content, in one place:
//   - consent if due: presented over the screen, which takes no touches until it is answered;
//     again when a retried connection comes back ("InternetCheckingPopUp");
//   - the language chosen from the consent passed back along the delegate chain;
//   - the step header (back and help) once the top safe area is known;
//   - back (header, or a right swipe on screens that have one): the screen's own way back,
//     else the cancel question;
//   - the internet-issue alert when the network goes ("InternetNotConnected"): retry
//     restarts the monitoring, exit leaves the verification;
//   - the screen log and the poller's delegate role while the screen is shown.
// The screen calls the lifecycle members from its own, and answers the consent and language
// scenes through the members of the same names. The scenes the frame opens (consent,
// language, help) come from the screen's hooks: the kit's controls do not know the scenes.
class ServiceScreenFrame : public QObject, public StepperViewDelegate
{
    Q_OBJECT
public:
    struct Hooks
    {
        // Presents the consent scene when consent is due; whether it did (or one is showing).
        std::function<bool()> presentConsentIfDue;
        // The language scene, opened from the consent; the frame presents it.
        std::function<ViewController *()> buildLanguageScene;
        // Passes a chosen language on to the screen's own language delegate, if any.
        std::function<void(const LanguageModelPtr &)> passLanguageOn;
        // The help of the step header (the feedback scene).
        std::function<void()> help;
        // The screen's own way back; false leaves it to the cancel question.
        std::function<bool()> goBack;
        // Whether the screen is the first step of its service (no way back but cancelling).
        std::function<bool()> isFirstStepOfService;
        // The screen's status delegate (its view model), which takes the poller's role.
        std::function<VerificationStatusDelegate *()> statusDelegate;
        // The person leaves the verification from this screen (the cancel question confirmed, the
        // internet alert's Exit): what the screen still waits for is given up at once.
        std::function<void()> leaving;
        // Whether a right swipe on the screen goes back; screens without one leave it false.
        bool backSwipe = true;
    };

    // `screenId` is the name the screen log knows the screen by.
    ServiceScreenFrame(ViewController *screen, const QString &screenId, Hooks hooks);
    ~ServiceScreenFrame() override;

    ViewController *screen() const { return m_screen; }
    QString screenId() const { return m_screenId; }
    StepperView *stepper() const { return m_stepper; }
    SwipeGestureRecognizer *backSwipe() const { return m_backSwipe; }
    AlertController *internetAlert() const { return m_internetAlert; }

    // From the screen's lifecycle.
    void viewDidLoad();
    void viewWillAppear();
    void viewWillDisappear();
    // For a screen that logs its leaving too: the screen log of the time it was shown, and the
    // screen before it current again.
    void logScreenLeft();
    void viewDidLayoutSubviews();

    // Consent, when due; the screen takes no input while it shows. Whether consent shows.
    bool presentConsentIfDue();
    // Consent scene answers.
    void languageButtonClicked();
    void consentCancelled();
    void consentAccepted();
    // Language scene answers: a chosen language becomes the kit's, goes on down the chain and
    // the screen leaves the stack (the flow starts again with the set-up in that language).
    void languageSelected(const LanguageModelPtr &language);
    void languageScreenClosed();

    // Back from the header or a right swipe.
    void backAction();
    // The user confirmed cancelling: the cancelled payload, then back to the data-loading
    // screen, which closes the kit.
    void cancelVerification();
    // Leaves the verification with the payload already stored (the no-internet exit).
    void leaveVerification();
    // The internet-issue alert (one at a time).
    void showInternetIssue();

    // StepperViewDelegate
    void backButtonTapped() override { backAction(); }
    void helpButtonTapped() override;

private:
    QPointer<ViewController> m_screen;
    QString m_screenId;
    Hooks m_hooks;
    QPointer<StepperView> m_stepper;
    QPointer<SwipeGestureRecognizer> m_backSwipe;
    QPointer<AlertController> m_internetAlert;
};

// The user confirmed cancelling on `screen`: the cancelled payload, then back to the
// data-loading screen, which closes the kit (a presented screen is dismissed first).
void cancelVerificationFrom(ViewController *screen);
// Leaves the verification from `screen` with the payload already stored.
void leaveVerificationFrom(ViewController *screen);

} // namespace NimbraPro
