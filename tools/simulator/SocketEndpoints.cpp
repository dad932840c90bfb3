/*
 * Plays the service side of five socket endpoints by supplying a SocketServer with two callbacks.
 * onConnect() returns the texts a new connection is greeted with, and onText() returns the replies
 * to each incoming text; the server sends whatever they return. Both first map the connection's
 * path to an endpoint, then consult the scripted state that the setters or applyScenario() left in
 * the members. The other direction, send() and the actions built on it, picks the open connections
 * out of the server's records by path. Nothing about single connections is stored here: received
 * texts and events are worked out from those records on each call.
 */
#include "SocketEndpoints.h"

#include "Simulator.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace NimbraPro::Sim {

namespace {
// Matched by exact equality, trailing slash included: "/v2.0/" is the main socket, while "/v2.0"
// belongs to no endpoint.
const QString MainPath = QStringLiteral("/v2.0/");
const QString FramePath = QStringLiteral("/v1.1/");
const QString CustomerPath = QStringLiteral("/api/sdk/websocket/");
const QString FacePath = QStringLiteral("/face");
const QString DocumentPath = QStringLiteral("/document");
const QString LogsPath = QStringLiteral("/socket.io/");

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Builds a Socket.IO event text: 4 is the Engine.IO message type and 2 the Socket.IO event type,
// followed by the argument array. Name "a" with payload {"b":1} gives 42["a",{"b":1}], which
// parseEvent() can read back.
QString eventText(const QString &name, const QJsonValue &payload)
{
    QJsonArray arguments { name, payload };
    return QStringLiteral("42") + QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
}

// Returns false in every case, so that a caller can store the message and fail in one return
// statement, or use it as the last term of an || chain.
bool socketsFail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}
} // namespace

// The callbacks capture this, so they must not outlive the object; the destructor takes them out
// again. Installing them replaces a hook or handler set on the server earlier.
SocketEndpoints::SocketEndpoints(SocketServer &server, QObject *parent)
    : QObject(parent)
    , m_server(&server)
{
    server.setConnectHook([this](const SocketServer::Connection &connection) { return onConnect(connection); });
    server.setTextHandler(
        [this](const SocketServer::Connection &connection, const QString &text) { return onText(connection, text); });
}

// Makes the simulator the QObject parent, so the endpoints are deleted with it at the latest.
SocketEndpoints::SocketEndpoints(Simulator &simulator)
    : SocketEndpoints(simulator.socketServer(), &simulator)
{ }

SocketEndpoints::~SocketEndpoints()
{
    // m_server is a QPointer and turns null if the server was destroyed first; then there is
    // nothing left to unhook.
    if (m_server) {
        m_server->setConnectHook({});
        m_server->setTextHandler({});
    }
}

QStringList SocketEndpoints::paths(Endpoint endpoint)
{
    switch (endpoint) {
    case Endpoint::Main:
        return { MainPath };
    case Endpoint::FrameServer:
        return { FramePath };
    case Endpoint::Customer:
        return { CustomerPath };
    case Endpoint::AutoCapture:
        return { FacePath, DocumentPath };
    case Endpoint::Logs:
        return { LogsPath };
    }
    return {};
}

// Searches the lists that paths() gives, so an address is defined in one place for both
// directions. Both "/face" and "/document" lead to AutoCapture.
std::optional<SocketEndpoints::Endpoint> SocketEndpoints::endpointForPath(const QString &path)
{
    for (Endpoint endpoint :
        { Endpoint::Main, Endpoint::FrameServer, Endpoint::Customer, Endpoint::AutoCapture, Endpoint::Logs }) {
        if (paths(endpoint).contains(path))
            return endpoint;
    }
    return std::nullopt;
}

