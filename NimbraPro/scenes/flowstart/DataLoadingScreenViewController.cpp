/*
 * Shows the waiting screen at the root of the kit, starts the view model and carries out the end
 * of the kit. The loader is either the client's animation or a native one, chosen by
 * clientLoaderWanted(). View model outputs arrive in handleOutput(). The self-dismiss output, the
 * confirmed swipe or window close, the failed-load alert and the quitting host all lead to
 * runSelfDismissSequence(), while the no-internet alert has its own ending; m_ending lets just one
 * of them through.
 */
#include "DataLoadingScreenViewController.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/IdleInhibitor.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/CancelAPIManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/LoaderView.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QLabel>
#include <QResizeEvent>

namespace NimbraPro {

namespace {

// Asked at each appearance as well as on load, because the flags can change in between;
// viewWillAppear() then removes a native loader that is no longer wanted.
bool clientLoaderWanted()
{
    return isClientUIEnabled || altovelCustomisation;
}

QColor loaderTextColour()
{
    return loaderTextColor.value_or(QColor(0x0D, 0x14, 0x28));
}

void styleWaitingLabel(QLabel *label)
{
    label->setText(DataLoadingScreenViewController::waitingText());
    label->setFont(bundleFont(QStringLiteral("Exo-Medium"), 18));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, loaderTextColour());
    label->setPalette(palette);
}

} // namespace

DataLoadingScreenViewController::DataLoadingScreenViewController(
    std::unique_ptr<DataLoadingScreenViewModel> viewModel, QWidget *parent)
    : ViewController(parent)
    , viewModel(std::move(viewModel))
{
    setObjectName(QLatin1String(ScreenId));
}

DataLoadingScreenViewController::~DataLoadingScreenViewController()
{
    // The timer, the monitoring and the observers refer to this controller and must not outlive
    // it. Observers normally go in viewWillDisappear(); removing them here too covers a screen
    // destroyed while still on show.
    stopTimer(m_gifTimer);
    stopNetworkMonitoring(this);
    // However the kit ended, the screen may lock again.
    IdleInhibitor::shared().setIdleTimerDisabled(false);
    NotificationCenter::defaultCenter().removeObservers(this);
}

QString DataLoadingScreenViewController::waitingText()
{
    return phraseText(QStringLiteral("2333"), loadingText);
}

// --- Views ---------------------------------------------------------------------

void DataLoadingScreenViewController::buildViews()
{
    loaderBackView = new QWidget(this);
    loaderBackView->setObjectName(QStringLiteral("loaderBackView"));

    loaderGifImageView = new ImageView(loaderBackView);
    loaderGifImageView->setObjectName(QStringLiteral("loaderGifImageView"));
    loaderGifImageView->setContentMode(ImageView::ContentMode::ScaleAspectFill);

    pleaseWaitLabelForCustom = new QLabel(loaderBackView);
    pleaseWaitLabelForCustom->setObjectName(QStringLiteral("pleaseWaitLabelForCustom"));
    pleaseWaitLabelForCustom->setWordWrap(true);

    secretKeyLabel = new QLabel(this);
    secretKeyLabel->setObjectName(QStringLiteral("secretKeyLabel"));
    secretKeyLabel->setAlignment(Qt::AlignCenter);
    secretKeyLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 11));
    QPalette palette = secretKeyLabel->palette();
    palette.setColor(QPalette::WindowText, loaderTextColour());
    secretKeyLabel->setPalette(palette);

    // A cover in the background colour over the whole screen. It stays hidden until
    // viewWillAppear() finds the verification finished, so the loader is not seen again while the
    // kit closes.
    viewOnIt = new QWidget(this);
    viewOnIt->setObjectName(QStringLiteral("viewOnIt"));
    if (baseBackgroundColor)
        ViewLayer::of(viewOnIt)->setBackgroundColor(*baseBackgroundColor);
    layoutLoader();
}

