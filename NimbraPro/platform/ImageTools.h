#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class QObject;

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
    None, // one line (videos, documents)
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

// Data URIs as Latin-1 bytes, the form proofs travel in: no QString copy of megabytes.
QByteArray base64Bytes(const QByteArray &bytes, LineBreaks lineBreaks);
QByteArray dataUriBytes(const QByteArray &bytes, const QByteArray &mimeType, LineBreaks lineBreaks);
// "data:image/png;base64," over JPEG bytes with CR LF after every 64 characters.
QByteArray imageProofDataUri(const QByteArray &jpeg);
// "data:application/pdf;base64," and "data:video/mp4;base64,", on one line.
QByteArray documentProofDataUri(const QByteArray &pdf);
QByteArray videoProofDataUri(const QByteArray &movie);

// What a picked or recorded file is sent as.
enum class FileProofKind {
    Document, // "data:application/pdf;base64,"
    Video, // "data:video/mp4;base64,"
};

// The one-line data URI of a document or movie in the PrivateFileStore; none (with the reason
// in `error`) when the store refuses the path or the file is unreadable or empty. Any thread.
std::optional<QByteArray> fileProofDataUri(const QString &path, FileProofKind kind, QString *error = nullptr);
// The same on a worker thread; `completion` runs on the main thread unless `context` is gone.
void fileProofDataUriInBackground(const QString &path, FileProofKind kind, const QObject *context,
    std::function<void(std::optional<QByteArray>)> completion);

// --- Preparing camera images and proofs ------------------------------------------
//
// Sizes and rectangles in points: an image's point size is its pixel size divided by its
// device pixel ratio (the scale it was made at).

// Size of the image's JPEG at quality 1.0 in KiB (bytes / 1024); 0 when none can be made.
double jpegSizeInKB(const QImage &image);
// The JPEG quality for a proof (highQuality) or an auto-capture frame, chosen by the size of
// the image's JPEG at quality 1.0 in MiB, m. Proofs: m > 6: 0.7, > 5: 0.8, > 1: 0.95,
// > 0.5: 0.99, else 1.0. Frames: m > 1: 0.1, > 0.8: 0.15, > 0.5: 0.2, else 0.5.
double jpegCompressionQuality(const QImage &image, bool highQuality);
// The same tables by the byte count of the full-quality JPEG; 0 bytes means there was none
// (1.0 for proofs, 0.5 for frames).
double jpegCompressionQualityForSize(qint64 fullQualityBytes, bool highQuality);

// The part of the image inside `rect` (points). Inside the image: the pixels cut out, at scale
// 1. Otherwise a drawing of the rect's size at the image's scale, transparent where the rect
// leaves the image. Null for an empty rect or a null image.
QImage croppedToPoints(const QImage &image, const QRectF &rect);
// The image's point size scaled by min(box height / height, box width / width).
QSizeF aspectFitSize(const QSizeF &imagePoints, const QSizeF &box);
// The whole image drawn into its aspect-fit size within `box`, at the render scale of the
// current DeviceProfile.
QImage resizedToFit(const QImage &image, const QSizeF &box);

// Texts of the size log: the default decimal form of the number (shortest round trip,
// "512.25", "512.0") + " KB", and two decimals ("%.2f KB").
QString sizeLogKilobytes(double kilobytes);
QString sizeLogCompressed(qint64 bytes);

// An image proof ready for the upload body.
struct ImageProof
{
    QByteArray jpeg; // at `quality`
    QByteArray dataUri; // imageProofDataUri(jpeg)
    double quality = 1; // the quality the JPEG was made at
    double originalSizeKB = 0; // jpegSizeInKB() of the source image

    // {"crop_original_size": "… KB", "compress_size": "….xx KB"}
    QVariantMap sizeLog() const;
};

// Encodes an image proof: one JPEG at quality 1.0 gives the original size and the quality
// (proof table when `useProofQuality`, else 1.0); the proof is encoded at that quality (the
// same bytes when it is 1.0), then Base64 with line breaks into the data URI. For large
// images the proof encoding runs beside the full-quality one at a quality guessed from a
// sample, and is redone when the guess was wrong. None when the image is null or cannot be
// encoded. Any thread.
std::optional<ImageProof> prepareImageProof(const QImage &image, bool useProofQuality);
// The same on a worker thread; `completion` runs on the main thread, unless `context` is gone
// by then. The image is an implicitly shared snapshot: the caller may change its copy at once.
void prepareImageProofInBackground(const QImage &image, bool useProofQuality, const QObject *context,
    std::function<void(std::optional<ImageProof>)> completion);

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
    int loopCount = -1; // as the reader reports it: -1 forever, 0 play once, n repeats
    bool isEmpty() const { return frames.isEmpty(); }
    int durationMs() const;
};

// Reads every frame of a GIF (or another animated format Qt reads).
GifAnimation loadGif(const QByteArray &data);
// The same from a file or a ":/" resource path.
GifAnimation loadGif(const QString &path);

} // namespace NimbraPro::ImageTools
