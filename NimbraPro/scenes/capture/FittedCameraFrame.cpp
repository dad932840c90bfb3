#include "FittedCameraFrame.h"

#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/MappedImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace NimbraPro {

namespace {
// Qt's painter hands a drawing of more than about a hundred lines to its own threads. For a
// frame this size the hand-offs cost more than they save (no faster alone, and the main
// thread waits on them whenever the machine is busy), so enlargements are drawn in bands this
// high, each on the calling thread.
constexpr int BandRows = 64;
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
    const QImage::Format format = m_camera.format();
    const bool drawable = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied
        || format == QImage::Format_RGB888;
    QImage result = drawable && enlarged()
        ? drawnEnlarged(QRect(QPoint(0, 0), m_fittedPixels), format, nullptr)
        : MappedImage::adopted(m_camera.scaled(m_fittedPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    result.setDevicePixelRatio(m_scale);
    return result;
}

bool FittedCameraFrame::enlarged() const
{
    return m_camera.width() <= m_fittedPixels.width() && m_camera.height() <= m_fittedPixels.height();
}

QImage FittedCameraFrame::drawnEnlarged(const QRect &area, QImage::Format format, MappedImage::Canvas *canvas) const
{
    // Enlarged (a phone's screen has more pixels than its camera frame): the area drawn straight
    // from the camera with bilinear filtering, which is what an enlargement is made with; only
    // the area's own pixels are computed. Drawn into the canvas's own picture: a copy of it
    // would be copied again by the painter.
    QImage made;
    QImage &result = canvas ? canvas->picture(area.size(), format) : (made = MappedImage::create(area.size(), format));
    // The picture covers the whole area, which is drawn with the source's pixels as they are.
    if (result.hasAlphaChannel())
        result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRectF target(-area.x(), -area.y(), m_fittedPixels.width(), m_fittedPixels.height());
    for (int top = 0; top < result.height(); top += BandRows) {
        painter.setClipRect(QRect(0, top, result.width(), std::min(BandRows, result.height() - top)));
        painter.drawImage(target, m_camera);
    }
    painter.end();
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