// Runs on each resize and layout pass, possibly before the views exist, hence the null checks. It
// computes everything from the current bounds, so repeated calls do no harm.
void DataLoadingScreenViewController::layoutLoader()
{
    const QRect bounds = rect();
    if (loaderBackView)
        loaderBackView->setGeometry(bounds);
    if (viewOnIt)
        viewOnIt->setGeometry(bounds);
    const int width = bounds.width();
    const int height = bounds.height();
    if (loaderGifImageView) {
        // At 400 by 800 the side is 200 and the image sits at (100, 200), its lower edge on the
        // centre line. QRect::bottom() is 399 there, one less than top plus height, so the label
        // starts at 409.
        const int side = width / 2;
        loaderGifImageView->setGeometry(width / 2 - side / 2, height / 2 - side, side, side);
        // The fallback is a child of the image view, so it takes the local rect and not the frame
        // in the screen.
        if (m_clientLoaderFallback)
            m_clientLoaderFallback->setGeometry(loaderGifImageView->rect());
        if (pleaseWaitLabelForCustom)
            pleaseWaitLabelForCustom->setGeometry(20, loaderGifImageView->geometry().bottom() + 10, width - 40, 50);
    }
    if (secretKeyLabel) {
        // With a height of 800 and a bottom inset of 34 the label starts at 736 and ends at 756,
        // ten pixels above the inset.
        const int bottom = height - safeAreaInsets().bottom();
        secretKeyLabel->setGeometry(20, bottom - 30, width - 40, 20);
    }
    if (!loaderBackView)
        return;
    // The loader and its label: a square of a third of the width above the centre.
    const double side = width / 3.0;
    // At 390 by 800 the side is 130 and the loader sits at (130, 270). The label below is 250 wide
    // around the centre, so it starts at x 70, and at y 410, because QRectF::bottom() is the true
    // edge.
    const QRectF loaderFrame(width / 2.0 - side / 2, height / 2.0 - side, side, side);
    // The native loader and its label are made later, in buildWebLoader(), and are found by their
    // tags since no member holds them. Before that the loop finds nothing to place.
    for (QWidget *child : loaderBackView->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (viewTag(child) == LoaderViewTag)
            child->setGeometry(loaderFrame.toRect());
        else if (viewTag(child) == LoaderLabelTag)
            child->setGeometry(QRectF(loaderFrame.center().x() - 125, loaderFrame.bottom() + 10, 250, 25).toRect());
    }
    if (viewOnIt)
        viewOnIt->raise();
}

void DataLoadingScreenViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutLoader();
}

void DataLoadingScreenViewController::viewDidLayoutSubviews()
{
    layoutLoader();
}

void DataLoadingScreenViewController::runClientLoader()
{
    // The animation is set on the next turn; the waiting text shows at once.
    MainQueue::async(this, [this] {
        if (!loaderGifImageView)
            return;
        // This method runs on load and again at each appearance. Without stopping the earlier
        // timer, two of them would advance the same m_gifFrame.
        stopTimer(m_gifTimer);
        const ImageTools::GifAnimation animation = ImageTools::loadGif(QLatin1String(ClientLoaderResource));
        if (animation.isEmpty()) {
            // Without the client's artwork the native loader stands in for it.
            if (!m_clientLoaderFallback) {
                m_clientLoaderFallback = new LoaderView(loaderGifImageView);
                m_clientLoaderFallback->setObjectName(QStringLiteral("clientLoaderFallback"));
            }
            m_clientLoaderFallback->setColorText(configuredLoaderColor);
            m_clientLoaderFallback->setGeometry(loaderGifImageView->rect());
            m_clientLoaderFallback->show();
            return;
        }
        m_gifFrame = 0;
        loaderGifImageView->setImage(animation.frames.first().image);
        // The first frame's delay sets the interval for the whole loop. A delay of 0 becomes 100
        // ms, which is 0.1 seconds for the timer.
        const int delayMs = animation.frames.first().delayMs > 0 ? animation.frames.first().delayMs : 100;
        QPointer<DataLoadingScreenViewController> self(this);
        // The callback keeps its own frames, because `animation` ends with this turn.
        m_gifTimer = Timer::scheduled(delayMs / 1000.0, true, [self, frames = animation.frames](Timer &) {
            if (!self || !self->loaderGifImageView)
                return;
            // Wraps at the end: three frames run 0, 1, 2, 0. The empty case returned above, so the
            // divisor is at least 1.
            self->m_gifFrame = (self->m_gifFrame + 1) % int(frames.size());
            self->loaderGifImageView->setImage(frames.at(self->m_gifFrame).image);
        });
    });
    if (pleaseWaitLabelForCustom) {
        styleWaitingLabel(pleaseWaitLabelForCustom);
        pleaseWaitLabelForCustom->show();
    }
}

