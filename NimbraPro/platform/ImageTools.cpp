#include "ImageTools.h"

#include "DeviceProfile.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>

namespace NimbraPro::ImageTools {

namespace {
constexpr qsizetype base64LineLength = 64;

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// An <image> whose picture is not embedded would make the renderer read a local file.
bool isExternalImage(const QXmlStreamReader &reader)
{
    if (reader.name() != QLatin1String("image"))
        return false;
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
        if (attribute.name() == QLatin1String("href")
            && !attribute.value().trimmed().startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The document without external image references, or nothing when it is no readable XML
// (compressed SVG included, which could not be checked).
std::optional<QByteArray> withoutExternalImages(const QByteArray &svg)
{
    QXmlStreamReader scan(svg);
    bool found = false;
    while (!scan.atEnd() && !found) {
        scan.readNext();
        found = scan.isStartElement() && isExternalImage(scan);
    }
    if (!found)
        return scan.hasError() ? std::nullopt : std::optional<QByteArray>(svg);

    QByteArray cleaned;
    QXmlStreamReader reader(svg);
    QXmlStreamWriter writer(&cleaned);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError())
            return std::nullopt;
        if (reader.isStartElement() && isExternalImage(reader)) {
            reader.skipCurrentElement();
            continue;
        }
        writer.writeCurrentToken(reader);
    }
    if (reader.hasError())
        return std::nullopt;
    return cleaned;
}
} // namespace

// --- Encoding ------------------------------------------------------------------

QByteArray jpegData(const QImage &image, double quality)
{
    if (image.isNull())
        return {};
    const double clamped = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 1.0;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(int(std::lround(clamped * 100.0)));
    if (!writer.write(image))
        return {};
    return bytes;
}

QByteArray pngData(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return bytes;
}

QImage imageFromData(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // honour the camera's orientation tag
    return reader.read();
}

// --- Geometry ------------------------------------------------------------------

QImage cropped(const QImage &image, const QRect &pixelRect)
{
    const QRect area = pixelRect.intersected(image.rect());
    if (image.isNull() || area.isEmpty())
        return {};
    return image.copy(area);
}

QImage resized(const QImage &image, const QSizeF &points, double scale)
{
    if (image.isNull() || !(scale > 0) || !(points.width() > 0) || !(points.height() > 0))
        return {};
    const QSize pixels(std::max(1, int(std::lround(points.width() * scale))),
                       std::max(1, int(std::lround(points.height() * scale))));
    QImage result = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(scale);
    return result;
}

QImage resized(const QImage &image, const QSizeF &points)
{
    return resized(image, points, DeviceProfile::current().renderScale);
}

QImage mirroredHorizontally(const QImage &image)
{
    return image.mirrored(true, false);
}

// --- Base64 and data URIs ------------------------------------------------------

QString base64(const QByteArray &bytes, LineBreaks lineBreaks)
{
    const QByteArray encoded = bytes.toBase64();
    if (lineBreaks == LineBreaks::None || encoded.size() <= base64LineLength)
        return QString::fromLatin1(encoded);
    QByteArray lines;
    lines.reserve(encoded.size() + encoded.size() / base64LineLength * 2);
    for (qsizetype offset = 0; offset < encoded.size(); offset += base64LineLength) {
        if (offset > 0)
            lines += "\r\n";
        lines += QByteArrayView(encoded).sliced(offset, std::min(base64LineLength, encoded.size() - offset));
    }
    return QString::fromLatin1(lines);
}

std::optional<QByteArray> fromBase64(const QString &text)
{
    QString compact = text;
    compact.remove(QLatin1Char('\r'));
    compact.remove(QLatin1Char('\n'));
    // Characters beyond Latin-1 turn into '?', which the strict decoder refuses.
    auto decoded = QByteArray::fromBase64Encoding(compact.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

QString dataUri(const QByteArray &bytes, const QString &mimeType, LineBreaks lineBreaks)
{
    return QStringLiteral("data:") + mimeType + QStringLiteral(";base64,") + base64(bytes, lineBreaks);
}

std::optional<DataUri> parseDataUri(const QString &text, QString *error)
{
    if (!text.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        fail(error, QStringLiteral("not a data URI"));
        return std::nullopt;
    }
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) {
        fail(error, QStringLiteral("data URI without a payload"));
        return std::nullopt;
    }
    const QStringList header = text.mid(5, comma - 5).split(QLatin1Char(';'));
    if (header.size() < 2 || header.last().trimmed().compare(QLatin1String("base64"), Qt::CaseInsensitive) != 0) {
        fail(error, QStringLiteral("data URI is not Base64-encoded"));
        return std::nullopt;
    }
    const std::optional<QByteArray> data = fromBase64(text.mid(comma + 1));
    if (!data) {
        fail(error, QStringLiteral("data URI payload is not valid Base64"));
        return std::nullopt;
    }
    if (data->isEmpty()) {
        fail(error, QStringLiteral("data URI has no data"));
        return std::nullopt;
    }
    QString mimeType = header.first().trimmed().toLower();
    if (mimeType.isEmpty())
        mimeType = QStringLiteral("text/plain");
    return DataUri{mimeType, *data};
}

std::optional<QByteArray> imageBytesFromDataUri(const QString &text, QString *error)
{
    std::optional<DataUri> uri = parseDataUri(text, error);
    if (!uri)
        return std::nullopt;
    if (!uri->mimeType.startsWith(QLatin1String("image/"))) {
        fail(error, QStringLiteral("data URI is not an image: %1").arg(uri->mimeType));
        return std::nullopt;
    }
    return std::move(uri->data);
}

// --- SVG and GIF ---------------------------------------------------------------

QImage renderSvg(const QByteArray &svg, const QSize &pixelSize, Qt::AspectRatioMode mode)
{
    if (pixelSize.isEmpty())
        return {};
    const std::optional<QByteArray> document = withoutExternalImages(svg);
    if (!document)
        return {};
    QSvgRenderer renderer(*document);
    if (!renderer.isValid())
        return {};
    renderer.setAspectRatioMode(mode);
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

int GifAnimation::durationMs() const
{
    int total = 0;
    for (const GifFrame &frame : frames)
        total += std::max(0, frame.delayMs);
    return total;
}

namespace {
GifAnimation readFrames(QImageReader &reader)
{
    GifAnimation animation;
    for (;;) {
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        animation.frames.append(GifFrame{frame, reader.nextImageDelay()});
    }
    animation.loopCount = animation.frames.isEmpty() ? -1 : reader.loopCount();
    return animation;
}
} // namespace

GifAnimation loadGif(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readFrames(reader);
}

GifAnimation loadGif(const QString &path)
{
    QImageReader reader(path);
    return readFrames(reader);
}

} // namespace NimbraPro::ImageTools
