/*
 * Fetches the set-up, spreads it over the shared configuration and opens the first step. A good
 * reply passes through in a fixed order: services, status polling, lists, the dataLoaded output,
 * then the questionnaire if a service needs one, and routing last. A set-up that cannot be read
 * ends in loadingFailed and leaves the kit open, while a reply the service marks as failed sets a
 * payload and ends the kit after the delay.
 */
#include "DataLoadingScreenViewModelImpl.h"

#include "SetupParser.h"
#include "SetupThemeParser.h"

#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceEndpoints.h"
#include "NimbraPro/server/ServiceReply.h"

#include <QPointer>

namespace NimbraPro {

// Runs again whenever a language is chosen, so the steps it leads to have to bear being repeated
// within one verification.
void DataLoadingScreenViewModelImpl::fetchVerificationData()
{
    emitOutput(DataLoadingScreenOutput::updateEncryptedKey);
    const QPointer<DataLoadingScreenViewModelImpl> self(this);
    // No address, or a reply that is no dictionary: the user is told, the way out stays.
    ServiceEndpoints::fetchVerificationData(true, [self](const QVariant &reply) {
        if (!self)
            return;
        if (const std::optional<QVariantMap> map = DictionaryValues::dictionary(reply))
            self->handleVerificationData(*map);
        else
            self->reportLoadingFailed();
    });
}

void DataLoadingScreenViewModelImpl::handleVerificationData(const QVariantMap &reply)
{
    if (!ServiceReply::succeeded(reply)) {
        handleInvalidRequest(reply);
        return;
    }
    // Yields the data and request parts that the lists step needs; an empty result means the reply
    // held no usable services.
    const std::optional<SetupParser::SetupParts> parts = SetupParser::applyServicesPart(reply);
    if (!parts) {
        reportLoadingFailed();
        return;
    }
    // Placed after the services check, so a refused or unreadable set-up does not start the
    // polling.
    PollingManager::shared().startPolling(StatusPollingIntervalSeconds);
    applyVerificationLists(parts->data, parts->request);
}

void DataLoadingScreenViewModelImpl::applyVerificationLists(const QVariantMap &data, const QVariantMap &request)
{
    if (!SetupParser::applyListsPart({ data, request })) {
        reportLoadingFailed();
        return;
    }
    // The screen lays itself out from the stored set-up on this output, so it follows the lists
    // and precedes the first step.
    emitOutput(DataLoadingScreenOutput::dataLoaded);
    RequestLog::shared().sendLog(
        QStringLiteral("KQMOB44"), { { QStringLiteral("Message"), QStringLiteral("Succesfully responce recieved") } });
    // Just one branch routes now; with a questionnaire, storeQuestionnaire() does it once the
    // answer is in.
    if (SetupParser::servicesIncludeQuestionnaire())
        fetchQuestionnaire();
    else
        routeToFirstStep();
}

void DataLoadingScreenViewModelImpl::applyServerTheme(const QVariantMap &theme)
{
    SetupThemeParser::applyServerTheme(theme);
}

void DataLoadingScreenViewModelImpl::fetchQuestionnaire()
{
    const QPointer<DataLoadingScreenViewModelImpl> self(this);
    ServiceEndpoints::questionnaireData(
        [self](const QVariant &reply) {
            if (self)
                self->storeQuestionnaire(reply);
        },
        SetupParser::decodeQuestionnaireReply);
}

void DataLoadingScreenViewModelImpl::storeQuestionnaire(const QVariant &reply)
{
    // Routing waits for a successful store, so no questionnaire step opens before its questions
    // are there.
    if (SetupParser::storeQuestionnaireReply(reply))
        routeToFirstStep();
    else
        reportLoadingFailed();
}

void DataLoadingScreenViewModelImpl::handleInvalidRequest(const QVariantMap &reply)
{
    // A text at data.message marks a refused request: { data: { message: "x" } } gives
    // "request.invalid" with "x". A reply with only { message: "y" } gives the general error
    // payload with "y" as its message.
    const std::optional<QVariantMap> data = DictionaryValues::dictionary(reply.value(QStringLiteral("data")));
    const QVariant message = data ? data->value(QStringLiteral("message")) : QVariant();
    if (DictionaryValues::isText(message)) {
        CompletionConfiguration::shared().completionDictionaryData = QVariantMap {
            { QStringLiteral("event"), QStringLiteral("request.invalid") },
            { QStringLiteral("message"), message.toString() },
        };
    } else {
        // No set-up (the service failed, or never answered): the host learns of an error, not
        // of a user's cancel, in the service's words where it gave some.
        CompletionConfiguration::shared().setSomethingWentWrong();
        // A missing or empty reason leaves the payload as setSomethingWentWrong() made it.
        const QVariant reason = reply.value(QStringLiteral("message"));
        if (DictionaryValues::isText(reason) && !reason.toString().isEmpty())
            CompletionConfiguration::shared().completionDictionaryData.insert(
                QStringLiteral("message"), reason.toString());
    }
    endAfterDelay();
}

} // namespace NimbraPro
