#pragma once

#include "NimbraPro/platform/HttpClient.h"

#include <QVariant>
#include <memory>

namespace NimbraPro {

// Tells the service that the user cancelled the verification and pauses the customer poll.
class CancelAPIManager
{
public:
    static CancelAPIManager &shared();

    // Logs "KQMOB65", posts the cancellation ("consent_status": "0") with bearer credentials
    // and, without waiting for the reply, pauses the customer poll. Without a verification id
    // (the service never created one) only the poll is paused.
    void cancelVerification();
    // The cancellation's reply (or the no-network dictionary); it is read and nothing more:
    // the cancellation has no outcome a caller sees.
    void handleCancelResponse(const QVariant &reply);
    // For a host whose application is quitting: its loop ends once the quit is handled, and a
    // cancellation still waiting for its turn would never leave. Runs the application's events
    // other than user input until the last cancellation has its reply, `seconds` at most on
    // the kit's clock; true when it has one (or none is in flight).
    bool awaitCancellation(double seconds);

    static constexpr double QuitWaitSeconds = 2;

private:
    CancelAPIManager() = default;

    std::weak_ptr<HttpTask> m_cancellation;
};

} // namespace NimbraPro
