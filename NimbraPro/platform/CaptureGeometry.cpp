/*
 * Turns the size of a capture screen into the rectangles and painter paths its camera window
 * needs. A document window goes through documentWindow(), which derives the kept and the sent
 * rectangles from the drawn one; the kept rectangle then goes through normalizedCropRect() to
 * fractions of the view and through pixelCropRect() to image pixels. An oval takes a parallel path
 * through ovalWindow(), and grows by feeding easeInEaseOut() into interpolatedRect(). Nothing is
 * remembered between calls, so the same traits must be passed at each stage, or the 50-point
 * shifts will not cancel.
 */
#include "NimbraPro/platform/CaptureGeometry.h"

#include <QEasingCurve>
#include <algorithm>
#include <cmath>
#include <limits>

namespace NimbraPro {

namespace {

// Rejects a rectangle if even one of its four numbers is NaN or infinite; negative and zero sizes
// pass.
bool isFinite(const QRectF &rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height());
}

} // namespace

// Pairs with faceOvalWidth(): twice the inset plus the width makes the full view, as in 0.15 +
// 0.70 + 0.15 or 0.27 + 0.46 + 0.27. Change both together to keep the oval centred.
double ScreenDimension::faceOvalHorizontalInset(const QRectF &view, ScreenTraits traits)
{
    if (traits.tablet)
        return view.width() * 0.27;
    return view.width() * (traits.bottomInset ? 0.15 : 0.18);
}

double ScreenDimension::faceOvalWidth(const QRectF &view, ScreenTraits traits)
{
    if (traits.tablet)
        return view.width() * 0.46;
    return view.width() * (traits.bottomInset ? 0.70 : 0.64);
}

double ScreenDimension::secondaryOvalHorizontalInset(const QRectF &view, ScreenTraits traits)
{
    if (traits.tablet)
        return view.width() * 0.27;
    return view.width() * (traits.bottomInset ? 0.225 : 0.24);
}

// On a tablet the fractions equal those of faceOvalWidth(), so there the oval grows in height
// only.
double ScreenDimension::secondaryOvalWidth(const QRectF &view, ScreenTraits traits)
{
    if (traits.tablet)
        return view.width() * 0.46;
    return view.width() * (traits.bottomInset ? 0.55 : 0.49);
}

QRectF ScreenDimension::documentFrameRect(const QRectF &captured, const QRectF &view, ScreenTraits traits)
{
    if (!traits.bottomInset)
        return { view.left(), captured.top() - 10, view.width(), captured.height() };
    const double side = 0.09 * view.width();
    // In a view 800 high this is 36: the region starts 36 below the captured top and is 46.8
    // shorter, so it ends 10.8 above the captured bottom.
    const double top = 0.045 * view.height();
    return { view.left() + side, captured.top() + top, view.width() - 2 * side, captured.height() - 1.3 * top };
}

