/*
 * Reads the type digit at the front of a text and builds event texts by joining fixed pieces
 * around JSON that is already serialised. The builders do not check that JSON, so what the caller
 * passes goes into the frame unchanged; the compactJson overloads produce text in the expected
 * form.
 */
#include "EngineIOFraming.h"

#include "JsonSerialization.h"

#include <QJsonDocument>
#include <QStringBuilder>

namespace NimbraPro::EngineIO {

namespace {
// Both enums end at 6, so this bound keeps the casts below on named values: "6" is noop, while "7"
// gives nothing.
constexpr int HighestPacketType = 6;
} // namespace

std::optional<int> leadingDigit(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Comparing with the ASCII range rejects other Unicode digits, for which the subtraction below
    // would give a wrong value.
    const char16_t first = text.front().unicode();
    if (first < u'0' || first > u'9')
        return std::nullopt;
    return int(first - u'0');
}

std::optional<SocketEnginePacketType> packetType(QStringView text)
{
    const std::optional<int> digit = leadingDigit(text);
    if (!digit || *digit > HighestPacketType)
        return std::nullopt;
    return SocketEnginePacketType(*digit);
}

std::optional<SocketEnginePackettType> packettType(QStringView text)
{
    const std::optional<int> digit = leadingDigit(text);
    if (!digit || *digit > HighestPacketType)
        return std::nullopt;
    return SocketEnginePackettType(*digit);
}

// Each frame is built in one allocation: the UTF-8 JSON is decoded straight into the result.
// Event names are fixed ASCII words and need no escaping.
QString eventFrame(QLatin1StringView eventName, const QByteArray &json)
{
    // The 4 is the Engine.IO message type and the 2 the Socket.IO event type. Event "log" with
    // {"a":1} becomes 42["log",{"a":1}].
    return QLatin1StringView("42[\"") % eventName % QLatin1StringView("\",") % json % QLatin1Char(']');
}

QString numberedEventFrame(qint64 number, QLatin1StringView eventName, const QByteArray &json)
{
    // The number follows the type digits without a separator: 7 gives 427["log",{"a":1}].
    return QLatin1StringView("42") % QString::number(number) % QLatin1StringView("[\"") % eventName
        % QLatin1StringView("\",") % json % QLatin1Char(']');
}

QString namelessEventFrame(const QByteArray &json)
{
    return QLatin1StringView("42[") % json % QLatin1Char(']');
}

QString namelessEventFrame(QStringView json)
{
    return QLatin1StringView("42[") % json % QLatin1Char(']');
}

std::optional<QByteArray> compactJson(const QVariantMap &dictionary)
{
    return JsonSerialization::data(dictionary);
}

// Needs no optional result, unlike the overload above, because a QJsonObject can hold only JSON
// values.
QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace NimbraPro::EngineIO
