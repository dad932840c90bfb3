/*
 * Applies the drop-down's look to the layers and widgets that show it. Most setters store the
 * value, push it to the table or its container and then call reloadAllComponents. The container's
 * layer carries the shadow, while the table's layer carries the corner mask; the corner radius
 * goes to both. The mask is computed from the table's current rectangle and radius, so those have
 * to be set before applyMaskedCorners runs.
 */
#include "DropDown.h"

// The list's look: cell height, colours, corners, shadow, fonts.

namespace NimbraPro {

// --- Appearance -------------------------------------------------------------------

void DropDown::setCellHeight(double height)
{
    m_tableView->setRowHeight(height);
    m_cellHeight = height;
    reloadAllComponents();
}

void DropDown::setTableViewBackgroundColor(const QColor &color)
{
    m_tableViewBackgroundColor = color;
    m_tableView->setBackgroundColor(color);
    // The arrow takes the list's colour so that the two look like one shape; it is tinted only
    // when it has a position and exists.
    if (m_arrowIndicationX && m_arrowIndication)
        m_arrowIndication->setTintColor(color);
}

void DropDown::setDimmedBackgroundColor(const QColor &color)
{
    NimbraExtendedUIView::setBackgroundColor(color);
    m_dimmedBackgroundColor = color;
}

void DropDown::setSeparatorColor(const QColor &color)
{
    m_separatorColor = color;
    m_tableView->setSeparatorColor(color);
    reloadAllComponents();
}

void DropDown::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    m_tableViewContainer->layer()->setCornerRadius(radius);
    m_tableView->layer()->setCornerRadius(radius);
    applyMaskedCorners();
    reloadAllComponents();
}

// Rounds the corners like setCornerRadius but leaves m_cornerRadius as it was.
void DropDown::setupCornerRadius(double radius)
{
    m_tableViewContainer->layer()->setCornerRadius(radius);
    m_tableView->layer()->setCornerRadius(radius);
    applyMaskedCorners();
    reloadAllComponents();
}

void DropDown::setupMaskedCorners(RectCorners corners)
{
    m_maskedCorners = corners;
    applyMaskedCorners();
    reloadAllComponents();
}

void DropDown::applyMaskedCorners()
{
    ViewLayer *tableLayer = m_tableView->layer();
    if (m_maskedCorners == allCorners) {
        // With all corners rounded the layer's own corner radius is enough, so a mask left from an
        // earlier choice is removed.
        if (tableLayer->hasMask())
            tableLayer->clearMask();
        return;
    }
    // The path is fixed to the table's present size and does not follow a resize; this has to be
    // called again after one.
    tableLayer->setMask(roundedCornersPath(QRectF(m_tableView->rect()), m_maskedCorners, tableLayer->cornerRadius()));
}

void DropDown::setShadowColor(const QColor &color)
{
    m_shadowColor = color;
    m_tableViewContainer->layer()->setShadowColor(color);
    reloadAllComponents();
}

void DropDown::setShadowOffset(const QSizeF &offset)
{
    m_shadowOffset = offset;
    // Width becomes the horizontal shift and height the vertical one: QSizeF(0, 2) gives
    // QPointF(0, 2).
    m_tableViewContainer->layer()->setShadowOffset(QPointF(offset.width(), offset.height()));
    reloadAllComponents();
}

void DropDown::setShadowOpacity(float opacity)
{
    m_shadowOpacity = opacity;
    m_tableViewContainer->layer()->setShadowOpacity(opacity);
    reloadAllComponents();
}

void DropDown::setShadowRadius(double radius)
{
    m_shadowRadius = radius;
    m_tableViewContainer->layer()->setShadowRadius(radius);
    reloadAllComponents();
}

void DropDown::setDownScaleTransform(const QTransform &transform)
{
    // Sets the transform in force now as well as the stored down-scale one, so the container
    // changes at once.
    m_containerTransform = transform;
    m_downScaleTransform = transform;
    applyContainerGeometry();
}

void DropDown::setTextColor(const QColor &color)
{
    m_textColor = color;
    reloadAllComponents();
}

void DropDown::setSelectedTextColor(const QColor &color)
{
    m_selectedTextColor = color;
    reloadAllComponents();
}

void DropDown::setTextFont(const QFont &font)
{
    m_textFont = font;
    reloadAllComponents();
}

} // namespace NimbraPro
