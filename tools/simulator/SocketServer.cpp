/*
 * Runs a WebSocket server whose opening handshakes can be refused or stalled by path, and keeps a
 * record of each connection. A plain or TLS listener accepts the sockets; readHandshake() peeks at
 * the request and either turns it away or passes the untouched socket to a QWebSocketServer, which
 * does the upgrade. adoptWebSockets() then gives the result an id, under which m_links holds the
 * live socket and m_records what was seen and sent. A link vanishes when the connection ends,
 * while its record stays until clearRecords(). Incoming texts pass through handleText() to the
 * installed handler, whose replies go out through send().
 */
#include "SocketServer.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace NimbraPro::Sim {

namespace {
// An opening handshake larger than this is not a client we serve.
constexpr qint64 MaxHandshakeBytes = 16 * 1024;
} // namespace

// Header names compare without regard to case, as HTTP requires. The first match is returned, and
// an empty array when there is none.
QByteArray SocketServer::Connection::header(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return {};
}

// This QWebSocketServer never listens itself; it only upgrades sockets given to
// handleConnection(). It is in non-secure mode even for wss, because the TLS layer is already
// handled by the listener's sockets.
SocketServer::SocketServer(QObject *parent)
    : QObject(parent)
    , m_webSockets(
          std::make_unique<QWebSocketServer>(QStringLiteral("NimbraSimulator"), QWebSocketServer::NonSecureMode))
{
    connect(m_webSockets.get(), &QWebSocketServer::newConnection, this, &SocketServer::adoptWebSockets);
}

SocketServer::~SocketServer()
{
    // Sockets must not report into a server that is going away.
    for (auto &link : m_links) {
        if (QWebSocket *socket = link.socket) {
            // Comes before abort(), whose disconnected signal would otherwise run
            // handleDisconnected() and erase from m_links during this loop.
            QObject::disconnect(socket, nullptr, this, nullptr);
            socket->abort();
            // We may be inside one of its signals.
            socket->setParent(nullptr);
            // The parent was cleared above so that the QObject destructor does not delete the
            // socket as a child right away; deletion waits for the event loop.
            socket->deleteLater();
        }
    }
    m_links.clear();
    for (const auto &pending : std::as_const(m_pendingSockets)) {
        if (QTcpSocket *socket = pending) {
            QObject::disconnect(socket, nullptr, this, nullptr);
            socket->abort();
        }
    }
    m_webSockets.reset();
    m_listener.reset();
}

// Call it before listen(), which picks the listener type from it. A certificate set while already
// listening does not change the running listener, though isSecure() and the scheme in url() follow
// at once.
void SocketServer::setTlsIdentity(const QSslCertificate &certificate, const QSslKey &key)
{
    m_certificate = certificate;
    m_key = key;
}

bool SocketServer::isSecure() const
{
    return !m_certificate.isNull();
}

bool SocketServer::listen(const QHostAddress &address, quint16 port)
{
    // Already listening counts as success; the given address and port are then ignored.
    if (isListening())
        return true;
    if (isSecure()) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(m_certificate);
        tls.setPrivateKey(m_key);
        // Clients are not asked for a certificate of their own.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(tls);
        // In milliseconds: a client has 10 seconds to complete the TLS handshake.
        server->setHandshakeTimeout(10000);
        m_listener = std::move(server);
    } else {
        m_listener = std::make_unique<QTcpServer>();
    }
    // This signal comes once a socket is in the pending queue, which for QSslServer is after the
    // TLS handshake. newConnection can fire before that, when nextPendingConnection() has nothing
    // to give yet.
    connect(m_listener.get(), &QTcpServer::pendingConnectionAvailable, this, &SocketServer::acceptPending);
    if (!m_listener->listen(address, port)) {
        // The text has to be copied before the listener that holds it is destroyed.
        m_error = m_listener->errorString();
        m_listener.reset();
        return false;
    }
    m_error.clear();
    return true;
}

void SocketServer::close()
{
    if (m_listener)
        m_listener->close();
    for (const auto &pending : std::as_const(m_pendingSockets)) {
        if (QTcpSocket *socket = pending)
            socket->abort();
    }
    m_pendingSockets.clear();
    // Copied up front, as every drop changes which records are open. The records themselves are
    // kept after closing.
    const QList<int> open = openConnectionIds();
    for (int id : open)
        dropConnection(id);
    m_listener.reset();
}

bool SocketServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

quint16 SocketServer::port() const
{
    return isListening() ? m_listener->serverPort() : 0;
}

QString SocketServer::errorString() const
{
    return m_error;
}

