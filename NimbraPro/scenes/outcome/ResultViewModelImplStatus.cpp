// The service status after the final upload, and the OCR data step that may follow it.
#include "ResultViewModelImpl.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceEndpoints.h"
#include "NimbraPro/server/ServiceReply.h"
#include "NimbraPro/server/ServiceURLs.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QPointer>

namespace NimbraPro {

namespace {

// Asks for the service status after the final upload and chooses the next step from it: a retry,
// the next service or the OCR data step. A reply is first filtered for duplicates, then read into
// the retry state, and only then decided on. In the OCR step repeated status requests run beside a
// watchdog timer, and either can lead to the manual form or, for a document in the demo app, to
// submitting the fields directly. Flags on the view model keep a status from being handled twice
// and the form from opening twice, and stored start times limit how long requests are sent again.
const QString FailedKey = QStringLiteral("Failed");
const QString ErrorKey = QStringLiteral("error");

QVariantMap serviceBody(const ServiceModel &service)
{
    return { { QStringLiteral("current_retry_service"), service.key },
        { QStringLiteral("source"), QStringLiteral("user") } };
}

void clearRetryClicked()
{
    UserDefaults::standard().set(QLatin1String(RetryClickedKey), false);
}

void stopStatusPolling()
{
    PollingManager &poller = PollingManager::shared();
    poller.isPollingStart = false;
    stopTimer(poller.apiPollingTimer);
}

} // namespace

// --- Service status ------------------------------------------------------------------------

void ResultViewModelImpl::callServiceStatus()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    if (!service)
        return;
    // Raised before the test for a request in flight, so isStatusApiCalled() is true even when
    // this call sends nothing new.
    m_isStatusApiCalled = true;
    // Kept across re-sends so that the time limit counts from the first request. It is cleared
    // when a status is accepted or when handleServiceStatusResponse gives up.
    if (!m_statusResendSince)
        m_statusResendSince = Clock::monotonicSeconds();
    // The re-check asks again only once the last request has its answer.
    if (m_serviceStatusTask && !m_serviceStatusTask->isFinished())
        return;
    emitCase(Case::serviceStatusApiCallingStart);
    const QString url = ServiceURLs::serviceStatusURL();
    if (url.isEmpty())
        return;
    const QVariantMap body = serviceBody(*service);
    RequestLog::shared().sendLog(QStringLiteral("KQMOB48"), body);
    QPointer<ResultViewModelImpl> self = this;
    // The handle is kept so that the next call can see whether this request has finished.
    m_serviceStatusTask = CallApi(CallApi::Answer::Always)
                              .postRequest(QString(), QString(), url, false, body, [self](const QVariant &reply) {
                                  if (self)
                                      self->receiveServiceStatusReply(reply);
                              });
}

void ResultViewModelImpl::receiveServiceStatusReply(const QVariant &reply)
{
    // An invalid reply leaves the re-check timer and m_isStatusAPIResponseReceived as they are, so
    // the answer to a later request can still be handled.
    if (!reply.isValid()) {
        m_isStatusApiCalled = false;
        emitOnDisplay({ Case::errorShow, {}, {}, false });
        return;
    }
    m_isStatusApiCalled = false;
    stopTimer(m_checkingQualityTimer);
    // A second answer is dropped here, so one status leads to one decision.
    // handleServiceStatusResponse lowers the flag again before a re-send, or the answer to that
    // would be dropped too.
    if (m_isStatusAPIResponseReceived)
        return;
    m_isStatusAPIResponseReceived = true;
    clearRetryClicked();
    if (reply.typeId() != QMetaType::QVariantMap) {
        // A reply of no known shape would leave the loader up for good.
        emitOnDisplay({ Case::errorShow, {}, {}, false });
        return;
    }
    // The map is copied into the lambda because reply is only a reference and may be gone when the
    // queue runs the call.
    MainQueue::async(this, [this, map = reply.toMap()] { handleServiceStatusResponse(map); });
}

