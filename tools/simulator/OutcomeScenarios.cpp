/*
 * Produces the service's side of a verification's end: the declined status, the answers to retry
 * and feedback requests, failed data reads and the thumbnails of declined proofs. The script
 * functions turn an enum value into a reply and hand it to the endpoint for a number of requests.
 * The thumbnails are encoded up front and added to the Simulator as fixed GET routes. Sizes are
 * reached by padding behind real JPEG data, so the files stay decodable.
 */
#include "OutcomeScenarios.h"

#include "Simulator.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <cmath>

namespace NimbraPro::Sim {

namespace {

using Endpoint = ServiceEndpoints::Endpoint;

// The HTTP status is 200 even for bodies that report an error, so a client learns of a refusal
// from the "error" member and not from the status.
Reply outcomeReply(const QJsonObject &object)
{
    return Reply::json(200, QJsonDocument(object));
}

// Encodes in memory: the QBuffer writes straight into `bytes`, so it must be opened for writing
// before save is called.
QByteArray encoded(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

Reply imageReply(const QByteArray &bytes, int delayMs = 0)
{
    Reply reply = Reply::text(200, bytes, "image/jpeg");
    reply.delayMs = delayMs;
    return reply;
}

} // namespace

// Each service gets its own list under "reason", numbered from 1. With reasonsPerService at 0 the
// lists are present but empty. A service named twice has one list, since the second insert
// replaces the first, yet appears twice in "retry_services".
QJsonObject OutcomeScenarios::declinedStatus(
    const QStringList &services, int reasonsPerService, ReasonForm form, bool hasRetry)
{
    QJsonObject reasons;
    for (const QString &service : services) {
        QJsonArray list;
        for (int index = 1; index <= reasonsPerService; ++index) {
            // The two arg calls fill %1 and then %2: index 2 and "document" give "Reason 2:
            // document was not accepted". The object form carries the same text and repeats the
            // index as "code".
            const QString text = QStringLiteral("Reason %1: %2 was not accepted").arg(index).arg(service);
            if (form == ReasonForm::Texts)
                list.append(text);
            else
                list.append(QJsonObject { { "decline_phrase", text }, { "code", index } });
        }
        reasons.insert(service, list);
    }
    return QJsonObject { { "status", "verification.declined" }, { "has_retry", hasRetry },
        { "retry_services", QJsonArray::fromStringList(services) }, { "reason", reasons } };
}

void OutcomeScenarios::scriptRetryReply(ServiceEndpoints &endpoints, RetryReply reply, int times)
{
    switch (reply) {
    case RetryReply::ErrorFalse:
        endpoints.script(Endpoint::ServiceRetry,
            outcomeReply({ { "error", false }, { "message", "Service retry started" } }), times);
        return;
    case RetryReply::ErrorTrue:
        endpoints.script(
            Endpoint::ServiceRetry, ServiceEndpoints::errorReply(QStringLiteral("Retry not allowed")), times);
        return;
    case RetryReply::ErrorMissing:
        endpoints.script(Endpoint::ServiceRetry, outcomeReply({ { "message", "Try later" } }), times);
        return;
    case RetryReply::Failed:
        endpoints.script(Endpoint::ServiceRetry, Reply::dropped(), times);
        return;
    }
}

void OutcomeScenarios::scriptVerificationDataFailures(ServiceEndpoints &endpoints, int times)
{
    endpoints.script(Endpoint::VerificationData, Reply::dropped(), times);
}

void OutcomeScenarios::scriptFeedbackReply(ServiceEndpoints &endpoints, FeedbackReply reply, int times)
{
    switch (reply) {
    case FeedbackReply::Saved:
        endpoints.script(
            Endpoint::Feedback, outcomeReply({ { "error", false }, { "message", "Feedback saved" } }), times);
        return;
    case FeedbackReply::Refused:
        endpoints.script(
            Endpoint::Feedback, outcomeReply({ { "error", true }, { "message", "The reason is too long" } }), times);
        return;
    case FeedbackReply::WithoutMessage:
        endpoints.script(Endpoint::Feedback, outcomeReply({ { "error", false } }), times);
        return;
    case FeedbackReply::NotJson:
        endpoints.script(Endpoint::Feedback, ServiceEndpoints::nonJsonReply(), times);
        return;
    }
}

QByteArray OutcomeScenarios::jpeg(int width, int height, const QColor &color, qsizetype minimumBytes)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes = encoded(image, 90);
    // Padding is added just when the encoded image is too short, so a larger image is returned
    // whole and the default minimum of 0 adds nothing.
    if (bytes.size() < minimumBytes)
        bytes.append(QByteArray(minimumBytes - bytes.size(), '\0'));
    return bytes;
}

// Picks a square whose pixel count is the wanted size divided by 1.2: 5242880 bytes give about
// 4369067 pixels and a side of 2090. The lower bound of 1 keeps the image valid when 0 bytes are
// asked for.
QByteArray OutcomeScenarios::noisyJpeg(qsizetype bytes)
{
    // Noise compresses badly: a little over one byte per pixel at this quality; the rest is
    // padding after the end marker.
    const int side = std::max(1, int(std::sqrt(double(bytes) / 1.2)));
    QImage image(side, side, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on each call, so runs can be compared.
    QRandomGenerator random(42);
    for (int y = 0; y < side; ++y) {
        // Format_RGB32 stores a pixel in 32 bits, which lets a row be written as quint32. The top
        // byte is set to 0xff, and the random value fills the three colour bytes.
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    QByteArray jpegBytes = encoded(image, 95);
    if (jpegBytes.size() < bytes)
        jpegBytes.append(QByteArray(bytes - jpegBytes.size(), '\0'));
    return jpegBytes;
}

void OutcomeScenarios::addThumbnails(Simulator &simulator, int slowMs, int largeBytes)
{
    const QByteArray front = jpeg(120, 90, QColor(0x20, 0x80, 0x20));
    const QByteArray back = jpeg(120, 90, QColor(0x20, 0x20, 0x80));
    // 21 * 1024 * 1024 is 22020096 bytes. The image itself is 16 by 16 pixels, so its size comes
    // almost wholly from the padding.
    const QByteArray oversize = jpeg(16, 16, Qt::gray, 21 * 1024 * 1024);
    simulator.addRoute("GET", thumbnailPath(QStringLiteral("front.jpg")), imageReply(front));
    simulator.addRoute("GET", thumbnailPath(QStringLiteral("back.jpg")), imageReply(back));
    // Serves the same bytes as "front.jpg", so the delay is the one difference between the two.
    simulator.addRoute("GET", thumbnailPath(QStringLiteral("slow.jpg")), imageReply(front, slowMs));
    simulator.addRoute("GET", thumbnailPath(QStringLiteral("oversize.jpg")), imageReply(oversize));
    if (largeBytes <= 0)
        return;
    // Encoding this much noise is the costly part of the set-up, so it is done once for both
    // routes and skipped altogether when no large files are wanted.
    const QByteArray large = noisyJpeg(largeBytes);
    simulator.addRoute("GET", thumbnailPath(QStringLiteral("large-1.jpg")), imageReply(large));
    simulator.addRoute("GET", thumbnailPath(QStringLiteral("large-2.jpg")), imageReply(large));
}

} // namespace NimbraPro::Sim
