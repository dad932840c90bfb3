/*
 * Shows the service's page under a native loader and turns the page's navigations into steps of
 * the verification. viewDidLoad builds the views and connects the delegate and the outputs before
 * it starts the view model, whose answers arrive in handleOutput. decidePolicy judges each
 * navigation, and work that leaves the screen is put on the main queue so that the web view gets
 * its answer first. The loader is either a GIF or a LoaderView, depending on two global flags. The
 * web view is given up when the screen disappears, so the methods that use it later check it for
 * null.
 */
#include "EKYCViewController.h"

#include "DataLoadingScreenViewController.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/UrlOpener.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/uikit/LoaderView.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QLabel>

namespace NimbraPro {

namespace {

bool clientLoaderWanted()
{
    return isClientUIEnabled || altovelCustomisation;
}

// Used for the labels of both loaders. Text and colour are read at the time of the call, so
// styling a label again picks up a changed language or colour.
void styleWaitingLabel(QLabel *label)
{
    label->setText(EKYCViewController::waitingText());
    label->setFont(bundleFont(QStringLiteral("Exo-Medium"), 18));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, loaderTextColor.value_or(QColor(0x0D, 0x14, 0x28)));
    label->setPalette(palette);
}

} // namespace

EKYCViewController::EKYCViewController(std::unique_ptr<EKYCViewModelImpl> viewModel, QWidget *parent)
    : ViewController(parent)
    , m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("EKYCViewController"));
}

// Qt deletes child widgets in the base class destructor, after this class's members are gone. The
// delegate is therefore cleared here, so that the web view can't call back into a half-destroyed
// screen.
EKYCViewController::~EKYCViewController()
{
    stopTimer(m_gifTimer);
    if (webView)
        webView->setNavigationDelegate(nullptr);
}

QString EKYCViewController::waitingText()
{
    return phraseText(QStringLiteral("2333"), loadingText);
}

void EKYCViewController::viewDidLoad()
{
    currentViewController = this;
    buildViews();
    webView->setNavigationDelegate(this);
    bindSceneOutput(
        *m_viewModel, this, [](EKYCViewController &screen, const EKYCOutput &output) { screen.handleOutput(output); });
    setupLoader();
    m_swipe = new SwipeGestureRecognizer(this, SwipeGestureRecognizer::Direction::Right,
        [this](GestureRecognizer &) { swipeRightGestureWithGesture(); });
    // Comes last because start() emits the page address or the failure, and handleOutput works on
    // the web view and the loader container built above.
    m_viewModel->start();
}

void EKYCViewController::buildViews()
{
    webView = WebView::create(this);
    webView->setObjectName(QStringLiteral("webView"));

    loaderContainerView = new NimbraExtendedUIView(this);
    loaderContainerView->setObjectName(QStringLiteral("loaderContainerView"));
    loaderGifImageView = new ImageView(loaderContainerView);
    loaderGifImageView->setObjectName(QStringLiteral("loaderGifImageView"));
    loaderGifImageView->setContentMode(ImageView::ContentMode::ScaleAspectFill);
    labelLoading = new QLabel(loaderContainerView);
    labelLoading->setObjectName(QStringLiteral("labelLoading"));
    labelLoading->setWordWrap(true);
    layoutLoader();
}

void EKYCViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutLoader();
}

// Runs from buildViews, from each resize and from buildWebLoader. A resize can come before the
// views exist or after the web view was detached, hence the separate null checks.
void EKYCViewController::layoutLoader()
{
    if (webView)
        webView->setGeometry(rect());
    if (!loaderContainerView)
        return;
    loaderContainerView->setGeometry(rect());
    loaderContainerView->raise();
    const int width = this->width();
    const int height = this->height();
    // The loader a third of the width across, 50 points lower than the loading screen's.
    const int side = width / 3;
    // A 390 by 844 screen gives a side of 130 and a frame whose top left corner is at 130, 342.
    const QRect loaderFrame(width / 2 - side / 2, height / 2 - side + 50, side, side);
    if (loaderGifImageView)
        loaderGifImageView->setGeometry(loaderFrame);
    // QRect's bottom() is y + height - 1 and its center() rounds down. In the 390 by 844 example
    // the frame ends at 471 with its centre at 194, so the label starts at 69, 481.
    if (labelLoading)
        labelLoading->setGeometry(loaderFrame.center().x() - 125, loaderFrame.bottom() + 10, 250, 25);
    // The LoaderView and its label are kept in no member, so they are found by their tags among
    // the container's direct children. They get the same places as the GIF and its label.
    for (QWidget *child : loaderContainerView->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (viewTag(child) == WebLoaderTag)
            child->setGeometry(loaderFrame);
        else if (viewTag(child) == WebLoaderLabelTag)
            child->setGeometry(loaderFrame.center().x() - 125, loaderFrame.bottom() + 10, 250, 25);
    }
}