void ResultViewModelImpl::handleServiceStatusResponse(const QVariantMap &reply)
{
    if (!m_isinMemory)
        return;
    RequestLog::shared().sendLog(QStringLiteral("KQMOB48"), reply);
    // A status is accepted only if the error key is present and says false. A reply without the
    // key goes on to the Failed test below.
    if (reply.contains(ErrorKey) && ServiceReply::errorSaysFalse(reply.value(ErrorKey))) {
        m_statusResendSince.reset();
        const QVariant retry = reply.value(QStringLiteral("request_retry"));
        // Only a real boolean counts: the text "true" or the number 1 leaves m_isRetry false.
        m_isRetry = retry.typeId() == QMetaType::Bool && retry.toBool();
        const QVariant reasons = reply.value(QStringLiteral("initial_verification_reasons"));
        if (reasons.typeId() == QMetaType::QVariantList) {
            // Old reasons are dropped only when the reply brings a list, so a reply without one
            // keeps them. Entries that are not maps, or whose decline_phrase is not a string, are
            // skipped.
            m_retryReasons.clear();
            for (const QVariant &entry : reasons.toList()) {
                const QVariant phrase = entry.toMap().value(QStringLiteral("decline_phrase"));
                if (entry.typeId() == QMetaType::QVariantMap && phrase.typeId() == QMetaType::QString)
                    m_retryReasons << phrase.toString();
            }
        }
        const QVariant proofs = reply.value(QStringLiteral("proofs"));
        if (proofs.typeId() == QMetaType::QVariantList) {
            for (const QVariant &entry : proofs.toList()) {
                const QVariantMap proof = entry.toMap();
                const QVariant url = proof.value(QStringLiteral("url"));
                // A proof entry whose url is not a string clears the stored value, while a proof
                // that the list does not name keeps its earlier value.
                const std::optional<QString> text
                    = url.typeId() == QMetaType::QString ? std::optional<QString>(url.toString()) : std::nullopt;
                const QVariant name = proof.value(QStringLiteral("name"));
                if (name == QStringLiteral("proof"))
                    m_retryProofStringValue = text;
                else if (name == QStringLiteral("additional_proof"))
                    m_retryAdditionalProofStringValue = text;
            }
        }
        MainQueue::asyncAfter(0.05, this, [this] { decideAfterServiceStatus(); });
        return;
    }
    if (!reply.contains(ErrorKey) && reply.contains(FailedKey)) {
        // Asked again after a pause, never at once, and for a bounded time.
        m_isStatusAPIResponseReceived = false;
        if (mayResend(m_statusResendSince)) {
            // callServiceStatus raises this as well, but raising it now keeps the flag true during
            // the pause of one second.
            m_isStatusApiCalled = true;
            MainQueue::asyncAfter(FailedRetryDelaySeconds, this, [this] { callServiceStatus(); });
            return;
        }
    }
    // A refused reply, or a service out of reach for too long: the error outcome with its retry.
    m_statusResendSince.reset();
    emitOnDisplay({ Case::errorShow, {}, {}, false });
}

void ResultViewModelImpl::decideAfterServiceStatus()
{
    // The retry is tested first, so it also wins in the demo app. Only outside the demo app does
    // this decision lead to the OCR check.
    if (m_isRetry)
        showRetryScreen();
    else if (isDemoApp)
        goToNextService();
    else
        checkOCRWanted();
}

void ResultViewModelImpl::showRetryScreen()
{
    // This retry comes from the service status, so there is no verification status to pass and the
    // router gets null. The last argument is true here and false for a retry that comes from a
    // polled verification status.
    MainQueue::async(this, [this] {
        emitCase(Case::dismissSelfView);
        m_router->showRetryService(m_retryReasons, nullptr, m_retryProofStringValue.value_or(QString()),
            m_retryAdditionalProofStringValue.value_or(QString()), true);
    });
}

