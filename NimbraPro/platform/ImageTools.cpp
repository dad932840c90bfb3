/*
 * Turns pictures, documents and movies into JPEG, PNG, Base64 and data URI bytes, with the
 * cropping, scaling, SVG drawing and GIF reading around that work. The functions are free
 * functions without shared state, and they report failure through a null image, an empty array or
 * an empty optional. Proofs take the longest path: a full-quality JPEG is measured, its size
 * selects the quality, the picture is encoded at that quality, and the result is wrapped as a data
 * URI. The two background variants run the same synchronous functions on a worker pool and hand
 * the result to the main queue. Point sizes become pixel sizes through the device pixel ratio, so
 * a picture's ratio matters as much as its pixels.
 */
#include "ImageTools.h"

#include "Background.h"

#include "DeviceProfile.h"
#include "MappedImage.h"
#include "PictureDecoder.h"
#include "PrivateFileStore.h"
#include "Scheduler.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>

namespace NimbraPro::ImageTools {

namespace {
constexpr qsizetype base64LineLength = 64;

// Returns false so that a caller can report and leave in one expression; the callers here ignore
// the value and return an empty optional themselves. A null `error` means that the caller does not
// want the reason.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// An <image> whose picture is not embedded would make the renderer read a local file.
bool isExternalImage(const QXmlStreamReader &reader)
{
    // name() is the local name, so a prefixed element such as svg:image matches too. The attribute
    // test below likewise covers both href and xlink:href.
    if (reader.name() != QLatin1String("image"))
        return false;
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
        // The value is trimmed and compared without case, so " DATA:image/png..." still counts as
        // embedded. One href that is not a data URI is enough to reject the element, even if
        // another href beside it is embedded.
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
    // The first pass only looks. A document without external images is handed back as its original
    // bytes, with no rewriting, and a parse error anywhere in it gives nothing.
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
            // Reads up to the matching end tag, so the children of the image go with it and the
            // writer never sees an unbalanced element.
            reader.skipCurrentElement();
            continue;
        }
        writer.writeCurrentToken(reader);
    }
    // An error met inside skipCurrentElement() ends the loop through atEnd() without reaching the
    // check in the loop, so it has to be caught here.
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
    // std::clamp passes NaN through, and rounding NaN to an integer has no defined result. NaN and
    // both infinities therefore become 1.0. A finite value is clamped and turned into Qt's percent
    // scale: 0.95 gives 95, and 1.7 gives 100.
    const double clamped = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 1.0;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(int(std::lround(clamped * 100.0)));
    // A failed write may leave part of a file in `bytes`, so an empty array is returned instead.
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
    return PictureDecoder::decode(data, QSize(), PictureDecoder::Formats::any).image;
}

// --- Geometry ------------------------------------------------------------------

QImage cropped(const QImage &image, const QRect &pixelRect)
{
    // Clipping comes first, so a rectangle that hangs over the edge is shortened: (90, 70, 20, 20)
    // on a 100 × 80 image becomes (90, 70, 10, 10).
    const QRect area = pixelRect.intersected(image.rect());
    if (image.isNull() || area.isEmpty())
        return {};
    return MappedImage::adopted(image.copy(area));
}