std::optional<QRectF> ScreenDimension::expandedOvalRect(const QRectF &oval, ScreenTraits traits)
{
    // The top is cut to a whole point first; a value that has no whole point has no region.
    const double top = oval.top();
    if (!isFinite(oval) || std::abs(top) > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    const double n = std::trunc(top);
    // The net move is 30 down with the size kept: a top of 100.7 becomes 130.
    if (traits.bottomInset)
        return QRectF(oval.left(), n - 20 + 50, oval.width(), oval.height());
    // Grows the oval by 25 on each side, then lifts it by 20: a top of 100.7 with a height of 300
    // gives 55 to 405.
    return QRectF(oval.left() - 25, n - 20 - 25, oval.width() + 50, oval.height() + 50);
}

QRectF ScreenDimension::documentHintRect(const QRectF &rect, ScreenTraits traits)
{
    return traits.bottomInset ? rect.translated(0, -50) : rect;
}

// Exact inverse of documentHintRect(); the two offsets must stay equal.
QRectF ScreenDimension::notchAdjustedRect(const QRectF &rect, ScreenTraits traits)
{
    return traits.bottomInset ? rect.translated(0, 50) : rect;
}

QRectF ScreenDimension::documentCropRect(const QRectF &captured, const QRectF &view, ScreenTraits traits)
{
    if (!traits.bottomInset)
        return { view.left(), captured.top() - 5, view.width(), captured.height() };
    const double side = 0.09 * view.width();
    return { view.left() + side, captured.top() - 10, view.width() - 2 * side, captured.height() };
}

namespace CaptureGeometry {

QRectF documentWindowRect(const QRectF &view, bool passport, ScreenTraits traits)
{
    const double width = view.width();
    const double height = view.height();
    const double h = height * (passport ? 0.45 : 0.41);
    const double x = width * (traits.tablet ? 0.15 : 0.02);
    const double w = width * (traits.tablet ? 0.7 : 0.96);
    // Half the window lies on either side of mid-height: a passport in an 800-high view is 360
    // high and starts at 220.
    return { x, height * 0.5 - 0.5 * h, w, h };
}

QRectF smallOvalRect(const QRectF &view, ScreenTraits traits)
{
    return { ScreenDimension::secondaryOvalHorizontalInset(view, traits), view.height() * (traits.tablet ? 0.3 : 0.325),
        ScreenDimension::secondaryOvalWidth(view, traits), view.height() * 0.35 };
}

// Off a tablet both ovals are centred at half the view height (0.25 + 0.25 here, 0.325 + 0.175 for
// the small one), so the oval grows about a fixed centre.
QRectF largeOvalRect(const QRectF &view, ScreenTraits traits)
{
    return { ScreenDimension::faceOvalHorizontalInset(view, traits), view.height() * (traits.tablet ? 0.2 : 0.25),
        ScreenDimension::faceOvalWidth(view, traits), view.height() * 0.5 };
}

WindowRects documentWindow(const QRectF &view, bool passport, ScreenTraits traits)
{
    WindowRects rects;
    rects.window = documentWindowRect(view, passport, traits);
    rects.captured = ScreenDimension::documentHintRect(rects.window, traits);
    // Built from the captured rectangle, not the drawn one, so captured must be set first.
    rects.buffered = ScreenDimension::documentFrameRect(*rects.captured, view, traits);
    return rects;
}

WindowRects ovalWindow(const QRectF &, const QRectF &oval, ScreenTraits traits)
{
    WindowRects rects;
    rects.window = oval;
    // Unlike a document, an oval is kept where it is drawn, with no 50-point shift. A non-finite
    // oval leaves captured empty.
    if (isFinite(oval))
        rects.captured = ovalPath(oval).boundingRect();
    rects.buffered = ScreenDimension::expandedOvalRect(oval, traits);
    return rects;
}

std::optional<QRectF> normalizedCropRect(const std::optional<QRectF> &captured, const QRectF &view, ScreenTraits traits)
{
    if (!captured || !isFinite(*captured) || !isFinite(view) || view.width() <= 0 || view.height() <= 0)
        return std::nullopt;
    const QRectF crop = ScreenDimension::documentCropRect(*captured, view, traits);
    // Takes back the shift made by documentHintRect(). In a 400 × 800 view with a bottom inset, a
    // passport window at 220 is captured at 170 and cropped at 160; 210 / 800 then gives 0.2625.
    // The result is not clamped to 0..1 here.
    const double y = traits.bottomInset ? crop.top() + 50 : crop.top();
    return QRectF(
        crop.left() / view.width(), y / view.height(), crop.width() / view.width(), crop.height() / view.height());
}

QRect pixelCropRect(const QRectF &normalized, const QSizeF &pointSize, double scale)
{
    if (!isFinite(normalized) || !std::isfinite(pointSize.width()) || !std::isfinite(pointSize.height())
        || !std::isfinite(scale) || scale <= 0)
        return {};
    const QRectF points(normalized.x() * pointSize.width(), normalized.y() * pointSize.height(),
        normalized.width() * pointSize.width(), normalized.height() * pointSize.height());
    const QRectF pixels(points.x() * scale, points.y() * scale, points.width() * scale, points.height() * scale);
    const QRectF image(0, 0, pointSize.width() * scale, pointSize.height() * scale);
    // Fractions outside 0..1 end here, as the cut is limited to the image.
    const QRectF inside = pixels.intersected(image);
    if (inside.isEmpty())
        return {};
    // Outward to whole pixels, as a bitmap is cut.
    const int left = int(std::floor(inside.left() + 1e-9));
    // The 1e-9 absorbs rounding noise: an edge computed as 419.9999999999 stays at 420 instead of
    // taking in one more pixel row. A real fraction still goes outward, so 10.3 to 20.2 becomes 10
    // to 21.
    const int top = int(std::floor(inside.top() + 1e-9));
    const int right = int(std::ceil(inside.right() - 1e-9));
    const int bottom = int(std::ceil(inside.bottom() - 1e-9));
    return QRect(left, top, right - left, bottom - top);
}

QPainterPath overlayMaskPath(const QRectF &view, const QPainterPath &hole)
{
    QPainterPath path;
    // Points inside both outlines count twice and stay clear. The hole must lie within the view
    // and use its top-left corner as origin; any part sticking out would be filled.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(0, 0, view.width(), view.height()));
    path.addPath(hole);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

// A non-finite window gives an empty path, and the mask made from it dims the whole view.
QPainterPath documentHolePath(const QRectF &window)
{
    QPainterPath path;
    if (isFinite(window))
        path.addRoundedRect(window, windowCornerRadius, windowCornerRadius);
    return path;
}

QPainterPath ovalPath(const QRectF &oval)
{
    QPainterPath path;
    if (isFinite(oval))
        path.addEllipse(oval);
    return path;
}

QPainterPath bracketBorderPath(const QRectF &bounds, double lineWidth, double radius)
{
    QPainterPath path;
    if (!isFinite(bounds) || !std::isfinite(lineWidth) || !std::isfinite(radius))
        return path;
    // A stroke is centred on its path, so a 5-wide line needs a 2.5 inset to stay inside the
    // bounds.
    const double half = lineWidth / 2;
    path.addRoundedRect(bounds.adjusted(half, half, -half, -half), radius, radius);
    return path;
}

double easeInEaseOut(double elapsed, double duration)
{
    // Unusable times count as finished, so an animation cannot hang on them or divide by zero.
    if (!std::isfinite(elapsed) || !std::isfinite(duration) || duration <= 0 || elapsed >= duration)
        return 1;
    if (elapsed <= 0)
        return 0;
    // The standard ease-in-ease-out timing curve: a cubic Bézier through (0.42, 0) and (0.58, 1).
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(elapsed / duration);
}

QRectF interpolatedRect(const QRectF &from, const QRectF &to, double progress)
{
    // Progress that is not finite lands on the final rectangle. Halfway, widths of 220 and 280
    // give 250.
    const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 1.0;
    auto mix = [p](double a, double b) { return a + (b - a) * p; };
    return { mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
        mix(from.height(), to.height()) };
}

} // namespace CaptureGeometry

} // namespace NimbraPro
