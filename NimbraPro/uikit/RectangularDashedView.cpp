#include "RectangularDashedView.h"

#include <QPainter>

namespace NimbraPro {

RectangularDashedView::RectangularDashedView(QWidget *parent)
    : LayerBacked<QWidget>(parent)
{ }

void RectangularDashedView::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    layer()->setCornerRadius(radius);
    layer()->setMasksToBounds(radius > 0);
}

void RectangularDashedView::layoutSubviews()
{
    ShapeLayer outline;
    outline.lineWidth = m_dashWidth;
    outline.strokeColor = m_dashColor;
    outline.lineDashPattern = { m_dashLength, m_betweenDashesSpace };
    outline.frame = QRectF(rect());
    const QRectF bounds(QPointF(0, 0), outline.frame.size());
    if (m_cornerRadius > 0)
        outline.path.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
    else
        outline.path.addRect(bounds);
    m_dashBorder = outline; // replaces the previous outline
    update();
}

void RectangularDashedView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void RectangularDashedView::paintEvent(QPaintEvent *)
{
    if (!m_dashBorder || m_dashBorder->lineWidth <= 0 || m_dashBorder->strokeColor.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_dashBorder->strokeColor, m_dashBorder->lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    const double dash = m_dashBorder->lineDashPattern.value(0);
    const double gap = m_dashBorder->lineDashPattern.value(1);
    if (dash > 0 || gap > 0) {
        // Qt measures dash patterns in line widths.
        const double unit = m_dashBorder->lineWidth;
        pen.setDashPattern({ std::max(dash, 0.01) / unit, std::max(gap, 0.0) / unit });
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (m_cornerRadius > 0) {
        // Clipped to the rounded bounds: only the inner half of the line shows.
        painter.drawPath(m_dashBorder->path);
        return;
    }
    // Unclipped, the line would also show its outer half beyond the bounds, which a widget
    // cannot draw: the whole line is drawn just inside instead.
    const double half = m_dashBorder->lineWidth / 2;
    const QRectF bounds = m_dashBorder->path.boundingRect();
    painter.drawRect(bounds.adjusted(half, half, -half, -half));
}

} // namespace NimbraPro