void EKYCViewController::setupLoader()
{
    const QColor background = baseBackgroundColor.value_or(QColor(Qt::white));
    layer()->setBackgroundColor(background);
    loaderContainerView->setBackgroundColor(background);
    if (clientLoaderWanted()) {
        showGifLoader();
        loaderGifImageView->show();
        styleWaitingLabel(labelLoading);
        labelLoading->show();
        return;
    }
    loaderGifImageView->hide();
    labelLoading->hide();
    // Queued, so the LoaderView does not exist yet when this method returns; buildWebLoader checks
    // the container again when it runs.
    MainQueue::async(this, [this] { buildWebLoader(); });
}

void EKYCViewController::showGifLoader()
{
    MainQueue::async(this, [this] {
        if (!loaderGifImageView)
            return;
        // Both setupLoader and viewWillAppear ask for the GIF. Without this stop, two repeating
        // timers would advance the same m_gifFrame and the animation would run too fast.
        stopTimer(m_gifTimer);
        const ImageTools::GifAnimation animation
            = ImageTools::loadGif(QLatin1String(DataLoadingScreenViewController::ClientLoaderResource));
        // first() below needs at least one frame. With none, no timer starts and the waiting text
        // stands alone.
        if (animation.isEmpty())
            return;
        m_gifFrame = 0;
        loaderGifImageView->setImage(animation.frames.first().image);
        // The first frame's delay is used for the whole animation: delays of 40 and 200 ms give a
        // step every 40 ms. A delay of zero or less becomes 100 ms.
        const int delayMs = animation.frames.first().delayMs > 0 ? animation.frames.first().delayMs : 100;
        QPointer<EKYCViewController> self(this);
        m_gifTimer = Timer::scheduled(delayMs / 1000.0, true, [self, frames = animation.frames](Timer &) {
            if (!self || !self->loaderGifImageView)
                return;
            // Wraps round to the start: three frames run 0, 1, 2, 0.
            self->m_gifFrame = (self->m_gifFrame + 1) % int(frames.size());
            self->loaderGifImageView->setImage(frames.at(self->m_gifFrame).image);
        });
    });
}

void EKYCViewController::buildWebLoader()
{
    if (!loaderContainerView)
        return;
    loaderGifImageView->hide();
    labelLoading->hide();
    setViewTag(labelLoading, ClientLoaderLabelTag);

    auto *loader = new LoaderView(loaderContainerView);
    loader->setObjectName(QStringLiteral("loaderView"));
    loader->setColorText(configuredLoaderColor);
    setViewTag(loader, WebLoaderTag);
    auto *label = new QLabel(loaderContainerView);
    label->setObjectName(QStringLiteral("loaderLabel"));
    styleWaitingLabel(label);
    setViewTag(label, WebLoaderLabelTag);
    // Must follow the tagging, because layoutLoader recognises the two new views by their tags
    // alone.
    layoutLoader();
    loader->show();
    label->show();
}

void EKYCViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    UserDefaults::standard().set(QStringLiteral("screenName"), QStringLiteral("EKYC Screen"));
    // Set on each appearance, so that polled statuses come to didReceiveVerificationStatus.
    PollingManager::shared().delegate = static_cast<VerificationStatusDelegate *>(this);
    if (clientLoaderWanted()) {
        showGifLoader();
        loaderGifImageView->show();
        styleWaitingLabel(labelLoading);
        labelLoading->show();
        // Removes a LoaderView and label built earlier, which would otherwise lie in the same
        // place as the GIF and its text.
        for (QWidget *child : loaderContainerView->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (viewTag(child) == WebLoaderTag || viewTag(child) == WebLoaderLabelTag)
                child->deleteLater();
        }
        return;
    }
    // On the first appearance the queued buildWebLoader may not have run yet. The loop then finds
    // nothing, and the label gets its text when it is built.
    for (QLabel *label : loaderContainerView->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (viewTag(label) == WebLoaderLabelTag)
            label->setText(waitingText());
    }
}

void EKYCViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    detachWebView();
}

void EKYCViewController::detachWebView()
{
    // The page is not shown again.
    if (!webView)
        return;
    webView->setNavigationDelegate(nullptr);
    webView->hide();
    webView->deleteLater();
    // deleteLater waits for the event loop, and the QPointer would stay set until then. Clearing
    // it now makes the null checks elsewhere see the page as gone at once.
    webView = nullptr;
}

