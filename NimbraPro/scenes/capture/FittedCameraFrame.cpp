#include "FittedCameraFrame.h"

#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/MappedImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace NimbraPro {

namespace {
// The camera formats enlarged as they are: four bytes a pixel, each channel filtered alike.
bool scalable(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

// Vectors the compiler maps on the processor's (SSE2, NEON), or on plain code elsewhere.
typedef std::uint8_t Bytes8 __attribute__((vector_size(8)));
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef std::uint16_t Lanes8 __attribute__((vector_size(16)));
typedef std::uint16_t Lanes16 __attribute__((vector_size(32)));

// One axis of a bilinear enlargement: for each enlarged pixel, the source pixel before it
// (the next one is the other it lies between) and the next one's weight of 256, pixel centres
// mapped on each other as Qt's smooth scaling maps them, held at the edges. Needs two source
// pixels at least.
struct Taps
{
    std::vector<int> first;
    std::vector<std::uint16_t> weight;
};

Taps taps(int from, int count, int source, int enlarged)
{
    Taps made;
    made.first.reserve(size_t(count));
    made.weight.reserve(size_t(count));
    for (qint64 index = from; index < from + count; ++index) {
        // (index + 1/2) * source / enlarged - 1/2, in 256ths of a source pixel, within the source.
        const qint64 at = std::clamp<qint64>(
            (2 * index + 1) * source * 256 / (2 * qint64(enlarged)) - 128, 0, qint64(source - 1) * 256);
        const int first = int(std::min<qint64>(at >> 8, source - 2));
        made.first.push_back(first);
        made.weight.push_back(std::uint16_t(at - qint64(first) * 256));
    }
    return made;
}

// Each column's two weights as a vector that mixes the two pixels read as one: the first's
// for its four channels, then the second's.
std::vector<Lanes8> pairWeights(const Taps &columns)
{
    std::vector<Lanes8> made;
    made.reserve(columns.weight.size());
    for (const std::uint16_t take : columns.weight) {
        const std::uint16_t keep = 256 - take;
        made.push_back(Lanes8 { keep, keep, keep, keep, take, take, take, take });
    }
    return made;
}

// A row of the camera enlarged across, each pixel mixed from the two it lies between (read as
// one vector): four bytes a pixel as the camera's, or, `packed`, three (red, green, blue), the
// fourth byte written past each pixel overwritten by the next one's.
template<bool packed> void across(const uchar *line, const int *first, const Lanes8 *weights, size_t count, uchar *into)
{
    for (size_t index = 0; index < count; ++index) {
        Bytes8 two;
        std::memcpy(&two, line + 4 * qsizetype(first[index]), sizeof two);
        const Lanes8 products = __builtin_convertvector(two, Lanes8) * weights[index];
        Lanes8 pixel = (products + __builtin_shufflevector(products, products, 4, 5, 6, 7, 0, 1, 2, 3) + 128) >> 8;
        if constexpr (packed)
            pixel = __builtin_shufflevector(pixel, pixel, 2, 1, 0, 3, 4, 5, 6, 7);
        const Bytes8 bytes = __builtin_convertvector(pixel, Bytes8);
        std::memcpy(into + (packed ? 3 : 4) * index, &bytes, 4);
    }
}

// Two rows mixed down, byte by byte, by `weight` of 256 (the second's), sixteen bytes at a time.
void down(const uchar *first, const uchar *second, std::uint16_t weight, qsizetype bytes, uchar *into)
{
    const std::uint16_t keep = 256 - weight;
    qsizetype at = 0;
    for (; at + 16 <= bytes; at += 16) {
        Bytes16 top;
        Bytes16 bottom;
        std::memcpy(&top, first + at, sizeof top);
        std::memcpy(&bottom, second + at, sizeof bottom);
        const Lanes16 sum
            = __builtin_convertvector(top, Lanes16) * keep + __builtin_convertvector(bottom, Lanes16) * weight + 128;
        const Bytes16 mixed = __builtin_convertvector(sum >> 8, Bytes16);
        std::memcpy(into + at, &mixed, sizeof mixed);
    }
    for (; at < bytes; ++at)
        into[at] = uchar((first[at] * keep + second[at] * weight + 128) >> 8);
}
} // namespace

FittedCameraFrame::FittedCameraFrame(const QImage &camera, const QSizeF &view, double scale)
    : m_camera(camera)
    , m_scale(scale)
{
    if (camera.isNull() || !(scale > 0) || !std::isfinite(scale))
        return;
    const QSizeF points = ImageTools::aspectFitSize(QSizeF(camera.size()) / camera.devicePixelRatio(), view);
    if (!(points.width() > 0) || !(points.height() > 0))
        return;
    // As ImageTools::resized rounds the picture's size.
    m_fittedPixels = QSize(
        std::max(1, int(std::lround(points.width() * scale))), std::max(1, int(std::lround(points.height() * scale))));
}

QImage FittedCameraFrame::fitted() const
{
    if (isNull())
        return {};
    // An enlargement is drawn straight into mapped memory, in the camera's format as scaling
    // keeps it: the screen's whole picture in a block of the allocator's, even for a moment,
    // would stay with the host as free memory of its arenas.
    QImage result = enlarged()
        ? drawnEnlarged(QRect(QPoint(0, 0), m_fittedPixels), m_camera.format(), nullptr)
        : MappedImage::adopted(m_camera.scaled(m_fittedPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (result.isNull())
        return {};
    result.setDevicePixelRatio(m_scale);
    return result;
}

bool FittedCameraFrame::enlarged() const
{
    return scalable(m_camera.format()) && m_camera.width() >= 2 && m_camera.height() >= 2
        && m_camera.width() <= m_fittedPixels.width() && m_camera.height() <= m_fittedPixels.height();
}

QImage FittedCameraFrame::drawnEnlarged(const QRect &area, QImage::Format format, MappedImage::Canvas *canvas) const
{
    // Enlarged (a phone's screen has more pixels than its camera frame): the area made straight
    // from the camera with bilinear filtering, which is what an enlargement is made with, and
    // only the area's own pixels, the same as the whole picture's there. Each camera row under
    // it is enlarged across once, and each row of the area mixed from the two it lies between:
    // a fraction of what Qt's painter takes (whose drawing into three bytes a pixel is not
    // vectorised, and which hands a large drawing to its own threads). Drawn into the canvas's
    // own picture.
    QImage made;
    QImage &result = canvas ? canvas->picture(area.size(), format) : (made = MappedImage::create(area.size(), format));
    if (result.isNull())
        return {};
    const bool packed = result.depth() == 24;
    const Taps columns = taps(area.x(), area.width(), m_camera.width(), m_fittedPixels.width());
    const Taps rows = taps(area.y(), area.height(), m_camera.height(), m_fittedPixels.height());
    const std::vector<Lanes8> weights = pairWeights(columns);
    // Two camera rows enlarged across, which they are, each with room for the byte written past
    // the last pixel of a packed row.
    const qsizetype rowBytes = qsizetype(area.width()) * (packed ? 3 : 4);
    std::vector<uchar> held(size_t(2 * (rowBytes + 1)));
    int heldRows[2] = { -1, -1 };
    const auto enlargedRow = [&](int row, int keep) -> const uchar * {
        for (int slot = 0; slot < 2; ++slot) {
            if (heldRows[slot] == row)
                return held.data() + slot * (rowBytes + 1);
        }
        const int slot = heldRows[0] == keep ? 1 : 0;
        heldRows[slot] = row;
        uchar *into = held.data() + slot * (rowBytes + 1);
        const uchar *line = m_camera.constScanLine(row);
        if (packed)
            across<true>(line, columns.first.data(), weights.data(), weights.size(), into);
        else
            across<false>(line, columns.first.data(), weights.data(), weights.size(), into);
        return into;
    };
    uchar *bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    for (int line = 0; line < area.height(); ++line) {
        const int first = rows.first[size_t(line)];
        const uchar *top = enlargedRow(first, -1);
        const uchar *bottom = enlargedRow(first + 1, first);
        down(top, bottom, rows.weight[size_t(line)], rowBytes, bits + line * stride);
    }
    return result;
}

QImage FittedCameraFrame::scaledPiece(const QRect &wanted, MappedImage::Canvas *canvas) const
{
    const QRect area = wanted.intersected(QRect(QPoint(0, 0), m_fittedPixels));
    if (isNull() || area.isEmpty())
        return {};
    if (m_camera.size() == m_fittedPixels)
        return MappedImage::adopted(m_camera.copy(area));
    if (enlarged()) {
        // Opaque frames in the layout the JPEG writer takes as it is.
        return drawnEnlarged(
            area, m_camera.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB888, canvas);
    }
    // Camera pixels per fitted pixel.
    const double sx = double(m_camera.width()) / m_fittedPixels.width();
    const double sy = double(m_camera.height()) / m_fittedPixels.height();
    // The camera pixels under the area, outward to whole pixels with room for the filter.
    const int margin = int(std::ceil(std::max(sx, sy))) + 1;
    const QRect source = QRectF(area.x() * sx, area.y() * sy, area.width() * sx, area.height() * sy)
                             .toAlignedRect()
                             .adjusted(-margin, -margin, margin, margin)
                             .intersected(m_camera.rect());
    // Those pixels at the fitted picture's size, and where they start in it.
    const QSize scaledSize(
        std::max(1, int(std::lround(source.width() / sx))), std::max(1, int(std::lround(source.height() / sy))));
    const QImage piece = m_camera.copy(source).scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPoint origin(int(std::lround(source.x() / sx)), int(std::lround(source.y() / sy)));
    QImage result = MappedImage::adopted(piece.copy(QRect(area.topLeft() - origin, area.size())));
    result.setDevicePixelRatio(1);
    return result;
}

QImage FittedCameraFrame::pixels(const QRect &pixelRect) const
{
    return scaledPiece(pixelRect);
}

QImage FittedCameraFrame::croppedToPoints(const QRectF &region, MappedImage::Canvas *canvas) const
{
    if (isNull() || !(region.width() > 0) || !(region.height() > 0))
        return {};
    const QRectF bounds(QPointF(0, 0), QSizeF(m_fittedPixels) / m_scale);
    if (bounds.contains(region))
        return scaledPiece(QRectF(region.topLeft() * m_scale, region.size() * m_scale).toRect(), canvas);
    // Partly outside the picture: a transparent drawing of the region's size.
    const QSize size(std::max(1, int(std::lround(region.width() * m_scale))),
        std::max(1, int(std::lround(region.height() * m_scale))));
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    const QPointF offset = region.topLeft() * m_scale; // where the drawing starts in the picture
    const QRect visible = QRectF(offset, QSizeF(size)).toAlignedRect();
    const QImage piece = scaledPiece(visible, canvas);
    if (!piece.isNull()) {
        QPainter painter(&drawn);
        const QRect placed = visible.intersected(QRect(QPoint(0, 0), m_fittedPixels));
        painter.drawImage(QPointF(placed.topLeft()) - offset, piece);
    }
    drawn.setDevicePixelRatio(m_scale);
    return drawn;
}

} // namespace NimbraPro
