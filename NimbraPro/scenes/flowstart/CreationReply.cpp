/*
 * Turns the reply to a creation request into one decision for the caller, without keeping state or
 * acting on it. The cases are tested in order: no event, a pending request, a result event on the
 * plain road, and for whatever is left the end of the kit.
 */
#include "CreationReply.h"

#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/server/ServiceReply.h"

namespace NimbraPro {

CreationReplyDecision decideCreationReply(const QVariantMap &reply, bool sealed)
{
    using Action = CreationReplyDecision::Action;
    const QString eventKey = QStringLiteral("event");
    if (!reply.contains(eventKey)) {
        if (const std::optional<QString> reason = creationRefusal(reply))
            return { Action::Refused, QString(), *reason };
        // The default decision: Ignore, with empty reference and message.
        return {};
    }
    const QVariant event = reply.value(eventKey);
    // An event that is not text becomes an empty string, matches no known name and ends the kit.
    const QString eventText = DictionaryValues::isText(event) ? event.toString() : QString();

    // Routed by "event" alone, whatever "error" says: a pending verification's own set-up
    // reply is judged by its "error" next.
    if (DictionaryValues::isText(event) && eventText == QLatin1String("request.pending")) {
        const QVariant url = reply.value(QStringLiteral("verification_url"));
        if (!DictionaryValues::isText(url))
            return {};
        return { Action::FetchSetup, lastComponentAfterSlash(url.toString()), QString() };
    }
    const bool resultEvent = eventText == QLatin1String("verification.declined")
        || eventText == QLatin1String("verification.accepted") || eventText == QLatin1String("verification.cancelled");
    // "verification.accepted" gives ShowResult when plain but EndKit when sealed.
    if (!sealed && DictionaryValues::isText(event) && resultEvent)
        return { Action::ShowResult, QString(), QString() };
    return { Action::EndKit, QString(), QString() };
}

std::optional<QString> creationRefusal(const QVariantMap &reply)
{
    if (reply.contains(QStringLiteral("event")) || ServiceReply::succeeded(reply))
        return std::nullopt;
    const QVariant message = reply.value(QStringLiteral("message"));
    // Without a readable reason the reply is no refusal, and decideCreationReply() ignores it.
    if (!DictionaryValues::isText(message) || message.toString().isEmpty())
        return std::nullopt;
    return message.toString();
}

} // namespace NimbraPro
