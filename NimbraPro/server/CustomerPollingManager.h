#pragma once

#include "CustomerCreationPollingDelegate.h"
#include "CustomerSocketManagerDelegate.h"

#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/WeakDelegate.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <memory>

namespace NimbraPro {

// Watches for the verification that the service creates for a registered customer, with two
// watchers side by side: the customer socket (kept alive with "ping" every 2.0 s) and a poll
// of the SDK-URL request. Whichever first reports a pending request sets encryptedId and tells
// the delegate. After a cancellation both watchers pause for 30.0 s.
//
// Main thread only.
class CustomerPollingManager : public CustomerSocketManagerDelegate
{
public:
    static constexpr double SocketPingIntervalSeconds = 2.0;
    static constexpr double PauseSeconds = 30.0;

    static CustomerPollingManager &shared();
    // Destroys the shared instance (timers, pause). For tests.
    static void resetForTesting();

    ~CustomerPollingManager() override;
    CustomerPollingManager(const CustomerPollingManager &) = delete;
    CustomerPollingManager &operator=(const CustomerPollingManager &) = delete;

    // Fires pollingInterval().
    std::shared_ptr<Timer> apiPollingTimer;
    // Fires pollingIntervalSocket() every 2.0 s.
    std::shared_ptr<Timer> socketPingTimer;
    // Told when the customer's verification exists.
    WeakDelegate<CustomerCreationPollingDelegate> delegate;
    // Pause after a cancellation: no SDK-URL request is sent and socket messages are ignored.
    bool isResultReceivedSDKExit = false;

    // Starts both watchers; `interval` in seconds for the SDK-URL poll. Timers of an earlier
    // start are stopped first.
    void startPolling(double interval);
    // Stops both timers (unregistration); the delegate and the socket stay.
    void stopPolling();
    // Socket tick: "ping" when connected, else reconnect.
    void pollingIntervalSocket();
    // SDK-URL tick.
    void pollingInterval();
    // Sends the SDK-URL request while no verification has been taken.
    void requestSDKURL();
    // The SDK-URL reply: only a dictionary whose "error" is false goes on.
    void checkSDKURLReply(const QVariant &reply);
    void handleSDKURLResponse(const QVariantMap &response);
    // After a cancellation: empties encryptedId and pauses both watchers for 30.0 s.
    void pausePolling();

    // CustomerSocketManagerDelegate
    void customerCreatedBySocket() override;

private:
    CustomerPollingManager();
    void notifyDelegate();

    std::unique_ptr<QObject> m_context;
    TaskId m_pauseEnd = 0;
};

} // namespace NimbraPro