// --- OCR data ------------------------------------------------------------------------------

void ResultViewModelImpl::checkOCRWanted()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    if (!service)
        return;
    // A service that lists no OCR fields skips the step, whatever the two form settings say.
    if (service->OCRFields.empty()) {
        continueToNextService();
        return;
    }
    const bool documentLike = service->service == ServiceType::document || service->service == ServiceType::documentTwo
        || service->service == ServiceType::address;
    // The service's own setting works for a service of any type, while the request-wide one counts
    // only for document, documentTwo and address. A service of another type with only
    // requestShowOCRForm set therefore goes straight on.
    if (service->showOCRForm || (documentLike && requestShowOCRForm)) {
        // Both ways wait on the same watchdog, so the form opens even when the service never
        // reads the document.
        startOCRWatchdog();
        callOCRStatus();
        return;
    }
    continueToNextService();
}

void ResultViewModelImpl::startOCRWatchdog()
{
    // An earlier watchdog is stopped first, or two timers would raise the same counter and the
    // wait would end too soon.
    stopTimer(m_OCRPollingTimer);
    // Counting starts at 1 and each counted tick adds one before the comparison, so the limit of
    // 121 is reached on the 120th tick, about two minutes with a steady network.
    m_OCRPollingCounter = 1;
    m_OCRPollingTimer = Timer::scheduled(OCRPollSeconds, true, [this](Timer &) { ocrPollTick(); });
}

void ResultViewModelImpl::stopOCRPolling()
{
    stopTimer(m_OCRPollingTimer);
}

void ResultViewModelImpl::callOCRStatus()
{
    emitOnDisplay({ Case::OCRAPICallStart, {}, {}, false });
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    // Once the form is open or a verification status was shown, OCR data has no more use, so the
    // chain of repeated requests ends here.
    if (!service || m_ocrFormOpened || m_isVerificationResultShowed)
        return;
    const QString url = ServiceURLs::ocrStatusURL();
    if (url.isEmpty())
        return;
    const QVariantMap body = serviceBody(*service);
    RequestLog::shared().sendLog(QStringLiteral("KQMOB51"), body);
    m_isOCRApiCalled = true;
    if (!m_ocrResendSince)
        m_ocrResendSince = Clock::monotonicSeconds();
    QPointer<ResultViewModelImpl> self = this;
    // The key is copied when the request is sent, because the current service may have changed by
    // the time of the reply. The fields are then looked up under the service that was asked about.
    CallApi().postRequest(QString(), QString(), url, false, body, [self, key = service->key](const QVariant &reply) {
        if (self)
            self->handleOCRStatusResponse(reply, key);
    });
}

