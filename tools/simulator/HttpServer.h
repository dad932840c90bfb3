#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace NimbraPro::Sim {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// One request as the server read it.
struct Request
{
    QByteArray method;
    QByteArray target; // as on the request line
    QString path; // decoded path of the target
    QString query; // encoded query, without "?"
    Headers headers;
    QByteArray body;
    qint64 receivedAtMs = 0;
    quint64 connectionId = 0; // requests on one kept-alive connection share it

    QByteArray header(const QByteArray &name) const; // names compare without case
    QUrlQuery queryItems() const { return QUrlQuery(query); }
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

// What the server does with a request.
struct Reply
{
    int status = 200;
    Headers headers;
    QByteArray body;
    int delayMs = 0; // wait before answering
    bool drop = false; // close the connection without any reply
    bool neverReply = false; // keep the connection open and never answer
    bool omitContentLength = false; // no Content-Length: the body ends when the connection closes
    bool closeAfter = false; // close the connection once the reply is written
    int times = 0; // for routes: how many requests it serves; 0: every one

    static Reply json(int status, const QJsonDocument &document);
    static Reply text(int status, const QByteArray &body, const QByteArray &contentType = "text/plain; charset=utf-8");
    static Reply dropped();
    static Reply never();
    // The status line, headers announcing `announcedBytes` and only `body`, then the connection
    // closes: a reply broken after its headers.
    static Reply cut(int status, const QByteArray &body, qint64 announcedBytes);
    // A JSON reply of `bytes` bytes sent without Content-Length, so its size shows only as it
    // is read.
    static Reply huge(qint64 bytes);
};

// A small HTTP/1.1 server for the simulator: request line, header fields and Content-Length
// bodies (no chunked bodies), kept-alive connections answered in order. Each request goes to
// the handler, whose reply may be delayed, dropped or never sent.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<Reply(const Request &)>;
    // Runs `task` after `delayMs`; the default uses a Qt timer (real time).
    using DelayRunner = std::function<void(int delayMs, std::function<void()> task)>;
    using Clock = std::function<qint64()>;
    using HoldFilter = std::function<bool(const Request &)>;

    static constexpr int MaxHeaderBytes = 64 * 1024;
    static constexpr qint64 MaxBodyBytes = 64 * 1024 * 1024; // the default cap

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0, QString *error = nullptr);
    // Stops listening and closes every connection.
    void close();
    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    int connectionCount() const;
    // Requests read whose reply the server holds back: never sent, or waiting on its delay.
    // With a delay runner on a virtual clock, these are the ones that need time to pass.
    int heldCount() const;

    void setHandler(Handler handler);
    void setDelayRunner(DelayRunner runner);
    // While holding, the replies to the requests `filter` picks (every request without one)
    // wait until holding stops, then go out in the order the requests came: a service that
    // takes its time. The handler has seen each request when it came.
    void setHoldFilter(HoldFilter filter) { m_holdFilter = std::move(filter); }
    void setHolding(bool holding);
    bool isHolding() const { return m_holding; }
    void setClock(Clock clock);
    // The next request whose body is larger than `bytes` loses its connection once that many
    // body bytes have arrived (0: none).
    void dropNextBodyAfter(qint64 bytes) { m_dropBodyAfterBytes = bytes; }
    // Bodies larger than this are refused with 413 (a benchmark raises it for 100 MB uploads).
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }

    // An upload over a slow link: from now on each connection reads at most `bytes` a step of
    // `stepMs` (on the delay runner's clock), the rest waiting in the socket, whose receive buffer
    // is kept to about that size; 0 reads at once again. A connection whose request body waits
    // so counts as held.
    void setBodyPace(qint64 bytes, int stepMs);
    // While stalled, a request body on its way is read no further (the link stalls); the other
    // requests are read at the pace.
    void setBodiesStalled(bool stalled);
    // A request body read at the pace: how much of it came, and whether its connection closed
    // first.
    struct Upload
    {
        QByteArray method;
        QString path; // decoded, as Request::path
        qint64 contentLength = 0;
        qint64 bodyBytesRead = 0;
        bool cut = false;
    };
    // The bodies read since the pace was last set, oldest first: those to `path`, or all.
    QList<Upload> uploads(const QString &path = QString()) const;
    // The most of the bodies on their way that this server's sockets take in without reading
    // on: what waits in them unread, and the room left in their receive buffers.
    qint64 bodyBytesReceivable() const;

    static QByteArray reasonPhrase(int status);

private:
    struct Connection;
    void onNewConnections();
    void onReadyRead(quint64 id);
    void processBuffer(quint64 id);
    void answer(quint64 id, const Reply &reply, bool closeAfter);
    void sendReply(quint64 id, const Reply &reply, bool closeAfter);
    void rejectAndClose(quint64 id, int status, const QByteArray &message);
    void removeConnection(quint64 id);
    void applyPace(QTcpSocket *socket) const;
    void schedulePaceStep();
    void noteUpload(Connection &connection, const Request &request, qint64 contentLength, qint64 bodyBytesRead);

    QTcpServer *m_server = nullptr;
    std::map<quint64, std::unique_ptr<Connection>> m_connections;
    quint64 m_nextConnectionId = 1;
    Handler m_handler;
    DelayRunner m_delayRunner;
    Clock m_clock;
    struct Waiting
    {
        quint64 id;
        Reply reply;
        bool closeAfter;
    };
    bool m_holding = false;
    HoldFilter m_holdFilter;
    std::vector<Waiting> m_waiting;
    qint64 m_dropBodyAfterBytes = 0;
    qint64 m_maxBodyBytes = MaxBodyBytes;
    static constexpr qint64 CutResendWindowMs = 500;
    struct CutBody
    {
        QByteArray method;
        QByteArray target;
        qint64 contentLength = 0;
        qint64 atMs = 0;
    };
    std::optional<CutBody> m_cutBody;
    qint64 m_paceBytes = 0;
    int m_paceStepMs = 0;
    quint64 m_paceGeneration = 0;
    bool m_bodiesStalled = false;
    QList<Upload> m_uploads;
};

} // namespace NimbraPro::Sim
