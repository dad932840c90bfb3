/*
 * Applies the kit's View appearance to a bare QWidget and settles what becomes of mouse events
 * over it. A parent that tracks the mouse through this view learns of presses, double clicks and
 * moves here, but not of the release.
 */
#include "NimbraExtendedUIView.h"

#include "NimbraPro/platform/Appearance.h"

#include <QMouseEvent>

namespace NimbraPro {

NimbraExtendedUIView::NimbraExtendedUIView(QWidget *parent)
    : LayerBacked<QWidget>(parent)
{
    setUp();
}

void NimbraExtendedUIView::setUp()
{
    Appearance::apply(this, Appearance::ViewClass::View);
}

void NimbraExtendedUIView::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    event->ignore();
}

void NimbraExtendedUIView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    event->ignore();
}

void NimbraExtendedUIView::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    event->ignore();
}

void NimbraExtendedUIView::mouseReleaseEvent(QMouseEvent *event)
{
    // Not handed to QWidget nor to the parent.
    event->accept();
}

} // namespace NimbraPro
