#include "EngineIOSocket.h"

#include "EngineIOFraming.h"

#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/Scheduler.h"

namespace NimbraPro {

namespace {
constexpr int OpenChecks = 3;
}

EngineIOSocket::EngineIOSocket(qsizetype queueLimit)
    : stringQueue(queueLimit)
    , m_context(std::make_unique<QObject>())
{ }

EngineIOSocket::~EngineIOSocket()
{
    // No delayed work and no client event reaches a socket that is gone.
    m_context.reset();
    m_socket.reset();
}

void EngineIOSocket::connect(Completion completion)
{
    const std::optional<QUrl> address = socketAddress();
    if (!address)
        return;
    // Runs at most once, even when the start is offline and the wait ends later.
    auto once = std::make_shared<Completion>(std::move(completion));
    if (reportsOfflineAtStart() && !Reachability::shared().isReachable() && *once)
        std::exchange(*once, nullptr)(false);

    const bool sameAddress = m_socket && m_address == address;
    if (!(sameAddress && (m_connecting || socketConnect)))
        openClient(*address);

    if (!*once)
        return;
    MainQueue::asyncAfter(CheckIntervalSeconds, m_context.get(), [this, once] { check(once, OpenChecks); });
}

void EngineIOSocket::connect()
{
    // One attempt at a time: a text sent during the handshake only waits for it.
    if (m_connecting)
        return;
    connect(Completion());
}

void EngineIOSocket::waitUntilOpen(Completion completion)
{
    check(std::make_shared<Completion>(std::move(completion)), OpenChecks);
}

void EngineIOSocket::check(std::shared_ptr<Completion> completion, int checksLeft)
{
    if (!*completion)
        return;
    const bool open = socketConnect && socketOpen;
    if (open || checksLeft <= 1) {
        std::exchange(*completion, nullptr)(open);
        return;
    }
    MainQueue::asyncAfter(
        CheckIntervalSeconds, m_context.get(), [this, completion, checksLeft] { check(completion, checksLeft - 1); });
}

void EngineIOSocket::send(const QString &text)
{
    if (!MainQueue::isMainThread()) {
        MainQueue::async(m_context.get(), [this, text] { send(text); });
        return;
    }
    if (canWrite() && stringQueue.isEmpty()) {
        m_socket->write(text);
        return;
    }
    stringQueue.enqueue(text);
    if (canWrite()) {
        flushQueue();
        return;
    }
    if (!socketConnect && mayConnect())
        connect();
}

void EngineIOSocket::flushQueue()
{
    if (!socketOpen)
        return;
    // Each text is handled once; one that cannot be written stays first and ends the flush.
    for (qsizetype remaining = stringQueue.size(); remaining > 0; --remaining) {
        std::optional<QString> text = stringQueue.dequeue();
        if (!text)
            break;
        if (canWrite()) {
            m_socket->write(*text);
            continue;
        }
        stringQueue.requeueFront(std::move(*text));
        if (!socketConnect && mayConnect())
            connect();
        break;
    }
}

void EngineIOSocket::handleOpenPacket(const QString &text)
{
    const std::optional<QVariantMap> packet = toJSONDictionary(text);
    if (!packet || packet->value(QStringLiteral("sid")).typeId() != QMetaType::QString)
        return;
    writeNow(EngineIO::ConnectDefaultNamespace);
    const quint64 generation = m_generation;
    MainQueue::asyncAfter(OpenDelaySeconds, m_context.get(), [this, generation] {
        // The open packet of an earlier connection does not open this one.
        if (generation != m_generation)
            return;
        socketOpen = true;
        flushQueue();
    });
}

void EngineIOSocket::disconnect(quint16 closeCode)
{
    if (!m_socket)
        return;
    // A client in its closing handshake is gone already: the next connect opens a new one at
    // once, and nothing more is written to this one.
    socketConnect = false;
    socketOpen = false;
    m_connecting = false;
    m_socket->disconnect(closeCode);
}

void EngineIOSocket::writeNow(const QString &text)
{
    if (m_socket)
        m_socket->write(text);
}

bool EngineIOSocket::canWrite() const
{
    return socketConnect && socketOpen && m_socket && m_socket->isConnected();
}

void EngineIOSocket::openClient(const QUrl &address)
{
    // The client being replaced is released without reporting anything more; the new one is
    // not connected until it says so.
    ++m_generation;
    m_socket.reset();
    socketConnect = false;
    socketOpen = false;
    m_address = address;
    m_connecting = true;
    m_socket = WebSocketClient::create();
    const quint64 generation = m_generation;
    m_socket->setEventHandler([this, generation](const WebSocketEvent &event) { receive(generation, event); });
    m_socket->connect(WebSocketRequest(address, RequestTimeoutSeconds));
}

void EngineIOSocket::receive(quint64 generation, const WebSocketEvent &event)
{
    if (generation != m_generation)
        return;
    if (event.is<WebSocketEvent::Connected>() || event.endsConnection())
        m_connecting = false;
    handleSocketEvent(event);
}

} // namespace NimbraPro
