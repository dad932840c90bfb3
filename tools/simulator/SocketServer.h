#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace NimbraPro::Sim {

// A scriptable WebSocket server on loopback for the simulator and the tests.
//
// It accepts connections on any path, keeps a record of each (path, query, request headers,
// every text received and sent, how it ended) and lets the caller script it: texts to send
// when a connection opens, replies to each text received, texts pushed at any time, closing
// with a code, dropping without a close frame, and paths that are refused (HTTP 404 on the
// opening handshake) or left hanging (the handshake is never answered).
//
// Plain ws:// by default; with a certificate and key set before listen() it speaks wss://.
// Main thread only.
class SocketServer : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Connection
    {
        int id = 0;
        QString path;
        QUrlQuery query;
        Headers headers; // as the client sent them in the opening handshake
        QStringList received; // every text from the client, in order
        QStringList sent; // every text sent to the client, in order
        bool open = true;
        // How the connection ended: the close code and reason of a close frame (from either
        // side; 0 when it ended without one), and whether the server ended it.
        quint16 closeCode = 0;
        QString closeReason;
        bool closedByServer = false;

        // The first header of that name (compared without case), or an empty value.
        QByteArray header(const QByteArray &name) const;
    };

    enum class Admission {
        Accept,
        Refuse, // answered with HTTP 404: the client sees the handshake fail
        Stall, // the handshake is never answered: the client's time-out decides
    };

    // Texts to send to a connection that has just opened.
    using ConnectHook = std::function<QStringList(const Connection &connection)>;
    // Replies to a text that has just arrived on a connection (sent in order, at once).
    using TextHandler = std::function<QStringList(const Connection &connection, const QString &text)>;

    explicit SocketServer(QObject *parent = nullptr);
    ~SocketServer() override;

    // Secure mode: connections are TLS with this identity. Call before listen().
    void setTlsIdentity(const QSslCertificate &certificate, const QSslKey &key);
    bool isSecure() const;

    // Port 0 picks a free port. Returns false (see errorString()) when it cannot listen.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    // Stops listening and drops every open connection.
    void close();
    bool isListening() const;
    quint16 port() const;
    QString errorString() const;
    // ws:// (or wss://) address of this server with the given path and query.
    QUrl url(const QString &path = QStringLiteral("/"), const QUrlQuery &query = QUrlQuery()) const;

    // Scripting. Hooks apply to connections that open after they are set.
    void setConnectHook(ConnectHook hook);
    void setTextHandler(TextHandler handler);
    // Admission of one exact path; paths not set are accepted.
    void setAdmission(const QString &path, Admission admission);
    void refusePath(const QString &path) { setAdmission(path, Admission::Refuse); }
    void stallPath(const QString &path) { setAdmission(path, Admission::Stall); }

    // Actions on open connections; unknown or closed ids are ignored and return false.
    bool send(int connectionId, const QString &text);
    void sendToAll(const QString &text);
    bool closeConnection(int connectionId, quint16 code = 1000, const QString &reason = QString());
    // Ends the connection abruptly: no close frame, the TCP connection is reset.
    bool dropConnection(int connectionId);

    // Records, in the order the connections opened (closed ones included).
    QList<Connection> connections() const;
    const Connection *connection(int connectionId) const;
    const Connection *lastConnection() const;
    QList<int> openConnectionIds() const;
    int openCount() const;
    // Paths of handshakes refused or left hanging by admission, in order.
    QStringList turnedAwayPaths() const { return m_turnedAway; }
    // Forgets closed connections and turned-away paths.
    void clearRecords();

signals:
    void connectionOpened(int connectionId);
    void textReceived(int connectionId, const QString &text);
    void connectionClosed(int connectionId);

private:
    struct Link
    {
        QPointer<QWebSocket> socket;
        bool closing = false; // a close frame was sent or received, or the socket aborted
        bool clientClosed = false; // the client sent the first close frame
    };

    void acceptPending();
    void readHandshake(QTcpSocket *socket);
    void adoptWebSockets();
    void handleText(int connectionId, const QString &text);
    void handleDisconnected(int connectionId);
    void sendTexts(int connectionId, const QStringList &texts);
    Connection *record(int connectionId);

    std::unique_ptr<QTcpServer> m_listener; // a QSslServer in secure mode
    std::unique_ptr<QWebSocketServer> m_webSockets;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QString m_error;
    ConnectHook m_connectHook;
    TextHandler m_textHandler;
    QHash<QString, Admission> m_admissions;
    QStringList m_turnedAway;
    QList<QPointer<QTcpSocket>> m_pendingSockets;

    QMap<int, Connection> m_records;
    QHash<int, Link> m_links;
    int m_nextId = 1;
};

} // namespace NimbraPro::Sim
