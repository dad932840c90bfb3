// Waiting for the verification status, the next service and the request status.
#include "ResultViewModelImpl.h"

#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceURLs.h"
#include "NimbraPro/server/SocketManagerCustomerCreation.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <QPointer>

namespace NimbraPro {

namespace {

// Takes the flow from the end of one service to the next one, or to the end of the kit. A status
// handed over by the poller is routed to a retry, a decline or a plain status display. Moving on
// goes through the router, which is given one of two endings to run: one asks the request status
// and stores it as completion data, the other goes back to waiting or shows the pending screen.
// The shared settings isDemoApp and showResults choose between these paths, and m_isinMemory is
// tested before several delayed steps.
constexpr double PollingRestartSeconds = 5.0;

// The flag and the timer belong to one shared poller, so they are changed together: a cleared flag
// with a live timer would leave the poller's state contradicting itself.
void stopStatusPolling()
{
    PollingManager &poller = PollingManager::shared();
    poller.isPollingStart = false;
    stopTimer(poller.apiPollingTimer);
}

} // namespace

// --- Waiting for the verification status ---------------------------------------------------

void ResultViewModelImpl::waitingEntry()
{
    // The demo app waits for no status here: it shows the loader and moves straight on to the next
    // service.
    if (isDemoApp) {
        if (!m_isinMemory)
            return;
        emitCase(Case::showLoaderForStatus);
        goToNextService();
        return;
    }
    // With results hidden the user is shown no status, so polling stops, even when m_isinMemory is
    // false. The loader stays for one second before the pending screen, and the flag is tested
    // again inside the delayed call because it can change during that second.
    if (!showResults) {
        stopStatusPolling();
        if (!m_isinMemory)
            return;
        emitCase(Case::showLoaderForStatus);
        MainQueue::asyncAfter(1.0, this, [this] {
            if (m_isinMemory)
                showPending();
        });
        return;
    }
    emitOnDisplay({ Case::showLoaderForStatus, {}, {}, false });
}

void ResultViewModelImpl::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    if (!status)
        return;
    if (isDemoApp) {
        // Taken once, like every status: the hand-over would ask the request status each second.
        PollingManager::shared().markStatusShown();
        callRequestStatus();
        return;
    }
    // Both steps come before routing because the OCR code reads them: callOCRStatus and
    // showManualOCREntry return early once m_isVerificationResultShowed is set, so a late OCR
    // reply cannot open the form over the status.
    stopOCRPolling();
    m_isVerificationResultShowed = true;

    m_statusRouting.route(status);
}

// The routes capture this without a guard, so whatever keeps them must not outlive the view model.
VerificationStatusRoutes ResultViewModelImpl::statusRoutes()
{
    VerificationStatusRoutes routes;
    routes.retry = [this](const VerificationStatusModelPtr &retried) {
        emitCase(Case::dismissSelfView);
        m_router->showRetryService(m_retryReasons, retried, m_retryProofStringValue.value_or(QString()),
            m_retryAdditionalProofStringValue.value_or(QString()), false);
    };
    routes.declined = [this](const VerificationStatusModelPtr &declined) {
        if (showResults) {
            emitCase(Case::dismissSelfView);
            m_router->showDeclineResult(declined);
        } else if (m_isinMemory) {
            showPending();
        }
    };
    routes.other = [this](const VerificationStatusModelPtr &other) {
        // Stored before either branch, so verificationStatus() already returns the new status when
        // the screen reacts to the output.
        m_verificationStatus = other;
        if (showResults)
            emitOnDisplay({ Case::showVerificationStatus, other->status, QString(), false });
        else if (m_isinMemory)
            showPending();
    };
    return routes;
}

// --- Next service --------------------------------------------------------------------------

bool ResultViewModelImpl::hasNextService()
{
    const ServicesConfiguration &configuration = ServicesConfiguration::shared();
    if (!configuration.currentService)
        return false;
    const std::vector<ServiceModelPtr> &services = configuration.allServices;
    // Ends one past the last entry whose key matches the current service. With three services and
    // the current one at index 1 it becomes 2, so the third is tested; at index 2 it becomes 3,
    // past the end, and the answer is false. If no key matches it stays 0 and the first service is
    // tested.
    size_t position = 0;
    for (size_t index = 0; index < services.size(); ++index) {
        if (services[index] && services[index]->key == configuration.currentService->key)
            position = index + 1;
    }
    return position < services.size() && services[position] && services[position]->isKnownService();
}

