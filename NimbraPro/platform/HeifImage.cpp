/*
 * Reads the size of HEIF pictures and decodes them through libheif, or refuses everything when
 * built without it. declaredSize() and decode() both open the file with primaryHandle(), which
 * works directly on the caller's bytes. decode() holds the declared size against the caller's
 * limits before it decodes, then hands the decoded plane to a QImage that releases it.
 */
#include "HeifImage.h"

#ifdef NIMBRA_HAS_HEIF
#include <libheif/heif.h>
#endif

#include <memory>

namespace NimbraPro::HeifImage {

#ifdef NIMBRA_HAS_HEIF

bool isAvailable()
{
    return true;
}

bool canDecode(const QByteArray &bytes)
{
    // Only the first 64 bytes at most are examined, and only a definite yes counts; a type libheif
    // is unsure of is refused.
    return bytes.size() >= 12
        && heif_check_filetype(
               reinterpret_cast<const uint8_t *>(bytes.constData()), int(std::min<qsizetype>(bytes.size(), 64)))
        == heif_filetype_yes_supported;
}

namespace {

using Context = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using Handle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;

// Both sides are refused past this by libheif itself, before it reads any picture data.
constexpr int LibraryMaxSide = 16383;

Handle primaryHandle(const QByteArray &bytes, Context &context, bool *overLimit = nullptr)
{
    Handle none(nullptr, heif_image_handle_release);
    if (!canDecode(bytes) || !context)
        return none;
    // Has to be set before the read below, which is where an oversized picture is turned down.
    heif_context_set_maximum_image_size_limit(context.get(), LibraryMaxSide);
    // The context refers to `bytes` instead of copying them, so the array must stay alive and
    // unchanged for as long as the context and its handle are used.
    const heif_error read
        = heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr);
    if (read.code != heif_error_Ok) {
        // Written only when the read fails; declaredSize() sets it to false beforehand to cover
        // the other ways out.
        if (overLimit)
            *overLimit = read.subcode == heif_suberror_Security_limit_exceeded;
        return none;
    }
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return none;
    return Handle(rawHandle, heif_image_handle_release);
}

void releaseImage(void *image)
{
    heif_image_release(static_cast<heif_image *>(image));
}

} // namespace

QSize declaredSize(const QByteArray &bytes, bool *overLimit)
{
    if (overLimit)
        *overLimit = false;
    // Declared before the handle, so it is freed after it.
    Context context(heif_context_alloc(), heif_context_free);
    const Handle handle = primaryHandle(bytes, context, overLimit);
    if (!handle)
        return QSize();
    const QSize size(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    return size.width() > 0 && size.height() > 0 ? size : QSize();
}

QImage decode(const QByteArray &bytes, qint64 maxPixels, int maxSide)
{
    Context context(heif_context_alloc(), heif_context_free);
    const Handle handle = primaryHandle(bytes, context);
    if (!handle)
        return QImage();
    const qint64 declaredWidth = heif_image_handle_get_width(handle.get());
    const qint64 declaredHeight = heif_image_handle_get_height(handle.get());
    // With maxPixels at 40,000,000 and maxSide at 10,000, a picture of 8000 by 6000 passes both
    // side checks but has 48,000,000 pixels and is refused. The 64-bit sides keep the product from
    // overflowing.
    if (declaredWidth <= 0 || declaredHeight <= 0 || declaredWidth > maxSide || declaredHeight > maxSide
        || declaredWidth * declaredHeight > maxPixels)
        return QImage();
    heif_image *rawImage = nullptr;
    // libheif applies the file's rotation and mirroring while decoding.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        != heif_error_Ok)
        return QImage();
    // The QImage must describe the decoded plane, so the size is asked for again here and the
    // pixel limit tested once more.
    const int width = heif_image_get_width(rawImage, heif_channel_interleaved);
    const int height = heif_image_get_height(rawImage, heif_channel_interleaved);
    int stride = 0;
    // As the plane is const, QImage copies the pixels before a first write. Rows may be padded,
    // hence the stride.
    const uint8_t *plane = heif_image_get_plane_readonly(rawImage, heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0 || qint64(width) * height > maxPixels) {
        // No QImage owns the decoded image yet, so it is released by hand.
        heif_image_release(rawImage);
        return QImage();
    }
    // The decoded plane itself, released with the last copy of the image: no second copy of
    // a large picture.
    return QImage(plane, width, height, stride, QImage::Format_RGBA8888, releaseImage, rawImage);
}

#else

bool isAvailable()
{
    return false;
}

bool canDecode(const QByteArray &)
{
    return false;
}

QSize declaredSize(const QByteArray &, bool *overLimit)
{
    if (overLimit)
        *overLimit = false;
    return QSize();
}

QImage decode(const QByteArray &, qint64, int)
{
    return QImage();
}

#endif

} // namespace NimbraPro::HeifImage
