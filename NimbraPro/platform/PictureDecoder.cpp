#include "PictureDecoder.h"

#include "HeifImage.h"
#include "MappedImage.h"
#include "PrivateFileStore.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace NimbraPro::PictureDecoder {

namespace {

Picture refused(Failure why, const QSize &size = QSize())
{
    Picture picture;
    picture.failure = why;
    picture.size = size;
    return picture;
}

bool acceptedFormat(const QByteArray &format, Formats formats)
{
    if (formats == Formats::any)
        return !format.isEmpty();
    return format == "jpeg" || format == "png";
}

// A JPEG cut short still decodes, grey where the data ends; its last scan must be closed by
// the end-of-image marker. Inside a scan 0xFF is always followed by 0x00 or a restart marker,
// so the last start-of-scan marker is the last scan's. Both markers are looked for from the
// ends they lie near, so a whole file is not read twice over for them.
bool jpegIsComplete(const QByteArray &bytes)
{
    const QByteArrayView startOfScan("\xFF\xDA", 2);
    const qsizetype end = bytes.lastIndexOf(QByteArrayView("\xFF\xD9", 2));
    if (end < 0)
        return false;
    // No scan starts after the last end marker, and one starts before it.
    return bytes.indexOf(startOfScan, end + 2) < 0 && bytes.indexOf(startOfScan) >= 0;
}

// What the decoded picture takes, by the pixel format its header announces. A reader that
// announces none is taken at the widest format Qt decodes to (four 32-bit floats).
qint64 decodedBytes(const QSize &size, QImage::Format format)
{
    const int bits = format == QImage::Format_Invalid ? 128 : QImage::toPixelFormat(format).bitsPerPixel();
    return (qint64(size.width()) * size.height() * std::max(bits, 8) + 7) / 8;
}

bool transposed(QImageIOHandler::Transformations transformation)
{
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

struct Header
{
    Failure failure = Failure::unreadable;
    QSize upright; // as shown
    QSize stored; // as the pixels lie in the file
    bool heif = false;
};

// `reader` reads from `buffer`, which reads from `bytes`; all three outlive the header.
Header readHeader(const QByteArray &bytes, QImageReader &reader, Formats formats)
{
    Header header;
    if (bytes.isEmpty())
        return header;
    if (bytes.size() > MaxFileBytes) {
        header.failure = Failure::tooLarge;
        return header;
    }
    if (HeifImage::canDecode(bytes)) {
        header.heif = true;
        bool overLimit = false;
        header.upright = header.stored = HeifImage::declaredSize(bytes, &overLimit);
        if (!header.upright.isValid()) {
            header.failure = overLimit ? Failure::tooLarge : Failure::unreadable;
            return header;
        }
        header.failure = withinLimits(header.upright) ? Failure::none : Failure::tooLarge;
        return header;
    }
    // The size is checked against the kit's own limits below, before anything is decoded.
    // QImageReader's allocation limit is the process's (static), so it stays the host's.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (!acceptedFormat(format, formats))
        return header;
    header.stored = reader.size();
    if (!header.stored.isValid() || header.stored.isEmpty())
        return header;
    header.upright = transposed(reader.transformation()) ? header.stored.transposed() : header.stored;
    if (!withinLimits(header.stored) || decodedBytes(header.stored, reader.imageFormat()) > MaxDecodedBytes) {
        header.failure = Failure::tooLarge;
        return header;
    }
    if (format == "jpeg" && !jpegIsComplete(bytes))
        return header;
    header.failure = Failure::none;
    return header;
}

} // namespace

bool withinLimits(const QSize &size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= MaxSide && size.height() <= MaxSide
        && qint64(size.width()) * size.height() <= MaxPixels;
}

QSize fittedSize(const QSize &size, const QSize &box)
{
    if (!box.isValid() || box.isEmpty() || size.isEmpty()
        || (size.width() <= box.width() && size.height() <= box.height()))
        return size;
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

Picture inspect(const QByteArray &bytes, Formats formats)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const Header header = readHeader(bytes, reader, formats);
    return refused(header.failure, header.upright);
}

Picture decode(const QByteArray &bytes, const QSize &fitInto, Formats formats)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const Header header = readHeader(bytes, reader, formats);
    if (header.failure != Failure::none)
        return refused(header.failure, header.upright);

    const QSize shown = fittedSize(header.upright, fitInto);
    QImage image;
    if (header.heif) {
        image = HeifImage::decode(bytes, MaxPixels, MaxSide);
        if (!image.isNull() && image.size() != shown)
            image = image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        reader.setAutoTransform(true); // honour the camera's orientation tag
        // The reader scales before it turns the picture upright.
        if (shown != header.upright) {
            reader.setScaledSize(header.upright == header.stored ? shown : shown.transposed());
        } else {
            // Read at its stored size, a picture is read into the one it is given when that has
            // the size and format the reader announces: mapped memory, so that the decoded
            // picture is never a block of the allocator's, which would stay with the host.
            image = MappedImage::create(header.stored, reader.imageFormat());
        }
        if (!reader.read(&image))
            image = QImage();
    }
    if (image.isNull())
        return refused(Failure::unreadable, header.upright);
    Picture picture;
    picture.image = MappedImage::adopted(image);
    picture.failure = Failure::none;
    picture.size = header.upright;
    return picture;
}

Picture decodeStoreFile(const QString &path, const QSize &fitInto, Formats formats)
{
    PrivateFileStore &store = PrivateFileStore::shared();
    if (path.isEmpty() || !store.owns(path))
        return refused(Failure::unreadable);
    if (QFileInfo(path).size() > MaxFileBytes)
        return refused(Failure::tooLarge);
    const std::optional<QByteArray> bytes = store.readFile(path);
    if (!bytes)
        return refused(Failure::unreadable);
    return decode(*bytes, fitInto, formats);
}

} // namespace NimbraPro::PictureDecoder
