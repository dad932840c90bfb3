#pragma once

#include "NimbraPro/platform/MappedImage.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace NimbraPro {

// The camera picture as the capture screen uses it: fitted into the view (aspect fit, at the
// view's top left) at `scale` pixels per point. Rather than drawing the whole fitted picture
// for every frame, the parts the screen needs are cut from the camera's own pixels and only
// the cut is scaled, which gives the same pixels in the same place. Pure; any thread.
class FittedCameraFrame
{
public:
    FittedCameraFrame(const QImage &camera, const QSizeF &view, double scale);

    bool isNull() const { return m_fittedPixels.isEmpty(); }
    // Pixel size of the whole fitted picture (ImageTools::resizedToFit of the camera frame).
    QSize fittedPixels() const { return m_fittedPixels; }
    double scale() const { return m_scale; }

    // The whole fitted picture, at the scale's device pixel ratio.
    QImage fitted() const;
    // The pixels of `pixelRect` of the fitted picture, clipped to it, at device pixel ratio 1;
    // null when nothing is left.
    QImage pixels(const QRect &pixelRect) const;
    // What ImageTools::croppedToPoints gives for `region` (points) of the fitted picture:
    // inside it, the pixels cut out at scale 1; otherwise a drawing of the region's size at
    // the scale, transparent where the region leaves the picture. Null for an empty region.
    // An enlarged cut is drawn into `canvas` when one is given (the same pixels).
    QImage croppedToPoints(const QRectF &region, MappedImage::Canvas *canvas = nullptr) const;

private:
    // Whether the fitted picture is the camera's enlarged on both sides, from a camera format
    // scaled as it is.
    bool enlarged() const;
    // The fitted pixels of `area` (within the picture) of an enlargement, in `format`.
    QImage drawnEnlarged(const QRect &area, QImage::Format format, MappedImage::Canvas *canvas) const;
    // The fitted pixels of `area` (clipped to the picture), made from the camera pixels under it.
    QImage scaledPiece(const QRect &area, MappedImage::Canvas *canvas = nullptr) const;

    QImage m_camera;
    QSize m_fittedPixels;
    double m_scale = 1;
};

} // namespace NimbraPro
