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
    return bytes.size() >= 12
        && heif_check_filetype(
               reinterpret_cast<const uint8_t *>(bytes.constData()), int(std::min<qsizetype>(bytes.size(), 64)))
        == heif_filetype_yes_supported;
}

QImage decode(const QByteArray &bytes)
{
    if (!canDecode(bytes))
        return QImage();
    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    if (!context)
        return QImage();
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr).code
        != heif_error_Ok)
        return QImage();
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return QImage();
    const std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(
        rawHandle, heif_image_handle_release);
    heif_image *rawImage = nullptr;
    // libheif applies the file's rotation and mirroring while decoding.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        != heif_error_Ok)
        return QImage();
    const std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0)
        return QImage();
    return QImage(plane, width, height, stride, QImage::Format_RGBA8888).copy();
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

QImage decode(const QByteArray &)
{
    return QImage();
}

#endif

} // namespace NimbraPro::HeifImage