void ResultViewModelImpl::handleOCRStatusResponse(const QVariant &reply, const QString &serviceKey)
{
    if (reply.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = reply.toMap();
    m_isOCRApiCalled = false;
    clearRetryClicked();
    RequestLog::shared().sendLog(QStringLiteral("KQMOB51"), map);
    // Without the error key the chain of requests ends here, and a running watchdog is what still
    // leads to the form.
    if (!map.contains(ErrorKey))
        return;
    const QVariant data = map.value(QStringLiteral("data"));
    if (data.typeId() != QMetaType::QVariantMap) {
        // Not read yet: asked again a second later, until the form opens, the scene goes or
        // the wait has lasted too long.
        if (!m_ocrFormOpened && mayResend(m_ocrResendSince))
            MainQueue::asyncAfter(OCRPollSeconds, this, [this] { callOCRStatus(); });
        return;
    }
    const QVariantMap dataMap = data.toMap();
    // The fields lie under ocr_inputs, then steps, then the key of the service. A gap at any of
    // these levels returns before m_ocrFieldsData is replaced.
    const QVariantMap inputs = dataMap.value(QStringLiteral("ocr_inputs")).toMap();
    const QVariant steps = inputs.value(QStringLiteral("steps"));
    if (dataMap.isEmpty() || inputs.isEmpty() || steps.typeId() != QMetaType::QVariantMap)
        return;
    m_isCreditDebitDoc = dataMap.value(QStringLiteral("ml_selected_type")) == QStringLiteral("credit_or_debit_card");
    const QVariant fields = steps.toMap().value(serviceKey);
    if (fields.typeId() != QMetaType::QVariantMap)
        return;
    m_ocrFieldsData = parseOCRFields(fields);
    // The watchdog keeps running during this half second. If both lead to the form, the first one
    // sets m_ocrFormOpened and the other returns on it.
    MainQueue::asyncAfter(0.5, this, [this] { ocrDataReady(); });
}

void ResultViewModelImpl::ocrPollTick()
{
    // Ticks without a network are not counted, so an outage makes the wait longer instead of using
    // it up.
    if (!CallApi::isConnectedToNetwork())
        return;
    ++m_OCRPollingCounter;
    if (m_OCRPollingCounter < OCRPollLimit)
        return;
    m_OCRPollingCounter = 0;
    stopOCRPolling();
    MainQueue::asyncAfter(1.0, this, [this] { ocrPollingExpired(); });
}

void ResultViewModelImpl::ocrPollingExpired()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    // No read data is used here: the demo app submits the fields set up on the service itself,
    // while ocrDataReady submits those parsed from the reply.
    if (isDemoApp && service && service->service == ServiceType::document)
        submitOCRData(service->OCRFields);
    else
        showManualOCREntry();
}

void ResultViewModelImpl::ocrDataReady()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    if (isDemoApp && service && service->service == ServiceType::document)
        submitOCRData(m_ocrFieldsData);
    else
        showManualOCREntry();
}

void ResultViewModelImpl::showManualOCREntry()
{
    if (!m_isinMemory)
        return;
    // Stopped before the flags are tested, so the watchdog ends even when the form is not going to
    // open.
    stopOCRPolling();
    if (m_isVerificationResultShowed || m_ocrFormOpened)
        return;
    // Raised before the router is called, so a repeated call and any pending callOCRStatus already
    // find the form open.
    m_ocrFormOpened = true;
    emitCase(Case::dismissSelfView);
    m_router->showOCRDataInput(m_ocrFieldsData, m_isCreditDebitDoc);
}

// Sorts the field values into the nested body without touching any state. Name parts go into an
// inner map and everything else directly into document: a firstName of Ann and a docNumber of X1
// give a document with document_number X1 and a name holding first_name Ann. Null fields are
// skipped, and if two fields share a type the later value replaces the earlier one.
QVariantMap ResultViewModelImpl::ocrSubmissionBody(
    const std::vector<OCRFieldModelPtr> &fields, const QString &requestId)
{
    QVariantMap document;
    QVariantMap name;
    for (const OCRFieldModelPtr &field : fields) {
        if (!field)
            continue;
        switch (field->type) {
        case InputTypeOCR::fullName:
            name.insert(QStringLiteral("full_name"), field->value);
            break;
        case InputTypeOCR::firstName:
            name.insert(QStringLiteral("first_name"), field->value);
            break;
        case InputTypeOCR::middleName:
            name.insert(QStringLiteral("middle_name"), field->value);
            break;
        case InputTypeOCR::lastName:
            name.insert(QStringLiteral("last_name"), field->value);
            break;
        case InputTypeOCR::dod:
            // The key sent differs from the enumerator here: dod goes out as dob, just as
            // issueData goes out as issue_date below.
            document.insert(QStringLiteral("dob"), field->value);
            break;
        case InputTypeOCR::expiryDate:
            document.insert(QStringLiteral("expiry_date"), field->value);
            break;
        case InputTypeOCR::issueData:
            document.insert(QStringLiteral("issue_date"), field->value);
            break;
        case InputTypeOCR::docNumber:
            document.insert(QStringLiteral("document_number"), field->value);
            break;
        case InputTypeOCR::gender:
            document.insert(QStringLiteral("gender"), field->value);
            break;
        case InputTypeOCR::address:
            document.insert(QStringLiteral("full_address"), field->value);
            break;
        case InputTypeOCR::nationality:
            document.insert(QStringLiteral("nationality"), field->value);
            break;
        case InputTypeOCR::businessName:
            document.insert(QStringLiteral("business_name"), field->value);
            break;
        case InputTypeOCR::incorporationDate:
            document.insert(QStringLiteral("business_incorporation_date"), field->value);
            break;
        case InputTypeOCR::companyRegistrationNumber:
            document.insert(QStringLiteral("company_registration_number"), field->value);
            break;
        case InputTypeOCR::companyName:
            document.insert(QStringLiteral("company_name"), field->value);
            break;
        }
    }
    // Inserted even when no name part was given, so document has a name entry in every body, if
    // only an empty map.
    document.insert(QStringLiteral("name"), name);
    return { { QStringLiteral("request_id"), requestId }, { QStringLiteral("source"), QStringLiteral("user") },
        { QStringLiteral("document"), document } };
}