// Used by the demo app and after accepted OCR data; its ending asks the request status.
void ResultViewModelImpl::goToNextService()
{
    routeNextService(false);
}

// Used when the service needs no OCR data; its ending returns to waiting for the verification
// status instead of asking the request status.
void ResultViewModelImpl::continueToNextService()
{
    routeNextService(true);
}

void ResultViewModelImpl::routeNextService(bool continuing)
{
    if (!ServicesConfiguration::shared().currentService)
        return;
    // The next step's scene is pushed under this screen, which therefore goes first.
    if (hasNextService())
        emitCase(Case::dismissSelfView);
    // Becomes null if the view model is destroyed before the router calls back, and then neither
    // ending runs.
    QPointer<ResultViewModelImpl> self = this;
    m_router->goToNextService([self, continuing] {
        if (!self)
            return;
        if (continuing)
            self->endOfServicesWaiting();
        else
            self->endOfServicesWithRequestStatus();
    });
}

void ResultViewModelImpl::endOfServicesWithRequestStatus()
{
    MainQueue::asyncAfter(0.2, this, [this] { callRequestStatus(); });
}

void ResultViewModelImpl::endOfServicesWaiting()
{
    emitCase(Case::solidBackground);
    // The old poll is stopped before the delayed restart below, so the restart begins from a
    // stopped poller.
    stopStatusPolling();
    emitCase(Case::waitForResultLabel);
    if (showResults) {
        MainQueue::asyncAfter(0.2, this, [] { PollingManager::shared().startPolling(PollingRestartSeconds); });
        return;
    }
    if (m_isinMemory)
        showPending();
}

// --- Request status ------------------------------------------------------------------------

void ResultViewModelImpl::callRequestStatus()
{
    // With a client id but no secret key the request status is not asked at all: the completion is
    // set to the reference only, and the screen may proceed at once.
    if (secretKey.isEmpty() && !clientId.isEmpty()) {
        if (m_isRequestReceived)
            SocketManagerCustomerCreation::shared().sendRequestReceived();
        CompletionConfiguration::shared().setReferenceOnly();
        emitCase(Case::proceedAfterDataReceived);
        return;
    }
    const QVariantMap body { { QStringLiteral("reference"), requestReference } };
    RequestLog::shared().sendLog(QStringLiteral("KQMOB71"), body);
    QPointer<ResultViewModelImpl> self = this;
    // The screen waits on this answer: every failure reaches the handler (R11).
    CallApi(CallApi::Answer::Always)
        .postRequestStatus(
            clientId, secretKey, ServiceURLs::requestStatusURL(), true, body, [self](const QVariant &reply) {
                if (self)
                    self->handleRequestStatusReply(reply);
            });
}

void ResultViewModelImpl::handleRequestStatusReply(const QVariant &reply)
{
    // Scheduled before the shape of the reply is checked, so the screen learns that an answer came
    // even if it cannot be used.
    if (m_isinMemory)
        MainQueue::asyncAfter(0.3, this, [this] { emitOnDisplay({ Case::statusResultReceive, {}, {}, false }); });
    if (reply.typeId() != QMetaType::QVariantMap)
        return;
    QVariantMap payload = reply.toMap();
    // The copy is taken from the reply, not from the payload, so the demo payload holds its own
    // fields plus one plain copy of them under body.
    if (isDemoApp)
        payload.insert(QStringLiteral("body"), reply.toMap());
    // Stored before the screen is told to proceed, so the data is in place by then. The 0.4 second
    // delay also puts that message after statusResultReceive, which waits 0.3 seconds.
    CompletionConfiguration::shared().completionDictionaryData = payload;
    RequestLog::shared().sendLog(QStringLiteral("KQMOB71"), payload);
    MainQueue::asyncAfter(0.4, this, [this] { emitOnDisplay({ Case::proceedAfterDataReceived, {}, {}, false }); });
}

} // namespace NimbraPro
