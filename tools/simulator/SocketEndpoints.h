#pragma once

#include "SocketServer.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace NimbraPro::Sim {

class Simulator;

// The service's sockets, installed on a SocketServer at the addresses the kit uses:
//
//   main socket     /v2.0/               Engine.IO 4: open packet, namespace connect, answers
//                                        "is-backside-required" when scripted
//   frame server    /v1.1/               Engine.IO 3: open packet, answers the kit's ping "2"
//                                        with "3", records the numbered "capture_frame" events
//   customer        /api/sdk/websocket/  plain JSON; pushes a pending request when scripted
//   auto-capture    /face, /document     plain JSON; replies from a script, in turn
//   logs            /socket.io/          Engine.IO 4: open packet, namespace connect, then a
//                                        "sessionCreated" event when a session id is scripted
//
// Every text the kit sends is in the server's connection records; events() reads the
// Socket.IO events out of them. Point the kit's socket hosts at hostUrl().
//
// The endpoints own the server's connect hook and text handler.
class SocketEndpoints : public QObject
{
    Q_OBJECT
public:
    enum class Endpoint { Main, FrameServer, Customer, AutoCapture, Logs };

    // What an Engine.IO endpoint sends as its open packet.
    enum class OpenPacket {
        Normal, // 0{"sid":"...",...}
        WithoutSid, // 0{"upgrades":[],...}
        NumericSid, // 0{"sid":42,...}
        None, // nothing: the connection never opens
    };

    // One Socket.IO event read from a text: 42[<name>,<payload>] or 42<ack>[<name>,<payload>],
    // or 42[<payload>] without a name.
    struct Event
    {
        QString name; // empty for an event without a name
        QJsonValue payload; // the first argument (after the name, when there is one)
        std::optional<qint64> ackId;
        QString text; // the whole text
    };

    // A reply to a text received on an endpoint, after the built-in ones.
    using TextHandler = std::function<QStringList(const SocketServer::Connection &connection, const QString &text)>;

    explicit SocketEndpoints(SocketServer &server, QObject *parent = nullptr);
    explicit SocketEndpoints(Simulator &simulator);
    ~SocketEndpoints() override;

    static QStringList paths(Endpoint endpoint);
    static std::optional<Endpoint> endpointForPath(const QString &path);
    // The Engine.IO protocol version an endpoint speaks (0 for the plain-JSON ones).
    static int engineIOVersion(Endpoint endpoint);

    // Scheme, host and port of the server ("ws://127.0.0.1:<port>").
    QUrl hostUrl() const;
    SocketServer &server() { return *m_server; }

    // Scripting; applies to texts and connections from now on.
    void setOpenPacket(Endpoint endpoint, OpenPacket packet);
    // Answer to "is-backside-required" on the main socket; none: no answer.
    void setBacksideAnswer(std::optional<bool> required);
    // Answers "is-backside-required" as a service would, by document type
    // (backsideRequiredFor), where no one answer is scripted above.
    void setBacksideAnswersPerType(bool perType);
    // Cards have a back side to capture; passports, letters, bills and statements do not.
    static bool backsideRequiredFor(const QString &documentType);
    // Session id the logs socket announces after the namespace connect; empty: none.
    void setSessionId(const QString &sessionId);
    // Whether the frame server answers the kit's ping "2" with "3" (default: yes).
    void setAnswerFramePings(bool answer);
    // Verification URL of a pending request pushed to each customer connection as it opens;
    // empty: none.
    void setCustomerVerificationUrl(const QString &url);
    // Texts sent back, one per text received on the auto-capture socket, in turn.
    void setAutoCaptureReplies(const QStringList &replies);
    void setTextHandler(Endpoint endpoint, TextHandler handler);

    // Reads the "sockets" section of a scenario: "backsideRequired" (Boolean), "sessionId"
    // (text), "customerVerificationUrl" (text), "autoCaptureReplies" (list of objects or
    // texts), "answerFramePings" (Boolean). On any error nothing is applied.
    bool applyScenario(const QJsonObject &scenario, QString *error = nullptr);

    // Actions on the open connections of an endpoint; each returns how many got the text.
    int send(Endpoint endpoint, const QString &text);
    // The server's ping "2" (Engine.IO 4 endpoints).
    int ping(Endpoint endpoint);
    int sendEvent(Endpoint endpoint, const QString &name, const QJsonValue &payload);
    int pushCustomerPending(const QString &verificationUrl);
    int closeAll(Endpoint endpoint, quint16 code = 1000);
    int dropAll(Endpoint endpoint);

    // Records, oldest first.
    QList<SocketServer::Connection> connections(Endpoint endpoint) const;
    QList<int> openConnectionIds(Endpoint endpoint) const;
    // Every text received on the endpoint's connections, in order.
    QStringList received(Endpoint endpoint) const;
    // The Socket.IO events among them; with a name, only those events.
    QList<Event> events(Endpoint endpoint, const QString &name = QString()) const;

    static std::optional<Event> parseEvent(const QString &text);

private:
    QStringList onConnect(const SocketServer::Connection &connection);
    QStringList onText(const SocketServer::Connection &connection, const QString &text);
    QString openPacket(Endpoint endpoint, int connectionId) const;

    QPointer<SocketServer> m_server;
    QHash<Endpoint, OpenPacket> m_openPackets;
    QHash<Endpoint, TextHandler> m_handlers;
    std::optional<bool> m_backsideAnswer;
    bool m_backsidePerType = false;
    QString m_sessionId;
    bool m_answerFramePings = true;
    QString m_customerVerificationUrl;
    QStringList m_autoCaptureReplies;
    int m_autoCaptureReplyIndex = 0;
};

} // namespace NimbraPro::Sim
