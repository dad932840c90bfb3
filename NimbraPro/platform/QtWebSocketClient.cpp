/*
 * Runs one WebSocket connection at a time and turns the socket's signals into events for the
 * owner. connect() checks the address, creates a fresh socket and arms the time-out; the
 * handle...() methods then move m_state on, and an ending goes through finish() or finishLater(),
 * which release the socket before the final event is delivered. m_generation numbers the attempts,
 * so timers and queued events of an earlier one are recognised and dropped. Event handlers may
 * call back into the client or destroy it, which is why the result of deliver() decides whether
 * members may still be touched.
 */
#include "QtWebSocketClient.h"

#include <QCoreApplication>

#include "ApplicationEnd.h"
#include "ServiceSettings.h"

#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QWebSocket>
#include <utility>

namespace NimbraPro {

namespace {
// Marks a public call in progress, so that anything the socket reports from inside it
// reaches the owner on the next turn instead of re-entering the caller.
class CallScope
{
public:
    // A depth rather than a flag, so that a call made inside another does not clear the mark when
    // it returns.
    explicit CallScope(int &depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~CallScope() { --m_depth; }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

private:
    int &m_depth;
};
} // namespace

QtWebSocketClient::QtWebSocketClient()
    : m_context(std::make_unique<QObject>())
    , m_alive(std::make_shared<bool>(true))
{ }

QtWebSocketClient::~QtWebSocketClient()
{
    // Goes first, so that a deliver() still on the stack sees the client as gone. m_context goes
    // last because releaseSocket() needs it to drop the socket's connections.
    m_alive.reset();
    cancelTimers();
    releaseSocket();
    m_context.reset();
}

void QtWebSocketClient::connect(const WebSocketRequest &request)
{
    if (m_state == State::Connecting || m_state == State::Connected || m_state == State::Closing)
        return;
    // Outdates whatever the previous attempt left behind. If attempt 1 was ended by disconnect()
    // and its final event is still queued, connecting again makes this 2; the queued call compares
    // 1 with 2 and reports nothing.
    ++m_generation;
    m_state = State::Connecting;
    m_viable = false;
    m_closeFrameReceived = false;
    m_localCloseCode = NormalClosure;
    m_tlsFailure.clear();

    // Checked before any socket exists, so a refused address never reaches the network.
    const QUrl &url = request.url;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("ws") && scheme != QLatin1String("wss")) {
        finishLater(
            WebSocketEvent::Error { QStringLiteral("not a WebSocket address (scheme \"%1\")").arg(url.scheme()) },
            false);
        return;
    }
    if (!ServiceSettings::isAllowedAddress(url)) {
        const QString reason = url.host().isEmpty()
            ? QStringLiteral("WebSocket address without a host")
            : QStringLiteral("ws:// is allowed for loopback hosts only, not %1; use wss://").arg(url.host());
        finishLater(WebSocketEvent::Error { reason }, false);
        return;
    }

    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, QCoreApplication::instance());
    abortAtApplicationEnd(m_socket);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration(); // the system trust store
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(tls);
    m_socket->setMaxAllowedIncomingMessageSize(quint64(MaxIncomingMessageBytes));
    m_socket->setMaxAllowedIncomingFrameSize(quint64(MaxIncomingMessageBytes));

    QObject *context = m_context.get();
    QObject::connect(m_socket, &QWebSocket::connected, context, [this] { handleConnected(); });
    QObject::connect(
        m_socket, &QWebSocket::textMessageReceived, context, [this](const QString &text) { handleText(text); });
    QObject::connect(m_socket, &QWebSocket::aboutToClose, context, [this] { handleAboutToClose(); });
    QObject::connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), context,
        [this](QAbstractSocket::SocketError error) { handleError(error); });
    QObject::connect(
        m_socket, &QWebSocket::sslErrors, context, [this](const QList<QSslError> &errors) { handleSslErrors(errors); });
    QObject::connect(m_socket, &QWebSocket::disconnected, context, [this] { handleDisconnected(); });

    QNetworkRequest networkRequest(url);
    for (const auto &header : request.headers)
        networkRequest.setRawHeader(header.first, header.second);

    const quint64 generation = m_generation;
    m_connectTimeout = MainQueue::asyncAfter(request.effectiveTimeoutSeconds(), context, [this, generation] {
        if (generation != m_generation)
            return;
        // The timer has fired, so its id is spent; cleared before the handler, whose finish()
        // would otherwise cancel it.
        m_connectTimeout = 0;
        handleConnectTimeout();
    });

    // open() may report a failure before it returns; with the depth raised, finish() passes it to
    // finishLater().
    CallScope scope(m_callDepth);
    m_socket->open(networkRequest);
}

