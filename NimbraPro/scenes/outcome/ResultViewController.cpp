/*
 * Drives the result screen: the view model reports outputs, handleOutput() turns each into a
 * loader, an outcome or a way out, and applyDisplay() paints an outcome from a ready-made
 * description. The widgets are built before the outputs are bound and the view model is started,
 * because the outputs touch those widgets. Much of the work is queued on the main queue, so values
 * it needs are copied first. Two flags steer the end: m_errorShowed decides what the host is told,
 * and m_leaving stops a late close or a confirmed cancel from ending the kit a second time.
 */
#include "ResultViewController.h"

#include "DataRightsText.h"
#include "OutcomeArtView.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/UrlOpener.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QLabel>
#include <QPushButton>

namespace NimbraPro {

// The watch calls uploadFailed() through a bare `this`, so it must not fire once the screen is
// gone; the destructor stops it.
ResultViewController::ResultViewController(std::unique_ptr<ResultViewModelImpl> viewModel, QWidget *parent)
    : ViewController(parent)
    , m_viewModel(std::move(viewModel))
    , m_uploadWatch([this] { uploadFailed(); }, UploadInactivitySeconds)
{
    setObjectName(QStringLiteral("ResultViewController"));
    // Gives the router the widget to present the consent and language scenes over; without it
    // those calls return early.
    m_viewModel->router().screen = this;
}

// The connection timer's callback holds a bare `this`, so it is stopped here while the members are
// still alive, together with the upload, its watch and the keep-awake request.
ResultViewController::~ResultViewController()
{
    m_viewModel->setIsinMemory(false);
    stopTimer(m_timer);
    if (m_connectionCheck)
        m_connectionCheck->cancel();
    m_uploadWatch.stop();
    cancelUpload();
    stopNetworkMonitoring(this);
    NotificationCenter::defaultCenter().removeObservers(this);
}

// --- Lifecycle -----------------------------------------------------------------------------

void ResultViewController::viewDidLoad()
{
    currentViewController = this;
    // Has to be true before the view model starts, since handleOutput() drops whatever arrives
    // while it is false.
    m_viewModel->setIsinMemory(true);
    setupUI();
    // Bound before start(), so an output sent during start() already has a receiver.
    bindSceneOutput(*m_viewModel, this,
        [](ResultViewController &screen, const ResultOutput &output) { screen.handleOutput(output); });
    m_viewModel->start();
    startConnectionTimer();
    startNetworkMonitoring(this);
}

void ResultViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Takes back the false set by viewWillDisappear(), so outputs are handled again when a scene
    // that covered this one goes away.
    m_viewModel->setIsinMemory(true);
    m_viewModel->screenWillAppear();
    // Removing first keeps one observer even if the screen appears twice in a row; with two, one
    // reconnection would run internetBack() twice.
    NotificationCenter::defaultCenter().removeObservers(this, QLatin1String(InternetConnectedNotification));
    NotificationCenter::defaultCenter().addObserver(
        QLatin1String(InternetConnectedNotification), this, [this](const Notification &) { internetBack(); });
    sendScreenLog();
    currentScreenId = objectName();
    screenOpenTime = Clock::nowMs();
}

void ResultViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    stopTimer(m_timer);
    // The poller's delegate role is not taken back here: the scene that covers or replaces
    // this one has it by now.
    m_viewModel->setIsinMemory(false);
    NotificationCenter::defaultCenter().removeObservers(this, QLatin1String(InternetConnectedNotification));
}

void ResultViewController::hostWindowCloseRequested()
{
    askToCancel();
}

// --- Outputs -------------------------------------------------------------------------------

