#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace NimbraPro {

// The texts of automatic capture: the frame message sent to the auto-capture service, its
// reply, and the record sent to the frame server. Pure functions, any thread.
namespace AutoCaptureMessages {

// What a frame message carries besides the frame.
struct FrameContext
{
    QString reference;
    QString integrityConstant; // shared with the service; hashed, never sent
    int index = 0;
    QStringList supportedTypes;
    QString countryCode; // any case; sent lower-cased
    QString currentTime; // "yyyy-MM-dd HH:mm:ss.SSS" UTC
};

// Lower-case hex SHA-256 of the Base64 text (line breaks included), the reference and the
// constant.
QString frameToken(const QString &base64Frame, const QString &reference, const QString &integrityConstant);

// The frame message for a Base64 frame (empty when no JPEG could be made), as compact JSON.
QJsonObject frameMessage(const QString &base64Frame, const FrameContext &context);
QByteArray frameMessageText(const QString &base64Frame, const FrameContext &context);

// A prepared auto-capture frame: the JPEG's pixel size and its Base64 text.
struct PreparedFrame
{
    QString base64;
    int pixelWidth = 0;
    int pixelHeight = 0;
};
// JPEG at the frame quality of the image's size, Base64 with CR LF every 64 characters. The
// sizes are those of the encoded image in pixels. A null image gives nothing.
std::optional<PreparedFrame> prepareFrame(const QImage &frame);

// The frame-server record: "request_id", "service_name", "frame".
QJsonObject frameServerRecord(const QString &reference, const QString &serviceName, const QString &base64Frame);

// One reply of the auto-capture service; none when the text is not a JSON object.
struct Reply
{
    bool result = false;
    std::optional<QString> clearConf;
    std::optional<QString> message;
    std::optional<QString> errorMessage;
    QString errorKey;
    QString side;
    std::optional<int> faceWidth; // entry 2 of "face_points"
    std::optional<int> faceHeight; // entry 3 of "face_points"

    // "message", else "error_msg", else empty.
    QString resultMessage() const;
    // The confidence: "0.0" when missing, 0 when not a number.
    double confidence() const;
};
std::optional<Reply> parseReply(const QString &text);

// Whether the face box fills the large oval: the integer percentages of the frame sent must
// exceed 80 (width) and 70 (height); a frame without size fails.
bool faceFillsLargeOval(int faceWidth, int faceHeight, int frameWidth, int frameHeight);

} // namespace AutoCaptureMessages

} // namespace NimbraPro
