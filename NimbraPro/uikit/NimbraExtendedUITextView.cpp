/*
 * Turns QTextEdit into a frameless text view with a transparent viewport and the kit's View
 * appearance. Its handlers leave cursor and selection work to QTextEdit, then overrule the
 * accepted state that this leaves on the event.
 */
#include "NimbraExtendedUITextView.h"

#include "NimbraPro/platform/Appearance.h"

#include <QMouseEvent>

namespace NimbraPro {

NimbraExtendedUITextView::NimbraExtendedUITextView(QWidget *parent)
    : LayerBacked<QTextEdit>(parent)
{
    setUp();
}

NimbraExtendedUITextView::NimbraExtendedUITextView(const QString &text, QWidget *parent)
    : LayerBacked<QTextEdit>(text, parent)
{
    setUp();
}

void NimbraExtendedUITextView::setUp()
{
    // QTextEdit draws a frame by default, which would show as a border around the text.
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false); // the layer paints the background
    Appearance::apply(this, Appearance::ViewClass::View);
}

void NimbraExtendedUITextView::mousePressEvent(QMouseEvent *event)
{
    QTextEdit::mousePressEvent(event);
    // Last, since QTextEdit's own handling can accept the press and so keep it from the parent.
    event->ignore();
}

void NimbraExtendedUITextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTextEdit::mouseDoubleClickEvent(event);
    event->ignore();
}

void NimbraExtendedUITextView::mouseMoveEvent(QMouseEvent *event)
{
    QTextEdit::mouseMoveEvent(event);
    event->ignore();
}

void NimbraExtendedUITextView::mouseReleaseEvent(QMouseEvent *event)
{
    // Not handed to QTextEdit nor to the parent.
    event->accept();
}

} // namespace NimbraPro