QImage resized(const QImage &image, const QSizeF &points, double scale)
{
    // Written as !(x > 0) rather than x <= 0 so that NaN is refused as well.
    if (image.isNull() || !(scale > 0) || !(points.width() > 0) || !(points.height() > 0))
        return {};
    // Each side is rounded separately and kept at one pixel or more: 100.4 × 50 points at scale 3
    // give 301 × 150 pixels. The aspect ratio is not preserved here; a caller who needs that
    // passes a size from aspectFitSize().
    const QSize pixels(
        std::max(1, int(std::lround(points.width() * scale))), std::max(1, int(std::lround(points.height() * scale))));
    QImage result = MappedImage::adopted(image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // With the ratio set, size divided by ratio gives back the requested points, apart from the
    // rounding to whole pixels.
    result.setDevicePixelRatio(scale);
    return result;
}

QImage resized(const QImage &image, const QSizeF &points)
{
    return resized(image, points, DeviceProfile::current().renderScale);
}

QImage mirroredHorizontally(const QImage &image)
{
    // A large picture is mirrored straight into mapped memory (Qt's own mirroring would
    // allocate its copy from the allocator).
    if (image.depth() != 32 || image.sizeInBytes() < MappedImage::FromBytes)
        return image.mirrored(true, false);
    QImage result = MappedImage::createLike(image);
    // When no mapped memory was obtained, the picture is still mirrored, by Qt.
    if (!MappedImage::isMapped(result))
        return image.mirrored(true, false);
    // Rows are addressed one by one through scanLine(), and only width() pixels of each are
    // reversed, so the loop does not depend on how either image pads its rows.
    for (int y = 0; y < image.height(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        std::reverse_copy(from, from + image.width(), reinterpret_cast<quint32 *>(result.scanLine(y)));
    }
    return result;
}

// --- Base64 and data URIs ------------------------------------------------------

QString base64(const QByteArray &bytes, LineBreaks lineBreaks)
{
    return QString::fromLatin1(base64Bytes(bytes, lineBreaks));
}

std::optional<QByteArray> fromBase64(const QString &text)
{
    // Empty text decodes to an empty array, which is a success and differs from the empty optional
    // for invalid text. parseDataUri() relies on this to report the two cases separately.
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
    // The first comma ends the header. It cannot lie before index 5, because the prefix just
    // checked contains none, so the length passed to mid() is never negative.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) {
        fail(error, QStringLiteral("data URI without a payload"));
        return std::nullopt;
    }
    // For "data:image/png;base64,AAAA" the comma is at 21 and the header splits into "image/png"
    // and "base64". The marker has to be the last part and needs a part before it, so
    // "data:base64,AAAA" is refused while "data:;base64,AAAA" passes with an empty media type.
    // Parameters between the two are dropped.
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
    return DataUri { mimeType, *data };
}

std::optional<QByteArray> imageBytesFromDataUri(const QString &text, QString *error)
{
    std::optional<DataUri> uri = parseDataUri(text, error);
    if (!uri)
        return std::nullopt;
    // parseDataUri() has already lowered the case of the type, so a case-sensitive comparison is
    // enough.
    if (!uri->mimeType.startsWith(QLatin1String("image/"))) {
        fail(error, QStringLiteral("data URI is not an image: %1").arg(uri->mimeType));
        return std::nullopt;
    }
    return std::move(uri->data);
}

// Encodes first and then copies line by line into a buffer of the exact final size. For 100 bytes
// the Base64 has 136 characters, which makes 3 lines of 64, 64 and 8 and a result of 136 + 2 × 2 =
// 140 bytes.
QByteArray base64Bytes(const QByteArray &bytes, LineBreaks lineBreaks)
{
    QByteArray encoded = bytes.toBase64();
    // Empty input leaves here too, so `lines` is at least 2 below and the size calculation cannot
    // go negative.
    if (lineBreaks == LineBreaks::None || encoded.size() <= base64LineLength)
        return encoded;
    const qsizetype lines = (encoded.size() + base64LineLength - 1) / base64LineLength;
    QByteArray result(encoded.size() + (lines - 1) * 2, Qt::Uninitialized);
    const char *from = encoded.constData();
    char *to = result.data();
    for (qsizetype left = encoded.size(); left > 0;) {
        const qsizetype length = std::min(base64LineLength, left);
        std::memcpy(to, from, size_t(length));
        from += length;
        to += length;
        left -= length;
        // The break is written only while characters remain, which matches the (lines - 1) breaks
        // allowed for in the buffer. A break after the last line would run past its end.
        if (left > 0) {
            *to++ = '\r';
            *to++ = '\n';
        }
    }
    return result;
}

QByteArray dataUriBytes(const QByteArray &bytes, const QByteArray &mimeType, LineBreaks lineBreaks)
{
    const QByteArray prefix = "data:" + mimeType + ";base64,";
    if (lineBreaks == LineBreaks::Every64)
        return prefix + base64Bytes(bytes, lineBreaks);
    // On one line, encoded a slice at a time straight into the buffer the URI is: a document of
    // many megabytes has no second copy of its Base64.
    QByteArray uri(prefix.size() + (bytes.size() + 2) / 3 * 4, Qt::Uninitialized);
    // The buffer starts uninitialized, so the prefix and the slices together have to fill it
    // exactly. Its size counts four characters for every started group of three bytes: 100 bytes
    // give 34 × 4 = 136.
    std::memcpy(uri.data(), prefix.constData(), size_t(prefix.size()));
    char *out = uri.data() + prefix.size();
    // Has to stay a multiple of 3. A full slice of 196608 bytes then encodes to 262144 characters
    // without "=", and padding can occur only in the last slice. Any other size would put padding
    // in the middle of the URI.
    constexpr qsizetype Slice = 3 * 64 * 1024;
    for (qsizetype offset = 0; offset < bytes.size(); offset += Slice) {
        // fromRawData() wraps the slice without copying it; the wrapper is used up within this
        // expression, while `bytes` is still alive.
        const QByteArray encoded
            = QByteArray::fromRawData(bytes.constData() + offset, std::min(Slice, bytes.size() - offset)).toBase64();
        std::memcpy(out, encoded.constData(), size_t(encoded.size()));
        out += encoded.size();
    }
    return uri;
}

QByteArray imageProofDataUri(const QByteArray &jpeg)
{
    return dataUriBytes(jpeg, "image/png", LineBreaks::Every64);
}

QByteArray documentProofDataUri(const QByteArray &pdf)
{
    return dataUriBytes(pdf, "application/pdf", LineBreaks::None);
}

QByteArray videoProofDataUri(const QByteArray &movie)
{
    return dataUriBytes(movie, "video/mp4", LineBreaks::None);
}

std::optional<QByteArray> fileProofDataUri(const QString &path, FileProofKind kind, QString *error)
{
    // On refusal the store is given `error` to fill in; only the empty file gets its message here.
    const std::optional<QByteArray> bytes = PrivateFileStore::shared().readFile(path, error);
    if (!bytes)
        return std::nullopt;
    if (bytes->isEmpty()) {
        fail(error, QStringLiteral("the file is empty: %1").arg(path));
        return std::nullopt;
    }
    return kind == FileProofKind::Document ? documentProofDataUri(*bytes) : videoProofDataUri(*bytes);
}

void fileProofDataUriInBackground(const QString &path, FileProofKind kind, const QObject *context,
    std::function<void(std::optional<QByteArray>)> completion)
{
    QPointer<const QObject> guard(context);
    // A null guard can mean that no context was given or that it has been destroyed. This flag
    // tells the two apart, so a call without a context still gets its completion.
    const bool guarded = context != nullptr;
    Background::pool().start([path, kind, guard, guarded, completion = std::move(completion)]() mutable {
        QString error;
        // Held through a shared pointer so that copying the queued function copies a handle and
        // not megabytes of URI. The completion can still move the value out, because constness of
        // the captured pointer does not extend to what it points to.
        auto uri = std::make_shared<std::optional<QByteArray>>(fileProofDataUri(path, kind, &error));
        if (!*uri)
            qWarning("ImageTools: no proof from %s", qPrintable(error));
        MainQueue::async([uri, guard, guarded, completion = std::move(completion)] {
            // Checked on the main thread directly before the call, so a context that is destroyed
            // on that thread cannot disappear in between. On failure the completion still runs,
            // with an empty optional.
            if (guarded && !guard)
                return;
            completion(std::move(*uri));
        });
    });
}

// --- Preparing camera images and proofs ------------------------------------------

double jpegSizeInKB(const QImage &image)
{
    // Costs a complete encoding of the picture just to learn its size.
    return double(jpegData(image, 1.0).size()) / 1024.0;
}

// The comparisons are strict, so a size exactly on a limit falls into the next lower step: 1048576
// bytes are 1.0 MiB and give 0.99 for a proof and 0.15 for a frame. At 3145728 bytes, or 3.0 MiB,
// the results are 0.95 and 0.1. The steps have to be tested from the largest down, since the first
// match wins.
double jpegCompressionQualityForSize(qint64 fullQualityBytes, bool highQuality)
{
    if (fullQualityBytes <= 0)
        return highQuality ? 1.0 : 0.5;
    const double megabytes = double(fullQualityBytes) / 1048576.0;
    if (highQuality) {
        if (megabytes > 6)
            return 0.7;
        if (megabytes > 5)
            return 0.8;
        if (megabytes > 1)
            return 0.95;
        if (megabytes > 0.5)
            return 0.99;
        return 1.0;
    }
    if (megabytes > 1)
        return 0.1;
    if (megabytes > 0.8)
        return 0.15;
    if (megabytes > 0.5)
        return 0.2;
    return 0.5;
}

double jpegCompressionQuality(const QImage &image, bool highQuality)
{
    return jpegCompressionQualityForSize(jpegData(image, 1.0).size(), highQuality);
}

QImage croppedToPoints(const QImage &image, const QRectF &rect)
{
    if (image.isNull() || !(rect.width() > 0) || !(rect.height() > 0))
        return {};
    const double scale = image.devicePixelRatio();
    // The image's extent in points, the unit `rect` is given in.
    const QRectF bounds(QPointF(0, 0), QSizeF(image.size()) / scale);
    if (bounds.contains(rect)) {
        // Cut the pixels without redrawing.
        const QRect pixels = QRectF(rect.topLeft() * scale, rect.size() * scale).toRect().intersected(image.rect());
        // Rounding to whole pixels can reduce a very thin rectangle to nothing. Otherwise, at
        // scale 2, the points (10, 10, 50, 40) become the pixels (20, 20, 100, 80).
        if (pixels.isEmpty())
            return {};
        QImage cut = image.copy(pixels);
        // copy() carries the source's ratio along, so it is reset explicitly. The two branches
        // differ in this: a cut-out has one pixel per point, while the drawing below keeps the
        // image's scale.
        cut.setDevicePixelRatio(1);
        return cut;
    }
    const QSize pixels(
        std::max(1, int(std::lround(rect.width() * scale))), std::max(1, int(std::lround(rect.height() * scale))));
    QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    // Set before the painter is created, so that the painter's coordinates are points and the
    // target rectangle below needs no scaling.
    drawn.setDevicePixelRatio(scale);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the image so that the rect's corner lands on the origin. A rect starting at x = -10
    // puts the image at x = 10 and leaves a transparent strip 10 points wide on the left.
    painter.drawImage(QRectF(-rect.left(), -rect.top(), bounds.width(), bounds.height()), image);
    painter.end();
    return drawn;
}

QSizeF aspectFitSize(const QSizeF &imagePoints, const QSizeF &box)
{
    if (!(imagePoints.width() > 0) || !(imagePoints.height() > 0))
        return {};
    // The smaller ratio is the one at which both sides fit: 400 × 300 in a 200 × 200 box gives
    // min(0.667, 0.5) = 0.5 and so 200 × 150. A ratio above 1 is kept, so small pictures are
    // enlarged.
    const double ratio = std::min(box.height() / imagePoints.height(), box.width() / imagePoints.width());
    return QSizeF(imagePoints.width() * ratio, imagePoints.height() * ratio);
}

QImage resizedToFit(const QImage &image, const QSizeF &box)
{
    if (image.isNull())
        return {};
    // An image without a usable size, or an empty box, yields a size that resized() refuses, so
    // the result is a null image.
    return resized(image, aspectFitSize(QSizeF(image.size()) / image.devicePixelRatio(), box));
}

QString sizeLogKilobytes(double kilobytes)
{
    // As a Double prints itself: fixed notation from 1e-4 up to 1e16, at least one decimal.
    QString text;
    const double magnitude = std::fabs(kilobytes);
    // Zero is named separately because its magnitude lies below the lower limit and would
    // otherwise be printed with an exponent.
    if (kilobytes == 0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
        text = QString::number(kilobytes, 'f', QLocale::FloatingPointShortest);
        // The shortest form of a whole number has no decimal point: 512 prints as "512" and
        // becomes "512.0", while 512.25 is left alone.
        if (!text.contains(QLatin1Char('.')))
            text += QLatin1String(".0");
    } else {
        text = QString::number(kilobytes, 'e', QLocale::FloatingPointShortest);
    }
    return text + QLatin1String(" KB");
}

QString sizeLogCompressed(qint64 bytes)
{
    return QString::asprintf("%.2f KB", double(bytes) / 1024.0);
}

QVariantMap ImageProof::sizeLog() const
{
    // The compressed size counts the JPEG bytes, not the longer Base64 text that is sent.
    return { { QStringLiteral("crop_original_size"), sizeLogKilobytes(originalSizeKB) },
        { QStringLiteral("compress_size"), sizeLogCompressed(jpeg.size()) } };
}

namespace {
constexpr qsizetype speculationMinimumPixels = 1000 * 1000;
constexpr int sampleBandRows = 16; // one JPEG block row
constexpr int sampleEvery = 8; // one band in eight

// The full-quality JPEG size of the whole image, estimated from every eighth band of rows
// at the full width, so the detail per block is the image's own.
qint64 estimatedFullQualityBytes(const QImage &image)
{
    // One band stands for 16 × 8 = 128 rows, so 3000 rows give 23 bands and a sample of 368 rows.
    // Below 128 rows there is nothing to sample; the 0 returned then makes the quality table
    // answer 1.0, and the caller skips its guess.
    const int bands = image.height() / (sampleBandRows * sampleEvery);
    if (bands < 1)
        return 0;
    // Only the rows sampled are converted, into mapped memory: the whole picture converted
    // would be a block of the allocator's as large as the picture, which stays with the host as
    // free memory of the worker's arena.
    const bool asItIs = image.format() == QImage::Format_RGB32;
    QImage sample = MappedImage::create(QSize(image.width(), bands * sampleBandRows), QImage::Format_RGB32);
    for (int band = 0; band < bands; ++band) {
        const int top = band * sampleBandRows * sampleEvery;
        // An RGB32 image is only shared here, not copied, and is read at its real row offset.
        // Otherwise `rows` holds just the converted band and its rows count from 0, which is why
        // the offset below depends on `asItIs`.
        const QImage rows
            = asItIs ? image : image.copy(0, top, image.width(), sampleBandRows).convertToFormat(QImage::Format_RGB32);
        for (int row = 0; row < sampleBandRows; ++row) {
            std::memcpy(sample.scanLine(band * sampleBandRows + row), rows.constScanLine((asItIs ? top : 0) + row),
                size_t(sample.bytesPerLine()));
        }
    }
    // Scales the sample's size up by the share of rows it covers, multiplying first so that the
    // integer division loses little. A sample of 1000000 bytes from 368 of 3000 rows gives 8152173
    // bytes, about 7.8 MiB, which selects quality 0.7.
    return jpegData(sample, 1.0).size() * image.height() / sample.height();
}
} // namespace

std::optional<ImageProof> prepareImageProof(const QImage &image, bool useProofQuality)
{
    if (image.isNull())
        return std::nullopt;
    ImageProof proof;
    QByteArray full;
    // The cast makes the multiplication wide, so a very large picture cannot overflow int. A
    // picture of 1000 × 1000 already qualifies.
    if (useProofQuality && qsizetype(image.width()) * image.height() >= speculationMinimumPixels) {
        // The full-quality encoding decides the quality but takes longest. Meanwhile this
        // thread guesses the quality from a sample and encodes at the guess, which is kept only
        // when the full-quality size picks the same quality.
        std::future<QByteArray> measuring = std::async(std::launch::async, [image] { return jpegData(image, 1.0); });
        const double guess = jpegCompressionQualityForSize(estimatedFullQualityBytes(image), true);
        // At a guess of 1.0 nothing is encoded here, because the full-quality bytes being made on
        // the other thread would serve as the proof.
        QByteArray guessed = guess < 1.0 ? jpegData(image, guess) : QByteArray();
        // Waits for the other thread. The measured size, not the estimate, decides the quality, so
        // a poor sample costs time but does not change the result.
        full = measuring.get();
        if (full.isEmpty())
            return std::nullopt;
        proof.quality = jpegCompressionQualityForSize(full.size(), true);
        // Comparing doubles exactly works because both values are literals from the same table.
        if (proof.quality == guess && !guessed.isEmpty())
            proof.jpeg = std::move(guessed);
    } else {
        full = jpegData(image, 1.0);
        if (full.isEmpty())
            return std::nullopt;
        proof.quality = useProofQuality ? jpegCompressionQualityForSize(full.size(), true) : 1.0;
    }
    // Has to be read before the next step, which may move the bytes out of `full`.
    proof.originalSizeKB = double(full.size()) / 1024.0;
    // Still empty for a small picture, a wrong guess or quality 1.0. In the last case the measured
    // bytes are reused instead of encoding the picture again.
    if (proof.jpeg.isEmpty())
        proof.jpeg = proof.quality >= 1.0 ? std::move(full) : jpegData(image, proof.quality);
    if (proof.jpeg.isEmpty())
        return std::nullopt;
    proof.dataUri = imageProofDataUri(proof.jpeg);
    return proof;
}

void prepareImageProofInBackground(const QImage &image, bool useProofQuality, const QObject *context,
    std::function<void(std::optional<ImageProof>)> completion)
{
    QPointer<const QObject> guard(context);
    const bool guarded = context != nullptr;
    // Follows the same guard and shared-pointer scheme as fileProofDataUriInBackground(). The
    // captured image shares its pixels with the caller's until one of them changes.
    Background::pool().start([image, useProofQuality, guard, guarded, completion = std::move(completion)]() mutable {
        auto proof = std::make_shared<std::optional<ImageProof>>(prepareImageProof(image, useProofQuality));
        MainQueue::async([proof, guard, guarded, completion = std::move(completion)] {
            if (guarded && !guard)
                return;
            completion(std::move(*proof));
        });
    });
}

// --- SVG and GIF ---------------------------------------------------------------

QImage renderSvg(const QByteArray &svg, const QSize &pixelSize, Qt::AspectRatioMode mode)
{
    if (pixelSize.isEmpty())
        return {};
    // Filtering has to precede the renderer, which gets only the filtered bytes. Unreadable XML
    // ends here with a null image.
    const std::optional<QByteArray> document = withoutExternalImages(svg);
    if (!document)
        return {};
    QSvgRenderer renderer(*document);
    if (!renderer.isValid())
        return {};
    renderer.setAspectRatioMode(mode);
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds arbitrary memory, and the drawing need not cover all of it, for instance
    // when the aspect ratio is kept, so it is cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

// The length of one pass, without repeats. Negative delays count as zero: 100, -1 and 50 give 150.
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
        // A null frame means either the end or a frame that cannot be read. In both cases the
        // frames collected so far are kept, so damaged data can yield a shortened animation.
        if (frame.isNull())
            break;
        // Kept as long as the hint shows.
        animation.frames.append(GifFrame { MappedImage::adopted(frame), reader.nextImageDelay() });
    }
    // Without frames the count is -1, the same value as for endless repetition, so callers have to
    // check isEmpty() first.
    animation.loopCount = animation.frames.isEmpty() ? -1 : reader.loopCount();
    return animation;
}
} // namespace

GifAnimation loadGif(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    // QBuffer needs a pointer to a non-const array. The copy shares its bytes with `data`, and it
    // is declared before the buffer and the reader so that it outlives both.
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
