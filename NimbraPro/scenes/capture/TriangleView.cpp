/*
 * Draws the triangle from the widget's current rectangle, two corners on the top edge and the tip
 * at the middle of the bottom, so it follows each resize while the rest stays see-through.
 */
#include "TriangleView.h"

#include <QPainter>
#include <QPainterPath>

namespace NimbraPro {

TriangleView::TriangleView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void TriangleView::paintEvent(QPaintEvent *)
{
    const QRectF r = rect();
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.center().x(), r.bottom());
    path.lineTo(r.right(), r.top());
    path.closeSubpath();
    QColor fill(QStringLiteral("#c6c5c5"));
    fill.setAlphaF(0.5);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
}

} // namespace NimbraPro
