#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QVariantMap>
#include <optional>

namespace NimbraPro {

// Engine.IO packet types, by the digit that starts a text. The logs socket reads the packet
// type through this one.
enum class SocketEnginePackettType {
    open = 0,
    close = 1,
    ping = 2,
    pong = 3,
    message = 4,
    upgrade = 5,
    noop = 6,
};

// The same packet types, as the frame-server socket reads them.
enum class SocketEnginePacketType {
    open = 0,
    close = 1,
    ping = 2,
    pong = 3,
    message = 4,
    upgrade = 5,
    noop = 6,
};

// Texts of the Engine.IO / Socket.IO framing that the kit's sockets speak. Every text is one
// WebSocket text message whose first character is the packet type.
namespace EngineIO {

// Socket.IO connect to the default namespace, written after an open packet with a "sid".
inline constexpr QLatin1StringView ConnectDefaultNamespace { "40/," };
inline constexpr QLatin1StringView Ping { "2" };
inline constexpr QLatin1StringView Pong { "3" };
// The customer socket's keep-alive: plain text, no Engine.IO meaning.
inline constexpr QLatin1StringView PlainPing { "ping" };

// The value of the first character when it is an ASCII digit; nothing for an empty text or
// any other first character.
std::optional<int> leadingDigit(QStringView text);
// The packet type of a text (a digit from 0 to 6 first); nothing otherwise.
std::optional<SocketEnginePacketType> packetType(QStringView text);
std::optional<SocketEnginePackettType> packettType(QStringView text);

// 42["event",<json>]: an event on the default namespace. `json` is compact UTF-8 JSON.
QString eventFrame(QLatin1StringView eventName, const QByteArray &json);
// 42<number>["event",<json>]: an event that asks for an acknowledgement with that number.
QString numberedEventFrame(qint64 number, QLatin1StringView eventName, const QByteArray &json);
// 42[<json>]: an event frame without an event name.
QString namelessEventFrame(const QByteArray &json);
QString namelessEventFrame(QStringView json);

// Compact JSON, as the kit's sockets write it. Nothing when a value cannot be written as
// JSON (the whole text is dropped rather than sent with holes).
std::optional<QByteArray> compactJson(const QVariantMap &dictionary);
QByteArray compactJson(const QJsonObject &object);

} // namespace EngineIO

} // namespace NimbraPro
