#include "NimbraExtendedUIScrollView.h"

#include "NimbraPro/platform/Appearance.h"
#include "NimbraPro/platform/ScrollIndicator.h"

#include <QMouseEvent>

namespace NimbraPro {

NimbraExtendedUIScrollView::NimbraExtendedUIScrollView(QWidget *parent)
    : LayerBacked<QScrollArea>(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The view's own background (its layer) shows behind the content, as on the phone.
    viewport()->setAutoFillBackground(false);
    Appearance::apply(this, Appearance::ViewClass::View);
    ScrollIndicator::attach(this);
}

void NimbraExtendedUIScrollView::setWidget(QWidget *content)
{
    QScrollArea::setWidget(content);
    if (content)
        content->setAutoFillBackground(false);
}

void NimbraExtendedUIScrollView::mousePressEvent(QMouseEvent *event)
{
    QScrollArea::mousePressEvent(event);
    event->ignore();
}

void NimbraExtendedUIScrollView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QScrollArea::mouseDoubleClickEvent(event);
    event->ignore();
}

void NimbraExtendedUIScrollView::mouseMoveEvent(QMouseEvent *event)
{
    QScrollArea::mouseMoveEvent(event);
    event->ignore();
}

void NimbraExtendedUIScrollView::mouseReleaseEvent(QMouseEvent *event)
{
    // Not handed to QScrollArea nor to the parent.
    event->accept();
}

} // namespace NimbraPro
