#pragma once

#include "NimbraPro/core/VerificationStatusModel.h"
#include "NimbraPro/platform/WeakDelegate.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"

#include <functional>
#include <memory>
#include <vector>

namespace NimbraPro {

// What a service scene does with a status the status poller hands it, one way per kind:
// a status with a retry, a declined status, any other status (usually the result scene).
struct VerificationStatusRoutes
{
    using Route = std::function<void(const VerificationStatusModelPtr &status)>;
    Route retry;
    Route declined;
    Route other;
};

// The one way every service scene routes a polled status.
//
// The status is marked shown to the poller first (so it is handed on no more, and the scene
// the route opens is not overtaken by the same status a second later), then routed: a retry
// wins over "verification.declined". A status is acted on once: the same status handed again
// (by the poller's next tick, or to a second delegate) is ignored. Main thread.
class VerificationStatusRouting
{
public:
    static inline const QString DeclinedStatus = QStringLiteral("verification.declined");

    enum class Kind { Retry, Declined, Other };
    // Which way a status goes; retry before declined.
    static Kind kindOf(const VerificationStatusModel &status);

    explicit VerificationStatusRouting(VerificationStatusRoutes routes = {});

    void setRoutes(VerificationStatusRoutes routes) { m_routes = std::move(routes); }
    // Routes `status`; false when there is none or it was routed already.
    bool route(const VerificationStatusModelPtr &status);
    bool hasRouted(const VerificationStatusModelPtr &status) const;

private:
    VerificationStatusRoutes m_routes;
    std::vector<std::weak_ptr<VerificationStatusModel>> m_routed;
};

// Lends the poller's delegate role to a sheet or picker while it is open and gives it back to
// the delegate it replaced when it closes (or when this object goes), so the scene below gets
// its statuses again. Giving back leaves the role alone when someone else took it meanwhile.
class VerificationStatusDelegateLoan
{
public:
    VerificationStatusDelegateLoan() = default;
    ~VerificationStatusDelegateLoan() { handBack(); }
    VerificationStatusDelegateLoan(const VerificationStatusDelegateLoan &) = delete;
    VerificationStatusDelegateLoan &operator=(const VerificationStatusDelegateLoan &) = delete;

    // Makes `delegate` the poller's delegate, remembering the one it replaces (a second take
    // keeps the first one remembered).
    void take(VerificationStatusDelegate *delegate);
    void handBack();
    bool isTaken() const { return m_taken; }
    // The delegate the role was taken from, while taken and still there.
    VerificationStatusDelegate *previous() const { return m_taken ? m_previous.get() : nullptr; }

private:
    bool m_taken = false;
    WeakDelegate<VerificationStatusDelegate> m_borrower;
    WeakDelegate<VerificationStatusDelegate> m_previous;
};

} // namespace NimbraPro
