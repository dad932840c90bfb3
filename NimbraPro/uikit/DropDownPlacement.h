#pragma once

#include <QPointF>
#include <QRectF>
#include <functional>
#include <optional>

namespace NimbraPro {

// Which side of its anchor a drop-down list opens on.
enum class DropDownDirection {
    any, // below, or above when that hides less of the list
    top, // always above
    bottom, // always below
};

// The space a drop-down list keeps from the keyboard's top and from the window's top and
// bottom edges.
inline constexpr double dropDownEdgeMargin = 20;

// Where a drop-down list's table goes, in the coordinates of the list view, which covers the
// window.
struct DropDownPlacement
{
    double x = 0;
    double y = 0;
    double width = 0;
    double offscreenHeight = 0; // how much of the full table height does not fit
    double visibleHeight = 0; // the container's height
    bool canBeDisplayed = false; // room for at least one whole row

    friend bool operator==(const DropDownPlacement &, const DropDownPlacement &) = default;
};

// One side's placement before fitting.
struct DropDownSidePlacement
{
    double x = 0;
    double y = 0;
    double width = 0;
    double offscreenHeight = 0;

    friend bool operator==(const DropDownSidePlacement &, const DropDownSidePlacement &) = default;
};

struct DropDownWindowGeometry
{
    QRectF frame;
    QRectF bounds;
};

struct DropDownAnchorGeometry
{
    bool isBarButtonItem = false;
    QRectF frame; // the anchor view's frame in its superview
    double boundsWidth = 0; // the width of the anchor view's bounds
    std::optional<QRectF> frameInWindow; // absent when the view has no superview
};

// Everything the placement reads, as the list sees it at the moment of computing.
struct DropDownPlacementInput
{
    std::optional<DropDownWindowGeometry> window;
    std::optional<DropDownAnchorGeometry> anchor;
    DropDownDirection direction = DropDownDirection::any;
    QPointF topOffset;
    QPointF bottomOffset;
    double offsetFromWindowBottom = 0;
    std::optional<double> width;
    double rowHeight = 44;
    int rowCount = 0;
    // The widest measured row; asked only when needed.
    std::function<double()> widestRowWidth;
    bool keyboardVisible = false;
    QRectF keyboardFrame;

    double tableHeight() const { return rowCount * rowHeight; }
};

// The placement of a list. For a bar-item anchor in the right half of the window the list's
// bottom offset is rewritten (so the list ends at the item's right edge): `input.bottomOffset`
// then holds the new value, which the list stores.
DropDownPlacement computeDropDownPlacement(DropDownPlacementInput &input);

// The list below its anchor (or centred in the window without one), and above it.
DropDownSidePlacement dropDownPlacementBelow(const DropDownPlacementInput &input, const DropDownWindowGeometry &window);
DropDownSidePlacement dropDownPlacementAbove(const DropDownPlacementInput &input, const DropDownWindowGeometry &window);

} // namespace NimbraPro
