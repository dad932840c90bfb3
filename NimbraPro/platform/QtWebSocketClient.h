#pragma once

#include "Scheduler.h"
#include "WebSocketClient.h"

#include <QPointer>
#include <QWebSocket>

#include <QAbstractSocket>
#include <QList>
#include <QSslError>
#include <memory>

class QObject;
class QWebSocket;

namespace NimbraPro {

// The platform's WebSocket client, on QWebSocket.
//
// TLS uses the system trust store and peer verification; certificate errors are never
// ignored, so a server the system does not trust (a self-signed one, for instance) ends the
// attempt with an Error event. Plain ws:// is accepted for loopback hosts only.
//
// The opening handshake is bounded by the request's time-out on the platform scheduler.
// A connection that ends after it was established reports ViabilityChanged(false) first,
// then Disconnected (a close frame was exchanged) or PeerClosed (it was lost without one).
//
// QWebSocket does not expose the handshake response headers, so Connected carries none.
class QtWebSocketClient final : public WebSocketClient
{
public:
    // Time given to the closing handshake that disconnect() starts.
    static constexpr double CloseTimeoutSeconds = 5.0;

    QtWebSocketClient();
    ~QtWebSocketClient() override;
    QtWebSocketClient(const QtWebSocketClient &) = delete;
    QtWebSocketClient &operator=(const QtWebSocketClient &) = delete;

    void connect(const WebSocketRequest &request) override;
    void disconnect(quint16 closeCode = NormalClosure) override;
    void forceDisconnect() override;
    void write(const QString &text) override;
    bool isConnected() const override;

private:
    enum class State { Idle, Connecting, Connected, Closing, Finished };

    void handleConnected();
    void handleText(const QString &text);
    void handleAboutToClose();
    void handleError(QAbstractSocket::SocketError error);
    void handleSslErrors(const QList<QSslError> &errors);
    void handleDisconnected();
    void handleConnectTimeout();
    void handleCloseTimeout();

    // Ends the connection: tears the socket down and delivers `finalEvent`, preceded by
    // ViabilityChanged(false) when the connection had been usable.
    void finish(const WebSocketEvent &finalEvent);
    // Ends the connection now and reports it on the next turn of the main queue.
    void finishLater(const WebSocketEvent &finalEvent, bool reportViabilityLoss);
    void releaseSocket();
    void cancelTimers();
    // Delivers now; returns false when the handler destroyed this client or started over.
    bool deliver(const WebSocketEvent &event, quint64 generation);
    QString connectFailureMessage() const;

    std::unique_ptr<QObject> m_context; // receiver of the socket's signals and guard of posted work
    std::shared_ptr<bool> m_alive;
    // Owned by the application object too, so that a client outliving the application (a
    // process-wide socket manager) finds it already gone instead of touching a dead network stack.
    QPointer<QWebSocket> m_socket;

    static void abortAtApplicationEnd(QWebSocket *socket);
    State m_state = State::Idle;
    quint64 m_generation = 0;
    bool m_viable = false;
    bool m_closeFrameReceived = false;
    quint16 m_localCloseCode = NormalClosure;
    QString m_tlsFailure;
    TaskId m_connectTimeout = 0;
    TaskId m_closeTimeout = 0;
    int m_callDepth = 0;
};

} // namespace NimbraPro
