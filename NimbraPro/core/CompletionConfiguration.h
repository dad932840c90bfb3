#pragma once

#include <QString>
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

private:
    CompletionConfiguration() = default;
    void setPayload(const QString &event, const QString &message);
};

} // namespace NimbraPro
