/*
 * Records what an owner asks of a WebSocket client and turns injected events into state changes
 * and emitted events. The injecting helpers all go through deliver(), the one place where the
 * client becomes connected. A Factory installs a creation function that lists each fake it makes.
 * Fake and factory point at each other without owning, and whichever is destroyed first removes
 * itself from the other.
 */
#include "FakeWebSocketClient.h"

namespace NimbraPro {

namespace {
FakeWebSocketClient::Factory *activeFactory = nullptr;
}

FakeWebSocketClient::FakeWebSocketClient() = default;

FakeWebSocketClient::~FakeWebSocketClient()
{
    if (m_factory)
        m_factory->m_clients.removeOne(this);
}

void FakeWebSocketClient::connect(const WebSocketRequest &request)
{
    m_requests.append(request);
}

void FakeWebSocketClient::disconnect(quint16 closeCode)
{
    m_disconnectCodes.append(closeCode);
    m_connected = false;
}

void FakeWebSocketClient::forceDisconnect()
{
    ++m_forceDisconnects;
    m_connected = false;
}

void FakeWebSocketClient::write(const QString &text)
{
    if (m_connected)
        m_written.append(text);
    else
        m_dropped.append(text);
}

void FakeWebSocketClient::deliver(const WebSocketEvent &event)
{
    // The state changes before the event goes out, so a write() made while handling Connected
    // counts as written, not dropped.
    if (event.is<WebSocketEvent::Connected>())
        m_connected = true;
    else if (event.endsConnection())
        m_connected = false;
    emitEvent(event);
}

void FakeWebSocketClient::open(const WebSocketHeaders &responseHeaders)
{
    deliver(WebSocketEvent::ViabilityChanged { true });
    deliver(WebSocketEvent::Connected { responseHeaders });
}

void FakeWebSocketClient::receive(const QString &text)
{
    deliver(WebSocketEvent::Text { text });
}

void FakeWebSocketClient::closeFromServer(quint16 code, const QString &reason)
{
    deliver(WebSocketEvent::ViabilityChanged { false });
    deliver(WebSocketEvent::Disconnected { reason, code });
}

void FakeWebSocketClient::drop()
{
    deliver(WebSocketEvent::ViabilityChanged { false });
    deliver(WebSocketEvent::PeerClosed {});
}

void FakeWebSocketClient::fail(const QString &message)
{
    deliver(WebSocketEvent::Error { message });
}

FakeWebSocketClient::Factory::Factory()
    : m_previous(activeFactory)
{
    install();
}

FakeWebSocketClient::Factory::~Factory()
{
    for (FakeWebSocketClient *client : std::as_const(m_clients))
        client->m_factory = nullptr;
    if (activeFactory != this)
        return;
    // Factories nest: the enclosing one takes over again.
    activeFactory = m_previous;
    // Resetting activeFactory is not enough: the installed function holds the address of the
    // factory being destroyed.
    if (m_previous)
        m_previous->install();
    else
        WebSocketClient::setFactory({});
}

void FakeWebSocketClient::Factory::install()
{
    activeFactory = this;
    WebSocketClient::setFactory([this]() -> std::unique_ptr<WebSocketClient> {
        auto client = std::make_unique<FakeWebSocketClient>();
        client->m_factory = this;
        // The caller owns the client; this entry lasts until the client's destructor removes it.
        // The created count does not go down.
        m_clients.append(client.get());
        ++m_created;
        return client;
    });
}

} // namespace NimbraPro
