#pragma once

#include "NimbraPro/platform/DeviceProfile.h"

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace NimbraPro {

// The two traits the capture window depends on: a bottom safe-area inset, and a tablet.
struct ScreenTraits
{
    bool bottomInset = true;
    bool tablet = false;

    static ScreenTraits of(const DeviceProfile &profile) { return { profile.bottomInset > 0, profile.isTablet }; }
    static ScreenTraits current() { return of(DeviceProfile::current()); }
};

// Where the capture window sits on the screen, in points. `view` is the capture screen's
// root view frame; `captured` is the window as the screen keeps it (moved up by 50 points
// with a bottom inset). Every function is pure.
class ScreenDimension
{
public:
    static double faceOvalHorizontalInset(const QRectF &view, ScreenTraits traits = ScreenTraits::current());
    static double faceOvalWidth(const QRectF &view, ScreenTraits traits = ScreenTraits::current());
    static double secondaryOvalHorizontalInset(const QRectF &view, ScreenTraits traits = ScreenTraits::current());
    static double secondaryOvalWidth(const QRectF &view, ScreenTraits traits = ScreenTraits::current());

    // The region of the fitted camera frame sent as an auto-capture frame for a document.
    static QRectF documentFrameRect(
        const QRectF &captured, const QRectF &view, ScreenTraits traits = ScreenTraits::current());
    // The region sent for a face: the oval widened (or moved down, with a bottom inset).
    // A non-finite or out-of-range oval gives none.
    static std::optional<QRectF> expandedOvalRect(const QRectF &oval, ScreenTraits traits = ScreenTraits::current());
    static QRectF documentHintRect(const QRectF &rect, ScreenTraits traits = ScreenTraits::current());
    static QRectF notchAdjustedRect(const QRectF &rect, ScreenTraits traits = ScreenTraits::current());
    static QRectF documentCropRect(
        const QRectF &captured, const QRectF &view, ScreenTraits traits = ScreenTraits::current());
};

namespace CaptureGeometry {

constexpr double windowCornerRadius = 26;
constexpr double ovalAnimationSeconds = 1.0;

// The document window: centred, H × 0.45 high for a passport and H × 0.41 otherwise.
QRectF documentWindowRect(const QRectF &view, bool passport, ScreenTraits traits = ScreenTraits::current());
// The small oval (face photos) and the large oval (videos, and after the oval grows).
QRectF smallOvalRect(const QRectF &view, ScreenTraits traits = ScreenTraits::current());
QRectF largeOvalRect(const QRectF &view, ScreenTraits traits = ScreenTraits::current());

// The rectangles a drawn window leaves for the rest of the screen.
struct WindowRects
{
    QRectF window; // as drawn
    std::optional<QRectF> captured; // capturedRect
    std::optional<QRectF> buffered; // bufferedRect
};
WindowRects documentWindow(const QRectF &view, bool passport, ScreenTraits traits = ScreenTraits::current());
WindowRects ovalWindow(const QRectF &view, const QRectF &oval, ScreenTraits traits = ScreenTraits::current());

// The crop of the current frame to the window, normalised by the view (0..1 in both
// directions); none without a captured rect or for a view without area.
std::optional<QRectF> normalizedCropRect(
    const std::optional<QRectF> &captured, const QRectF &view, ScreenTraits traits = ScreenTraits::current());
// `normalized` applied to an image of `pointSize` at `scale` pixels per point: the pixel rect
// to cut, clipped to the image; empty when nothing is left or a value is not finite.
QRect pixelCropRect(const QRectF &normalized, const QSizeF &pointSize, double scale);

// The dimming overlay: the whole view with the window cut out (odd-even fill).
QPainterPath overlayMaskPath(const QRectF &view, const QPainterPath &hole);
QPainterPath documentHolePath(const QRectF &window);
QPainterPath ovalPath(const QRectF &oval);
// The bracket border: `bounds` inset by half the line width, rounded by `radius`.
QPainterPath bracketBorderPath(const QRectF &bounds, double lineWidth = 5, double radius = 24);

// Ease-in-ease-out progress (0..1) of an animation `elapsed` seconds into `duration`.
double easeInEaseOut(double elapsed, double duration = ovalAnimationSeconds);
// The oval between two sizes at that progress.
QRectF interpolatedRect(const QRectF &from, const QRectF &to, double progress);

} // namespace CaptureGeometry

} // namespace NimbraPro
