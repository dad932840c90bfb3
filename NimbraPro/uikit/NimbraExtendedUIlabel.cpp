#include "NimbraExtendedUIlabel.h"

#include "NimbraPro/platform/Appearance.h"

#include <QMouseEvent>

namespace NimbraPro {

NimbraExtendedUIlabel::NimbraExtendedUIlabel(QWidget *parent)
    : LayerBacked<QLabel>(parent)
{
    setUp();
}

NimbraExtendedUIlabel::NimbraExtendedUIlabel(const QString &text, QWidget *parent)
    : LayerBacked<QLabel>(text, parent)
{
    setUp();
}

void NimbraExtendedUIlabel::setUp()
{
    // Labels take no input unless asked to, so input passes to the view behind them.
    setUserInteractionEnabled(false);
    Appearance::apply(this, Appearance::ViewClass::Label);
}

void NimbraExtendedUIlabel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    event->ignore();
}

void NimbraExtendedUIlabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLabel::mouseDoubleClickEvent(event);
    event->ignore();
}

void NimbraExtendedUIlabel::mouseMoveEvent(QMouseEvent *event)
{
    QLabel::mouseMoveEvent(event);
    event->ignore();
}

void NimbraExtendedUIlabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Not handed to QLabel nor to the parent.
    event->accept();
}

} // namespace NimbraPro