void ResultViewController::handleOutput(const ResultOutput &output)
{
    // An output that comes while the screen is covered or on its way out is dropped, not kept for
    // later.
    if (!m_viewModel->isinMemory())
        return;
    using Case = ResultOutput::Case;
    switch (output.kind) {
    case Case::invalidShowFromWebView:
        // Skips the delay and the fades of revealResultView(): the result area is swapped in at
        // once.
        showResultViewNow();
        MainQueue::async(this, [this, message = output.text] {
            applyDisplay(OutcomeDisplay::display(
                OutcomeDisplay::Outcome::Invalid, OutcomeDisplay::storePhrase, hostLocalizedString(message)));
        });
        return;
    case Case::showVerificationStatus:
        // Without a stored status the output is ignored and the current view stays.
        if (const VerificationStatusModelPtr status = m_viewModel->verificationStatus())
            showVerificationStatus(*status, output.text);
        return;
    case Case::showResultResultDict:
        showResultDict(output.text, output.reason);
        return;
    case Case::stopUserInteraction:
        setUserInteractionEnabled(output.flag);
        return;
    case Case::updateDataBeforeRequest:
        m_viewModel->prepareSubmissionData();
        return;
    case Case::callAPI:
        startFinalUpload();
        return;
    case Case::showLoaderForStatus:
        showStatusLoader();
        return;
    case Case::proceedAfterDataReceived:
        MainQueue::async(this, [this] { closeVerification(); });
        return;
    case Case::errorShow:
        // Raised at once, ahead of the queued display, so a tap on Proceed in between already
        // hands over the error.
        m_errorShowed = true;
        MainQueue::async(this, [this] { showErrorResult(); });
        return;
    case Case::OCRAPICallStart:
        MainQueue::async(this, [this] { setWaitingText(m_viewModel->phraseText(QStringLiteral("2962"))); });
        return;
    case Case::showPendingScreen:
        MainQueue::async(this, [this] { showPendingResult(); });
        applySolidBackground();
        MainQueue::async(this, [this] { revealResultView(); });
        return;
    case Case::dismissSelf:
        popPastAlert(this);
        return;
    case Case::cancelVerification:
        // Set before leaving, so a closeVerification() still in the queue or a cancel question
        // still open does nothing afterwards.
        m_leaving = true;
        leaveVerificationFrom(this);
        return;
    case Case::serviceStatusApiCallingStart:
        setWaitingText(m_viewModel->phraseText(QStringLiteral("3614")));
        return;
    case Case::waitForResultLabel:
        setWaitingText(m_viewModel->phraseText(QStringLiteral("1118")));
        return;
    case Case::statusResultReceive:
        // Ends the wait that proceedTapped() began with callRequestStatus(): the button takes taps
        // again and stops its loading state.
        m_buttonClicked = false;
        m_proceedButton->hideLoading();
        return;
    case Case::dismissSelfView:
        // The next step opens under this screen.
        MainQueue::async(this, [this] { dismissAfterAlert(); });
        return;
    case Case::solidBackground:
        MainQueue::async(this, [this] { applySolidBackground(); });
        return;
    case Case::showLoaderForPersistentWait:
        MainQueue::async(this, [this] { showLoader(m_viewModel->phraseText(QStringLiteral("1118"))); });
        return;
    }
}

// --- Outcomes ------------------------------------------------------------------------------

void ResultViewController::showVerificationStatus(const VerificationStatusModel &status, const QString &message)
{
    // Copied because `status` is a reference and the queued block may run after the model has
    // changed or gone.
    const QString statusText = status.status;
    const QString reason = status.reason;
    MainQueue::async(this, [this, statusText, reason, message] {
        RequestLog::shared().sendLog(
            requestReference, QStringLiteral("KQMOB7"), message, QStringLiteral("Result Screen"));
        const OutcomeDisplay::Outcome outcome = OutcomeDisplay::outcomeForStatus(statusText);
        // An error status takes the common error path, which stores its own outcome for the host,
        // so setShownStatus() is skipped.
        if (outcome == OutcomeDisplay::Outcome::Error) {
            m_errorShowed = true;
            showErrorResult();
            return;
        }
        CompletionConfiguration::shared().setShownStatus(statusText, reason);
        // The face-only note wins when both notes have text; the general note is used when the
        // face-only one is empty.
        applyDisplay(OutcomeDisplay::display(outcome, OutcomeDisplay::storePhrase, hostLocalizedString(reason), true,
            m_viewModel->acceptedFaceOnlyNoteText().isEmpty() ? m_viewModel->acceptedNoteText()
                                                              : m_viewModel->acceptedFaceOnlyNoteText()));
        revealResultView();
    });
}