void ResultViewModelImpl::submitOCRData(const std::vector<OCRFieldModelPtr> &fields)
{
    // The watchdog must not expire into a form or a second submission while these fields are on
    // their way, and status polling is halted for the same stretch.
    stopOCRPolling();
    stopStatusPolling();
    const QVariantMap body = ocrSubmissionBody(fields, encryptedId);
    RequestLog::shared().sendLog(QStringLiteral("KQMOB54"), body);
    QPointer<ResultViewModelImpl> self = this;
    // The body is captured by value, so a re-send carries exactly the same fields even if
    // m_ocrFieldsData has changed since.
    CallApi(CallApi::Answer::Always)
        .asking(ServiceEndpoints::OCRValuesKind)
        .postRequest(QString(), QString(), ServiceURLs::apiRootURL(), false, body, [self, body](const QVariant &reply) {
            if (self)
                self->handleOCRSubmitResponse(reply, body);
        });
}

void ResultViewModelImpl::handleOCRSubmitResponse(const QVariant &reply, const QVariantMap &body)
{
    // A reply that holds no map becomes an empty one, so both key tests below fail and it ends in
    // the error outcome unless it counted as a success.
    const QVariantMap map = reply.toMap();
    if (reply.typeId() == QMetaType::QVariantMap)
        RequestLog::shared().sendLog(QStringLiteral("KQMOB54"), map);
    if (ServiceReply::succeeded(reply)) {
        // Cleared so that the OCR submission of a later service gets its own full time limit.
        m_ocrSubmitResendSince.reset();
        goToNextService();
        return;
    }
    // Only a Failed reply without the error key is sent again. A reply with that key is an answer
    // from the service, and repeating the same body is not tried.
    if (!map.contains(ErrorKey) && map.contains(FailedKey) && mayResend(m_ocrSubmitResendSince)) {
        MainQueue::asyncAfter(FailedRetryDelaySeconds, this, [this, body] {
            RequestLog::shared().sendLog(QStringLiteral("KQMOB54"), body);
            QPointer<ResultViewModelImpl> again = this;
            // The answer returns to this same method, so each further attempt goes through the
            // same checks, the same pause and the same time limit.
            CallApi(CallApi::Answer::Always)
                .asking(ServiceEndpoints::OCRValuesKind)
                .postRequest(
                    QString(), QString(), ServiceURLs::apiRootURL(), false, body, [again, body](const QVariant &next) {
                        if (again)
                            again->handleOCRSubmitResponse(next, body);
                    });
        });
        return;
    }
    // Refused, unreadable, or out of reach for too long: never moved on as if accepted.
    m_ocrSubmitResendSince.reset();
    emitOnDisplay({ Case::errorShow, {}, {}, false });
}

} // namespace NimbraPro
