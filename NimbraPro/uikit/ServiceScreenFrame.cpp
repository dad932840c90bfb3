/*
 * Gives a service screen its common behaviour: the screen forwards its life-cycle events and
 * button taps here, and the hooks supply what differs between screens, such as the consent, the
 * way back and the language screen. Appearing renews the notification observers and moves the
 * screen ids and open time, which are shared with the other screens, on to this one. Offline
 * reports and due consents arrive as notifications and are handled on the main queue. The ways out
 * of the flow end in leaveVerificationFrom; cancelling stores the cancelled result first.
 */
#include "ServiceScreenFrame.h"

#include "NetworkMonitor.h"
#include "ViewControllerAlerts.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/PollingManager.h"

namespace NimbraPro {

// The screen becomes the QObject parent, so the frame is deleted with it and needs no other owner.
ServiceScreenFrame::ServiceScreenFrame(ViewController *screen, const QString &screenId, Hooks hooks)
    : QObject(screen)
    , m_screen(screen)
    , m_screenId(screenId)
    , m_hooks(std::move(hooks))
{ }

ServiceScreenFrame::~ServiceScreenFrame()
{
    // The registered callbacks capture this frame, so none may remain once it is gone.
    NotificationCenter::defaultCenter().removeObservers(this);
}

void ServiceScreenFrame::viewDidLoad()
{
    if (!m_screen)
        return;
    if (m_hooks.backSwipe) {
        m_backSwipe = new SwipeGestureRecognizer(
            m_screen, SwipeGestureRecognizer::Direction::Right, [this](GestureRecognizer &) { backAction(); });
    }
    // Covers the time from loading to the first appearance, when viewWillAppear replaces it. It is
    // registered before monitoring starts, so that an early offline report is heard.
    NotificationCenter::defaultCenter().addObserver(QLatin1String(InternetNotConnectedNotification), this,
        [this](const Notification &) { MainQueue::async(this, [this] { showInternetIssue(); }); });
    startNetworkMonitoring(m_screen);
}

void ServiceScreenFrame::viewWillAppear()
{
    if (m_hooks.statusDelegate) {
        if (VerificationStatusDelegate *delegate = m_hooks.statusDelegate())
            PollingManager::shared().delegate = delegate;
    }
    // Observed while shown (not from loading on), so the screen reacts again when it comes
    // back and a screen covered by another raises no alert of its own.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Without this the observer from viewDidLoad would remain beside the new one and each offline
    // report would be handled twice.
    center.removeObservers(this);
    center.addObserver(QLatin1String(InternetCheckingPopUpNotification), this,
        [this](const Notification &) { MainQueue::async(this, [this] { presentConsentIfDue(); }); });
    center.addObserver(QLatin1String(InternetNotConnectedNotification), this,
        [this](const Notification &) { MainQueue::async(this, [this] { showInternetIssue(); }); });
    // The order matters: the log goes out while currentScreenId and screenOpenTime still describe
    // the screen being left. Going from A to B, previousScreenId becomes A, the log is sent, and
    // only then does currentScreenId become B.
    previousScreenId = currentScreenId;
    sendScreenLog();
    currentScreenId = m_screenId;
    screenOpenTime = Clock::nowMs();
}

void ServiceScreenFrame::viewWillDisappear()
{
    NotificationCenter::defaultCenter().removeObservers(this);
}

// The reverse of the switch in viewWillAppear: after the log for this screen, the id stored on
// arrival becomes current again and the clock restarts.
void ServiceScreenFrame::logScreenLeft()
{
    sendScreenLog();
    currentScreenId = previousScreenId;
    screenOpenTime = Clock::nowMs();
}

void ServiceScreenFrame::viewDidLayoutSubviews()
{
    // Layout runs many times, so the stepper is installed once, and not before the top safe-area
    // inset is known to be above 0.
    if (!m_screen || m_stepper || m_screen->safeAreaInsets().top() <= 0)
        return;
    m_stepper = StepperView::install(m_screen, this);
    // A screen without this hook counts as the first step.
    const bool firstStep = !m_hooks.isFirstStepOfService || m_hooks.isFirstStepOfService();
    if (firstStep && isDravenkGlobal) {
        // The flow may not be left from its first step: no way back shown.
        if (m_stepper->backButtonView)
            m_stepper->backButtonView->hide();
        if (m_stepper->leadingConstraintLabel)
            m_stepper->leadingConstraintLabel->setConstant(0);
    }
}

// True only when the hook presented a consent. The screen then ignores input until consentAccepted
// enables it again.
bool ServiceScreenFrame::presentConsentIfDue()
{
    if (!m_screen || !m_hooks.presentConsentIfDue || !m_hooks.presentConsentIfDue())
        return false;
    setUserInteractionEnabled(m_screen, false);
    return true;
}

void ServiceScreenFrame::languageButtonClicked()
{
    MainQueue::asyncAfter(0.05, this, [this] {
        if (!m_screen || !m_hooks.buildLanguageScene)
            return;
        // The screen and the hook are checked after the delay, as the screen may have gone in the
        // meantime.
        if (ViewController *language = m_hooks.buildLanguageScene())
            presentAfterDismissingAlert(m_screen->navigationController(), language, true);
    });
}

void ServiceScreenFrame::consentCancelled()
{
    // The consent screen stored the cancelled payload when it opened.
    leaveVerification();
}

void ServiceScreenFrame::consentAccepted()
{
    if (m_screen)
        setUserInteractionEnabled(m_screen, true);
}

// With no language the selection is left alone, but the hook is still called and the language
// screen still popped.
void ServiceScreenFrame::languageSelected(const LanguageModelPtr &language)
{
    if (language) {
        selectedLanguage = language;
        languageCode = language->isoCode;
    }
    QPointer<ServiceScreenFrame> self = this;
    if (m_hooks.passLanguageOn)
        m_hooks.passLanguageOn(language);
    // The hook may lead to this frame being deleted, so the guard is tested before any member is
    // touched.
    if (!self || !m_screen)
        return;
    if (NavigationController *navigation = m_screen->navigationController())
        navigation->popViewController(false);
}

void ServiceScreenFrame::languageScreenClosed()
{
    presentConsentIfDue();
}

void ServiceScreenFrame::backAction()
{
    if (!m_screen)
        return;
    // The hook comes first: when it returns true it has handled the step back and no question is
    // asked.
    if (m_hooks.goBack && m_hooks.goBack())
        return;
    if (isDravenkGlobal)
        return; // the host keeps the user in the flow
    QPointer<ServiceScreenFrame> self = this;
    showCancelVerificationAlert(m_screen, {}, [self] {
        if (self)
            self->cancelVerification();
    });
}

void cancelVerificationFrom(ViewController *screen)
{
    // Stored before leaving, so the cancelled result is in place by the time the data loading
    // screen is back.
    CompletionConfiguration::shared().setCancelled();
    leaveVerificationFrom(screen);
}

void leaveVerificationFrom(ViewController *screen)
{
    isVerificationFinished = true;
    // A presented step goes first, so that the navigation stack shows again. A step waiting to
    // be shown after it (a result the end of the services opened while a polled status had
    // already opened this one) would cover the way back: it never comes.
    if (screen && !screen->navigationController() && screen->presentingViewController()) {
        ViewController *presenter = screen->presentingViewController();
        presenter->dropWaitingPresentations();
        // Through its presenter, so that the step goes with a question or sheet it shows.
        presenter->dismiss(false, [] { NavigationManager::shared().returnToDataLoadingScreen(); });
        // The return to the loading screen is the dismissal's completion, so falling through would
        // run it twice.
        return;
    }
    NavigationManager::shared().returnToDataLoadingScreen();
}

void ServiceScreenFrame::cancelVerification()
{
    if (m_hooks.leaving)
        m_hooks.leaving();
    cancelVerificationFrom(m_screen);
}

// Differs from cancelVerification in that it stores no cancelled result.
void ServiceScreenFrame::leaveVerification()
{
    if (m_hooks.leaving)
        m_hooks.leaving();
    leaveVerificationFrom(m_screen);
}

void ServiceScreenFrame::showInternetIssue()
{
    // While an alert is held, further offline reports are ignored, so alerts do not pile up.
    if (!m_screen || m_internetAlert)
        return;
    QPointer<ServiceScreenFrame> self = this;
    // The first choice restarts the monitoring, which can report a lost connection again; the
    // second leaves the verification. Both check the guard, since the frame may be gone when the
    // user answers.
    m_internetAlert = showInternetIssueAlert(
        m_screen,
        [self] {
            if (self && self->m_screen)
                startNetworkMonitoring(self->m_screen);
        },
        [self] {
            if (self)
                self->leaveVerification();
        });
}

void ServiceScreenFrame::helpButtonTapped()
{
    if (m_hooks.help)
        m_hooks.help();
}

} // namespace NimbraPro
