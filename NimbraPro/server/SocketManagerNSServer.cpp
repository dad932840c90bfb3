/*
 * Sends camera frames as numbered events over an Engine.IO WebSocket and keeps that connection
 * alive with pings. connect() makes a client whose events all enter through handleSocketEvent():
 * texts go on to handlePacket(), which answers the open packet and schedules a ping after each
 * pong, while viability changes start and stop the delegate's frame timer. Both emitCaptureFrame()
 * overloads end in sendFrame(), which counts the frame first and then decides whether it may be
 * written.
 */
#include "SocketManagerNSServer.h"

#include "EngineIOFraming.h"
#include "SocketAddress.h"

#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ServiceSettings.h"

namespace NimbraPro {

namespace {
const QLatin1StringView CaptureFrameEvent("capture_frame");

std::unique_ptr<SocketManagerNSServer> &nsServerManager()
{
    static std::unique_ptr<SocketManagerNSServer> manager;
    return manager;
}
} // namespace

SocketManagerNSServer::SocketManagerNSServer()
    : m_context(std::make_unique<QObject>())
{ }

SocketManagerNSServer::~SocketManagerNSServer()
{
    // The delayed pings capture a bare this and are tied to this context, so it is destroyed
    // first.
    m_context.reset();
    m_socket.reset();
}

SocketManagerNSServer &SocketManagerNSServer::shared()
{
    std::unique_ptr<SocketManagerNSServer> &manager = nsServerManager();
    if (!manager)
        manager.reset(new SocketManagerNSServer);
    return *manager;
}

void SocketManagerNSServer::resetForTesting()
{
    nsServerManager().reset();
}

std::optional<QUrl> SocketManagerNSServer::frameServerURL()
{
    return socketAddress(ServiceSettings::FrameServerHost, QStringLiteral("/v1.1/"),
        { { QStringLiteral("transport"), QStringLiteral("websocket") },
            { QStringLiteral("EIO"), QStringLiteral("3") } });
}

void SocketManagerNSServer::connect()
{
    if (isConnected || m_connecting)
        return;
    const std::optional<QUrl> address = frameServerURL();
    if (!address)
        return;
    // The first frame of the new connection is number 1 again.
    countInt = 0;
    WebSocketRequest request(*address, RequestTimeoutSeconds);
    const QByteArray origin = settingOrigin(ServiceSettings::FrameServerOrigin);
    if (!origin.isEmpty())
        request.setHeader("Origin", origin);

    // From here on, events and delayed pings of the previous connection carry an older generation
    // and are ignored.
    ++m_generation;
    m_socket.reset();
    // Both reports must come afresh for the new connection; a value left from the last one would
    // let the heartbeat start too early.
    m_established = false;
    m_viable = false;
    m_heartbeatStarted = false;
    m_connecting = true;
    m_socket = WebSocketClient::create();
    const quint64 generation = m_generation;
    m_socket->setEventHandler([this, generation](const WebSocketEvent &event) {
        if (generation == m_generation)
            handleSocketEvent(event);
    });
    m_socket->connect(request);
}

// The serialiser writes the record's UTF-8 once, and the frame decodes it once into its text:
// a camera frame is a megabyte of Base64.
void SocketManagerNSServer::emitCaptureFrame(const QVariantMap &frame)
{
    const std::optional<QByteArray> json = EngineIO::compactJson(frame);
    // Returning before sendFrame() leaves countInt alone, so a record that cannot be serialised
    // makes no gap in the numbers.
    if (!json)
        return;
    const qint64 number = countInt + 1;
    // With countInt at 4 this builds 425["capture_frame",{...}]: the 42 prefix, then number 5.
    sendFrame(number, EngineIO::numberedEventFrame(number, CaptureFrameEvent, *json));
}

void SocketManagerNSServer::emitCaptureFrame(const QJsonObject &frame)
{
    const qint64 number = countInt + 1;
    sendFrame(number, EngineIO::numberedEventFrame(number, CaptureFrameEvent, EngineIO::compactJson(frame)));
}

void SocketManagerNSServer::sendFrame(qint64 number, const QString &text)
{
    // The number is used up whether or not the frame can go out; it goes only once the person
    // has consented.
    countInt = number;
    // A dropped frame leaves a gap: if number 5 stops here, the next frame goes out as 6.
    if (!isConnected || !m_socket || consentDue())
        return;
    m_socket->write(text);
}

void SocketManagerNSServer::handleSocketEvent(const WebSocketEvent &event)
{
    if (event.is<WebSocketEvent::Connected>()) {
        m_connecting = false;
        m_established = true;
        isConnected = true;
        // Called here and on viability, because the two reports can come in either order; the call
        // that finds both flags set sends the first ping.
        startHeartbeat();
    } else if (event.is<WebSocketEvent::Disconnected>() || event.is<WebSocketEvent::Cancelled>()
        || event.is<WebSocketEvent::PeerClosed>()) {
        m_connecting = false;
        m_established = false;
        m_viable = false;
        isConnected = false;
    } else if (event.is<WebSocketEvent::Error>()) {
        m_connecting = false;
    } else if (const auto *message = event.as<WebSocketEvent::Text>()) {
        handlePacket(message->text);
    } else if (const auto *viability = event.as<WebSocketEvent::ViabilityChanged>()) {
        // Losing viability stops the frame timer but leaves isConnected and m_established set, so
        // connect() still refuses to open a second connection.
        m_viable = viability->viable;
        if (viability->viable) {
            isConnected = true;
            // Set before the delegate is called, so code that runs from there already finds
            // sending allowed.
            frameSendingStart = true;
            if (NSSocketFrameDelegate *delegate = socketDelegate.get())
                delegate->startFrameSendTimer();
            startHeartbeat();
        } else if (NSSocketFrameDelegate *delegate = socketDelegate.get()) {
            delegate->stopFrameSendTimer();
        }
    }
}

void SocketManagerNSServer::startHeartbeat()
{
    // Each pong brings one ping, so a second starting ping would add a second endless chain. The
    // flag therefore stays set when viability goes and returns, and only connect() clears it.
    if (m_heartbeatStarted || !m_established || !m_viable)
        return;
    m_heartbeatStarted = true;
    sendPing();
}

void SocketManagerNSServer::handlePacket(const QString &text)
{
    const std::optional<SocketEnginePacketType> type = EngineIO::packetType(text);
    if (!type)
        return;
    switch (*type) {
    case SocketEnginePacketType::open:
        // Drops the packet type digit, so 0{"sid":"x"} is parsed as {"sid":"x"}.
        handleOpenPacket(text.mid(1));
        break;
    case SocketEnginePacketType::pong: {
        const quint64 generation = m_generation;
        MainQueue::asyncAfter(PingDelaySeconds, m_context.get(), [this, generation] {
            // A pong of an earlier connection does not ping this one.
            if (generation == m_generation)
                sendPing();
        });
        break;
    }
    default:
        break;
    }
}

void SocketManagerNSServer::handleOpenPacket(const QString &text)
{
    const std::optional<QVariantMap> packet = toJSONDictionary(text);
    // The sid only proves that this is a proper handshake; its value is not kept.
    if (!packet || packet->value(QStringLiteral("sid")).typeId() != QMetaType::QString)
        return;
    if (m_socket)
        m_socket->write(EngineIO::ConnectDefaultNamespace);
}

void SocketManagerNSServer::sendPing()
{
    if (m_socket)
        m_socket->write(EngineIO::Ping);
}

void SocketManagerNSServer::disconnect(quint16 closeCode)
{
    // Only asks the client to close. The state flags change when its closing event arrives, which
    // still passes the generation check.
    if (m_socket)
        m_socket->disconnect(closeCode);
}

} // namespace NimbraPro
