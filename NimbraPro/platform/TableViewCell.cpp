/*
 * Shows one row of a table and answers the table's size questions from its content view. The
 * setters only store state and ask for a repaint, and paintEvent() turns that state into the
 * selection fill and the separator. When the content's layout changes, event() finds the enclosing
 * table so that it can measure the row again.
 */
#include "TableViewCell.h"

#include "Appearance.h"
#include "TableView.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>

namespace NimbraPro {

TableViewCell::TableViewCell(QWidget *parent)
    : LayerBacked<QWidget>(parent)
    , m_contentView(new QWidget(this))
{
    m_contentView->setObjectName(QStringLiteral("contentView"));
    Appearance::apply(this, Appearance::ViewClass::TableViewCell);
}

TableView *TableViewCell::tableView() const
{
    // The table puts its cells on a canvas rather than directly under itself, so the search climbs
    // through all ancestors.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *table = qobject_cast<TableView *>(ancestor))
            return table;
    }
    return nullptr;
}

void TableViewCell::setSelected(bool selected, bool animated)
{
    Q_UNUSED(animated)
    m_selected = selected;
    update();
}

void TableViewCell::setSelectionStyle(SelectionStyle style)
{
    m_selectionStyle = style;
    update();
}

void TableViewCell::setSelectedBackgroundColor(const QColor &color)
{
    m_selectedBackgroundColor = color;
    update();
}

QSize TableViewCell::sizeHint() const
{
    // Without a layout the content has no size to offer, and the row falls back to 44 high.
    return m_contentView->layout() ? m_contentView->sizeHint() : QSize(320, 44);
}

bool TableViewCell::hasHeightForWidth() const
{
    return m_contentView->hasHeightForWidth();
}

int TableViewCell::heightForWidth(int width) const
{
    return m_contentView->heightForWidth(width);
}

bool TableViewCell::event(QEvent *event)
{
    // The content's size changed after the table measured the row: a text or font set while
    // the cell was still hidden only takes effect in the layouts once it shows.
    if (event->type() == QEvent::LayoutRequest) {
        if (TableView *table = tableView())
            table->cellContentChanged(this);
    }
    return LayerBacked<QWidget>::event(event);
}

void TableViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_contentView->setGeometry(rect());
}

void TableViewCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_selected && m_selectionStyle == SelectionStyle::Default)
        painter.fillRect(rect(), m_selectedBackgroundColor);
    if (m_separatorVisible && m_separatorColor.isValid()) {
        constexpr int inset = 16;
        // In a cell of 320 by 44 the line covers x 16 to 319 at y 43.
        painter.fillRect(QRect(inset, height() - 1, width() - inset, 1), m_separatorColor);
    }
}

} // namespace NimbraPro
