/*
 * Turns camera frames into base64 JPEG text, wraps that text in JSON messages, and reads JSON
 * replies back into Reply values. prepareFrame() yields the text and the pixel size; the text goes
 * into frameMessage(), while the pixel size can be set against a reply's face size in
 * faceFillsLargeOval(). No state is kept between calls, so the reference, index and time have to
 * come with each FrameContext.
 */
#include "AutoCaptureMessages.h"

#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/server/RequestLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace NimbraPro::AutoCaptureMessages {

// The digest covers the three strings joined in this order without separators. frameMessage()
// sends the very text hashed here, so altering the base64 afterwards, even its line breaks, would
// make token and frame disagree.
QString frameToken(const QString &base64Frame, const QString &reference, const QString &integrityConstant)
{
    return sha256((base64Frame + reference + integrityConstant).toUtf8());
}

QJsonObject frameMessage(const QString &base64Frame, const FrameContext &context)
{
    QJsonObject message;
    message.insert(QStringLiteral("reference"), context.reference);
    message.insert(QStringLiteral("token"), frameToken(base64Frame, context.reference, context.integrityConstant));
    message.insert(QStringLiteral("frame"), base64Frame);
    message.insert(QStringLiteral("index"), QString::number(context.index));
    message.insert(QStringLiteral("proof_name"), QStringLiteral("proof"));
    message.insert(QStringLiteral("supported_types"), QJsonArray::fromStringList(context.supportedTypes));
    message.insert(QStringLiteral("country"), context.countryCode.toLower());
    message.insert(QStringLiteral("source"), QStringLiteral("SDK"));
    message.insert(QStringLiteral("current_time"), context.currentTime);
    message.insert(QStringLiteral("sdk_version"), QStringLiteral("1.0.0"));
    message.insert(QStringLiteral("return_frame"), false);
    return message;
}

QByteArray frameMessageText(const QString &base64Frame, const FrameContext &context)
{
    return QJsonDocument(frameMessage(base64Frame, context)).toJson(QJsonDocument::Compact);
}

std::optional<PreparedFrame> prepareFrame(const QImage &frame)
{
    if (frame.isNull())
        return std::nullopt;
    // One full-quality encoding measures the frame; the one sent is made at the chosen quality.
    const QByteArray full = ImageTools::jpegData(frame, 1.0);
    const double quality = ImageTools::jpegCompressionQualityForSize(full.size(), false);
    // At quality 1.0 or above the measuring pass is reused, which saves a second encoding.
    const QByteArray jpeg = quality >= 1.0 ? full : ImageTools::jpegData(frame, quality);
    PreparedFrame prepared;
    prepared.base64 = ImageTools::base64(jpeg, ImageTools::LineBreaks::Every64);
    prepared.pixelWidth = frame.width();
    prepared.pixelHeight = frame.height();
    return prepared;
}

QJsonObject frameServerRecord(const QString &reference, const QString &serviceName, const QString &base64Frame)
{
    QJsonObject record;
    record.insert(QStringLiteral("request_id"), reference);
    record.insert(QStringLiteral("service_name"), serviceName);
    record.insert(QStringLiteral("frame"), base64Frame);
    return record;
}

// Presence decides, not content: an empty `message` still wins over a filled `errorMessage`.
QString Reply::resultMessage() const
{
    if (message)
        return *message;
    if (errorMessage)
        return *errorMessage;
    return QString();
}

double Reply::confidence() const
{
    bool ok = false;
    const double value = clearConf.value_or(QStringLiteral("0.0")).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

namespace {
std::optional<QString> textValue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}
} // namespace

// Only malformed JSON or a top-level value that is not an object gives nullopt. Missing or wrongly
// typed members do not fail the parse, so "{}" yields a Reply with `result` false and empty texts.
std::optional<Reply> parseReply(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Reply reply;
    const QJsonValue result = object.value(QStringLiteral("result"));
    // Only a JSON true counts; the string "true" or the number 1 reads as false.
    reply.result = result.isBool() && result.toBool();
    reply.clearConf = textValue(object, QStringLiteral("clear_conf"));
    reply.message = textValue(object, QStringLiteral("message"));
    reply.errorMessage = textValue(object, QStringLiteral("error_msg"));
    reply.errorKey = textValue(object, QStringLiteral("error_key")).value_or(QString());
    reply.side = textValue(object, QStringLiteral("side")).value_or(QString());
    const QJsonValue points = object.value(QStringLiteral("face_points"));
    if (points.isArray()) {
        const QJsonArray array = points.toArray();
        // The size sits in the third and fourth entries, so [10, 20, 200, 260] gives a face 200
        // wide and 260 high. One unusable entry anywhere, such as 200.5, discards the whole list
        // and leaves the face size at its default.
        bool integers = array.size() >= 4;
        for (const QJsonValue &entry : array) {
            const double number = entry.toDouble(std::nan(""));
            // A non-number becomes NaN, which differs from its own floor. The 1e9 limit keeps the
            // values within int range for toInt().
            if (!entry.isDouble() || number != std::floor(number) || std::abs(number) > 1e9)
                integers = false;
        }
        if (integers) {
            reply.faceWidth = array.at(2).toInt();
            reply.faceHeight = array.at(3).toInt();
        }
    }
    return reply;
}

bool faceFillsLargeOval(int faceWidth, int faceHeight, int frameWidth, int frameHeight)
{
    if (frameWidth == 0 || frameHeight == 0)
        return false;
    // Truncation means the limits are passed only from 81 percent of the width and 71 of the
    // height: in a frame 720 wide, a face of 583 is 80.97, cut to 80, and fails, while 584 passes.
    const double widthPercent = std::trunc(double(faceWidth) / double(frameWidth) * 100.0);
    const double heightPercent = std::trunc(double(faceHeight) / double(frameHeight) * 100.0);
    return heightPercent > 70 && widthPercent > 80;
}

} // namespace NimbraPro::AutoCaptureMessages
