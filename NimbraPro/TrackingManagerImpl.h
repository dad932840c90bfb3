#pragma once

#include "TrackingManager.h"

#include "NimbraPro/server/CustomerCreationPollingDelegate.h"

namespace NimbraPro {

// The registration's state and its flow: watches, through the customer poller, for the
// verification the service creates for a registered customer, and starts the kit for it from
// the application's top-most window. Main thread.
class TrackingManagerImpl final : public TrackingManager, public CustomerCreationPollingDelegate
{
public:
    static constexpr double PollingIntervalSeconds = 10.0;

    static TrackingManagerImpl &shared();

    // The configs given at registration.
    std::optional<QVariantMap> config;
    // Whether the poller has reported the customer's verification since the registration.
    bool isCustomerCreated = false;
    QString clientID;
    QString customerID;
    // The host's completion; every verification started for the registration reports to it once.
    Nimbra::Completion completionHandler;

    // Registers the customer (replacing an earlier registration) and starts the poller every
    // 10 s with this manager as its delegate. Returns at once.
    void nimbraProVerificationnData(const QString &clientID, const QString &customerID,
        const std::optional<QVariantMap> &configs, Nimbra::Completion completion) override;
    // Starts the kit for the customer's verification from the application's top-most window:
    // a new entry object, the registration's configs, the main socket's customer road, then the
    // data-loading scene.
    void startVerificationFlow(Nimbra::Completion completion);

    // CustomerCreationPollingDelegate: callable from any thread; continues on the main queue.
    void customerCreated() override;

    // Forgets the registration. For tests.
    void resetForTesting();

private:
    TrackingManagerImpl() = default;
};

} // namespace NimbraPro
