#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The one way the kit turns a user's picture file (or a picture the service sends) into
// pixels. Every file is checked before anything is decoded: its size in bytes, its format
// (JPEG, PNG, HEIC/HEIF) and the pixel size and depth its header declares, against the limits
// below; only then is it decoded, when asked at the size the picture is shown. QImageReader's
// allocation limit is the process's, so it stays as the host set it (a host's lower limit may
// refuse a picture the kit would take: it reads as unreadable). A file that is refused yields
// no image and says why, so callers show their too-large or unreadable message and carry on.
// Any thread.
namespace NimbraPro::PictureDecoder {

// Larger than any photo a phone takes, far below what a crafted header can ask for.
inline constexpr qint64 MaxFileBytes = qint64(64) << 20;
// 30 million pixels: a 24 MP photo passes, an 8000 × 4000 picture does not.
inline constexpr qint64 MaxPixels = 30'000'000;
// Pictures taller or wider than this are refused whatever their area.
inline constexpr int MaxSide = 12'000;
// The most memory a decoded picture may take: the largest area at four bytes a pixel. A
// picture that decodes to more bytes a pixel (16 bits a channel, floating point) gets less area.
inline constexpr qint64 MaxDecodedBytes = MaxPixels * 4;

enum class Failure {
    none,
    tooLarge, // the file, or the picture it declares, is over the limits
    unreadable, // no picture of an accepted format, or damaged
};

struct Picture
{
    QImage image; // null unless failure is none
    Failure failure = Failure::unreadable;
    QSize size; // the upright pixel size the file declares (valid once the header was read)

    bool isNull() const { return image.isNull(); }
};

// Which formats are accepted: what the kit's pickers offer, or also the other picture
// formats Qt reads (for pictures the service sends, such as GIF descriptions).
enum class Formats { pickable, any };

// The header alone: the declared upright size and whether it is within the limits.
Picture inspect(const QByteArray &bytes, Formats formats = Formats::pickable);
// The picture, upright (orientation tags applied). With a valid `fitInto` it is decoded
// scaled down to fit in that many pixels (aspect kept, never enlarged).
Picture decode(const QByteArray &bytes, const QSize &fitInto = QSize(), Formats formats = Formats::pickable);
// The same for a file of the PrivateFileStore; its size is checked before it is read. Any
// other path is unreadable.
Picture decodeStoreFile(const QString &path, const QSize &fitInto = QSize(), Formats formats = Formats::pickable);

// Whether a declared size is within the limits.
bool withinLimits(const QSize &size);
// `size` scaled down to fit in `box` with its aspect kept (unchanged when it fits or the box
// is invalid).
QSize fittedSize(const QSize &size, const QSize &box);

} // namespace NimbraPro::PictureDecoder