void QtWebSocketClient::disconnect(quint16 closeCode)
{
    // There is no WebSocket connection to close yet, so the attempt is dropped at once and
    // reported with an empty reason and the caller's own code.
    if (m_state == State::Connecting) {
        finishLater(WebSocketEvent::Disconnected { QString(), closeCode }, false);
        return;
    }
    if (m_state != State::Connected)
        return;
    // Must precede close(), which can emit aboutToClose from inside: handleAboutToClose() would
    // take a state of Connected to mean that the server started the close.
    m_state = State::Closing;
    m_localCloseCode = closeCode;
    const quint64 generation = m_generation;
    m_closeTimeout = MainQueue::asyncAfter(CloseTimeoutSeconds, m_context.get(), [this, generation] {
        if (generation != m_generation)
            return;
        m_closeTimeout = 0;
        handleCloseTimeout();
    });
    CallScope scope(m_callDepth);
    m_socket->close(QWebSocketProtocol::CloseCode(closeCode));
}

void QtWebSocketClient::forceDisconnect()
{
    // No closing handshake: finishLater() aborts the socket, and Cancelled follows on the next
    // turn without a ViabilityChanged(false) before it.
    if (m_state == State::Connecting || m_state == State::Connected || m_state == State::Closing)
        finishLater(WebSocketEvent::Cancelled {}, false);
}

void QtWebSocketClient::write(const QString &text)
{
    // Text written before the connection is up, or once closing has begun, is dropped; nothing is
    // queued for later.
    if (m_state != State::Connected || !m_socket)
        return;
    CallScope scope(m_callDepth);
    m_socket->sendTextMessage(text);
}

bool QtWebSocketClient::isConnected() const
{
    return m_state == State::Connected;
}

void QtWebSocketClient::handleConnected()
{
    if (m_state != State::Connecting)
        return;
    MainQueue::cancel(std::exchange(m_connectTimeout, 0));
    m_state = State::Connected;
    m_viable = true;
    // Taken before the first event because its handler may do anything. deliver() returns false if
    // it destroyed the client or connected anew, and only after a true result is m_state read,
    // which shows whether the handler ended this connection. In those cases Connected is withheld.
    const quint64 generation = m_generation;
    // Viability first: an owner that sees the connection usable when it hears Connected
    // can start its heartbeat there.
    if (!deliver(WebSocketEvent::ViabilityChanged { true }, generation) || m_state != State::Connected)
        return;
    deliver(WebSocketEvent::Connected {}, generation);
}

void QtWebSocketClient::handleText(const QString &text)
{
    // Closing counts too: the server may still send messages until it answers our close frame.
    if (m_state == State::Connected || m_state == State::Closing)
        deliver(WebSocketEvent::Text { text }, m_generation);
}

void QtWebSocketClient::handleAboutToClose()
{
    // Our own disconnect() has already moved to Closing; here the server started the close.
    if (m_state == State::Connected)
        m_closeFrameReceived = true;
}

void QtWebSocketClient::handleError(QAbstractSocket::SocketError)
{
    // After the handshake the connection's end is reported by handleDisconnected().
    if (m_state == State::Connecting)
        finish(WebSocketEvent::Error { connectFailureMessage() });
}

void QtWebSocketClient::handleSslErrors(const QList<QSslError> &errors)
{
    // Never ignored: the handshake fails and handleError() reports why.
    QStringList texts;
    for (const QSslError &error : errors)
        texts.append(error.errorString());
    // Kept for connectFailureMessage(), which prefers it to the socket's own error text. Two
    // errors A and B give "TLS certificate refused: A; B".
    m_tlsFailure = texts.join(QStringLiteral("; "));
}

void QtWebSocketClient::handleDisconnected()
{
    switch (m_state) {
    case State::Connecting:
        finish(WebSocketEvent::Error { connectFailureMessage() });
        break;
    case State::Connected:
        // The reason and code are read from the socket while the event is built, before finish()
        // releases it. In Closing the result is Disconnected even if the line drops before the
        // server answers.
        if (m_closeFrameReceived)
            finish(WebSocketEvent::Disconnected { m_socket->closeReason(), quint16(m_socket->closeCode()) });
        else
            finish(WebSocketEvent::PeerClosed {});
        break;
    case State::Closing:
        finish(WebSocketEvent::Disconnected { m_socket->closeReason(), quint16(m_socket->closeCode()) });
        break;
    case State::Idle:
    case State::Finished:
        break;
    }
}