void DataLoadingScreenViewController::stopClientLoader()
{
    stopTimer(m_gifTimer);
    if (loaderGifImageView)
        loaderGifImageView->setImage(QImage());
}

void DataLoadingScreenViewController::buildWebLoader()
{
    // This runs on a later turn than viewDidLoad(), so the views are checked again.
    if (!loaderBackView)
        return;
    if (loaderGifImageView)
        loaderGifImageView->hide();
    if (pleaseWaitLabelForCustom)
        pleaseWaitLabelForCustom->hide();
    setViewTag(loaderBackView, LoaderBackViewTag);

    auto *loader = new LoaderView(loaderBackView);
    loader->setObjectName(QStringLiteral("loaderView"));
    loader->setColorText(configuredLoaderColor);
    setViewTag(loader, LoaderViewTag);

    auto *label = new QLabel(loaderBackView);
    label->setObjectName(QStringLiteral("loaderLabel"));
    styleWaitingLabel(label);
    setViewTag(label, LoaderLabelTag);

    // Has to follow the tagging, since layoutLoader() recognises both widgets by their tags.
    layoutLoader();
    // Qt keeps a child added to an already visible parent hidden until it is shown explicitly.
    loader->show();
    label->show();
}

// --- Lifecycle -----------------------------------------------------------------

void DataLoadingScreenViewController::viewDidLoad()
{
    buildViews();
    if (baseBackgroundColor) {
        ViewLayer::of(loaderBackView)->setBackgroundColor(*baseBackgroundColor);
        layer()->setBackgroundColor(*baseBackgroundColor);
    }
    viewOnIt->hide();

    if (clientLoaderWanted()) {
        runClientLoader();
        loaderGifImageView->show();
    } else {
        loaderGifImageView->hide();
        pleaseWaitLabelForCustom->hide();
        MainQueue::async(this, [this] { buildWebLoader(); });
    }

    if (NavigationController *navigation = navigationController())
        navigation->setNavigationBarHidden(true);

    // Bound before start(), so that an output emitted during start() already reaches this screen.
    bindSceneOutput(*viewModel, this, [](DataLoadingScreenViewController &controller, DataLoadingScreenOutput output) {
        controller.handleOutput(output);
    });
    viewModel->start();

    startNetworkMonitoring(this);
    m_swipe = new SwipeGestureRecognizer(
        this, SwipeGestureRecognizer::Direction::Right, [this](GestureRecognizer &) { swipeRightGesture(); });
    UserDefaults::standard().set(QLatin1String(RetryClickedKey), false);

    dataLoadingViewController = this;
    // A view that has no width yet falls back to the device profile, so kitScreenWidth does not
    // become 0.
    kitScreenWidth = width() > 0 ? width() : DeviceProfile::current().width;
}

void DataLoadingScreenViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // A one-time request left by another step: the load runs again when the loader reappears, and
    // the flag is cleared so that the next appearance does not repeat it.
    if (refetchVerificationDetails) {
        viewModel->start();
        isConsentGiven = true;
        refetchVerificationDetails = false;
    }
    if (isVerificationFinished && viewOnIt)
        viewOnIt->show();
    IdleInhibitor::shared().setIdleTimerDisabled(true);

    if (clientLoaderWanted()) {
        runClientLoader();
        if (loaderGifImageView)
            loaderGifImageView->show();
        // A native loader made before the client's flag was known goes.
        if (loaderBackView) {
            // findChildren() returns a separate list, so deleting a child does not disturb the
            // loop.
            for (QWidget *child : loaderBackView->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (viewTag(child) == LoaderViewTag || viewTag(child) == LoaderLabelTag)
                    delete child;
            }
        }
    } else if (loaderBackView) {
        // The phrases may have arrived since the label was made.
        for (QLabel *label : loaderBackView->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (viewTag(label) == LoaderLabelTag)
                label->setText(waitingText());
        }
    }

    if (isVerificationFinished) {
        if (viewOnIt) {
            viewOnIt->show();
            viewOnIt->raise();
        }
        // Coming back to the loader after the verification has finished ends the kit. The end is
        // queued so that this appearance completes first.
        MainQueue::async(this, [this] { runSelfDismissSequence(); });
        IdleInhibitor::shared().setIdleTimerDisabled(false);
    } else {
        sendScreenLog();
        currentScreenId = QLatin1String(ScreenId);
        screenOpenTime = Clock::nowMs();
    }
    addObservers();
}

void DataLoadingScreenViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    removeObservers();
    // The animation rests while another step covers the loader; viewWillAppear() starts it again
    // from the first frame.
    stopClientLoader();
}

void DataLoadingScreenViewController::addObservers()
{
    // Added at each appearance (and removed at each disappearance), so they work again
    // when the screen is uncovered.
    removeObservers();
    AppLifecycle::shared(); // the source of the application notifications runs from here on
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The callbacks hold a bare `this`. They depend on removeObservers() at each disappearance and
    // on the same removal in the destructor.
    center.addObserver(
        QLatin1String(InternetConnectedNotification), this, [this](const Notification &) { internetConnectedAgain(); });
    center.addObserver(QLatin1String(InternetNotConnectedNotification), this,
        [this](const Notification &) { presentGeneralAlertInternetIssue(); });
    center.addObserver(QLatin1String(ApplicationWillTerminateNotification), this,
        [this](const Notification &) { callBackWillTerminate(); });
    center.addObserver(QLatin1String(ApplicationWillEnterForegroundNotification), this,
        [this](const Notification &) { callBackForeGround(); });
    center.addObserver(QLatin1String(ApplicationDidEnterBackgroundNotification), this,
        [this](const Notification &) { callBackBackground(); });
}

void DataLoadingScreenViewController::removeObservers()
{
    NotificationCenter::defaultCenter().removeObservers(this);
}

void DataLoadingScreenViewController::callBackWillTerminate()
{
    BehaviouralManager::shared().recordAppResumed();
    // Comes after the recording, so that the last event is there when the flush starts.
    BehaviouralManager::shared().flushEvents();
}

void DataLoadingScreenViewController::callBackForeGround()
{
    BehaviouralManager::shared().recordLifecycleEvent(QStringLiteral("on_resume"));
}

void DataLoadingScreenViewController::callBackBackground()
{
    BehaviouralManager::shared().recordLifecycleEvent(QStringLiteral("on_pause"));
}

// --- Outputs -------------------------------------------------------------------

void DataLoadingScreenViewController::handleOutput(DataLoadingScreenOutput output)
{
    switch (output) {
    case DataLoadingScreenOutput::dataLoaded:
        applyLanguageDirectionOnMain();
        return;
    case DataLoadingScreenOutput::selfDismiss:
        // Queued because the view model is emitting at this moment, and the sequence tears its
        // verification down; the emitting method returns first.
        MainQueue::async(this, [this] { runSelfDismissSequence(); });
        return;
    case DataLoadingScreenOutput::updateEncryptedKey:
        // The output carries no value: the text is read from the shared encryptedId, which has to
        // be set before the output is emitted.
        if (secretKeyLabel)
            secretKeyLabel->setText(encryptedId);
        return;
    case DataLoadingScreenOutput::loadingFailed:
        showLoadingFailed();
        return;
    }
}

void DataLoadingScreenViewController::showLoadingFailed()
{
    // Further failures add no second alert while the first one is held, and none appears once the
    // kit is ending.
    if (m_ending || m_loadingFailedAlert)
        return;
    setUserInteractionEnabled(true);
    // Nothing goes on from the loader without a usable reply: once the person has read the
    // alert, the kit ends, and however it ends the host hears of the error, not of a cancel.
    CompletionConfiguration::shared().setSomethingWentWrong();
    // An alert on show (no internet, whose Retry restarts nothing from here) would refuse this
    // one and leave the loader without a way out: it gives way to this one.
    if (auto *shown = qobject_cast<AlertController *>(presentedViewController()); shown && !shown->isBeingDismissed())
        shown->dismiss(false);
    QPointer<DataLoadingScreenViewController> self(this);
    m_loadingFailedAlert = showSomethingWentWrongAlert(this, [self](const AlertAction &) {
        if (!self || self->m_ending)
            return;
        // The end waits until the alert has finished handling its button. The screen may be gone
        // by then, so the pointer is tested again inside.
        MainQueue::async(self, [self] {
            if (self)
                self->runSelfDismissSequence();
        });
    });
}

// --- The end of the kit --------------------------------------------------------

void DataLoadingScreenViewController::runSelfDismissSequence()
{
    if (m_ending)
        return;
    // Set before any of the work, because tearing down and dismissing can set off other ways to
    // end. Those test this flag and do nothing, so the host is told once.
    m_ending = true;
    IdleInhibitor::shared().setIdleTimerDisabled(false);
    // The host hears last, with the kit gone: a host that starts again from its completion
    // gets a fresh kit, and nothing of this one runs after it.
    viewModel->tearDownVerification();
    dismissKit();
    // The view model is used after the dismissal, so this controller has to outlive the call to
    // dismissKit().
    viewModel->close();
}

