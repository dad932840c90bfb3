#pragma once

#include "NSSocketFrameDelegate.h"

#include "NimbraPro/platform/WeakDelegate.h"
#include "NimbraPro/platform/WebSocketClient.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace NimbraPro {

// The frame-server socket: Engine.IO 3 with Socket.IO events, carrying one numbered
// "capture_frame" event per camera frame while the capture screen runs.
//
// Address: the FrameServerHost setting, path "/v1.1/", query transport=websocket and EIO=3,
// with the FrameServerOrigin setting's origin as the "Origin" header.
//
// Heartbeat: the kit pings ("2") once per connection as soon as the connection is both
// established and viable, in whichever order the client reports the two; each pong ("3")
// brings the next ping 3.0 s later.
//
// Main thread only.
class SocketManagerNSServer
{
public:
    static constexpr double RequestTimeoutSeconds = 60.0;
    static constexpr double PingDelaySeconds = 3.0;

    static SocketManagerNSServer &shared();
    // Destroys the shared instance (connection, delayed pings). For tests.
    static void resetForTesting();

    ~SocketManagerNSServer();
    SocketManagerNSServer(const SocketManagerNSServer &) = delete;
    SocketManagerNSServer &operator=(const SocketManagerNSServer &) = delete;

    // The connection is usable: set by the connected event and by a viable connection.
    bool isConnected = false;
    // Number of the last "capture_frame" event; 0 again at each connect.
    qint64 countInt = 0;
    // The capture screen's view model.
    WeakDelegate<NSSocketFrameDelegate> socketDelegate;
    // Frames may be sent: set by a viable connection, cleared by the capture screen and the
    // kit's reset.
    bool frameSendingStart = false;

    WebSocketClient *socket() const { return m_socket.get(); }

    // Connects unless connected or a connection attempt is under way.
    void connect();
    // Numbers and sends one frame event, 42<n>["capture_frame",<record>]; the number is used
    // up even when the socket is not connected, or consent is due (consentDue()), and the frame
    // is dropped. A record that is no JSON is dropped and not counted.
    void emitCaptureFrame(const QVariantMap &frame);
    void emitCaptureFrame(const QJsonObject &frame);
    void handleSocketEvent(const WebSocketEvent &event);
    void handlePacket(const QString &text);
    void handleOpenPacket(const QString &text);
    // Writes the ping "2".
    void sendPing();
    // Closes the connection with a close frame.
    void disconnect(quint16 closeCode = WebSocketClient::NormalClosure);

    bool isConnecting() const { return m_connecting; }
    static std::optional<QUrl> frameServerURL();

private:
    SocketManagerNSServer();
    void sendFrame(qint64 number, const QString &text);
    void startHeartbeat();

    std::unique_ptr<QObject> m_context;
    std::unique_ptr<WebSocketClient> m_socket;
    quint64 m_generation = 0;
    bool m_connecting = false;
    bool m_established = false;
    bool m_viable = false;
    bool m_heartbeatStarted = false;
};

} // namespace NimbraPro