void ResultViewController::showResultDict(const QString &event, const QString &message)
{
    m_loadingView->hide();
    // An event with no matching outcome leaves the title, note and picture untouched, yet the
    // result area is still revealed below.
    if (const std::optional<OutcomeDisplay::Outcome> outcome = OutcomeDisplay::outcomeForEvent(event)) {
        MainQueue::async(this, [this, outcome, message] {
            applyDisplay(OutcomeDisplay::display(*outcome, OutcomeDisplay::storePhrase, hostLocalizedString(message),
                false, m_viewModel->acceptedNoteText()));
        });
    }
    MainQueue::async(this, [this] { revealResultView(); });
}

// Paints one outcome from its description and touches widgets directly, so it must run on the main
// thread. It does not reveal the result area; callers do that separately.
void ResultViewController::applyDisplay(const OutcomeDisplay::Display &display)
{
    if (display.removesFooterStrip)
        applySolidBackground();
    if (display.tint) {
        m_loaderBackgroundTint = *display.tint;
        // A radius of 60 is half the 120 by 120 size that buildViews() fixes, which makes the
        // tinted square a circle. Change both together.
        m_loaderBackground->setStyleSheet(
            QStringLiteral("background-color: %1; border-radius: %2px;").arg(*display.tint).arg(60));
    }
    if (display.clearsLoaderImage)
        m_loaderGifImageView->stopAnimating();
    // These two flags are only raised here, never lowered: a display without the mark leaves an
    // earlier mark standing.
    if (display.marksAccepted)
        m_isVerificationAccepted = true;
    if (display.marksErrorShown)
        m_errorShowed = true;
    m_resultTitleLabel->setText(display.title);
    QPalette palette = m_resultTitleLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(QLatin1String(OutcomeDisplay::TitleColour)));
    m_resultTitleLabel->setPalette(palette);
    m_resultNoteLabel->setText(display.note);
    m_resultNoteLabel->setVisible(display.noteVisible);
    m_pendingImageView->setVisible(display.showsPendingImage);
    if (display.showsPendingImage) {
        m_pendingImageView->setAccessibilityIdentifier(QLatin1String(OutcomeDisplay::PendingImageIdentifier));
        m_pendingImageView->showArt(QStringLiteral("pending"));
    }
    // An outcome without an animation hides this view, so the picture of an earlier outcome does
    // not stay up.
    m_resultArtView->setVisible(!display.animation.isEmpty());
    m_resultArtView->showArt(display.animation);
    m_retryButton->setVisible(display.offersRetry);
}

void ResultViewController::showErrorResult()
{
    // Must come before keepShownOutcomeForHost(), which looks at this flag to choose between an
    // error and a received request.
    m_errorShowed = true;
    keepShownOutcomeForHost();
    applyDisplay(OutcomeDisplay::display(OutcomeDisplay::Outcome::Error));
    revealResultView();
}

// Unlike showErrorResult(), this does not reveal the result area and leaves the stored result to
// the view model, so a caller has to see to the reveal.
void ResultViewController::showNoInternetResult()
{
    applyDisplay(OutcomeDisplay::display(OutcomeDisplay::Outcome::NoInternet));
    m_viewModel->setNoInternetErrorResult();
}