void DataLoadingScreenViewController::dismissKit()
{
    ViewController *root = navigationController();
    // Outside a navigation controller the screen itself is what gets dismissed.
    if (!root)
        root = this;
    // Through the presenter, so that an alert on show goes with the kit.
    if (ViewController *presenter = root->presentingViewController())
        presenter->dismiss(false);
    else
        root->dismiss(false);
}

void DataLoadingScreenViewController::swipeRightGesture()
{
    // With isDravenkGlobal set, neither the swipe nor closing the window offers to cancel.
    if (isDravenkGlobal || m_ending)
        return;
    QPointer<DataLoadingScreenViewController> self(this);
    showCancelVerificationAlert(this, {}, [self] {
        MainQueue::async(self, [self] {
            if (self)
                self->runSelfDismissSequence();
        });
    });
}

void DataLoadingScreenViewController::hostWindowCloseRequested()
{
    // Closing the kit's window asks as the swipe does, over whatever step is on show; a
    // question already on show is answered first. An alert with one button is answered by the
    // close as by Escape: "Something went wrong" then ends the verification as its OK does.
    if (isDravenkGlobal || m_ending)
        return;
    // Climbs to the topmost controller: with a scene over the loader and an alert over that scene,
    // the loop stops at the alert. The question has to be presented from there, as the loader is
    // already presenting.
    ViewController *top = this;
    while (ViewController *presented = top->presentedViewController())
        top = presented;
    if (auto *alert = qobject_cast<AlertController *>(top)) {
        if (const QList<AlertAction> actions = alert->actions(); actions.size() == 1)
            alert->triggerAction(actions.first().title());
        return;
    }
    QPointer<DataLoadingScreenViewController> self(this);
    showCancelVerificationAlert(top, {}, [self] {
        MainQueue::async(self, [self] {
            if (self)
                self->runSelfDismissSequence();
        });
    });
}

void DataLoadingScreenViewController::hostApplicationQuitting()
{
    // No question asked: the host is going, and hears once what the person last saw (a
    // cancellation until a step showed a verdict or an error). The service hears of a
    // cancellation before the host's loop ends.
    if (m_ending)
        return;
    // Called directly and not through the main queue as elsewhere, since the host's loop may end
    // before a queued turn runs.
    runSelfDismissSequence();
    CancelAPIManager::shared().awaitCancellation(CancelAPIManager::QuitWaitSeconds);
}

void DataLoadingScreenViewController::presentGeneralAlertInternetIssue()
{
    QPointer<DataLoadingScreenViewController> self(this);
    // The kit may begin to end between the notification and this turn, so m_ending is read inside
    // the queued call.
    MainQueue::async(this, [self] {
        if (!self || self->m_ending)
            return;
        showInternetIssueAlert(
            self,
            [self] {
                if (!self)
                    return;
                NavigationController *navigation = self->navigationController();
                // Retry loads again only if previousViewController() gives a loading screen. In
                // the other cases it just records the retry and resumes the monitoring, leaving
                // the step on show as it is.
                if (qobject_cast<DataLoadingScreenViewController *>(previousViewController(navigation)))
                    self->viewModel->start();
                UserDefaults::standard().set(QLatin1String(RetryClickedKey), true);
                requestInternetCheckingPopUp(true);
                startNetworkMonitoring(self);
            },
            [self] {
                if (!self || self->m_ending)
                    return;
                // Takes the same guard as runSelfDismissSequence() but does not call it, because
                // that one finishes with close() while this ending hands over a payload of its
                // own.
                self->m_ending = true;
                // The alert stored the no-internet payload; the host gets it without a cancel,
                // last, once the kit is gone.
                const QVariantMap payload = CompletionConfiguration::shared().completionDictionaryData;
                // The payload was copied beforehand, so changes to the shared configuration during
                // the tear-down cannot alter what the host receives.
                self->viewModel->tearDownVerification();
                self->dismissKit();
                UserDefaults::standard().set(QLatin1String(RetryClickedKey), false);
                self->viewModel->callCompletion(payload);
            });
    });
}

} // namespace NimbraPro
