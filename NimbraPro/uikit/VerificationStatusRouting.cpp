/*
 * Sends a verification status to the retry, declined or other route, once per status object, and
 * lends out the poller's delegate role. take() remembers the previous holder and handBack()
 * restores it.
 */
#include "VerificationStatusRouting.h"

#include "NimbraPro/server/PollingManager.h"

#include <algorithm>

namespace NimbraPro {

// Retry is tested first, so a declined status that allows a retry goes to the retry route.
VerificationStatusRouting::Kind VerificationStatusRouting::kindOf(const VerificationStatusModel &status)
{
    if (status.hasRetry)
        return Kind::Retry;
    if (status.status == DeclinedStatus)
        return Kind::Declined;
    return Kind::Other;
}

VerificationStatusRouting::VerificationStatusRouting(VerificationStatusRoutes routes)
    : m_routes(std::move(routes))
{ }

bool VerificationStatusRouting::hasRouted(const VerificationStatusModelPtr &status) const
{
    // Compares object identity, not contents: a new object with equal values is routed again.
    return std::any_of(
        m_routed.begin(), m_routed.end(), [&status](const std::weak_ptr<VerificationStatusModel> &routed) {
            return !routed.expired() && routed.lock() == status;
        });
}

bool VerificationStatusRouting::route(const VerificationStatusModelPtr &status)
{
    if (!status || hasRouted(status))
        return false;
    std::erase_if(m_routed, [](const std::weak_ptr<VerificationStatusModel> &routed) { return routed.expired(); });
    // Recorded before the route runs, so a nested call with the same status returns false.
    m_routed.push_back(status);
    PollingManager::shared().markStatusShown();
    const VerificationStatusRoutes::Route *route = nullptr;
    switch (kindOf(*status)) {
    case Kind::Retry:
        route = &m_routes.retry;
        break;
    case Kind::Declined:
        route = &m_routes.declined;
        break;
    case Kind::Other:
        route = &m_routes.other;
        break;
    }
    if (*route)
        (*route)(status);
    // True even when the matching route is empty: the status still counts as handled.
    return true;
}

void VerificationStatusDelegateLoan::take(VerificationStatusDelegate *delegate)
{
    PollingManager &poller = PollingManager::shared();
    // A second take() before handBack() changes the borrower but keeps the original holder.
    if (!m_taken)
        m_previous = poller.delegate.get();
    m_taken = true;
    m_borrower = delegate;
    poller.delegate = delegate;
}

void VerificationStatusDelegateLoan::handBack()
{
    if (!m_taken)
        return;
    m_taken = false;
    PollingManager &poller = PollingManager::shared();
    // Someone else has the role now (a screen that appeared later): it stays theirs.
    if (poller.delegate.get() == m_borrower.get() || !poller.delegate)
        poller.delegate = m_previous.get();
    m_borrower.reset();
    m_previous.reset();
}

} // namespace NimbraPro
