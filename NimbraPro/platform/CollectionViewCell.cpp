/*
 * Holds a cell's selected and highlighted flags, requesting a repaint whenever one is set, and
 * keeps the content widget as large as the cell.
 */
#include "CollectionViewCell.h"

#include "Appearance.h"

namespace NimbraPro {

CollectionViewCell::CollectionViewCell(QWidget *parent)
    : LayerBacked<QWidget>(parent)
    , m_contentView(new QWidget(this))
{
    m_contentView->setObjectName(QStringLiteral("contentView"));
    Appearance::apply(this, Appearance::ViewClass::View);
}

void CollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void CollectionViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void CollectionViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // rect() starts at 0, 0, wherever the cell sits in its parent.
    m_contentView->setGeometry(rect());
}

} // namespace NimbraPro
