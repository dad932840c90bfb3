#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <variant>

namespace NimbraPro {

using WebSocketHeaders = QList<QPair<QByteArray, QByteArray>>;

// One connection attempt: the address, extra request headers (for example "Origin") and the
// time the opening handshake may take.
struct WebSocketRequest
{
    static constexpr double DefaultTimeoutSeconds = 60.0;

    QUrl url;
    WebSocketHeaders headers;
    // A time-out that is not a positive number of seconds means the default.
    double timeoutSeconds = DefaultTimeoutSeconds;

    WebSocketRequest() = default;
    explicit WebSocketRequest(const QUrl &address, double timeout = DefaultTimeoutSeconds)
        : url(address)
        , timeoutSeconds(timeout)
    { }
    // Replaces a header of the same name (compared without case) or adds it.
    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
    double effectiveTimeoutSeconds() const;
};

// What a client reports to its owner. Every event arrives on the main thread.
struct WebSocketEvent
{
    // The opening handshake finished. `headers` holds the handshake response headers the
    // client implementation can see (the Qt client sees none).
    struct Connected
    {
        WebSocketHeaders headers;
    };
    // The connection ended with a close frame: the server's, or the echo of our own.
    struct Disconnected
    {
        QString reason;
        quint16 code = 0;
    };
    struct Text
    {
        QString text;
    };
    // The connection could not be made (refused, time-out, TLS, address not allowed).
    struct Error
    {
        QString message;
    };
    // True as the connection becomes usable (just before Connected), false as it ends.
    struct ViabilityChanged
    {
        bool viable = false;
    };
    // forceDisconnect() ended the connection; nothing follows.
    struct Cancelled
    { };
    // The connection was lost without a close frame.
    struct PeerClosed
    { };

    using Value = std::variant<Connected, Disconnected, Text, Error, ViabilityChanged, Cancelled, PeerClosed>;

    WebSocketEvent(Connected event)
        : value(std::move(event))
    { }
    WebSocketEvent(Disconnected event)
        : value(std::move(event))
    { }
    WebSocketEvent(Text event)
        : value(std::move(event))
    { }
    WebSocketEvent(Error event)
        : value(std::move(event))
    { }
    WebSocketEvent(ViabilityChanged event)
        : value(event)
    { }
    WebSocketEvent(Cancelled event)
        : value(event)
    { }
    WebSocketEvent(PeerClosed event)
        : value(event)
    { }

    template<typename T> bool is() const { return std::holds_alternative<T>(value); }
    template<typename T> const T *as() const { return std::get_if<T>(&value); }
    // Disconnected, Error, Cancelled and PeerClosed: the connection is gone after them.
    bool endsConnection() const;
    // A short readable form, for logs and test failures ("Disconnected(4001, bye)").
    QString describe() const;

    Value value;
};

// A WebSocket connection carrying text messages. One client makes one connection at a time;
// the socket managers make a new client for every connection.
//
// Events are delivered on the main thread, never from inside a call to connect(),
// disconnect() or forceDisconnect(), and never after the client is destroyed. A connection
// ends with exactly one of Disconnected, Error, Cancelled or PeerClosed.
//
// Main thread only.
class WebSocketClient
{
public:
    using EventHandler = std::function<void(const WebSocketEvent &)>;
    using Factory = std::function<std::unique_ptr<WebSocketClient>()>;

    static constexpr quint16 NormalClosure = 1000;
    // A longer incoming message (or frame) ends the connection while it is still being read.
    static constexpr qint64 MaxIncomingMessageBytes = 4 * 1024 * 1024;

    virtual ~WebSocketClient() = default;

    void setEventHandler(EventHandler handler) { m_handler = std::move(handler); }

    // Opens a connection. Only ws:// and wss:// addresses are accepted, and ws:// only for
    // loopback hosts; any other address ends in an Error event without touching the network.
    // Ignored while a connection is being made or open.
    virtual void connect(const WebSocketRequest &request) = 0;
    // Starts the closing handshake with `closeCode`; Disconnected follows.
    virtual void disconnect(quint16 closeCode = NormalClosure) = 0;
    // Drops the connection at once without a close frame; Cancelled follows, then nothing.
    virtual void forceDisconnect() = 0;
    // Sends one text message. Texts written while not connected are lost.
    virtual void write(const QString &text) = 0;
    virtual bool isConnected() const = 0;

    // A new client of the kind the platform uses (QtWebSocketClient unless a factory is set).
    static std::unique_ptr<WebSocketClient> create();
    // Replaces the kind create() makes, for tests; an empty factory restores the default.
    static void setFactory(Factory factory);

protected:
    void emitEvent(const WebSocketEvent &event) const
    {
        if (m_handler) {
            auto handler = m_handler; // the handler may replace itself or destroy the client
            handler(event);
        }
    }

private:
    EventHandler m_handler;
};

} // namespace NimbraPro
