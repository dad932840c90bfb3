#pragma once

#include <QVariant>

namespace NimbraPro {

// Tells the service that the user cancelled the verification and pauses the customer poll.
class CancelAPIManager
{
public:
    static CancelAPIManager &shared();

    // Logs "KQMOB65", posts the cancellation ("consent_status": "0") with bearer credentials
    // and, without waiting for the reply, pauses the customer poll.
    void cancelVerification();
    // The cancellation's reply (or the no-network dictionary); it is read and nothing more:
    // the cancellation has no outcome a caller sees.
    void handleCancelResponse(const QVariant &reply);

private:
    CancelAPIManager() = default;
};

} // namespace NimbraPro