// onConnect() relies on 0 meaning that no Engine.IO greeting is due, and on 3 and 4 to tell who
// starts the namespace connect. openPacket() adds "maxPayload" for 4 only.
int SocketEndpoints::engineIOVersion(Endpoint endpoint)
{
    switch (endpoint) {
    case Endpoint::Main:
    case Endpoint::Logs:
        return 4;
    case Endpoint::FrameServer:
        return 3;
    case Endpoint::Customer:
    case Endpoint::AutoCapture:
        return 0;
    }
    return 0;
}

QUrl SocketEndpoints::hostUrl() const
{
    if (!m_server)
        return {};
    return m_server->url().adjusted(QUrl::RemovePath | QUrl::RemoveQuery);
}

void SocketEndpoints::setOpenPacket(Endpoint endpoint, OpenPacket packet)
{
    // An endpoint without an entry counts as OpenPacket::Normal when openPacket() looks it up.
    m_openPackets.insert(endpoint, packet);
}

void SocketEndpoints::setBacksideAnswer(std::optional<bool> required)
{
    m_backsideAnswer = required;
}

void SocketEndpoints::setBacksideAnswersPerType(bool perType)
{
    m_backsidePerType = perType;
}

// The comparison is exact and case-sensitive. A type that is not listed, an empty text included,
// gives false.
bool SocketEndpoints::backsideRequiredFor(const QString &documentType)
{
    static const QStringList cards { QStringLiteral("id_card"), QStringLiteral("driving_license"),
        QStringLiteral("permanent_residence_permit"), QStringLiteral("work_permit"), QStringLiteral("insurance_card"),
        QStringLiteral("credit_or_debit_card"), QStringLiteral("cpr_smart_card_reader_copy") };
    return cards.contains(documentType);
}

void SocketEndpoints::setSessionId(const QString &sessionId)
{
    m_sessionId = sessionId;
}

void SocketEndpoints::setAnswerFramePings(bool answer)
{
    m_answerFramePings = answer;
}

void SocketEndpoints::setCustomerVerificationUrl(const QString &url)
{
    m_customerVerificationUrl = url;
}

void SocketEndpoints::setAutoCaptureReplies(const QStringList &replies)
{
    m_autoCaptureReplies = replies;
    // A new script starts from its first reply, however far the previous one had got.
    m_autoCaptureReplyIndex = 0;
}

void SocketEndpoints::setTextHandler(Endpoint endpoint, TextHandler handler)
{
    // An empty std::function removes the entry, which leaves just the built-in replies for that
    // endpoint.
    if (handler)
        m_handlers.insert(endpoint, std::move(handler));
    else
        m_handlers.remove(endpoint);
}