QUrl SocketServer::url(const QString &path, const QUrlQuery &query) const
{
    QUrl address;
    address.setScheme(isSecure() ? QStringLiteral("wss") : QStringLiteral("ws"));
    QHostAddress host = isListening() ? m_listener->serverAddress() : QHostAddress(QHostAddress::LocalHost);
    // A wildcard address is fine to listen on but no target to connect to, so the loopback address
    // takes its place.
    if (host == QHostAddress::Any || host == QHostAddress::AnyIPv4)
        host = QHostAddress(QHostAddress::LocalHost);
    else if (host == QHostAddress::AnyIPv6)
        host = QHostAddress(QHostAddress::LocalHostIPv6);
    address.setHost(host.toString());
    address.setPort(port());
    // A path without a leading slash gets one: "face" becomes "/face", and an empty path becomes
    // "/".
    address.setPath(path.startsWith('/') ? path : QLatin1Char('/') + path);
    if (!query.isEmpty())
        address.setQuery(query);
    return address;
}

void SocketServer::setConnectHook(ConnectHook hook)
{
    m_connectHook = std::move(hook);
}

void SocketServer::setTextHandler(TextHandler handler)
{
    m_textHandler = std::move(handler);
}

// Accept is stored as the absence of an entry. The rule is looked up once per handshake, by exact
// path without the query, so a change affects neither open connections nor sockets already
// stalled.
void SocketServer::setAdmission(const QString &path, Admission admission)
{
    if (admission == Admission::Accept)
        m_admissions.remove(path);
    else
        m_admissions.insert(path, admission);
}

// True means the text was handed to the socket and noted in the record, not that it has arrived.
// Unknown, ended and closing connections give false.
bool SocketServer::send(int connectionId, const QString &text)
{
    auto link = m_links.find(connectionId);
    if (link == m_links.end() || !link->socket || link->closing)
        return false;
    link->socket->sendTextMessage(text);
    if (Connection *entry = record(connectionId))
        entry->sent.append(text);
    return true;
}

void SocketServer::sendToAll(const QString &text)
{
    const QList<int> open = openConnectionIds();
    for (int id : open)
        send(id, text);
}

bool SocketServer::closeConnection(int connectionId, quint16 code, const QString &reason)
{
    auto link = m_links.find(connectionId);
    if (link == m_links.end() || !link->socket || link->closing)
        return false;
    // Set before close(), which emits aboutToClose; the handler there would otherwise mark the end
    // as the client's. It also makes further send() and closeConnection() calls fail, while the
    // record stays open until the socket reports disconnected.
    link->closing = true;
    if (Connection *entry = record(connectionId)) {
        entry->closedByServer = true;
        entry->closeCode = code;
        entry->closeReason = reason;
    }
    link->socket->close(QWebSocketProtocol::CloseCode(code), reason);
    return true;
}

// Ends the connection without a closing handshake, and unlike closeConnection() also works on one
// that is already closing.
bool SocketServer::dropConnection(int connectionId)
{
    auto link = m_links.find(connectionId);
    if (link == m_links.end() || !link->socket)
        return false;
    if (Connection *entry = record(connectionId)) {
        // If a close is already under way, its code and reason stay in the record; a plain drop is
        // recorded with code 0.
        if (!link->closing) {
            entry->closedByServer = true;
            entry->closeCode = 0;
            entry->closeReason.clear();
        }
    }
    link->closing = true;
    // abort() can run handleDisconnected(), which erases the link, so the socket is held
    // separately and link must not be used after that call.
    QPointer<QWebSocket> socket = link->socket;
    socket->abort();
    // abort() normally reports the end at once; make sure the record is closed either way.
    if (socket && m_links.contains(connectionId))
        handleDisconnected(connectionId);
    return true;
}

QList<SocketServer::Connection> SocketServer::connections() const
{
    return m_records.values();
}

// The pointer refers to the stored record, so do not keep it: clearRecords() erases ended ones.
const SocketServer::Connection *SocketServer::connection(int connectionId) const
{
    auto found = m_records.constFind(connectionId);
    return found == m_records.constEnd() ? nullptr : &found.value();
}

const SocketServer::Connection *SocketServer::lastConnection() const
{
    return m_records.isEmpty() ? nullptr : &m_records.last();
}

QList<int> SocketServer::openConnectionIds() const
{
    QList<int> ids;
    for (const Connection &entry : m_records) {
        // open turns false only in handleDisconnected(), so connections in the middle of closing
        // are included.
        if (entry.open)
            ids.append(entry.id);
    }
    return ids;
}

int SocketServer::openCount() const
{
    return int(openConnectionIds().size());
}

void SocketServer::clearRecords()
{
    // Open connections keep their records because later texts and the final close code are still
    // written there. Ids are not restarted, so an old id never comes to mean a new connection.
    for (auto entry = m_records.begin(); entry != m_records.end();) {
        if (entry->open)
            ++entry;
        else
            entry = m_records.erase(entry);
    }
    m_turnedAway.clear();
}

void SocketServer::acceptPending()
{
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *socket = m_listener->nextPendingConnection();
        if (!socket)
            break;
        m_pendingSockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHandshake(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pendingSockets.removeAll(socket);
            socket->deleteLater();
        });
        readHandshake(socket); // the request may already be buffered (TLS)
    }
}

