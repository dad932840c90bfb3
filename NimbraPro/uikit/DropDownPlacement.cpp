/*
 * Computes the list's rectangle from a snapshot of window, anchor, offsets, rows and keyboard,
 * without touching a widget itself. Each side function gives a position, a width and the height
 * that does not fit. computeDropDownPlacement() picks a side, widens it to the rows, pushes it
 * inside the right edge and decides whether enough remains to show.
 */
#include "DropDownPlacement.h"

#include <cmath>

namespace NimbraPro {

namespace {

double widest(const DropDownPlacementInput &input)
{
    return input.widestRowWidth ? input.widestRowWidth() : 0;
}

} // namespace

DropDownSidePlacement dropDownPlacementBelow(const DropDownPlacementInput &input, const DropDownWindowGeometry &window)
{
    const double tableHeight = input.tableHeight();
    double width = 0;
    if (input.width)
        width = *input.width;
    else
        width = (input.anchor ? input.anchor->boundsWidth : widest(input)) - input.bottomOffset.x();

    QPointF base;
    if (input.anchor && input.anchor->frameInWindow)
        base = input.anchor->frameInWindow->topLeft();
    else
        base = QPointF(window.frame.center().x() - width / 2, window.frame.center().y() - tableHeight / 2);

    const double x = base.x() + input.bottomOffset.x();
    const double y = base.y() + input.bottomOffset.y();
    const double maxY = y + tableHeight;

    double offscreenHeight = 0;
    const double keyboardLimit = input.keyboardFrame.top() - dropDownEdgeMargin;
    // The keyboard's frame must be in the window's coordinates. If the list ends above the
    // keyboard's limit, the window's bottom limit still applies.
    if (input.keyboardVisible && maxY > keyboardLimit) {
        offscreenHeight = std::abs(maxY - keyboardLimit);
    } else {
        // With the bottom at 800 and no extra offset the limit is 780, so a list ending at 900
        // hides 120.
        const double limit = window.bounds.bottom() - dropDownEdgeMargin - input.offsetFromWindowBottom;
        offscreenHeight = maxY > limit ? std::abs(maxY - limit) : 0;
    }
    return { x, y, width, offscreenHeight };
}

DropDownSidePlacement dropDownPlacementAbove(const DropDownPlacementInput &input, const DropDownWindowGeometry &window)
{
    const double tableHeight = input.tableHeight();
    double anchorMinX = 0;
    double anchorMaxY = 0;
    if (input.anchor && input.anchor->frameInWindow) {
        anchorMinX = input.anchor->frameInWindow->left();
        anchorMaxY = input.anchor->frameInWindow->bottom();
    }
    double width = 0;
    if (input.width)
        width = *input.width;
    else
        width = (input.anchor ? input.anchor->boundsWidth : widest(input)) - input.topOffset.x();

    // Measured from the anchor's bottom edge, so clearing an anchor 40 high takes a top offset of
    // -40. With the bottom at 300 and a table of 300, y is -40; the limit of 20 cuts off 60 and
    // the lower edge stays at 260.
    double y = anchorMaxY + input.topOffset.y() - tableHeight;
    const double limit = window.bounds.top() + dropDownEdgeMargin;
    double offscreenHeight = 0;
    if (y < limit) {
        offscreenHeight = std::abs(y - limit);
        y = limit;
    }
    return { anchorMinX + input.topOffset.x(), y, width, offscreenHeight };
}

DropDownPlacement computeDropDownPlacement(DropDownPlacementInput &input)
{
    if (!input.window)
        return {};
    const DropDownWindowGeometry &window = *input.window;

    if (input.anchor && input.anchor->isBarButtonItem && input.anchor->frame.left() > window.frame.center().x()) {
        const double width = input.width ? *input.width : widest(input);
        // Must precede the side functions, which read this offset. An item 40 wide and rows 200
        // wide give -160: the list starts 160 left of the item, and the width becomes 40 + 160 =
        // 200.
        input.bottomOffset = QPointF(input.anchor->frame.width() - width, 0);
    }

    DropDownSidePlacement side;
    if (!input.anchor) {
        side = dropDownPlacementBelow(input, window);
    } else {
        switch (input.direction) {
        case DropDownDirection::bottom:
            side = dropDownPlacementBelow(input, window);
            break;
        case DropDownDirection::top:
            side = dropDownPlacementAbove(input, window);
            break;
        case DropDownDirection::any:
            side = dropDownPlacementBelow(input, window);
            if (side.offscreenHeight > 0) {
                const DropDownSidePlacement above = dropDownPlacementAbove(input, window);
                // On a tie the list stays below.
                if (above.offscreenHeight < side.offscreenHeight)
                    side = above;
            }
            break;
        }
    }

    // Done before the right-edge test, because widening can push the list over that edge.
    if (!input.width) {
        const double rows = widest(input);
        if (rows > side.width)
            side.width = rows;
    }

    const double rightEdge = window.bounds.right();
    if (side.x + side.width > rightEdge) {
        side.x = rightEdge - side.width;
        // In a window 400 wide, a list 450 wide gets x -50, so it is cut to 400 and starts at 0.
        if (side.x <= 0) {
            side.width += side.x;
            side.x = 0;
        }
    }

    DropDownPlacement placement;
    placement.x = side.x;
    placement.y = side.y;
    placement.width = side.width;
    placement.offscreenHeight = side.offscreenHeight;
    placement.visibleHeight = input.tableHeight() - side.offscreenHeight;
    // With a row height of 44, a visible height of 30 is refused, and so is an empty list with its
    // height of 0.
    placement.canBeDisplayed = placement.visibleHeight >= input.rowHeight;
    return placement;
}

} // namespace NimbraPro
