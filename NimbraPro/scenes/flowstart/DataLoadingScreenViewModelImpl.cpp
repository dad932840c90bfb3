/*
 * Creates the verification or resumes one whose id is known, and later hands the host its single
 * payload. start() sends a plain or sealed creation request, and both kinds of reply are reduced
 * to a decision that applyCreationDecision() carries out: fetch the set-up, show a result, end the
 * kit or report a failure. The payload lives in the shared CompletionConfiguration: start() puts
 * the cancelled one there, replies may replace it, and close() hands over whatever is in force at
 * that moment.
 */
#include "DataLoadingScreenViewModelImpl.h"

#include "SetupParser.h"
#include "VerificationTeardown.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/StoredRequestObject.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/server/CancelAPIManager.h"
#include "NimbraPro/server/EncryptionHelper.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceEndpoints.h"
#include "NimbraPro/server/SocketManagerCustomerCreation.h"

#include <QPointer>

namespace NimbraPro {

namespace {

// Service keys that, next to "ekyc", mean the verification is more than the web flow.
const char *const nonWebServiceKeys[] = { "document", "document_two", "consent", "address", "face", "background_checks",
    "phone", "email_verify", "aml_for_businesses", "questionnaire", "kyb" };

// Tells close() whether it can do without a cancel request. A declined verification counts just as
// an accepted one does; a payload with no event, or with one that is not text, gives false and
// takes the cancelling branch.
bool isSuccessEvent(const QVariant &event)
{
    if (!DictionaryValues::isText(event))
        return false;
    const QString text = event.toString();
    return text == QLatin1String("verification.accepted") || text == QLatin1String("verification.declined")
        || text == QLatin1String("request.received") || text == QLatin1String("request.pending");
}

} // namespace

DataLoadingScreenViewModelImpl::DataLoadingScreenViewModelImpl(
    std::unique_ptr<DataLoadingScreenRouter> router, CompletionHandler completion)
    : router(std::move(router))
    , m_completionHandler(std::move(completion))
{ }

DataLoadingScreenViewModelImpl::~DataLoadingScreenViewModelImpl() = default;

// --- Start and creation --------------------------------------------------------

void DataLoadingScreenViewModelImpl::start()
{
    // The cancelled payload is in force before anything goes out, so a reply that arrives
    // first cannot be overwritten by it.
    CompletionConfiguration::shared().setCancelled();

    // A known id means the verification exists already, so creating another is skipped and only
    // its set-up is fetched.
    if (!encryptedId.isEmpty()) {
        fetchVerificationData();
        return;
    }

    // Every reply ends somewhere: one that is no dictionary (also none at all) tells the user.
    const QPointer<DataLoadingScreenViewModelImpl> self(this);
    // An access token takes precedence: with one present the plain request goes out even if
    // encryptRequestEnabled is set.
    if (encryptRequestEnabled && accessToken.isEmpty()) {
        ServiceEndpoints::createVerificationSealed(makeVerificationRequest(), [self](const QVariant &reply) {
            if (!self)
                return;
            if (const auto map = DictionaryValues::dictionary(reply))
                self->handleEncryptedCreationReply(*map);
            else
                self->reportLoadingFailed();
        });
        return;
    }

    ServiceEndpoints::createVerificationPlain(makeVerificationRequest(), [self](const QVariant &reply) {
        if (!self)
            return;
        const std::optional<QVariantMap> map = DictionaryValues::dictionary(reply);
        if (!map) {
            self->reportLoadingFailed();
            return;
        }
        RequestLog::shared().sendLog(QStringLiteral("KQMOB42"), *map);
        self->handleCreationReply(*map);
    });
}

QVariantMap DataLoadingScreenViewModelImpl::makeVerificationRequest()
{
    storedRequestObject.insert(QStringLiteral("reference"), requestReference);
    // Later changes go to this copy, so the redirect, feedback and source entries do not stay in
    // the stored object; the reference written above does.
    QVariantMap request = storedRequestObject;

    const QVariant redirect = storedRequestObject.value(QStringLiteral("redirect_url"));
    const bool redirectMissing = !DictionaryValues::isText(redirect) || redirect.toString().trimmed().isEmpty();
    // The presence of a key counts, whatever its value. With "ekyc" alone and a blank redirect_url
    // the back-office address is filled in; with "ekyc" and "face" the request keeps what the host
    // sent.
    bool webFlowOnly = storedRequestObject.contains(QStringLiteral("ekyc"));
    for (const char *key : nonWebServiceKeys)
        webFlowOnly = webFlowOnly && !storedRequestObject.contains(QLatin1String(key));
    if (redirectMissing && webFlowOnly)
        request.insert(QStringLiteral("redirect_url"),
            ServiceSettings::shared().value(QLatin1String(ServiceSettings::BackOfficeUrl)));

    request.insert(QStringLiteral("show_feedback_form"), QStringLiteral("0"));
    request.insert(QStringLiteral("initiated_source"), initiatedSource);
    request.insert(QStringLiteral("initiated_source_version"), initiatedSourceVersion);
    return request;
}

void DataLoadingScreenViewModelImpl::handleCreationReply(const QVariantMap &reply)
{
    applyCreationDecision(decideCreationReply(reply, false), reply);
}

void DataLoadingScreenViewModelImpl::handleEncryptedCreationReply(const QVariantMap &reply)
{
    // A refusal comes unsealed.
    if (!reply.contains(QStringLiteral("e_data"))) {
        // With neither sealed data nor a refusal the reply falls through: `opened` stays empty
        // below and the failure is reported.
        if (const std::optional<QString> reason = creationRefusal(reply)) {
            applyCreationDecision({ CreationReplyDecision::Action::Refused, QString(), *reason }, reply);
            return;
        }
    }
    // A sealed reply that cannot be opened leaves nothing to go on.
    const QVariant eData = reply.value(QStringLiteral("e_data"));
    // Raw bytes and text each go to the matching decrypt overload; a value of another type leaves
    // this empty, just as a failed decryption does.
    std::optional<QVariantMap> opened;
    if (eData.typeId() == QMetaType::QByteArray)
        opened = EncryptionHelper::decrypt(eData.toByteArray(), secretKey);
    else if (DictionaryValues::isText(eData))
        opened = EncryptionHelper::decrypt(eData.toString(), secretKey);
    if (!opened) {
        reportLoadingFailed();
        return;
    }
    // The opened map is passed on instead of the sealed reply, because it may become the result
    // shown or the host's payload.
    applyCreationDecision(decideCreationReply(*opened, true), *opened);
}

void DataLoadingScreenViewModelImpl::applyCreationDecision(
    const CreationReplyDecision &decision, const QVariantMap &reply)
{
    using Action = CreationReplyDecision::Action;
    switch (decision.action) {
    // No step follows from such a reply, so the user has to be told; otherwise the loader would go
    // on waiting for nothing.
    case Action::Ignore:
        reportLoadingFailed();
        return;
    case Action::FetchSetup:
        // Stored before the fetch, whose first act is to have the screen show this id.
        encryptedId = decision.reference;
        fetchVerificationData();
        return;
    case Action::ShowResult:
        // Runs after this call has returned, so the lambda keeps its own copy of the reply; a
        // reference could be dangling by then.
        MainQueue::async(this, [this, reply] { showResult(reply); });
        return;
    case Action::EndKit:
        // Replaced before the delay begins, so a close() during that second already hands over
        // this reply.
        CompletionConfiguration::shared().completionDictionaryData = reply;
        endAfterDelay();
        return;
    case Action::Refused:
        // The host learns why, as from a set-up that refuses the request.
        CompletionConfiguration::shared().completionDictionaryData = QVariantMap {
            { QStringLiteral("event"), QStringLiteral("request.invalid") },
            { QStringLiteral("message"), decision.message },
        };
        endAfterDelay();
        return;
    }
}

// Callers set the payload first: this only schedules the screen's dismissal, one second later, and
// carries no result itself.
void DataLoadingScreenViewModelImpl::endAfterDelay()
{
    MainQueue::asyncAfter(EndDelaySeconds, this, [this] { emitOutput(DataLoadingScreenOutput::selfDismiss); });
}

// Leaves the payload alone, so a user who gives up here still sends the host the one in force: the
// cancelled one from start(), unless a reply replaced it.
void DataLoadingScreenViewModelImpl::reportLoadingFailed()
{
    emitOutput(DataLoadingScreenOutput::loadingFailed);
}

// --- End -----------------------------------------------------------------------

void DataLoadingScreenViewModelImpl::close()
{
    // Without this a second close() would send the cancel requests again before callCompletion()
    // could turn it away.
    if (m_completed)
        return;
    // A copy, so changes made to the shared configuration while cancelling cannot alter what the
    // host receives.
    const QVariantMap payload = CompletionConfiguration::shared().completionDictionaryData;
    if (isSuccessEvent(payload.value(QStringLiteral("event")))) {
        // With the id gone, a later start() creates a new verification instead of fetching the
        // finished one.
        encryptedId.clear();
    } else {
        // Nothing is cancelled that the service never created (no id).
        if (secretKey.isEmpty() && !clientId.isEmpty() && !encryptedId.isEmpty())
            SocketManagerCustomerCreation::shared().sendVerificationCancelled();
        CancelAPIManager::shared().cancelVerification();
    }
    callCompletion(payload);
}

void DataLoadingScreenViewModelImpl::tearDownVerification()
{
    resetVerificationState();
}

void DataLoadingScreenViewModelImpl::callCompletion(const QVariantMap &payload)
{
    if (m_completed)
        return;
    // Set before the handler runs, so a handler that calls back into close() or callCompletion()
    // returns at once.
    m_completed = true;
    // Dropped before the call: a host that starts again from its completion gets a fresh kit.
    const CompletionHandler handler = std::exchange(m_completionHandler, CompletionHandler());
    if (handler)
        handler(payload);
}

} // namespace NimbraPro