void SocketServer::readHandshake(QTcpSocket *socket)
{
    // peek() leaves the bytes in the socket, because the WebSocket server must read the same
    // request again after the handover.
    const QByteArray head = socket->peek(MaxHandshakeBytes);
    // The blank line ends the HTTP header. Until it arrives the method waits for the next
    // readyRead, and it aborts once 16 * 1024 = 16384 bytes have come without one.
    if (!head.contains("\r\n\r\n")) {
        if (head.size() >= MaxHandshakeBytes)
            socket->abort();
        return;
    }
    // Decided once: from here the socket is refused, left hanging, or handed over.
    QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    // For "GET /v2.0/?a=1 HTTP/1.1" the second part is "/v2.0/?a=1" and the path "/v2.0/". A
    // request line without a second part gives an empty path.
    const QString path = QUrl::fromEncoded(parts.value(1)).path();
    const Admission admission = m_admissions.value(path, Admission::Accept);
    switch (admission) {
    case Admission::Refuse:
        m_turnedAway.append(path);
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // Closes only after the response just written has been sent, which abort() would not wait
        // for.
        socket->disconnectFromHost();
        return;
    case Admission::Stall:
        m_turnedAway.append(path);
        // The socket stays in m_pendingSockets unanswered. Its disconnected handler is still
        // connected and cleans up when the client gives up.
        return;
    case Admission::Accept:
        break;
    }
    // The WebSocket server owns the socket from here on.
    QObject::disconnect(socket, nullptr, this, nullptr);
    m_pendingSockets.removeAll(socket);
    m_webSockets->handleConnection(socket);
}

void SocketServer::adoptWebSockets()
{
    while (m_webSockets->hasPendingConnections()) {
        QWebSocket *socket = m_webSockets->nextPendingConnection();
        if (!socket)
            break;
        socket->setParent(this);
        const int id = m_nextId++;

        Connection entry;
        entry.id = id;
        const QUrl address = socket->requestUrl();
        entry.path = address.path();
        entry.query = QUrlQuery(address);
        const QNetworkRequest request = socket->request();
        for (const QByteArray &name : request.rawHeaderList())
            entry.headers.append({ name, request.rawHeader(name) });
        // Record and link must exist before the hook runs, since send() finds the connection
        // through them.
        m_records.insert(id, entry);
        m_links.insert(id, Link { socket });

        connect(
            socket, &QWebSocket::textMessageReceived, this, [this, id](const QString &text) { handleText(id, text); });
        // If closing is not set yet, neither closeConnection() nor dropConnection() started this,
        // so the end came from the other side and handleDisconnected() will take code and reason
        // from the socket.
        connect(socket, &QWebSocket::aboutToClose, this, [this, id] {
            auto link = m_links.find(id);
            if (link != m_links.end() && !link->closing) {
                link->closing = true;
                link->clientClosed = true;
            }
        });
        connect(socket, &QWebSocket::disconnected, this, [this, id] { handleDisconnected(id); });

        // The hook gets a copy of the record. Its texts go out before connectionOpened, so slots
        // of that signal already find them in the record.
        if (m_connectHook)
            sendTexts(id, m_connectHook(m_records.value(id)));
        emit connectionOpened(id);
    }
}

void SocketServer::handleText(int connectionId, const QString &text)
{
    Connection *entry = record(connectionId);
    if (!entry)
        return;
    entry->received.append(text);
    emit textReceived(connectionId, text);
    if (m_textHandler) {
        // Looked up again, because a slot of textReceived may have dropped the connection and
        // cleared its record.
        const Connection *current = record(connectionId);
        if (current)
            sendTexts(connectionId, m_textHandler(*current, text));
    }
}

// Takes effect once per connection: the link is erased first, so a second call, such as the one at
// the end of dropConnection(), returns early.
void SocketServer::handleDisconnected(int connectionId)
{
    auto link = m_links.find(connectionId);
    if (link == m_links.end())
        return;
    QPointer<QWebSocket> socket = link->socket;
    const bool clientClosed = link->clientClosed;
    m_links.erase(link);
    if (Connection *entry = record(connectionId)) {
        entry->open = false;
        // For an end started by the server, the record already holds the code and reason, and
        // these are not overwritten.
        if (clientClosed && socket) {
            entry->closeCode = quint16(socket->closeCode());
            entry->closeReason = socket->closeReason();
        }
    }
    if (socket) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->deleteLater();
    }
    // Emitted last, so that slots see the finished record, with open false and the close code set.
    emit connectionClosed(connectionId);
}

void SocketServer::sendTexts(int connectionId, const QStringList &texts)
{
    for (const QString &text : texts) {
        // A refusal means the connection is closing or gone, so the remaining texts would be
        // refused too.
        if (!send(connectionId, text))
            return;
    }
}

SocketServer::Connection *SocketServer::record(int connectionId)
{
    auto found = m_records.find(connectionId);
    return found == m_records.end() ? nullptr : &found.value();
}

} // namespace NimbraPro::Sim