void ResultViewController::showPendingResult()
{
    // The person sees "received", whatever verdict a reply carried: Proceed hands over that, and
    // so does every other way out.
    keepShownOutcomeForHost();
    // Revealing is left to handleOutput(), which queues it after this call.
    applyDisplay(OutcomeDisplay::display(OutcomeDisplay::Outcome::Pending));
}

void ResultViewController::keepShownOutcomeForHost()
{
    // What Proceed would hand over is what the host hears if the kit closes otherwise (the
    // window, a swipe, the host quitting): never a cancellation over an outcome on show.
    CompletionConfiguration &completion = CompletionConfiguration::shared();
    // The first match wins: with a client id and no secret key the host gets the reference only,
    // even when an error is on show. Otherwise a shown error comes before "received".
    if (secretKey.isEmpty() && !clientId.isEmpty())
        completion.setReferenceOnly();
    else if (m_errorShowed)
        completion.setSomethingWentWrong();
    else
        completion.setRequestReceived();
}

// --- Proceed, retry, cancel ----------------------------------------------------------------

void ResultViewController::proceedTapped()
{
    // A second tap is ignored while the first is being dealt with. The paths that close the kit
    // lower the flag themselves; the status request leaves it up until statusResultReceive
    // arrives.
    if (m_buttonClicked)
        return;
    m_buttonClicked = true;
    CompletionConfiguration &completion = CompletionConfiguration::shared();
    // Tested before showResults, so an error on show is never followed by another status request.
    if (m_errorShowed) {
        keepShownOutcomeForHost();
        MainQueue::async(this, [this] { closeVerification(); });
        m_buttonClicked = false;
        return;
    }
    if (showResults) {
        m_proceedButton->showLoading();
        // Here the host gets the status the poller last stored, with no new request. If nothing
        // has been polled yet, the event is "request.pending".
        if (hostEncryptedId) {
            const VerificationStatusModelPtr polled = PollingManager::shared().verificationStatus;
            completion.completionDictionaryData = QVariantMap { { QStringLiteral("event"),
                polled ? polled->status : QStringLiteral("request.pending") } };
            MainQueue::async(this, [this] { closeVerification(); });
            m_buttonClicked = false;
            return;
        }
        // Returns with the button still locked and loading; the reply comes back through
        // handleOutput().
        m_viewModel->callRequestStatus();
        return;
    }
    keepShownOutcomeForHost();
    MainQueue::async(this, [this] { closeVerification(); });
    m_buttonClicked = false;
}

void ResultViewController::closeVerification()
{
    // More than one path can queue this call, such as a tap on Proceed and
    // proceedAfterDataReceived; the second finds the flag set and stops.
    if (m_leaving)
        return;
    m_leaving = true;
    // The timer, the watch and the upload are stopped before leaving, so none of them acts on a
    // screen that is closing.
    stopTimer(m_timer);
    m_uploadWatch.stop();
    cancelUpload();
    leaveVerificationFrom(this);
}

void ResultViewController::retryTapped()
{
    returnToLoadingView();
    // Uses the same one-second delay as returnToLoadingView(), so the upload starts as the result
    // area begins to fade. The loading area is fully visible only about 1.5 s later (0.5 fade out,
    // 0.3 pause, 0.7 fade in).
    MainQueue::asyncAfter(RevealDelaySeconds, this, [this] { restartUpload(); });
}

void ResultViewController::restartUpload()
{
    startFinalUpload();
    // The timer may have been stopped since the first upload, so a retry schedules it afresh.
    startConnectionTimer();
}

void ResultViewController::swipeRightGesture()
{
    // The recogniser is deleted when the result area is revealed and its QPointer turns null, so a
    // late swipe cannot question a verdict on show.
    if (isDravenkGlobal || !m_swipeLeftToRight)
        return;
    askToCancel();
}

void ResultViewController::dismissAfterAlert()
{
    dismissPastAlert(this);
}

