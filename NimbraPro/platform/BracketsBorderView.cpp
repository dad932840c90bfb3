/*
 * Paints a stroked border along a widget that lets the mouse through. The radius and width setters
 * only store checked values, while setLineColor() also schedules a repaint through
 * updateBorderPath(). paintEvent() builds the path afresh from the fields, so no path is kept that
 * could go stale.
 */
#include "NimbraPro/platform/BracketsBorderView.h"

#include "NimbraPro/platform/CaptureGeometry.h"
#include "NimbraPro/platform/ViewProperties.h"

#include <QPainter>
#include <cmath>

namespace NimbraPro {

BracketsBorderView::BracketsBorderView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setViewTag(this, Tag);
}

BracketsBorderView::BracketsBorderView(const QRect &frame, QWidget *parent)
    : BracketsBorderView(parent)
{
    setGeometry(frame);
}

void BracketsBorderView::setRadius(double radius)
{
    // NaN, infinite and negative values leave the old radius in place.
    if (std::isfinite(radius) && radius >= 0)
        m_radius = radius;
}

void BracketsBorderView::setLineWidth(double width)
{
    if (std::isfinite(width) && width >= 0)
        m_lineWidth = width;
}

void BracketsBorderView::setLineColor(const QColor &color)
{
    m_lineColor = color;
    updateBorderPath();
}

void BracketsBorderView::updateBorderPath()
{
    update();
}

void BracketsBorderView::paintEvent(QPaintEvent *)
{
    const QPainterPath path = CaptureGeometry::bracketBorderPath(QRectF(rect()), m_lineWidth, m_radius);
    // A pen of width 0 would still draw a one-pixel line in Qt, so that width has to stop here.
    if (path.isEmpty() || m_lineWidth <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_lineColor, m_lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace NimbraPro
