/*
 * Sends the user's reason for being stuck to the service and turns the reply into one alert. The
 * screen fills key, reason and detail, then calls submitFeedback(); the reply goes through
 * handleFeedbackResponse(), which settles errorValue and popUpMessage before it emits any output.
 * The screen reads both when showAlert arrives, so they have to be final by then.
 */
#include "UserFeedBackViewModelImpl.h"

#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceEndpoints.h"

#include <QPointer>

namespace NimbraPro {

namespace {

// The Booleans convention: JSON true/false, the numbers 1/0 and the texts "true"/"false",
// "1"/"0". None for anything else.
std::optional<bool> errorFlag(const QVariant &error)
{
    if (DictionaryValues::isBoolean(error))
        return error.toBool();
    // A text is settled in this branch and does not reach the number check. The comparison is
    // exact: "1" gives true, while "True" or "2" gives none.
    if (DictionaryValues::isText(error)) {
        const QString text = error.toString();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    if (const std::optional<qint64> number = DictionaryValues::wholeNumber(error);
        number && (*number == 0 || *number == 1))
        return *number == 1;
    return std::nullopt;
}

} // namespace

UserFeedBackViewModelImpl::UserFeedBackViewModelImpl(std::unique_ptr<UserFeedBackRouter> router)
    : router(std::move(router))
    , popUpMessage(phraseText(QStringLiteral("1043")))
{ }

UserFeedBackViewModelImpl::~UserFeedBackViewModelImpl() = default;

void UserFeedBackViewModelImpl::start()
{
    RequestLog::shared().sendLog(requestReference, QStringLiteral("KQMOB81"), QString(), QStringLiteral("Help Screen"));
}

QVariantMap UserFeedBackViewModelImpl::feedbackParameters() const
{
    return { { QStringLiteral("request_id"), encryptedId }, { QStringLiteral("key"), key },
        { QStringLiteral("reason"), reason }, { QStringLiteral("detail"), detail } };
}

void UserFeedBackViewModelImpl::submitFeedback()
{
    // Leaves before loadingActivityOn, because no reply would come to switch the loading state off
    // again.
    if (!CallApi::isConnectedToNetwork())
        return;
    emitOutput(UserFeedBackOutput::loadingActivityOn);
    // The reply can arrive after the scene has closed; the guarded pointer is then null and the
    // reply is dropped.
    QPointer<UserFeedBackViewModelImpl> self = this;
    ServiceEndpoints::feedback(key, reason, detail, [self](const QVariant &reply) {
        if (self)
            self->handleFeedbackResponse(reply);
    });
}

void UserFeedBackViewModelImpl::handleFeedbackResponse(const QVariant &reply)
{
    // A reply that is not a dictionary becomes an empty map, so it takes the missing-message
    // branch below.
    const QVariantMap map = DictionaryValues::dictionary(reply).value_or(QVariantMap());
    RequestLog::shared().sendLog(QStringLiteral("KQMOB76"), map);
    // An unreadable flag leaves replyErrorValue as the previous reply set it. Example: a reply
    // with error 0 and no message gives replyErrorValue false but errorValue true; if the next has
    // a message and no flag, errorValue returns to false.
    if (const std::optional<bool> error = errorFlag(map.value(QStringLiteral("error"))))
        replyErrorValue = *error;
    errorValue = replyErrorValue;
    const auto message = map.constFind(QStringLiteral("message"));
    if (message == map.constEnd()) {
        // A reply that says nothing (a transport failure among them) still ends the wait.
        errorValue = true;
        popUpMessage = QString::fromLatin1(FallbackMessage);
    } else if (DictionaryValues::isText(*message)) {
        setPopUpMessage(message->toString(), errorValue);
    }
    emitOutput(UserFeedBackOutput::loadingActivityOff);
    MainQueue::asyncAfter(0.1, this, [this] { emitOutput(UserFeedBackOutput::showAlert); });
}

void UserFeedBackViewModelImpl::setPopUpMessage(const QString &message, bool isError)
{
    popUpMessage = isError ? message : phraseText(QStringLiteral("1369"));
}

} // namespace NimbraPro