// Tries the alternatives of EKYCOutput in turn and treats whatever is left as EKYCShowFailure. A
// new alternative would end in the failure alert unless it gets its own branch above it.
void EKYCViewController::handleOutput(const EKYCOutput &output)
{
    if (const auto *content = std::get_if<EKYCShowContent>(&output)) {
        if (webView)
            webView->load(content->url);
        return;
    }
    if (std::holds_alternative<EKYCProceedAfterDataReceived>(output)) {
        closeFlow();
        return;
    }
    // Nothing to wait for any more: the screen is the user's again, with the way out.
    if (loaderContainerView)
        loaderContainerView->hide();
    NimbraPro::setUserInteractionEnabled(this, true);
    showSomethingWentWrongAlert(this);
}

WebNavigationPolicy EKYCViewController::decidePolicy(WebView *view, const WebNavigationAction &action)
{
    // After detachWebView the member is null, so a late question from the old page is cancelled
    // here as well.
    if (view != webView)
        return WebNavigationPolicy::Cancel;
    const EKYCNavigationDecision decision
        = decideEKYCNavigation(action.url, action.targetsFrame, EKYCNavigationContext::current(), action.mainFrame);
    switch (decision.step) {
    case EKYCNavigationStep::Allow:
        return WebNavigationPolicy::Allow;
    case EKYCNavigationStep::LoadInPlace:
        view->load(action.url);
        return WebNavigationPolicy::Cancel;
    case EKYCNavigationStep::EndVerification:
        // Queued because endWebVerification stops the page and drops its delegate, which should
        // wait until this answer has been returned.
        MainQueue::async(this, [this] { endWebVerification(); });
        return WebNavigationPolicy::Cancel;
    case EKYCNavigationStep::SwitchVerification:
        switchVerification(decision.reference);
        return WebNavigationPolicy::Cancel;
    case EKYCNavigationStep::OpenIdentityProvider:
        // The address is copied into the lambda, since `action` is only a reference for the length
        // of this call. closeFlow queues its own work again, so the link is opened before the
        // return to the loading screen.
        MainQueue::async(this, [this, url = action.url] {
            UrlOpener::shared().openLink(url);
            closeFlow();
        });
        return WebNavigationPolicy::Allow;
    case EKYCNavigationStep::Refuse:
        break;
    }
    return WebNavigationPolicy::Cancel;
}

// Stops the page and drops its delegate, so its further navigations are no longer judged. The
// loader, hidden by didFinish, comes back to cover the page while the view model finds the next
// step.
void EKYCViewController::endWebVerification()
{
    if (webView) {
        webView->stopLoading();
        webView->setNavigationDelegate(nullptr);
    }
    if (loaderContainerView) {
        loaderContainerView->show();
        loaderContainerView->raise();
    }
    m_viewModel->goToNextService();
}

void EKYCViewController::switchVerification(const QString &reference)
{
    // Written before returnToSetup is queued, so the new reference is in place when the loading
    // screen fetches the set-up.
    encryptedId = reference;
    if (webView) {
        webView->stopLoading();
        webView->setNavigationDelegate(nullptr);
    }
    // Not from inside the page's question: the pop releases this screen and its page.
    MainQueue::async(this, [this] { m_viewModel->router->returnToSetup(); });
}

void EKYCViewController::didFinish(WebView *)
{
    if (loaderContainerView)
        loaderContainerView->hide();
}

// A failed load uncovers the page just as a finished one does; otherwise the loader would stay on
// top of it.
void EKYCViewController::didFail(WebView *)
{
    if (loaderContainerView)
        loaderContainerView->hide();
}

void EKYCViewController::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    // A status that was already routed is dropped, so a repeated poll answer does not open its
    // scene twice.
    if (m_statusRouting.hasRouted(status))
        return;
    // The routes are built for each new status from the navigation controller of that moment, and
    // must be set before route() uses them.
    m_statusRouting.setRoutes(defaultVerificationStatusRoutes(navigationController()));
    m_statusRouting.route(status);
}

void EKYCViewController::swipeRightGestureWithGesture()
{
    if (isDravenkGlobal)
        return;
    QPointer<EKYCViewController> self = this;
    // Leaving stores no payload: the host gets the one stored last.
    showCancelVerificationAlert(this, {}, [self] {
        // The alert may be answered after this screen has gone, so the pointer is checked first.
        if (self)
            leaveVerificationFrom(self);
    });
}

void EKYCViewController::hostWindowCloseRequested()
{
    // Closing the host window asks the same question as the swipe, and is likewise ignored while
    // isDravenkGlobal is set.
    swipeRightGestureWithGesture();
}

void EKYCViewController::closeFlow()
{
    MainQueue::async(this, [] {
        // Set before the return, so the loading screen finds the verification marked as finished.
        isVerificationFinished = true;
        NavigationManager::shared().returnToDataLoadingScreen();
    });
}

} // namespace NimbraPro
