/*
 * Drives the auto-capture socket. setSocketURL picks the address for a step and must run before
 * connect, which opens one client for it; handleSocketEvent then turns the client's events into
 * the isConnected flag, log records and delegate calls. Nothing is queued here: a text that write
 * cannot send at once is refused.
 */
#include "SocketManagerAutoCapture.h"

#include "RequestLog.h"
#include "SocketAddress.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/ServiceSettings.h"

namespace NimbraPro {

namespace {
std::unique_ptr<SocketManagerAutoCapture> &autoCaptureManager()
{
    static std::unique_ptr<SocketManagerAutoCapture> manager;
    return manager;
}

QUrl toUrl(const std::optional<QUrl> &address)
{
    // An absent address becomes an empty QUrl, the form that connect() tests for.
    return address.value_or(QUrl());
}
} // namespace

SocketManagerAutoCapture::~SocketManagerAutoCapture()
{
    // The client's event handler captures this, so the client is destroyed while the other members
    // still exist.
    m_socket.reset();
}

SocketManagerAutoCapture &SocketManagerAutoCapture::shared()
{
    std::unique_ptr<SocketManagerAutoCapture> &manager = autoCaptureManager();
    if (!manager)
        manager.reset(new SocketManagerAutoCapture);
    return *manager;
}

void SocketManagerAutoCapture::resetForTesting()
{
    autoCaptureManager().reset();
}

bool SocketManagerAutoCapture::write(const QString &text)
{
    // Frames and proofs leave only once the person has consented.
    if (!isConnected || !m_socket || consentDue())
        return false;
    m_socket->write(text);
    return true;
}

void SocketManagerAutoCapture::setSocketURL(ServiceType type)
{
    const char *host = ServiceSettings::AutoCaptureHost;
    // Only the two document steps name the person, as "/document?reference=<encryptedId>"; consent
    // and address use the same path without the reference, and face has its own path.
    switch (type) {
    case ServiceType::face:
        socketURL = toUrl(socketAddress(host, QStringLiteral("/face")));
        break;
    case ServiceType::document:
    case ServiceType::documentTwo:
        socketURL
            = toUrl(socketAddress(host, QStringLiteral("/document"), { { QStringLiteral("reference"), encryptedId } }));
        break;
    case ServiceType::consent:
    case ServiceType::address:
        socketURL = toUrl(socketAddress(host, QStringLiteral("/document")));
        break;
    default:
        // Clearing the address keeps connect() from reusing the one chosen for an earlier step.
        socketURL = QUrl();
        break;
    }
}

void SocketManagerAutoCapture::setSocketURL(std::optional<ServiceType> type)
{
    if (type)
        setSocketURL(*type);
    else
        socketURL = QUrl();
}

QUrl SocketManagerAutoCapture::documentChipURL()
{
    return toUrl(socketAddress(ServiceSettings::DocumentChipHost, QStringLiteral("/document")));
}

void SocketManagerAutoCapture::connect()
{
    // This and the other early returns in connect() are silent: no event follows and the delegate
    // is not told.
    if (!Reachability::shared().isReachable())
        return;
    // One attempt at a time.
    if (isConnected || m_connecting)
        return;
    if (socketURL.isEmpty())
        return;
    // Raised before the old client is dropped, so its late events are ignored: a handler made as
    // number 1 no longer matches once m_generation is 2.
    ++m_generation;
    m_socket.reset();
    // Set before the client starts, so that an event delivered during its connect call can clear
    // it again.
    m_connecting = true;
    m_socket = WebSocketClient::create();
    const quint64 generation = m_generation;
    m_socket->setEventHandler([this, generation](const WebSocketEvent &event) {
        if (generation == m_generation)
            handleSocketEvent(event);
    });
    m_socket->connect(WebSocketRequest(socketURL, RequestTimeoutSeconds));
}

void SocketManagerAutoCapture::handleSocketEvent(const WebSocketEvent &event)
{
    // Cleared before any delegate call, so a listener that reconnects from its callback is not
    // turned away by the one-attempt rule.
    if (event.is<WebSocketEvent::Connected>() || event.endsConnection())
        m_connecting = false;

    if (event.is<WebSocketEvent::Connected>()) {
        log(QStringLiteral("KQMOB38"), QStringLiteral("Autocapture Socket connected"),
            QStringLiteral("Socket Connected"));
        // Set before the listener is told, so a write made from within socketDidConnect passes the
        // connection test.
        isConnected = true;
        if (SocketManagerDelegate *listener = delegate.get())
            listener->socketDidConnect();
    } else if (event.is<WebSocketEvent::Disconnected>()) {
        isConnected = false;
        if (SocketManagerDelegate *listener = delegate.get())
            listener->socketDidDisconnect();
    } else if (const auto *message = event.as<WebSocketEvent::Text>()) {
        if (SocketManagerDelegate *listener = delegate.get())
            listener->socketDidReceive(message->text);
    } else if (const auto *failure = event.as<WebSocketEvent::Error>()) {
        log(QStringLiteral("KQMOB18"), QStringLiteral("onFailure: ") + failure->message, QString());
        if (SocketManagerDelegate *listener = delegate.get())
            listener->socketDidFail();
    } else if (const auto *viability = event.as<WebSocketEvent::ViabilityChanged>()) {
        // Only a change to viable is acted on; a loss of viability leaves the flag as it was.
        if (viability->viable)
            isConnected = true;
    } else if (event.is<WebSocketEvent::Cancelled>()) {
        log(QStringLiteral("KQMOB38"), QStringLiteral("Autocapture Socket cancelled"),
            QStringLiteral("Socket Canceld"));
        isConnected = false;
        // A cancelled connection reaches the delegate as a failure, not as a disconnect.
        if (SocketManagerDelegate *listener = delegate.get())
            listener->socketDidFail();
    } else if (event.is<WebSocketEvent::PeerClosed>()) {
        log(QStringLiteral("KQMOB38"), QStringLiteral("Autocapture Socket peer closed"),
            QStringLiteral("Socket Peer closed"));
        // A peer close is logged and clears the flag, but calls no delegate method.
        isConnected = false;
    }
}

void SocketManagerAutoCapture::disconnect(quint16 closeCode)
{
    // Only asks the client to close. isConnected changes when the resulting event arrives, and the
    // client object stays until the next connect() or the destructor replaces or frees it.
    if (m_socket)
        m_socket->disconnect(closeCode);
}

void SocketManagerAutoCapture::log(const QString &code, const QString &info, const QString &screenName)
{
    RequestLog::shared().sendLog(requestReference, code, info, screenName);
}

} // namespace NimbraPro
