/*
 * Keeps one WebSocket to the customer service, turns a pending-request message into encryptedId
 * and sends status reports back. connect() builds its address from the registration values, so
 * those must be set first. An incoming text passes through handleText() and handleMessage() to
 * takePendingCustomerRequest(), and the delegate is told only when an id was taken. Reports go
 * through sendStatus() into sendWithin(), which holds each one back until isConnected is set or
 * its time runs out.
 */
#include "SocketManagerCustomerCreation.h"

#include "CustomerPollingManager.h"
#include "EngineIOFraming.h"
#include "SocketAddress.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ServiceSettings.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace NimbraPro {

CustomerRegistrationState customerRegistrationState;

namespace {
// The holder outlives the instance in it, so resetForTesting() can empty it and the next shared()
// builds a fresh manager.
std::unique_ptr<SocketManagerCustomerCreation> &customerCreationManager()
{
    static std::unique_ptr<SocketManagerCustomerCreation> manager;
    return manager;
}
} // namespace

bool takePendingCustomerRequest(const QVariantMap &message)
{
    const QVariant event = message.value(QStringLiteral("event"));
    if (event.typeId() != QMetaType::QString || event.toString() != QLatin1String("request.pending"))
        return false;
    // The first request wins: once an id is held, a repeated message is refused and the delegate
    // is not told twice.
    if (!encryptedId.isEmpty())
        return false;
    const QVariant url = message.value(QStringLiteral("verification_url"));
    if (url.typeId() != QMetaType::QString)
        return false;
    // A verification_url ending in "/abc" makes encryptedId "abc".
    const QString component = lastComponentAfterSlash(url.toString());
    if (component.isEmpty())
        return false;
    encryptedId = component;
    return true;
}

SocketManagerCustomerCreation::SocketManagerCustomerCreation()
    : m_context(std::make_unique<QObject>())
{ }

SocketManagerCustomerCreation::~SocketManagerCustomerCreation()
{
    // The delayed retries capture a bare this and are tied to this context, so it goes before the
    // rest of the object.
    m_context.reset();
    m_socket.reset();
}

SocketManagerCustomerCreation &SocketManagerCustomerCreation::shared()
{
    std::unique_ptr<SocketManagerCustomerCreation> &manager = customerCreationManager();
    if (!manager)
        manager.reset(new SocketManagerCustomerCreation);
    return *manager;
}

void SocketManagerCustomerCreation::resetForTesting()
{
    customerCreationManager().reset();
}

std::optional<QUrl> SocketManagerCustomerCreation::customerSocketURL()
{
    // The two ids are joined without a separator: "12" and "345" give q1=12345.
    return socketAddress(ServiceSettings::CustomerSocketHost, QStringLiteral("/api/sdk/websocket/"),
        { { QStringLiteral("q1"), registeredClientId + registeredCustomerId },
            { QStringLiteral("initiated_source"), QString::fromLatin1(CustomerInitiatedSource) },
            { QStringLiteral("initiated_source_version"), QString::fromLatin1(CustomerInitiatedSourceVersion) } });
}

void SocketManagerCustomerCreation::connect()
{
    // One attempt at a time: the 2 s socket tick must not restart a handshake under way.
    if (isConnected || m_connecting)
        return;
    // Worked out anew for each attempt, so a changed registration is picked up. Without an address
    // the method returns before it touches the old client.
    socketURL = customerSocketURL();
    if (!socketURL)
        return;
    // Raised before the old client is destroyed, so an event it still delivers fails the
    // generation check and cannot alter the new connection's state.
    ++m_generation;
    m_socket.reset();
    m_connecting = true;
    m_socket = WebSocketClient::create();
    const quint64 generation = m_generation;
    m_socket->setEventHandler([this, generation](const WebSocketEvent &event) {
        if (generation == m_generation)
            handleSocketEvent(event);
    });
    m_socket->connect(WebSocketRequest(*socketURL, RequestTimeoutSeconds));
}

void SocketManagerCustomerCreation::send(const QString &text)
{
    sendWithin(text, RetryLimitSeconds);
}

void SocketManagerCustomerCreation::sendWithin(const QString &text, double secondsLeft)
{
    if (isConnected && m_socket) {
        m_socket->write(EngineIO::namelessEventFrame(text));
        return;
    }
    // Starting from 120 s in steps of 0.5 s, a text gets 240 retries; at the last one 0 s are
    // left, and it is dropped if there is still no connection.
    if (secondsLeft < RetryDelaySeconds)
        return;
    ++m_pendingSends;
    MainQueue::asyncAfter(RetryDelaySeconds, m_context.get(), [this, text, secondsLeft] {
        // Counted down before the retry, which counts up again if it has to wait once more, so a
        // waiting report is counted once.
        --m_pendingSends;
        sendWithin(text, secondsLeft - RetryDelaySeconds);
    });
}

void SocketManagerCustomerCreation::sendStatus(const QString &status)
{
    // The ids are read here, not when the text is written: a report that waits for the connection
    // keeps the values of this moment.
    QJsonObject record;
    record.insert(QStringLiteral("verification_status"), status);
    record.insert(QStringLiteral("request_id"), encryptedId);
    record.insert(QStringLiteral("customer_id"), registeredCustomerId);
    record.insert(QStringLiteral("client_id"), registeredClientId);
    send(QString::fromUtf8(EngineIO::compactJson(record)));
}

void SocketManagerCustomerCreation::sendRequestReceived()
{
    sendStatus(QStringLiteral("request.received"));
}

void SocketManagerCustomerCreation::sendVerificationCancelled()
{
    sendStatus(QStringLiteral("verification.cancelled"));
}

void SocketManagerCustomerCreation::handleSocketEvent(const WebSocketEvent &event)
{
    // The connection state is followed at all times, so that the poller's tick reconnects a
    // connection lost during a pause; only the messages wait for the pause to end.
    if (event.is<WebSocketEvent::Connected>()) {
        m_connecting = false;
        isConnected = true;
    } else if (event.is<WebSocketEvent::Disconnected>() || event.is<WebSocketEvent::Cancelled>()
        || event.is<WebSocketEvent::PeerClosed>()) {
        m_connecting = false;
        isConnected = false;
    } else if (event.is<WebSocketEvent::Error>()) {
        // This ends the attempt, so that connect() can try again. isConnected is left to the
        // disconnect, cancel and close events.
        m_connecting = false;
    } else if (const auto *message = event.as<WebSocketEvent::Text>()) {
        // A text that arrives while the flag is set is dropped, not kept for later.
        if (!CustomerPollingManager::shared().isResultReceivedSDKExit)
            handleText(message->text);
    }
}

void SocketManagerCustomerCreation::handleText(const QString &text)
{
    // Text that does not parse gives a null document, which is no object, so it is ignored just
    // like a JSON array.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isObject())
        handleMessage(document.object().toVariantMap());
}

void SocketManagerCustomerCreation::handleMessage(const QVariantMap &message)
{
    if (!takePendingCustomerRequest(message))
        return;
    if (CustomerSocketManagerDelegate *listener = delegate.get())
        listener->customerCreatedBySocket();
}

} // namespace NimbraPro
