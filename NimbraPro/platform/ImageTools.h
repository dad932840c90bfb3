#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

namespace NimbraPro::ImageTools {

// --- Encoding ------------------------------------------------------------------

// JPEG bytes at a quality from 0 (smallest) to 1 (best); values outside are clamped.
// Empty for a null image or when encoding fails.
QByteArray jpegData(const QImage &image, double quality);
QByteArray pngData(const QImage &image);
// The image in `data` (any format Qt reads); a null image when the bytes are no image.
QImage imageFromData(const QByteArray &data);

// --- Geometry ------------------------------------------------------------------

// The part of the image inside `pixelRect`, clipped to the image; null when nothing is left.
QImage cropped(const QImage &image, const QRect &pixelRect);
// The image stretched to `points` at `scale` pixels per point: the result has
// points × scale pixels and that device pixel ratio.
QImage resized(const QImage &image, const QSizeF &points, double scale);
// The same at the render scale of the current DeviceProfile.
QImage resized(const QImage &image, const QSizeF &points);
QImage mirroredHorizontally(const QImage &image);

// --- Base64 and data URIs ------------------------------------------------------

enum class LineBreaks {
    Every64, // CR LF after every 64 characters, none after the last line (image proofs and frames)
    None,    // one line (videos, documents)
};

// Standard Base64 with "=" padding.
QString base64(const QByteArray &bytes, LineBreaks lineBreaks = LineBreaks::Every64);
// Decodes standard Base64; CR and LF anywhere are skipped, any other character outside
// the alphabet makes the text invalid.
std::optional<QByteArray> fromBase64(const QString &text);

// "data:" + mime + ";base64," + the Base64 of the bytes. Image proofs keep the "image/png"
// label over JPEG bytes, since the service reads them that way.
QString dataUri(const QByteArray &bytes, const QString &mimeType = QStringLiteral("image/png"),
                LineBreaks lineBreaks = LineBreaks::Every64);

struct DataUri
{
    QString mimeType; // lower case, without parameters
    QByteArray data;
};

// Reads a Base64 data URI; refuses other schemes, non-Base64 URIs, invalid Base64 and an
// empty payload, with the reason in `error`.
std::optional<DataUri> parseDataUri(const QString &text, QString *error = nullptr);
// As parseDataUri, and the media type must be an image type.
std::optional<QByteArray> imageBytesFromDataUri(const QString &text, QString *error = nullptr);

// --- SVG and GIF ---------------------------------------------------------------

// Draws an SVG document (no scripts) into a transparent image of `pixelSize`. Images that
// the document references by file or address are left out; embedded data: images are drawn.
// Null when the document cannot be read.
QImage renderSvg(const QByteArray &svg, const QSize &pixelSize, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

struct GifFrame
{
    QImage image;
    int delayMs = 0;
};

struct GifAnimation
{
    QList<GifFrame> frames; // empty when the data is no readable animation
    int loopCount = -1;     // as the reader reports it: -1 forever, 0 play once, n repeats
    bool isEmpty() const { return frames.isEmpty(); }
    int durationMs() const;
};

// Reads every frame of a GIF (or another animated format Qt reads).
GifAnimation loadGif(const QByteArray &data);
// The same from a file or a ":/" resource path.
GifAnimation loadGif(const QString &path);

} // namespace NimbraPro::ImageTools
