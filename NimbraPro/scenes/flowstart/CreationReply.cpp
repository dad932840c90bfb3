#include "CreationReply.h"

#include "SetupParser.h"

#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/TextHelpers.h"

namespace NimbraPro {

CreationReplyDecision decideCreationReply(const QVariantMap &reply, bool sealed)
{
    using Action = CreationReplyDecision::Action;
    const QString eventKey = QStringLiteral("event");
    if (!reply.contains(eventKey))
        return {};
    const QVariant event = reply.value(eventKey);
    const QString eventText = DictionaryValues::isText(event) ? event.toString() : QString();
    const bool succeeded = SetupParser::replySucceeded(reply);

    if (DictionaryValues::isText(event) && eventText == QLatin1String("request.pending") && succeeded) {
        const QVariant url = reply.value(QStringLiteral("verification_url"));
        if (!DictionaryValues::isText(url))
            return {};
        return { Action::FetchSetup, lastComponentAfterSlash(url.toString()) };
    }
    const bool resultEvent = eventText == QLatin1String("verification.declined")
        || eventText == QLatin1String("verification.accepted") || eventText == QLatin1String("verification.cancelled");
    if (!sealed && DictionaryValues::isText(event) && resultEvent && succeeded)
        return { Action::ShowResult, QString() };
    return { Action::EndKit, QString() };
}

} // namespace NimbraPro