void ResultViewController::askToCancel()
{
    if (m_leaving)
        return;
    // The alert's answer may come after the screen was deleted, hence the guarded pointer instead
    // of `this`.
    QPointer<ResultViewController> self = this;
    showCancelVerificationAlert(this, {}, [self] {
        // Checked again because another path may have left while the question was open.
        if (!self || self->m_leaving)
            return;
        self->m_leaving = true;
        stopTimer(self->m_timer);
        self->cancelUpload();
        // The payload this screen stored (the verdict, or no internet) is what the host gets.
        leaveVerificationFrom(self);
    });
}

// --- Links and the network -----------------------------------------------------------------

bool ResultViewController::openLink(const QString &href)
{
    // Each kind is dealt with here and returns false, as the label itself must not open links.
    switch (DataRightsText::linkKind(href)) {
    case DataRightsText::Link::PrivacyPolicy:
        openPrivacyPolicy();
        return false;
    case DataRightsText::Link::SupportMail:
        openSupportMail();
        return false;
    case DataRightsText::Link::Other:
        // Only web and mail links open.
        UrlOpener::shared().openLink(QUrl(href));
        return false;
    }
    return false;
}

void ResultViewController::openPrivacyPolicy()
{
    // Offline, an alert explains the problem instead of a page that cannot load.
    if (!CallApi::isConnectedToNetwork()) {
        showOKAlertOnMain(
            this, m_viewModel->phraseText(QStringLiteral("1304")), m_viewModel->phraseText(QStringLiteral("2805")));
        return;
    }
    UrlOpener::shared().openLink(ServiceSettings::shared().url(QLatin1String(ServiceSettings::PrivacyPolicyUrl)));
}

void ResultViewController::openSupportMail()
{
    const QString address = ServiceSettings::shared().value(QLatin1String(ServiceSettings::SupportEmail));
    const QUrl url(QStringLiteral("mailto:") + address);
    // The address is tested by itself because the link text is never empty once it has the
    // "mailto:" prefix.
    if (address.isEmpty() || !url.isValid())
        return;
    UrlOpener::shared().openLink(url);
}

void ResultViewController::internetBack()
{
    // A reconnection matters only when the stored retry flag is set; otherwise no status call is
    // repeated.
    if (!UserDefaults::standard().boolValue(QLatin1String(RetryClickedKey)))
        return;
    MainQueue::asyncAfter(1.0, this, [this] {
        // Asked after the one-second delay, not before it, because the screen may have been
        // covered in the meantime.
        if (m_viewModel->isinMemory() && m_viewModel->isStatusApiCalled()) {
            // Cleared ahead of the call, so the flag speaks of the new request and not of an
            // earlier reply.
            m_viewModel->setIsStatusAPIResponseReceived(false);
            m_viewModel->callServiceStatus();
        }
        if (m_viewModel->isOCRApiCalled())
            m_viewModel->callOCRStatus();
    });
}

void ResultViewController::startConnectionTimer()
{
    // Without this a retry would leave the old repeating timer running beside the new one.
    stopTimer(m_timer);
    m_timer = Timer::scheduled(ConnectionCheckSeconds, true, [this](Timer &) { checkConnectionTick(); });
}

void ResultViewController::checkConnectionTick()
{
    // A small request to the back office keeps the link awake; its reply is not used.
    const QUrl url = ServiceSettings::shared().url(QLatin1String(ServiceSettings::BackOfficeUrl));
    if (!url.isValid() || !HttpClient::isAllowedUrl(url))
        return;
    // Keeps slow replies from piling up. If a request sent at 4 s is answered at 14 s, the ticks
    // at 8 and 12 s are skipped and the one at 16 s sends again.
    if (m_connectionCheck && !m_connectionCheck->isFinished())
        return;
    HttpRequest request("GET", url, HttpRequest::DefaultTimeoutSeconds);
    request.maxResponseBytes = HttpClient::JsonReplyMaxBytes;
    m_connectionCheck = HttpClient::shared().send(request, [](const HttpResponse &) {});
}

} // namespace NimbraPro