// Works in two passes: everything is checked and converted first, and the setters run only once no
// error can occur any more. A scenario without "sockets" succeeds and changes nothing, and a key
// left out of the section keeps its present setting.
bool SocketEndpoints::applyScenario(const QJsonObject &scenario, QString *error)
{
    if (!scenario.contains(QStringLiteral("sockets")))
        return true;
    if (!scenario.value(QStringLiteral("sockets")).isObject())
        return socketsFail(error, QStringLiteral("\"sockets\" must be an object"));
    const QJsonObject sockets = scenario.value(QStringLiteral("sockets")).toObject();
    // "comment" is accepted so that a scenario can carry a note; its value is neither checked nor
    // used.
    const QStringList known { QStringLiteral("backsideRequired"), QStringLiteral("sessionId"),
        QStringLiteral("customerVerificationUrl"), QStringLiteral("autoCaptureReplies"),
        QStringLiteral("answerFramePings"), QStringLiteral("comment") };
    for (auto it = sockets.begin(); it != sockets.end(); ++it) {
        if (!known.contains(it.key()))
            return socketsFail(error, QStringLiteral("sockets: unknown key \"%1\"").arg(it.key()));
    }
    // True when the key is absent or its value passes the given QJsonValue test. Otherwise
    // socketsFail() stores the message and its false becomes the result, which ends the chain
    // below at the first wrong key.
    auto checkType = [&](const QString &key, bool (QJsonValue::*is)() const, const QString &kind) {
        return !sockets.contains(key) || (sockets.value(key).*is)()
            || socketsFail(error, QStringLiteral("sockets: \"%1\" must be %2").arg(key, kind));
    };
    if (!checkType(QStringLiteral("backsideRequired"), &QJsonValue::isBool, QStringLiteral("a Boolean"))
        || !checkType(QStringLiteral("answerFramePings"), &QJsonValue::isBool, QStringLiteral("a Boolean"))
        || !checkType(QStringLiteral("sessionId"), &QJsonValue::isString, QStringLiteral("a text"))
        || !checkType(QStringLiteral("customerVerificationUrl"), &QJsonValue::isString, QStringLiteral("a text"))
        || !checkType(QStringLiteral("autoCaptureReplies"), &QJsonValue::isArray, QStringLiteral("a list")))
        return false;
    QStringList replies;
    // Without the key this is an empty array and the loop does nothing. The check for the key
    // further down tells that case from an explicit empty list, which does clear the script.
    const QJsonArray replyList = sockets.value(QStringLiteral("autoCaptureReplies")).toArray();
    for (const QJsonValue &reply : replyList) {
        // Objects become compact JSON, while texts are kept as written, so a script can also send
        // something that is not valid JSON.
        if (reply.isObject())
            replies.append(compact(reply.toObject()));
        else if (reply.isString())
            replies.append(reply.toString());
        else
            return socketsFail(error, QStringLiteral("sockets: \"autoCaptureReplies\" holds objects or texts only"));
    }

    if (sockets.contains(QStringLiteral("backsideRequired")))
        setBacksideAnswer(sockets.value(QStringLiteral("backsideRequired")).toBool());
    if (sockets.contains(QStringLiteral("answerFramePings")))
        setAnswerFramePings(sockets.value(QStringLiteral("answerFramePings")).toBool());
    if (sockets.contains(QStringLiteral("sessionId")))
        setSessionId(sockets.value(QStringLiteral("sessionId")).toString());
    if (sockets.contains(QStringLiteral("customerVerificationUrl")))
        setCustomerVerificationUrl(sockets.value(QStringLiteral("customerVerificationUrl")).toString());
    if (sockets.contains(QStringLiteral("autoCaptureReplies")))
        setAutoCaptureReplies(replies);
    return true;
}

// Counts only the connections the server accepted the text for. One whose closing handshake is
// under way is still listed as open, but the server refuses it: with two open and one of them
// closing, the result is 1.
int SocketEndpoints::send(Endpoint endpoint, const QString &text)
{
    int count = 0;
    // With the server gone, openConnectionIds() is empty, so the pointer is not used in the loop.
    for (int id : openConnectionIds(endpoint)) {
        if (m_server->send(id, text))
            ++count;
    }
    return count;
}

int SocketEndpoints::ping(Endpoint endpoint)
{
    return send(endpoint, QStringLiteral("2"));
}

int SocketEndpoints::sendEvent(Endpoint endpoint, const QString &name, const QJsonValue &payload)
{
    return send(endpoint, eventText(name, payload));
}

int SocketEndpoints::pushCustomerPending(const QString &verificationUrl)
{
    QJsonObject message;
    message.insert(QStringLiteral("event"), QStringLiteral("request.pending"));
    message.insert(QStringLiteral("verification_url"), verificationUrl);
    return send(Endpoint::Customer, compact(message));
}

// Connections already closing are not counted, because closeConnection() refuses them; dropAll()
// does include them.
int SocketEndpoints::closeAll(Endpoint endpoint, quint16 code)
{
    int count = 0;
    for (int id : openConnectionIds(endpoint)) {
        if (m_server->closeConnection(id, code))
            ++count;
    }
    return count;
}

int SocketEndpoints::dropAll(Endpoint endpoint)
{
    int count = 0;
    // The ids are gathered before the first drop, because each drop changes the open flag that the
    // selection is based on.
    for (int id : openConnectionIds(endpoint)) {
        if (m_server->dropConnection(id))
            ++count;
    }
    return count;
}

