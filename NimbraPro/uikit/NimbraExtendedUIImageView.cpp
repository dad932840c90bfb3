#include "NimbraExtendedUIImageView.h"

#include "NimbraPro/platform/Appearance.h"

#include <QMouseEvent>

namespace NimbraPro {

NimbraExtendedUIImageView::NimbraExtendedUIImageView(QWidget *parent)
    : LayerBacked<ImageView>(parent)
{
    setUp();
}

NimbraExtendedUIImageView::NimbraExtendedUIImageView(const QImage &image, QWidget *parent)
    : LayerBacked<ImageView>(image, parent)
{
    setUp();
}

NimbraExtendedUIImageView::NimbraExtendedUIImageView(
    const QImage &image, const QImage &highlightedImage, QWidget *parent)
    : LayerBacked<ImageView>(image, highlightedImage, parent)
{
    setUp();
}

void NimbraExtendedUIImageView::setUp()
{
    // Image views take no input unless asked to, so input passes to the view behind them.
    setUserInteractionEnabled(false);
    Appearance::apply(this, Appearance::ViewClass::View);
}

void NimbraExtendedUIImageView::mousePressEvent(QMouseEvent *event)
{
    ImageView::mousePressEvent(event);
    event->ignore();
}

void NimbraExtendedUIImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    ImageView::mouseDoubleClickEvent(event);
    event->ignore();
}

void NimbraExtendedUIImageView::mouseMoveEvent(QMouseEvent *event)
{
    ImageView::mouseMoveEvent(event);
    event->ignore();
}

void NimbraExtendedUIImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // Not handed to ImageView nor to the parent.
    event->accept();
}

} // namespace NimbraPro
