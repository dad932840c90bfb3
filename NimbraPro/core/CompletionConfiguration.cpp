/*
 * Keeps one shared outcome payload that each setter overwrites, so the last call wins. The setters
 * read the reference, credentials and phrases from global state at the moment of the call, so
 * these must be in place first. payloadForHost stands apart: it works on a copy of the payload it
 * is given and leaves the shared one alone.
 */
#include "CompletionConfiguration.h"

#include "EntryGlobals.h"
#include "PhraseManager.h"
#include "RequestObjectConfiguration.h"

namespace NimbraPro {

CompletionConfiguration &CompletionConfiguration::shared()
{
    static CompletionConfiguration configuration;
    return configuration;
}

void CompletionConfiguration::setPayload(const QString &event, const QString &message)
{
    // Empty texts stay texts ("") in the host's payload, never nulls.
    const auto text = [](const QString &value) { return value.isNull() ? QStringLiteral("") : value; };
    completionDictionaryData = QVariantMap {
        { QStringLiteral("event"), text(event) },
        { QStringLiteral("message"), text(message) },
        { QStringLiteral("reference"), text(requestReference) },
    };
}

void CompletionConfiguration::setCancelled()
{
    // The same test as in setShownStatus; change both together, or the two outcomes will disagree
    // on which payload a customer gets.
    if (secretKey.isEmpty() && !clientId.isEmpty()) {
        setReferenceOnly();
        return;
    }
    setPayload(QStringLiteral("verification.cancelled"), QStringLiteral("User has canceled verification."));
}

void CompletionConfiguration::setNoInternet()
{
    setPayload(QStringLiteral("verification.error"), QStringLiteral("No internat connection"));
}

void CompletionConfiguration::setSomethingWentWrong()
{
    setPayload(QStringLiteral("verification.error"), QStringLiteral("Something went wrong, Please try again"));
}

void CompletionConfiguration::setRequestReceived()
{
    setPayload(QStringLiteral("request.received"), phraseText(QStringLiteral("211")));
}

void CompletionConfiguration::setRequestPending()
{
    setPayload(QStringLiteral("request.pending"), phraseText(QStringLiteral("211")));
}

void CompletionConfiguration::setCancelled(const QString &message)
{
    // This overload does not look at the credentials, so it writes the full payload on the
    // customer road too.
    setPayload(QStringLiteral("verification.cancelled"), message);
}

void CompletionConfiguration::setReferenceOnly()
{
    completionDictionaryData = QVariantMap {
        { QStringLiteral("reference"), requestReference.isNull() ? QStringLiteral("") : requestReference },
    };
}

void CompletionConfiguration::setShownStatus(const QString &status, const QString &message)
{
    // Tested before hostEncryptedId, so the customer road gets the reference alone even when both
    // conditions hold.
    if (secretKey.isEmpty() && !clientId.isEmpty()) {
        setReferenceOnly();
        return;
    }
    // "review.pending" is not among hostEvents, so without this mapping payloadForHost would turn
    // a pending review into "verification.error".
    const QString event = status == QLatin1String("review.pending") ? QStringLiteral("request.pending") : status;
    if (hostEncryptedId) {
        completionDictionaryData = QVariantMap { { QStringLiteral("event"), event } };
        return;
    }
    setPayload(event, message);
}

// payloadForHost replaces an event not listed here, so a new event has to be added to reach the
// host unchanged.
const QStringList &CompletionConfiguration::hostEvents()
{
    static const QStringList events { QStringLiteral("request.invalid"), QStringLiteral("request.received"),
        QStringLiteral("request.pending"), QStringLiteral("verification.accepted"),
        QStringLiteral("verification.declined"), QStringLiteral("verification.cancelled"),
        QStringLiteral("verification.error") };
    return events;
}

QVariantMap CompletionConfiguration::payloadForHost(const QVariantMap &payload, const QString &hostReference)
{
    QVariantMap result = payload;
    const QString eventKey = QStringLiteral("event");
    const QVariant event = payload.value(eventKey);
    // Without an event the payload is the reference-only one of the customer road; it stays so.
    if (payload.contains(eventKey)
        && (event.typeId() != QMetaType::QString || !hostEvents().contains(event.toString()))) {
        // Only the event is replaced; a message or error already present stays. A payload with
        // event "" and neither text gains the general error text.
        result.insert(eventKey, QStringLiteral("verification.error"));
        if (!result.contains(QStringLiteral("error")) && !result.contains(QStringLiteral("message")))
            result.insert(QStringLiteral("error"), QStringLiteral("Something went wrong, Please try again"));
    }
    const QString referenceKey = QStringLiteral("reference");
    // A reference already in the payload wins over the host's. A missing one reads as an empty
    // text, so both cases are filled here.
    if (!hostReference.isEmpty() && payload.value(referenceKey).toString().isEmpty())
        result.insert(referenceKey, hostReference);
    return result;
}

} // namespace NimbraPro