void QtWebSocketClient::handleConnectTimeout()
{
    if (m_state != State::Connecting)
        return;
    finish(WebSocketEvent::Error { QStringLiteral("the connection timed out") });
}

void QtWebSocketClient::handleCloseTimeout()
{
    if (m_state != State::Closing)
        return;
    // The server never completed the closing handshake; the connection is gone all the same.
    finish(WebSocketEvent::Disconnected { QString(), m_localCloseCode });
}

QString QtWebSocketClient::connectFailureMessage() const
{
    // Callers build this text before finish(), since the second choice needs a live socket.
    if (!m_tlsFailure.isEmpty())
        return QStringLiteral("TLS certificate refused: %1").arg(m_tlsFailure);
    if (m_socket && !m_socket->errorString().isEmpty())
        return m_socket->errorString();
    return QStringLiteral("the connection could not be made");
}

void QtWebSocketClient::finish(const WebSocketEvent &finalEvent)
{
    // Remembered here because both paths clear m_viable before anything is delivered.
    const bool wasViable = m_viable;
    if (m_callDepth > 0) {
        // Reported from inside one of our own calls: keep the owner's call free of events.
        finishLater(finalEvent, wasViable);
        return;
    }
    // State, timers and socket are settled before the owner hears anything, so a handler may call
    // connect() straight away. If it does so on ViabilityChanged(false), the generation moves on,
    // deliver() returns false and the old final event is not sent into the new attempt.
    const quint64 generation = m_generation;
    m_state = State::Finished;
    m_viable = false;
    cancelTimers();
    releaseSocket();
    if (wasViable && !deliver(WebSocketEvent::ViabilityChanged { false }, generation))
        return;
    deliver(finalEvent, generation);
}

void QtWebSocketClient::finishLater(const WebSocketEvent &finalEvent, bool reportViabilityLoss)
{
    // The state changes now and only the events wait, so isConnected() is already false when the
    // owner's call returns.
    m_state = State::Finished;
    m_viable = false;
    cancelTimers();
    releaseSocket();
    const quint64 generation = m_generation;
    MainQueue::async(m_context.get(), [this, generation, finalEvent, reportViabilityLoss] {
        if (generation != m_generation)
            return;
        if (reportViabilityLoss && !deliver(WebSocketEvent::ViabilityChanged { false }, generation))
            return;
        deliver(finalEvent, generation);
    });
}

namespace {
// Never destroyed: the post routine may run from exit(), after function statics are gone.
QList<QPointer<QWebSocket>> &openSockets()
{
    static auto *sockets = new QList<QPointer<QWebSocket>>;
    return *sockets;
}

void abortOpenSockets()
{
    // The list is taken out before the walk, so nothing that abort() sets off can alter it
    // meanwhile. Sockets already deleted show up as null.
    for (const QPointer<QWebSocket> &open : std::exchange(openSockets(), {})) {
        if (open)
            open->abort();
    }
}
} // namespace

void QtWebSocketClient::abortAtApplicationEnd(QWebSocket *socket)
{
    // A socket still looking up its host when the application ends would otherwise be torn
    // down after the network stack's worker threads; abort it while they still exist.
    runAtApplicationEnd<abortOpenSockets>();
    // Drops the entries of deleted sockets, so the list does not grow with each reconnection.
    openSockets().removeAll(nullptr);
    openSockets().append(socket);
}

void QtWebSocketClient::releaseSocket()
{
    if (!m_socket)
        return;
    // abort() can emit signals before it returns. With m_socket cleared and the connections cut
    // first, these cannot reach handleDisconnected() and end the connection a second time.
    QWebSocket *socket = m_socket.data();
    m_socket.clear();
    QObject::disconnect(socket, nullptr, m_context.get(), nullptr);
    socket->abort();
    // We may be inside one of its signals.
    socket->deleteLater();
}

void QtWebSocketClient::cancelTimers()
{
    MainQueue::cancel(std::exchange(m_connectTimeout, 0));
    MainQueue::cancel(std::exchange(m_closeTimeout, 0));
}

bool QtWebSocketClient::deliver(const WebSocketEvent &event, quint64 generation)
{
    // The weak pointer is a local, so it can be checked even if the handler destroyed this client.
    // It must be tested before m_generation, which is a member and may be gone. After a false
    // result, callers return without touching members.
    std::weak_ptr<bool> alive = m_alive;
    emitEvent(event);
    return !alive.expired() && generation == m_generation;
}

} // namespace NimbraPro
