#pragma once

#include "EngineIOSocket.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace NimbraPro {

struct LogsSocketState
{
    // Transport switch of the logs socket. Off by default; while it is off the socket never
    // connects and its texts only wait in the queue.
    bool isLogsSocketEnabled = false;
    // Session id from the logs socket's "sessionCreated" event.
    QString behaviourSessionId;
};
extern LogsSocketState logsSocketState;

inline bool &isLogsSocketEnabled = logsSocketState.isLogsSocketEnabled;
inline QString &behaviourSessionId = logsSocketState.behaviourSessionId;

// Address of the logs socket: the LogsSocketHost setting, path "/socket.io/", query
// transport=websocket and EIO=4; nothing when the setting holds no usable host.
std::optional<QUrl> logsSocketURL();

// The logs socket: screen logs ("logs") and behaviour events ("user_events") for the service,
// framed and queued as on the main socket. It connects only while isLogsSocketEnabled is on.
class SocketHelperVKQ final : public EngineIOSocket
{
public:
    // The queue keeps the newest texts only.
    static constexpr qsizetype QueueLimit = 1000;

    static SocketHelperVKQ &shared();
    // Destroys the shared instance (connection, queue, delayed work). For tests.
    static void resetForTesting();

    void handleSocketEvent(const WebSocketEvent &event) override;
    // A "sessionCreated" event: keeps its "message" text in behaviourSessionId.
    void handleSessionCreated(const QString &text);

protected:
    std::optional<QUrl> socketAddress() const override { return logsSocketURL(); }
    bool mayConnect() const override { return isLogsSocketEnabled; }

private:
    SocketHelperVKQ();
};

} // namespace NimbraPro
