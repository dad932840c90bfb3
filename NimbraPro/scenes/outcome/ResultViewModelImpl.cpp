/*
 * Decides what the result screen shows and sends each decision to it as a ResultOutput. On start()
 * one mode is picked in a fixed order: persistent profile, ready result, waiting, known status,
 * then final submission or a message. A submission runs in steps, since the screen is told to
 * update its data before it is told to call the API, and a due consent holds both back. While a
 * status request is outstanding, a repeating timer asks again until a time limit turns it into the
 * error outcome.
 */
#include "ResultViewModelImpl.h"

#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/server/PollingManager.h"

namespace NimbraPro {

namespace {

// A missing key or a value of another type gives an empty string; a number is not converted to
// text.
QString textValue(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

ResultViewModelImpl::ResultViewModelImpl(std::unique_ptr<ResultRouter> router, const QString &messageString,
    const VerificationStatusModelPtr &verificationStatus, bool isWaitForStatus,
    const std::optional<QVariantMap> &resultDict, LanguageSelectionDelegate *delegate,
    const std::shared_ptr<PersistentProfileModel> &selectedPersistentProfile)
    : m_router(std::move(router))
    , m_resultDict(resultDict)
    , m_messageString(messageString)
    , m_verificationStatus(verificationStatus)
    , m_isWaitForStatus(isWaitForStatus)
    , m_delegate(delegate)
    , m_selectedPersistentProfile(selectedPersistentProfile)
{
    m_statusRouting.setRoutes(statusRoutes());
}

// The re-check timer's callback holds a bare this, so it has to be stopped before the object goes.
ResultViewModelImpl::~ResultViewModelImpl()
{
    stopTimer(m_OCRPollingTimer);
    stopTimer(m_checkingQualityTimer);
    if (m_serviceStatusTask)
        m_serviceStatusTask->cancel();
}

void ResultViewModelImpl::emitNow(const ResultOutput &output)
{
    emitOutput(output);
}

// Output that arrives while the screen is off display is lost, not queued; what must get through
// regardless goes by emitNow.
void ResultViewModelImpl::emitOnDisplay(const ResultOutput &output)
{
    if (m_isinMemory)
        emitOutput(output);
}

// --- Start ---------------------------------------------------------------------------------

void ResultViewModelImpl::start()
{
    // Each of the first four modes returns early, so none of them reaches the consent request at
    // the end.
    if (m_selectedPersistentProfile) {
        emitOnDisplay({ Case::showLoaderForPersistentWait, {}, {}, false });
        setPersistentProfile(m_selectedPersistentProfile->requestID);
        return;
    }
    if (m_resultDict) {
        emitCase(Case::solidBackground);
        // Stored before the display is considered, so the host's payload is set even when the
        // output below is dropped.
        CompletionConfiguration::shared().completionDictionaryData = *m_resultDict;
        if (showResults) {
            emitOnDisplay({ Case::showResultResultDict, textValue(*m_resultDict, QStringLiteral("event")),
                textValue(*m_resultDict, QStringLiteral("declined_reason")), false });
        } else if (m_isinMemory) {
            // showPending sets m_isRequestReceived before it emits, so the display check has to
            // come before the call.
            showPending();
        }
        return;
    }
    if (m_isWaitForStatus) {
        emitCase(Case::solidBackground);
        waitingEntry();
        return;
    }
    if (m_verificationStatus) {
        emitCase(Case::solidBackground);
        PollingManager::shared().markStatusShown();
        emitOnDisplay({ Case::showVerificationStatus, QString(), QString(), false });
        return;
    }
    if (m_messageString.isEmpty() && consentDue())
        m_submissionWaitsForConsent = true; // the proofs go once the person has consented
    else if (m_messageString.isEmpty())
        startFinalSubmission();
    else
        emitOnDisplay({ Case::invalidShowFromWebView, m_messageString, QString(), false });
    presentConsentIfNeeded();
}

void ResultViewModelImpl::startFinalSubmission()
{
    emitOnDisplay({ Case::updateDataBeforeRequest, {}, {}, false });
    // The display is checked again after the 0.2 seconds, so a screen that has gone in the
    // meantime gets no callAPI.
    MainQueue::asyncAfter(0.2, this, [this] { emitOnDisplay({ Case::callAPI, {}, {}, false }); });
}

void ResultViewModelImpl::prepareSubmissionData()
{
    // Without a current service the body keeps its earlier value; if that is empty, the
    // controller's prepareFinalUpload shows the error outcome.
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    if (!service)
        return;
    m_dataForSubmitToServer = FinalUpload::makeBody(*service, encryptedId, selectedCountryCode);
}

void ResultViewModelImpl::showPending()
{
    m_isRequestReceived = true;
    emitCase(Case::showPendingScreen);
}

// --- Screen lifecycle ----------------------------------------------------------------------

void ResultViewModelImpl::screenWillAppear()
{
    PollingManager::shared().delegate = this;
    // Clearing the flags makes the re-check ticks idle until a request is marked outstanding
    // again.
    m_isStatusApiCalled = false;
    m_isOCRApiCalled = false;
    UserDefaults::standard().set(QStringLiteral("screenName"), QStringLiteral("Result Screen"));
    startStatusRecheckTimer();
}

void ResultViewModelImpl::startStatusRecheckTimer()
{
    // This runs on every appearance and disappearance, and a second timer would double the
    // resends.
    if (m_checkingQualityTimer)
        return;
    m_checkingQualityTimer = Timer::scheduled(StatusRecheckSeconds, true, [this](Timer &) { statusRecheckTick(); });
}

void ResultViewModelImpl::statusRecheckTick()
{
    // An offline tick sends nothing, yet once the resend window is open the time spent offline
    // still counts towards its limit.
    if (!m_isStatusApiCalled || !CallApi::isConnectedToNetwork())
        return;
    if (mayResend(m_statusResendSince)) {
        callServiceStatus();
        return;
    }
    // The service never answered in time: the user gets the error outcome and its retry.
    stopTimer(m_checkingQualityTimer);
    m_isStatusApiCalled = false;
    // A later round of resends then gets a full window of its own.
    m_statusResendSince.reset();
    emitOnDisplay({ Case::errorShow, {}, {}, false });
}

// The first call opens the window by storing the current time in the caller's variable. If that
// was 100 and the clock now reads 130, the 30 seconds elapsed are compared with
// ResendLimitSeconds; reaching the limit exactly already refuses. The monotonic clock keeps
// changes of the system time out of the sum.
bool ResultViewModelImpl::mayResend(std::optional<double> &firstAttemptSeconds)
{
    const double now = Clock::monotonicSeconds();
    if (!firstAttemptSeconds)
        firstAttemptSeconds = now;
    return now - *firstAttemptSeconds < ResendLimitSeconds;
}

// --- Consent and language ------------------------------------------------------------------

void ResultViewModelImpl::presentConsentIfNeeded()
{
    if (!consentDue())
        return;
    // Sent whether or not the screen is on display; consentAccepted sends the same case with true.
    emitNow({ Case::stopUserInteraction, {}, {}, false });
    // Once the screen is on show: the consent is laid over it.
    MainQueue::async(this, [this] { m_router->presentConsent(this); });
}

void ResultViewModelImpl::languageButtonClicked()
{
    MainQueue::asyncAfter(0.05, this, [this] { m_router->presentLanguageSelection(this); });
}

// A submission held for consent stays unsent.
void ResultViewModelImpl::consentCancelled()
{
    emitOnDisplay({ Case::cancelVerification, {}, {}, false });
}

void ResultViewModelImpl::consentAccepted()
{
    emitNow({ Case::stopUserInteraction, {}, {}, true });
    // Reading and clearing the flag in one step means a repeated acceptance cannot start a second
    // submission.
    if (std::exchange(m_submissionWaitsForConsent, false))
        startFinalSubmission();
}

void ResultViewModelImpl::languageSelected(const LanguageModelPtr &language)
{
    // A null language keeps the current selection, but the delegate is still told and the screen
    // still dismissed.
    if (language) {
        selectedLanguage = language;
        languageCode = language->isoCode;
    }
    if (LanguageSelectionDelegate *next = m_delegate.get())
        next->languageSelected(language);
    emitOnDisplay({ Case::dismissSelf, {}, {}, false });
}

void ResultViewModelImpl::languageScreenClosed()
{
    presentConsentIfNeeded();
}

// --- Texts ---------------------------------------------------------------------------------

QString ResultViewModelImpl::phraseText(const QString &id) const
{
    return NimbraPro::phraseText(id);
}

QString ResultViewModelImpl::waitingMessageText() const
{
    return phraseText(m_isWaitForStatus ? QStringLiteral("1118") : QStringLiteral("3404"));
}

QString ResultViewModelImpl::acceptedFaceOnlyNoteText() const
{
    // Face has to be the sole service: face alone gives the note, face plus another gives an empty
    // text.
    const ServicesConfiguration &configuration = ServicesConfiguration::shared();
    if (configuration.allServices.size() == 1 && configuration.currentService
        && configuration.currentService->service == ServiceType::face)
        return phraseText(QStringLiteral("2970"));
    return QString();
}

QString ResultViewModelImpl::acceptedNoteText() const
{
    const std::vector<ServiceModelPtr> &services = ServicesConfiguration::shared().allServices;
    if (services.empty())
        return QString();
    // One face service anywhere in the list decides the text; null entries are passed over.
    for (const ServiceModelPtr &service : services) {
        if (service && service->service == ServiceType::face)
            return phraseText(QStringLiteral("1269"));
    }
    return phraseText(QStringLiteral("2971"));
}

void ResultViewModelImpl::setNoInternetErrorResult()
{
    // The whole payload is replaced, so nothing of an earlier result remains in it.
    CompletionConfiguration::shared().completionDictionaryData = QVariantMap {
        { QStringLiteral("event"), QStringLiteral("verification.error") },
        { QStringLiteral("message"), QStringLiteral("No Internet Connection") },
        { QStringLiteral("reference"), requestReference },
    };
}

} // namespace NimbraPro
