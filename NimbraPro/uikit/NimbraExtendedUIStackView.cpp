/*
 * Gives the platform's stack view the kit's View appearance, applied through setUp from both
 * constructors. The press, double-click and move handlers let StackView act first and then mark
 * the event ignored, which is how Qt is told to offer it to the parent.
 */
#include "NimbraExtendedUIStackView.h"

#include "NimbraPro/platform/Appearance.h"

#include <QMouseEvent>

namespace NimbraPro {

NimbraExtendedUIStackView::NimbraExtendedUIStackView(QWidget *parent)
    : LayerBacked<StackView>(parent)
{
    setUp();
}

NimbraExtendedUIStackView::NimbraExtendedUIStackView(Axis axis, QWidget *parent)
    : LayerBacked<StackView>(axis, parent)
{
    setUp();
}

void NimbraExtendedUIStackView::setUp()
{
    Appearance::apply(this, Appearance::ViewClass::View);
}

void NimbraExtendedUIStackView::mousePressEvent(QMouseEvent *event)
{
    StackView::mousePressEvent(event);
    // Must come after the base call, which may have accepted the event.
    event->ignore();
}

void NimbraExtendedUIStackView::mouseDoubleClickEvent(QMouseEvent *event)
{
    StackView::mouseDoubleClickEvent(event);
    event->ignore();
}

void NimbraExtendedUIStackView::mouseMoveEvent(QMouseEvent *event)
{
    StackView::mouseMoveEvent(event);
    event->ignore();
}

void NimbraExtendedUIStackView::mouseReleaseEvent(QMouseEvent *event)
{
    // Not handed to StackView nor to the parent.
    event->accept();
}

} // namespace NimbraPro
