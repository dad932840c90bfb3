#pragma once

#include "QueueManager.h"

#include "NimbraPro/platform/WebSocketClient.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace NimbraPro {

// What the main socket and the logs socket share: one connection at a time to an
// Engine.IO 4 endpoint, texts queued until the connection is open, and the wait of up to
// three checks 2.0 s apart that tells a starter when it may go on.
//
// The connection counts as open once the client reported it established and, after an open
// packet with a "sid", 0.3 s have passed. A new connection always waits for its own open packet.
//
// Main thread. send() called from another thread moves to the main queue first; texts sent
// from one thread keep their order.
class EngineIOSocket
{
public:
    using Completion = std::function<void(bool open)>;

    static constexpr double RequestTimeoutSeconds = 60.0;
    static constexpr double OpenDelaySeconds = 0.3;
    static constexpr double CheckIntervalSeconds = 2.0;

    virtual ~EngineIOSocket();
    EngineIOSocket(const EngineIOSocket &) = delete;
    EngineIOSocket &operator=(const EngineIOSocket &) = delete;

    // The client reported the connection established.
    bool socketConnect = false;
    // The open packet came and 0.3 s have passed.
    bool socketOpen = false;
    // Texts waiting to be written.
    QueueManager stringQueue;

    // The current client, if any.
    WebSocketClient *socket() const { return m_socket.get(); }
    // The address of the current client.
    std::optional<QUrl> socketURL() const { return m_address; }

    // Starts a connection (unless one to the same address is being made or is established)
    // and runs `completion` once: when a check finds the connection open, or with the state
    // found at the third check, 6.0 s after the start. A start whose address cannot be formed
    // does nothing and never runs the completion.
    void connect(Completion completion);
    // The same without a completion.
    void connect();
    // Checks 2.0 s apart, at most three, for the connection to be open; runs `completion` once.
    void waitUntilOpen(Completion completion);
    // Writes at once when open, else queues the text (and connects when allowed).
    void send(const QString &text);
    // Writes the queued texts, in order, while the connection is open.
    void flushQueue();
    // Open packet: with a "sid" text, writes "40/," and marks the connection open 0.3 s later.
    void handleOpenPacket(const QString &text);
    // The client's event callback.
    virtual void handleSocketEvent(const WebSocketEvent &event) = 0;
    // Closes the current connection with a close frame; the flags follow the client's events.
    void disconnect(quint16 closeCode = WebSocketClient::NormalClosure);

    // A connection attempt is under way (started, neither established nor ended).
    bool isConnecting() const { return m_connecting; }

protected:
    explicit EngineIOSocket(qsizetype queueLimit);

    // The address of the next connection; nothing when none can be formed.
    virtual std::optional<QUrl> socketAddress() const = 0;
    // Whether the start reports an offline device at once.
    virtual bool reportsOfflineAtStart() const { return false; }
    // Whether send() and flushQueue() may start a connection.
    virtual bool mayConnect() const { return true; }

    // Writes through the client at once, outside the queue.
    void writeNow(const QString &text);
    bool canWrite() const;
    const QObject *context() const { return m_context.get(); }

private:
    void openClient(const QUrl &address);
    void receive(quint64 generation, const WebSocketEvent &event);
    void check(std::shared_ptr<Completion> completion, int checksLeft);

    std::unique_ptr<QObject> m_context; // guards delayed work against a destroyed socket
    std::unique_ptr<WebSocketClient> m_socket;
    std::optional<QUrl> m_address;
    quint64 m_generation = 0;
    bool m_connecting = false;
};

} // namespace NimbraPro