QList<SocketServer::Connection> SocketEndpoints::connections(Endpoint endpoint) const
{
    QList<SocketServer::Connection> found;
    if (!m_server)
        return found;
    const QStringList endpointPaths = paths(endpoint);
    for (const SocketServer::Connection &connection : m_server->connections()) {
        if (endpointPaths.contains(connection.path))
            found.append(connection);
    }
    return found;
}

QList<int> SocketEndpoints::openConnectionIds(Endpoint endpoint) const
{
    QList<int> ids;
    for (const SocketServer::Connection &connection : connections(endpoint)) {
        if (connection.open)
            ids.append(connection.id);
    }
    return ids;
}

// Texts are grouped by connection, not merged by time. If connections 1 and 2 overlap, all texts
// of 1 come before those of 2.
QStringList SocketEndpoints::received(Endpoint endpoint) const
{
    QStringList texts;
    for (const SocketServer::Connection &connection : connections(endpoint))
        texts.append(connection.received);
    return texts;
}

QList<SocketEndpoints::Event> SocketEndpoints::events(Endpoint endpoint, const QString &name) const
{
    QList<Event> found;
    for (const QString &text : received(endpoint)) {
        const std::optional<Event> event = parseEvent(text);
        // An empty name lets every parsed event through, including those without a name; texts
        // that are not events are skipped.
        if (event && (name.isEmpty() || event->name == name))
            found.append(*event);
    }
    return found;
}

// Reads the optional digits after "42" as the ack id and the rest as a JSON array. For
// 427["a",{"b":1}] position moves from 2 to 3, ackId is 7, name is "a" and payload is {"b":1}.
// Anything that is not a non-empty array after the digits gives nullopt.
std::optional<SocketEndpoints::Event> SocketEndpoints::parseEvent(const QString &text)
{
    if (!text.startsWith(QLatin1String("42")))
        return std::nullopt;
    qsizetype position = 2;
    while (position < text.size() && text.at(position).isDigit())
        ++position;
    Event event;
    event.text = text;
    if (position > 2)
        event.ackId = text.mid(2, position - 2).toLongLong();
    const QJsonDocument document = QJsonDocument::fromJson(text.mid(position).toUtf8());
    if (!document.isArray() || document.array().isEmpty())
        return std::nullopt;
    const QJsonArray arguments = document.array();
    // A leading string is taken as the name. With more than two arguments the ones after the
    // payload are only found in event.text; with the name alone the payload stays a null value.
    if (arguments.first().isString() && arguments.size() >= 2) {
        event.name = arguments.first().toString();
        event.payload = arguments.at(1);
    } else if (arguments.first().isString()) {
        event.name = arguments.first().toString();
    } else {
        event.payload = arguments.first();
    }
    return event;
}

// An empty result means that no open packet is to be sent, and onConnect() tests for that. For
// connection 3 the normal sid is "sim-3"; WithoutSid matches neither branch, so its packet simply
// lacks the key.
QString SocketEndpoints::openPacket(Endpoint endpoint, int connectionId) const
{
    const OpenPacket kind = m_openPackets.value(endpoint, OpenPacket::Normal);
    if (kind == OpenPacket::None)
        return {};
    QJsonObject packet;
    if (kind == OpenPacket::Normal)
        packet.insert(QStringLiteral("sid"), QStringLiteral("sim-%1").arg(connectionId));
    else if (kind == OpenPacket::NumericSid)
        packet.insert(QStringLiteral("sid"), 42);
    packet.insert(QStringLiteral("upgrades"), QJsonArray());
    packet.insert(QStringLiteral("pingInterval"), 25000);
    packet.insert(QStringLiteral("pingTimeout"), 20000);
    if (engineIOVersion(endpoint) == 4)
        packet.insert(QStringLiteral("maxPayload"), 1000000);
    return QStringLiteral("0") + compact(packet);
}

