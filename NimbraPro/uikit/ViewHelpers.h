#pragma once

#include <QColor>
#include <QFlags>
#include <QPainterPath>
#include <QRectF>
#include <optional>

class QLabel;
class QLineEdit;
class QTextEdit;
class QWidget;

namespace NimbraPro {

enum class RectCorner {
    TopLeft = 1,
    TopRight = 2,
    BottomLeft = 4,
    BottomRight = 8,
};
Q_DECLARE_FLAGS(RectCorners, RectCorner)
Q_DECLARE_OPERATORS_FOR_FLAGS(RectCorners)
inline constexpr RectCorners allCorners
    = RectCorners(RectCorner::TopLeft) | RectCorner::TopRight | RectCorner::BottomLeft | RectCorner::BottomRight;

// The view's bounds for the helpers below: empty until the view has been given a size (by
// a layout or in code), as a view that has not been laid out yet.
QRectF laidOutBounds(const QWidget *view);

// Rounds the view's corners by `percent` of its shorter side (at most 50 %) and clips the
// view to them. Computed once from the bounds at the call.
void setCornerRadius(QWidget *view, double percent);

// A rectangle with only `corners` rounded (the radius is limited to half the shorter side).
QPainterPath roundedCornersPath(const QRectF &rect, RectCorners corners, double radius);
// Masks the view to its bounds at the call with `corners` rounded, replacing an earlier mask.
void roundCorners(QWidget *view, RectCorners corners, double radius);
// The same on a later turn of the main queue, with the bounds at that time.
void roundCornersOnMain(QWidget *view, RectCorners corners, double radius);
// roundCorners() now and again whenever the view's size changes: for a view that grows with
// what it shows after the call.
void roundCornersFollowingSize(QWidget *view, RectCorners corners, double radius);

// The view itself when it carries `tag`, else the first match depth first, in child order.
QWidget *findSubview(QWidget *view, int tag);

// On a later turn of the main queue: right-aligns the text for a right-to-left selected
// language, left-aligns it otherwise (absolute sides, whatever the layout direction).
void alignTextToLanguageDirection(QLabel *label);
void alignTextToLanguageDirection(QTextEdit *textView);
void alignTextToLanguageDirection(QLineEdit *textField);

// Gives the view's text (its palette's window text) `color`; no colour leaves it as it is.
void setWindowTextColour(QWidget *view, const std::optional<QColor> &color);
// The same for a view configured again and again (a table row): one whose text has the colour
// already is left alone.
void setWindowTextColourIfChanged(QWidget *view, const QColor &color);

// Keeps `cover` over the whole of `view` (its bounds, raised over the view's other children)
// each time the view is resized: the transparent button that is a composed row's tap target.
void keepCovering(QWidget *cover, QWidget *view);

// Gives the field's clear button its image (or the kit's "remove" image when it has none)
// drawn in `color`, and records the colour as the button's "tintColor" property. A field
// without a clear button is left as it is.
void setClearButtonTint(QLineEdit *textField, const QColor &color);

} // namespace NimbraPro
