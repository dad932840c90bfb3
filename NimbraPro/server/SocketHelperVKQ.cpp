/*
 * Runs the logs socket on the shared engine. Incoming texts are sorted by packet type: the open
 * packet and pings serve the connection, and messages are searched for the session id. That id and
 * the transport switch live in logsSocketState, outside the helper, so resetting the helper leaves
 * both unchanged.
 */
#include "SocketHelperVKQ.h"

#include "EngineIOFraming.h"
#include "SocketAddress.h"

#include "NimbraPro/platform/ServiceSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace NimbraPro {

// The header's isLogsSocketEnabled and behaviourSessionId are references to these fields, so both
// spellings read and write the same storage.
LogsSocketState logsSocketState;

namespace {
const QLatin1StringView SessionCreatedEvent("sessionCreated");
const QLatin1StringView SessionCreatedPrefix("42[\"sessionCreated\",");

std::unique_ptr<SocketHelperVKQ> &vkqHelper()
{
    static std::unique_ptr<SocketHelperVKQ> helper;
    return helper;
}
} // namespace

std::optional<QUrl> logsSocketURL()
{
    return socketAddress(ServiceSettings::LogsSocketHost, QStringLiteral("/socket.io/"),
        { { QStringLiteral("transport"), QStringLiteral("websocket") },
            { QStringLiteral("EIO"), QStringLiteral("4") } });
}

SocketHelperVKQ::SocketHelperVKQ()
    : EngineIOSocket(QueueLimit)
{ }

SocketHelperVKQ &SocketHelperVKQ::shared()
{
    std::unique_ptr<SocketHelperVKQ> &helper = vkqHelper();
    if (!helper)
        helper.reset(new SocketHelperVKQ);
    return *helper;
}

void SocketHelperVKQ::resetForTesting()
{
    vkqHelper().reset();
}

void SocketHelperVKQ::handleSocketEvent(const WebSocketEvent &event)
{
    if (event.is<WebSocketEvent::Connected>()) {
        socketConnect = true;
        socketOpen = false;
        flushQueue();
    } else if (event.is<WebSocketEvent::Disconnected>()) {
        socketConnect = false;
    } else if (event.is<WebSocketEvent::Cancelled>() || event.is<WebSocketEvent::PeerClosed>()) {
        socketOpen = false;
        // Runs with socketOpen already cleared but socketConnect not yet; moving the call would
        // change the state that flushQueue finds.
        flushQueue();
        socketConnect = false;
    } else if (const auto *message = event.as<WebSocketEvent::Text>()) {
        const std::optional<SocketEnginePackettType> type = EngineIO::packettType(message->text);
        // A text without a known packet type is dropped before any handler sees it.
        if (!type)
            return;
        switch (*type) {
        case SocketEnginePackettType::open:
            handleOpenPacket(message->text.mid(1));
            break;
        case SocketEnginePackettType::ping:
            writeNow(EngineIO::Pong);
            break;
        case SocketEnginePackettType::message:
            handleSessionCreated(message->text);
            break;
        default:
            break;
        }
    }
}

void SocketHelperVKQ::handleSessionCreated(const QString &text)
{
    if (!text.contains(SessionCreatedEvent))
        return;
    QString payload = text;
    // For example, 42["sessionCreated",{"message":"abc"}] is cut down to {"message":"abc"}, and
    // "abc" becomes the session id.
    payload.remove(SessionCreatedPrefix);
    payload.remove(QLatin1Char(']'));
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
    if (!document.isObject())
        return;
    const QJsonValue message = document.object().value(QStringLiteral("message"));
    // A missing or non-text message keeps the earlier id; a later valid event replaces it.
    if (message.isString())
        behaviourSessionId = message.toString();
}

} // namespace NimbraPro
