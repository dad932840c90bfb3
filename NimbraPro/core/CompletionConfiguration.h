#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace NimbraPro {

// The outcome payload handed to the host when the kit's screens close. Every setter replaces
// the whole payload; all values are texts.
class CompletionConfiguration
{
public:
    static CompletionConfiguration &shared();

    QVariantMap completionDictionaryData;

    // "verification.cancelled"; on the customer road (client id without secret key) the
    // reference-only payload instead.
    void setCancelled();
    void setNoInternet();
    void setSomethingWentWrong();
    // "request.received" / "request.pending" with the text of phrase "211".
    void setRequestReceived();
    void setRequestPending();
    void setCancelled(const QString &message);
    // Only "reference".
    void setReferenceOnly();
    // A verdict of the service that the person sees (the status polled), kept for the host
    // however the kit then closes: {"event": status, "message", "reference"}; for a request
    // that came with its "encrypted_id", {"event": status} alone; on the customer road the
    // reference alone. A review the service has still to make ("review.pending") is
    // "request.pending" for the host. Leaving through the screen's own button may replace it
    // with the service's full reply.
    void setShownStatus(const QString &status, const QString &message = {});

    // The events a host can receive.
    static const QStringList &hostEvents();
    // The payload as the host receives it: an "event" that is none of `hostEvents()` (an empty
    // one, as after a request that got no reply) becomes "verification.error", and an empty or
    // missing "reference" becomes the host's own where it gave one.
    static QVariantMap payloadForHost(const QVariantMap &payload, const QString &hostReference);

private:
    CompletionConfiguration() = default;
    void setPayload(const QString &event, const QString &message);
};

} // namespace NimbraPro