QStringList SocketEndpoints::onConnect(const SocketServer::Connection &connection)
{
    const std::optional<Endpoint> endpoint = endpointForPath(connection.path);
    // A connection on an unknown path is left up, but gets no greeting here and no replies in
    // onText().
    if (!endpoint)
        return {};
    QStringList texts;
    // Version 4 endpoints get just the open packet, as there the client sends "40" first and
    // onText() answers it. If the open packet is suppressed, the "40" for version 3 is held back
    // too, so the connection stays completely silent.
    if (engineIOVersion(*endpoint) > 0) {
        const QString open = openPacket(*endpoint, connection.id);
        if (!open.isEmpty())
            texts.append(open);
        // An Engine.IO 3 server joins the default namespace by itself.
        if (engineIOVersion(*endpoint) == 3 && !open.isEmpty())
            texts.append(QStringLiteral("40"));
    } else if (*endpoint == Endpoint::Customer && !m_customerVerificationUrl.isEmpty()) {
        QJsonObject message;
        message.insert(QStringLiteral("event"), QStringLiteral("request.pending"));
        message.insert(QStringLiteral("verification_url"), m_customerVerificationUrl);
        texts.append(compact(message));
    }
    return texts;
}

QStringList SocketEndpoints::onText(const SocketServer::Connection &connection, const QString &text)
{
    const std::optional<Endpoint> endpoint = endpointForPath(connection.path);
    if (!endpoint)
        return {};
    QStringList replies;
    switch (*endpoint) {
    case Endpoint::Main:
    case Endpoint::Logs:
        // The client's namespace connect is acknowledged with a sid of its own, distinct from the
        // one in the open packet. The session event must follow that acknowledgement, since events
        // belong to a connected namespace.
        if (text.startsWith(QLatin1String("40"))) {
            QJsonObject connected;
            connected.insert(QStringLiteral("sid"), QStringLiteral("sim-namespace-%1").arg(connection.id));
            replies.append(QStringLiteral("40") + compact(connected));
            if (*endpoint == Endpoint::Logs && !m_sessionId.isEmpty()) {
                QJsonObject session;
                session.insert(QStringLiteral("message"), m_sessionId);
                replies.append(eventText(QStringLiteral("sessionCreated"), session));
            }
        } else if (*endpoint == Endpoint::Main && (m_backsideAnswer || m_backsidePerType)) {
            const std::optional<Event> event = parseEvent(text);
            if (event && event->name == QLatin1String("is-backside-required")) {
                // One answer scripted wins over the answers by type.
                const bool required = m_backsideAnswer
                    ? *m_backsideAnswer
                    : backsideRequiredFor(
                        event->payload.toObject().value(QStringLiteral("supported_types")).toString());
                QJsonObject answer;
                answer.insert(QStringLiteral("isBacksideProofRequired"), required);
                replies.append(eventText(QStringLiteral("is-backside-required"), answer));
            }
        }
        break;
    case Endpoint::FrameServer:
        // Only a text that is exactly "2" counts as a ping; longer texts starting with 2 get no
        // pong.
        if (text == QLatin1String("2") && m_answerFramePings)
            replies.append(QStringLiteral("3"));
        break;
    case Endpoint::AutoCapture:
        // The index is shared by all auto-capture connections, on either path. With two replies
        // scripted, the third text received gets none.
        if (m_autoCaptureReplyIndex < m_autoCaptureReplies.size())
            replies.append(m_autoCaptureReplies.at(m_autoCaptureReplyIndex++));
        break;
    case Endpoint::Customer:
        break;
    }
    // Runs for every endpoint, after the built-in replies have been collected. The handler is a
    // copy, so it may replace or remove its own entry through setTextHandler() while it runs.
    if (const TextHandler handler = m_handlers.value(*endpoint))
        replies.append(handler(connection, text));
    return replies;
}

} // namespace NimbraPro::Sim
