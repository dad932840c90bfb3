#pragma once

#include "NimbraPro/core/EntryGlobals.h"

#include "CustomerSocketManagerDelegate.h"

#include "NimbraPro/platform/WeakDelegate.h"
#include "NimbraPro/platform/WebSocketClient.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace NimbraPro {

struct CustomerRegistrationState
{
    // The registration: client id and customer id given to the customer road.
    QString registeredClientId;
    QString registeredCustomerId;
};
extern CustomerRegistrationState customerRegistrationState;

inline QString &registeredClientId = customerRegistrationState.registeredClientId;
inline QString &registeredCustomerId = customerRegistrationState.registeredCustomerId;

// Source and version that the customer road reports: those of a newly made entry object,
// whatever the host set on its own.
inline constexpr const char *CustomerInitiatedSource = DefaultInitiatedSource;
inline constexpr const char *CustomerInitiatedSourceVersion = DefaultInitiatedSourceVersion;

// The customer-creation socket: watches for the verification the service creates for a
// registered customer, and carries the status reports "request.received" and
// "verification.cancelled" back. Incoming texts are plain JSON; status reports go out as
// 42[<json>]; the poller keeps the connection alive with a plain "ping".
//
// Address: the CustomerSocketHost setting, path "/api/sdk/websocket/", query
// q1=<client id><customer id>, initiated_source and initiated_source_version (each value
// percent-encoded).
//
// Main thread only.
class SocketManagerCustomerCreation
{
public:
    static constexpr double RequestTimeoutSeconds = 60.0;
    static constexpr double RetryDelaySeconds = 0.5;
    // A status report waits at most this long for the connection, then it is dropped.
    static constexpr double RetryLimitSeconds = 120.0;

    static SocketManagerCustomerCreation &shared();
    // Destroys the shared instance (connection and pending status reports). For tests.
    static void resetForTesting();

    ~SocketManagerCustomerCreation();
    SocketManagerCustomerCreation(const SocketManagerCustomerCreation &) = delete;
    SocketManagerCustomerCreation &operator=(const SocketManagerCustomerCreation &) = delete;

    // The address of the last connect.
    std::optional<QUrl> socketURL;
    // The client reported the connection established.
    bool isConnected = false;
    // The customer poller.
    WeakDelegate<CustomerSocketManagerDelegate> delegate;

    WebSocketClient *socket() const { return m_socket.get(); }

    // Opens the socket unless connected or a connection attempt is under way.
    void connect();
    // Writes 42[<text>] when connected; otherwise tries again every 0.5 s, for at most 2 minutes.
    void send(const QString &text);
    // Sends {"verification_status", "request_id", "customer_id", "client_id"}.
    void sendStatus(const QString &status);
    void sendRequestReceived();
    void sendVerificationCancelled();
    void handleSocketEvent(const WebSocketEvent &event);
    void handleText(const QString &text);
    void handleMessage(const QVariantMap &message);

    bool isConnecting() const { return m_connecting; }
    // Status reports waiting for the connection.
    int pendingSendCount() const { return m_pendingSends; }
    static std::optional<QUrl> customerSocketURL();

private:
    SocketManagerCustomerCreation();
    void sendWithin(const QString &text, double secondsLeft);

    std::unique_ptr<QObject> m_context;
    std::unique_ptr<WebSocketClient> m_socket;
    quint64 m_generation = 0;
    bool m_connecting = false;
    int m_pendingSends = 0;
};

// Takes a pending request from a customer message or an SDK-URL reply: with "event"
// "request.pending", encryptedId still empty and a "verification_url" whose last path
// component is not empty, sets encryptedId to that component and returns true.
bool takePendingCustomerRequest(const QVariantMap &message);

} // namespace NimbraPro
