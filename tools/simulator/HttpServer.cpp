/*
 * Accepts TCP clients, cuts their byte streams into HTTP/1.x requests, passes each one to a
 * handler and writes back the handler's reply, normal or deliberately broken. Bytes flow from
 * onReadyRead into a per-connection buffer, processBuffer parses that buffer, and answer and
 * sendReply write the result. A connection's busy flag stops parsing until its current request is
 * answered, so replies keep the order of the requests. Connections are found by id rather than by
 * pointer, because a reply, a delay or a signal can remove one between two steps. Pacing, holding
 * and delays decide when those same steps run, by timer or by the supplied runner.
 */
#include "HttpServer.h"

#include <QDateTime>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <sys/socket.h>
#include <utility>

namespace NimbraPro::Sim {

namespace {

// Gives the first match when a field is repeated. An absent field and one with an empty value both
// come back empty; hasHeader tells them apart.
QByteArray findHeader(const Headers &headers, const QByteArray &name)
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return {};
}

bool hasHeader(const Headers &headers, const QByteArray &name)
{
    return std::any_of(headers.begin(), headers.end(),
        [&name](const auto &field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool isTokenCharacter(char c)
{
    static const QByteArray extra("!#$%&'*+-.^_`|~");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || extra.contains(c);
}

// The emptiness test is needed because all_of is true for an empty range, which would let a
// nameless field through.
bool isToken(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

// Looks through every Connection field and each comma-separated part of it: "keep-alive, Close"
// matches the option "close", since parts are trimmed and compared without case.
bool hasConnectionOption(const Headers &headers, const QByteArray &option)
{
    for (const auto &field : headers) {
        if (field.first.compare("Connection", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &part : field.second.split(',')) {
            if (part.trimmed().compare(option, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

// --- Request and Reply -------------------------------------------------------

QByteArray Request::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

Reply Reply::json(int status, const QJsonDocument &document)
{
    Reply reply;
    reply.status = status;
    reply.headers = { { "Content-Type", "application/json" } };
    reply.body = document.toJson(QJsonDocument::Compact);
    return reply;
}

Reply Reply::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    Reply reply;
    reply.status = status;
    reply.headers = { { "Content-Type", contentType } };
    reply.body = body;
    return reply;
}

Reply Reply::dropped()
{
    Reply reply;
    reply.drop = true;
    return reply;
}

Reply Reply::never()
{
    Reply reply;
    reply.neverReply = true;
    return reply;
}

// The announced length goes in as an explicit header, so sendReply does not add the real one. With
// a 10-byte body and 500 announced, the client still expects 490 bytes when the connection closes.
Reply Reply::cut(int status, const QByteArray &body, qint64 announcedBytes)
{
    Reply reply = text(status, body, "application/json");
    reply.headers.append({ "Content-Length", QByteArray::number(announcedBytes) });
    reply.closeAfter = true;
    return reply;
}

// The padding fills what the fixed JSON around it leaves: for 100 bytes, 26 of prefix and 2 of
// ending leave 72 of padding. Below 28 the padding is empty and the body stays at 28 bytes.
Reply Reply::huge(qint64 bytes)
{
    QByteArray body = R"({"error":false,"padding":")";
    body.reserve(bytes);
    body.append(QByteArray(qMax<qint64>(0, bytes - body.size() - 2), 'x'));
    body.append("\"}");
    Reply reply = text(200, body, "application/json");
    reply.omitContentLength = true;
    return reply;
}

// --- HttpServer --------------------------------------------------------------

struct HttpServer::Connection
{
    // Turns null by itself when the socket is deleted, which is why users of a connection test it
    // first.
    QPointer<QTcpSocket> socket;
    // Bytes received and not yet consumed: an unfinished request, or further requests sent ahead
    // of their turn.
    QByteArray buffer;
    bool busy = false; // a request is being answered; later ones wait in the buffer
    bool held = false; // its reply is never sent or waits on its delay
    // Set once the interim 100 reply has gone out for the current request, and reset when that
    // request's body is complete.
    bool continueSent = false;
    qint64 paceLeft = 0; // what it may still read in this step of the pace
    qsizetype upload = -1; // its body being read at the pace, in m_uploads
};

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnections);
}

// Closing here cuts the socket signals while the object is still whole, before QObject deletes the
// child server.
HttpServer::~HttpServer()
{
    close();
}

// Listening again first closes the old listener and its connections. With port 0 the system picks
// a free port, which port() then reports. The error text is written only on failure.
bool HttpServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_server->isListening())
        close();
    if (!m_server->listen(address, port)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    return true;
}

void HttpServer::close()
{
    m_server->close();
    m_waiting.clear();
    // The map is emptied before any socket is touched, and each socket is disconnected from this
    // object before abort, so the teardown does not come back through removeConnection.
    auto connections = std::move(m_connections);
    m_connections.clear();
    for (auto &entry : connections) {
        if (QTcpSocket *socket = entry.second->socket) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }
}

bool HttpServer::isListening() const
{
    return m_server->isListening();
}

QHostAddress HttpServer::address() const
{
    return m_server->serverAddress();
}

quint16 HttpServer::port() const
{
    return m_server->serverPort();
}

int HttpServer::connectionCount() const
{
    return int(m_connections.size());
}

// Counts a connection once, whether its reply is held back or its body is still arriving at the
// pace. One whose socket is gone does not count.
int HttpServer::heldCount() const
{
    int held = 0;
    for (const auto &[id, connection] : m_connections)
        held += (connection->held || connection->upload >= 0) && connection->socket ? 1 : 0;
    return held;
}

void HttpServer::setBodyPace(qint64 bytes, int stepMs)
{
    m_paceBytes = std::max<qint64>(0, bytes);
    m_paceStepMs = std::max(1, stepMs);
    // Ends the chain of steps started under the previous pace: a step already scheduled sees
    // another generation and returns without rescheduling itself.
    ++m_paceGeneration;
    m_bodiesStalled = false;
    m_uploads.clear();
    std::vector<quint64> ids;
    for (auto &[id, connection] : m_connections) {
        // The upload indexes point into the list just cleared, so each must be reset with it. A
        // body still on its way gets a new entry when more of it is read.
        connection->upload = -1;
        connection->paceLeft = m_paceBytes;
        if (connection->socket)
            applyPace(connection->socket);
        ids.push_back(id);
    }
    if (m_paceBytes > 0) {
        schedulePaceStep();
        return;
    }
    // Works from copied ids because onReadyRead can answer, close and remove connections, which
    // would upset a walk over the map itself.
    for (quint64 id : ids)
        onReadyRead(id); // what waited is read now
}

// Has an effect only while a pace is set, and setBodyPace clears it again. After the stall ends,
// the next pace step takes up reading.
void HttpServer::setBodiesStalled(bool stalled)
{
    m_bodiesStalled = stalled;
}

// Applied to new sockets and, when the pace changes, to the open ones. A size of 0 is Qt's value
// for a read buffer without limit.
void HttpServer::applyPace(QTcpSocket *socket) const
{
    // Qt reads no further ahead than the pace, and the kernel takes in little more: the rest
    // waits with the client, whose sending stalls as over a slow link.
    socket->setReadBufferSize(m_paceBytes);
    if (m_paceBytes > 0)
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(m_paceBytes));
}

void HttpServer::schedulePaceStep()
{
    // A supplied delay runner may keep the task longer than the server lives, so the step checks
    // this pointer before it touches anything.
    QPointer<HttpServer> self(this);
    const quint64 generation = m_paceGeneration;
    auto step = [self, generation] {
        if (!self || generation != self->m_paceGeneration)
            return;
        std::vector<quint64> ids;
        for (auto &[id, connection] : self->m_connections) {
            // Each step sets the allowance afresh rather than adding to it, so a quiet connection
            // saves nothing up. The onReadyRead call below is what resumes data left in the
            // socket, as no new signal need come for it.
            connection->paceLeft = self->m_paceBytes;
            ids.push_back(id);
        }
        for (quint64 id : ids)
            self->onReadyRead(id);
        self->schedulePaceStep();
    };
    if (m_delayRunner)
        m_delayRunner(m_paceStepMs, step);
    else
        QTimer::singleShot(m_paceStepMs, this, step);
}

void HttpServer::noteUpload(Connection &connection, const Request &request, qint64 contentLength, qint64 bodyBytesRead)
{
    // The first call for a body adds its entry and later calls only update it. Entries are not
    // removed while the pace stands, so the stored index stays valid.
    if (connection.upload < 0) {
        connection.upload = m_uploads.size();
        m_uploads.append(
            { request.method, QUrl::fromEncoded(request.target).path(QUrl::FullyDecoded), contentLength, 0, false });
    }
    // The buffer may already hold the start of the next request, so the count is capped at this
    // body's length.
    m_uploads[connection.upload].bodyBytesRead = std::min(bodyBytesRead, contentLength);
}

QList<HttpServer::Upload> HttpServer::uploads(const QString &path) const
{
    QList<Upload> uploads = m_uploads;
    if (!path.isEmpty())
        uploads.removeIf([&path](const Upload &upload) { return upload.path != path; });
    return uploads;
}

// Adds the kernel's receive buffer size and what Qt has already read ahead: 8192 and 1000 give
// 9192. Connections with no paced body under way add nothing.
qint64 HttpServer::bodyBytesReceivable() const
{
    qint64 receivable = 0;
    for (const auto &[id, connection] : m_connections) {
        if (connection->upload < 0 || !connection->socket)
            continue;
        // What the kernel holds for it stays within its receive buffer.
        int buffer = 0;
        socklen_t length = sizeof(buffer);
        if (::getsockopt(int(connection->socket->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &buffer, &length) == 0)
            receivable += buffer;
        receivable += connection->socket->bytesAvailable();
    }
    return receivable;
}

void HttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void HttpServer::setDelayRunner(DelayRunner runner)
{
    m_delayRunner = std::move(runner);
}

// This clock only stamps receivedAtMs; the window for a resent cut body is measured on the system
// clock.
void HttpServer::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void HttpServer::onNewConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Ids count up and are not reused, so a late reply to a closed connection finds no entry
        // instead of reaching another client.
        const quint64 id = m_nextConnectionId++;
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->paceLeft = m_paceBytes;
        applyPace(socket);
        m_connections.emplace(id, std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { onReadyRead(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { removeConnection(id); });
        // Data that arrived before readyRead was connected may raise no further signal, so it is
        // fetched here.
        if (socket->bytesAvailable() > 0)
            onReadyRead(id);
    }
}

// Harmless to call twice for one id, which happens when an abort has already removed the
// connection through its disconnected signal.
void HttpServer::removeConnection(quint64 id)
{
    auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    // The index is set only while a body is incomplete, so a connection closing after its body
    // arrived does not mark the upload as cut.
    if (found->second->upload >= 0)
        m_uploads[found->second->upload].cut = true;
    if (QTcpSocket *socket = found->second->socket) {
        socket->disconnect(this);
        // Deletion is deferred because this can run inside one of the socket's own signals, and
        // callers may still abort the socket afterwards.
        socket->deleteLater();
    }
    m_connections.erase(found);
}

void HttpServer::onReadyRead(quint64 id)
{
    auto found = m_connections.find(id);
    if (found == m_connections.end() || !found->second->socket)
        return;
    Connection &connection = *found->second;
    if (m_paceBytes > 0) {
        // With a pace of 1000 and 600 bytes waiting, 600 are read and 400 remain for this step. A
        // stalled body reads 0 bytes, but a connection not yet known to carry one still reads, so
        // its header can arrive.
        const QByteArray read
            = connection.socket->read(m_bodiesStalled && connection.upload >= 0 ? 0 : connection.paceLeft);
        connection.paceLeft -= read.size();
        connection.buffer += read;
    } else {
        connection.buffer += connection.socket->readAll();
    }
    if (connection.buffer.size() > MaxHeaderBytes + m_maxBodyBytes) {
        // A client that keeps sending while its request waits for an answer.
        connection.socket->abort();
        removeConnection(id);
        return;
    }
    processBuffer(id);
}

// Bypasses the handler, holding and delays. It must close, since after a refused request the start
// of the next one in the buffer is not known.
void HttpServer::rejectAndClose(quint64 id, int status, const QByteArray &message)
{
    Reply reply = Reply::text(status, message + '\n');
    sendReply(id, reply, true);
}

// Runs again from the header whenever bytes arrive, and consumes nothing until a whole request is
// there. It then loops, so requests sent back to back are served without waiting for another
// signal.
void HttpServer::processBuffer(quint64 id)
{
    for (;;) {
        auto found = m_connections.find(id);
        if (found == m_connections.end() || !found->second->socket)
            return;
        Connection &connection = *found->second;
        if (connection.busy)
            return;

        const qsizetype headerEnd = connection.buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (connection.buffer.size() > MaxHeaderBytes)
                rejectAndClose(id, 431, "request header too large");
            return;
        }
        if (headerEnd > MaxHeaderBytes)
            return rejectAndClose(id, 431, "request header too large");

        const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        // Splitting at single spaces makes a doubled space produce an empty fourth part, which is
        // refused too.
        if (requestLine.size() != 3 || !isToken(requestLine[0]) || requestLine[1].isEmpty()
            || !requestLine[2].startsWith("HTTP/1."))
            return rejectAndClose(id, 400, "malformed request line");

        Request request;
        request.method = requestLine[0];
        request.target = requestLine[1];
        const QByteArray version = requestLine[2];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            const qsizetype colon = line.indexOf(':');
            // Refuses folded continuation lines, an empty name and a space before the colon, as a
            // space is no token character.
            if (line.startsWith(' ') || line.startsWith('\t') || colon <= 0 || !isToken(line.left(colon)))
                return rejectAndClose(id, 400, "malformed header field");
            request.headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
        }
        if (hasHeader(request.headers, "Transfer-Encoding"))
            return rejectAndClose(id, 501, "chunked bodies are not supported");

        qint64 contentLength = 0;
        bool lengthSeen = false;
        for (const auto &field : request.headers) {
            if (field.first.compare("Content-Length", Qt::CaseInsensitive) != 0)
                continue;
            bool ok = false;
            const qint64 value = field.second.toLongLong(&ok);
            // Number parsing alone would accept a sign such as "+5". Repeated fields pass only if
            // their values agree, and a value too large for 64 bits fails the parse.
            const bool digitsOnly
                = std::all_of(field.second.begin(), field.second.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!ok || !digitsOnly || (lengthSeen && value != contentLength))
                return rejectAndClose(id, 400, "bad Content-Length");
            contentLength = value;
            lengthSeen = true;
        }
        if (contentLength > m_maxBodyBytes)
            return rejectAndClose(id, 413, "request body too large");

        // The end of this request in the buffer: a header ending at 100, 4 bytes of blank line and
        // a body of 20 make 124.
        const qint64 total = headerEnd + 4 + contentLength;
        const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
        // Matches method, target and length within 500 ms. If a body is cut at 1000 ms, the same
        // one at 1300 ms is lost as soon as its header is read, which clears the record, so a
        // third try at 1400 ms goes through.
        const bool resendOfCut = m_cutBody && m_cutBody->method == request.method && m_cutBody->target == request.target
            && m_cutBody->contentLength == contentLength && nowMs - m_cutBody->atMs <= CutResendWindowMs;
        if ((m_dropBodyAfterBytes > 0 && contentLength > m_dropBodyAfterBytes
                && connection.buffer.size() - headerEnd - 4 >= m_dropBodyAfterBytes)
            || resendOfCut) {
            // A connection lost while the body was on its way, no request recorded; the
            // client's immediate resend of that body is lost the same way.
            m_cutBody = resendOfCut
                ? std::nullopt
                : std::optional<CutBody>(CutBody { request.method, request.target, contentLength, nowMs });
            m_dropBodyAfterBytes = 0;
            // The pointer is kept because removeConnection destroys the entry that holds it.
            QTcpSocket *socket = connection.socket;
            removeConnection(id);
            socket->abort();
            return;
        }
        if (m_paceBytes > 0 && contentLength > 0)
            noteUpload(connection, request, contentLength, connection.buffer.size() - headerEnd - 4);
        if (connection.buffer.size() < total) {
            // This point is reached for each partial body, so the flag keeps the interim reply to
            // one per request.
            if (!connection.continueSent
                && request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
                connection.continueSent = true;
                connection.socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
        request.body = connection.buffer.mid(headerEnd + 4, contentLength);
        connection.buffer.remove(0, total);
        connection.continueSent = false;
        connection.upload = -1;

        const QUrl url = QUrl::fromEncoded(request.target);
        request.path = url.path(QUrl::FullyDecoded);
        request.query = url.query(QUrl::FullyEncoded);
        request.receivedAtMs = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
        request.connectionId = id;

        // HTTP/1.0 closes unless the client asks for keep-alive; later 1.x versions stay open
        // unless it asks for close.
        const bool closeAfter = version == "HTTP/1.0" ? !hasConnectionOption(request.headers, "keep-alive")
                                                      : hasConnectionOption(request.headers, "close");
        // Set before the handler runs, so that a nested call for this connection returns at once
        // instead of starting the next request.
        connection.busy = true;
        Reply reply = m_handler ? m_handler(request) : Reply::text(404, "no handler\n");
        if (m_holding && (!m_holdFilter || m_holdFilter(request))) {
            connection.held = true;
            m_waiting.push_back({ id, std::move(reply), closeAfter });
            return; // later requests on this connection wait behind it
        }
        answer(id, reply, closeAfter);
        // The connection may be gone now; the loop looks it up again.
    }
}

void HttpServer::setHolding(bool holding)
{
    m_holding = holding;
    if (holding)
        return;
    // The list is taken out first, because answering lets processBuffer run further requests while
    // this loop is still going.
    const std::vector<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &entry : waiting) {
        if (auto found = m_connections.find(entry.id); found != m_connections.end())
            found->second->held = false;
        answer(entry.id, entry.reply, entry.closeAfter);
        // Requests that queued in the buffer behind the held one get their turn now.
        processBuffer(entry.id);
    }
}

void HttpServer::answer(quint64 id, const Reply &reply, bool closeAfter)
{
    if (reply.neverReply) {
        if (auto found = m_connections.find(id); found != m_connections.end())
            found->second->held = true;
        return; // stays busy until the client gives up
    }
    // Captures a copy of the reply, since it may run long after the caller's reply is gone, and
    // looks the connection up again because the client may have left.
    auto act = [this, id, reply, closeAfter] {
        auto found = m_connections.find(id);
        if (found == m_connections.end() || !found->second->socket)
            return;
        if (reply.drop) {
            QTcpSocket *socket = found->second->socket;
            removeConnection(id);
            socket->abort();
            return;
        }
        // A body without a length can only be ended by closing, so omitting the length forces a
        // close whatever the client asked for.
        sendReply(id, reply, closeAfter || reply.omitContentLength || reply.closeAfter);
    };
    if (reply.delayMs <= 0) {
        act();
        return;
    }
    if (auto found = m_connections.find(id); found != m_connections.end())
        found->second->held = true;
    QPointer<HttpServer> self(this);
    auto delayed = [self, id, act] {
        if (!self)
            return;
        if (auto found = self->m_connections.find(id); found != self->m_connections.end())
            found->second->held = false;
        act();
        // A delayed reply has no parsing loop around it any more, so buffered requests must be
        // started from here.
        self->processBuffer(id);
    };
    if (m_delayRunner)
        m_delayRunner(reply.delayMs, delayed);
    else
        QTimer::singleShot(reply.delayMs, this, delayed);
}

void HttpServer::sendReply(quint64 id, const Reply &reply, bool closeAfter)
{
    auto found = m_connections.find(id);
    if (found == m_connections.end() || !found->second->socket)
        return;
    Connection &connection = *found->second;
    QTcpSocket *socket = connection.socket;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &field : reply.headers) {
        if (reply.omitContentLength && field.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            continue;
        head += field.first + ": " + field.second + "\r\n";
    }
    // A Content-Length already among the headers wins, even when it differs from the body's size,
    // which Reply::cut relies on.
    if (!reply.omitContentLength && !hasHeader(reply.headers, "Content-Length"))
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (closeAfter && !hasConnectionOption(reply.headers, "close"))
        head += "Connection: close\r\n";
    head += "\r\n";
    // One write: a head and body sent apart meet delayed acknowledgement on loopback and
    // cost each larger reply about 40 ms.
    socket->write(head + reply.body);
    connection.busy = false;
    if (closeAfter) {
        // Drops anything the client sent after this request. The buffer is cleared before
        // disconnecting because the disconnect can remove the connection at once, leaving the
        // reference invalid.
        connection.buffer.clear();
        socket->disconnectFromHost(); // after the written bytes are flushed
    }
}

QByteArray HttpServer::reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    default:
        break;
    }
    // Codes outside the table still get a phrase: 206 gives "OK" and 418 gives "Status".
    return status >= 200 && status < 300 ? "OK" : "Status";
}

} // namespace NimbraPro::Sim
