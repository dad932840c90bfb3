#include "NimbraExtendedUILabel.h"

#include "NimbraPro/platform/Appearance.h"

#include <QMouseEvent>

namespace NimbraPro {

NimbraExtendedUILabel::NimbraExtendedUILabel(QWidget *parent)
    : LayerBacked<QLabel>(parent)
{
    setUp();
}

NimbraExtendedUILabel::NimbraExtendedUILabel(const QString &text, QWidget *parent)
    : LayerBacked<QLabel>(text, parent)
{
    setUp();
}

void NimbraExtendedUILabel::setUp()
{
    // Labels take no input unless asked to, so input passes to the view behind them.
    setUserInteractionEnabled(false);
    Appearance::apply(this, Appearance::ViewClass::Label);
}

void NimbraExtendedUILabel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    event->ignore();
}

void NimbraExtendedUILabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLabel::mouseDoubleClickEvent(event);
    event->ignore();
}

void NimbraExtendedUILabel::mouseMoveEvent(QMouseEvent *event)
{
    QLabel::mouseMoveEvent(event);
    event->ignore();
}

void NimbraExtendedUILabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Not handed to QLabel nor to the parent.
    event->accept();
}

} // namespace NimbraPro
