#include "TableView.h"

#include "Appearance.h"
#include "ScrollIndicator.h"
#include "TapGestureRecognizer.h"
#include "ViewAnimation.h"

#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace NimbraPro {

TableView::TableView(QWidget *parent)
    : LayerBacked<QScrollArea>(parent)
    , m_canvas(new QWidget)
{
    m_canvas->setObjectName(QStringLiteral("tableContent"));
    setWidget(m_canvas);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollIndicator::attach(this);
    viewport()->setAutoFillBackground(false);
    m_canvas->setAutoFillBackground(false);
    Appearance::apply(this, Appearance::ViewClass::TableView);

    m_tapRecognizer = new TapGestureRecognizer(m_canvas, [this](GestureRecognizer &gesture) {
        for (const Row &row : std::as_const(m_rows)) {
            if (gesture.location().y() >= row.y && gesture.location().y() < row.y + row.height) {
                userSelectRow(row.indexPath);
                return;
            }
        }
    });
}

TableView::~TableView() = default;

void TableView::registerCell(const QString &identifier, CellFactory factory)
{
    m_factories.insert(identifier, std::move(factory));
    // Cells made by an earlier factory must not come back for the new layout.
    ++m_factoryGenerations[identifier];
}

TableViewCell *TableView::dequeueReusableCell(const QString &identifier, const IndexPath &indexPath)
{
    Q_UNUSED(indexPath)
    auto &pool = m_reusePool[identifier];
    while (!pool.isEmpty()) {
        // In the order they were given back, so each row gets the cell it had.
        QPointer<TableViewCell> cell = pool.takeFirst();
        if (!cell)
            continue;
        if (cell->m_factoryGeneration != m_factoryGenerations.value(identifier)) {
            cell->deleteLater();
            continue;
        }
        cell->m_selected = false;
        cell->prepareForReuse();
        return cell;
    }
    const auto factory = m_factories.constFind(identifier);
    if (factory == m_factories.constEnd() || !*factory) {
        qWarning("TableView: no cell is registered for the reuse identifier \"%s\"", qPrintable(identifier));
        return nullptr;
    }
    TableViewCell *cell = (*factory)();
    if (!cell)
        return nullptr;
    cell->m_reuseIdentifier = identifier;
    cell->m_factoryGeneration = m_factoryGenerations.value(identifier);
    cell->setParent(m_canvas);
    cell->hide();
    return cell;
}

void TableView::reloadData()
{
    // Cells go back to the pool still shown: most come straight back for the same rows, and
    // hiding and showing every cell again is most of a reload's cost. What the new rows do not
    // take is hidden after.
    recycleCells();
    m_selection.clear();
    m_sectionRowCounts.clear();
    if (m_dataSource) {
        const int sections = std::max(0, m_dataSource->numberOfSections(this));
        for (int section = 0; section < sections; ++section)
            m_sectionRowCounts.append(std::max(0, m_dataSource->numberOfRows(this, section)));
        for (int section = 0; section < sections; ++section) {
            for (int rowIndex = 0; rowIndex < m_sectionRowCounts.at(section); ++rowIndex) {
                Row row;
                row.indexPath = { section, rowIndex };
                row.cell = m_dataSource->cellForRow(this, row.indexPath);
                if (!row.cell)
                    qWarning("TableView: the data source gave no cell for section %d, row %d", section, rowIndex);
                else if (row.cell->parentWidget() != m_canvas)
                    row.cell->setParent(m_canvas);
                row.fixedHeight = m_delegate ? m_delegate->heightForRow(this, row.indexPath) : automaticDimension;
                m_rows.append(row);
            }
        }
    }
    for (const QList<QPointer<TableViewCell>> &pool : std::as_const(m_reusePool)) {
        for (const QPointer<TableViewCell> &cell : pool) {
            if (cell)
                cell->hide();
        }
    }
    layoutRows();
    if (m_delegate) {
        const QList<Row> rows = m_rows;
        for (const Row &row : rows) {
            if (row.cell)
                m_delegate->willDisplayCell(this, row.cell, row.indexPath);
        }
    }
}

int TableView::numberOfRows(int section) const
{
    return section >= 0 && section < m_sectionRowCounts.size() ? m_sectionRowCounts.at(section) : 0;
}

const TableView::Row *TableView::row(const IndexPath &indexPath) const
{
    for (const Row &candidate : m_rows) {
        if (candidate.indexPath == indexPath)
            return &candidate;
    }
    return nullptr;
}

TableViewCell *TableView::cellForRow(const IndexPath &indexPath) const
{
    const Row *found = row(indexPath);
    return found ? found->cell.data() : nullptr;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell *cell) const
{
    for (const Row &candidate : m_rows) {
        if (cell && candidate.cell == cell)
            return candidate.indexPath;
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRow(const QPoint &viewportPoint) const
{
    const QPoint point = m_canvas->mapFrom(viewport(), viewportPoint);
    for (const Row &candidate : m_rows) {
        if (point.y() >= candidate.y && point.y() < candidate.y + candidate.height)
            return candidate.indexPath;
    }
    return std::nullopt;
}

QList<TableViewCell *> TableView::visibleCells() const
{
    const QRect visible(m_canvas->mapFrom(viewport(), QPoint(0, 0)), viewport()->size());
    QList<TableViewCell *> cells;
    for (const Row &candidate : m_rows) {
        if (candidate.cell && candidate.height > 0
            && QRect(0, candidate.y, m_canvas->width(), candidate.height).intersects(visible))
            cells.append(candidate.cell);
    }
    return cells;
}

QRect TableView::rectForRow(const IndexPath &indexPath) const
{
    const Row *found = row(indexPath);
    return found ? QRect(0, found->y, m_canvas->width(), found->height) : QRect();
}

void TableView::selectRow(const IndexPath &indexPath, bool animated, ScrollPosition position)
{
    if (!row(indexPath))
        return;
    if (!m_allowsMultipleSelection) {
        const QList<IndexPath> previous = m_selection;
        for (const IndexPath &selected : previous) {
            if (selected != indexPath)
                applySelection(selected, false);
        }
    }
    applySelection(indexPath, true);
    if (position != ScrollPosition::None)
        scrollToRow(indexPath, position, animated);
}

void TableView::deselectRow(const IndexPath &indexPath, bool animated)
{
    Q_UNUSED(animated)
    applySelection(indexPath, false);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (m_selection.isEmpty())
        return std::nullopt;
    return *std::min_element(m_selection.begin(), m_selection.end());
}

void TableView::userSelectRow(const IndexPath &indexPath)
{
    if (!m_allowsSelection || !row(indexPath))
        return;
    if (m_allowsMultipleSelection && m_selection.contains(indexPath)) {
        applySelection(indexPath, false);
        if (m_delegate)
            m_delegate->didDeselectRow(this, indexPath);
        return;
    }
    if (!m_allowsMultipleSelection) {
        const QList<IndexPath> previous = m_selection;
        for (const IndexPath &selected : previous) {
            if (selected == indexPath)
                continue;
            applySelection(selected, false);
            if (m_delegate)
                m_delegate->didDeselectRow(this, selected);
        }
    }
    applySelection(indexPath, true);
    if (m_delegate)
        m_delegate->didSelectRow(this, indexPath);
}

void TableView::applySelection(const IndexPath &indexPath, bool selected)
{
    if (selected) {
        if (!m_selection.contains(indexPath))
            m_selection.append(indexPath);
    } else {
        m_selection.removeAll(indexPath);
    }
    if (TableViewCell *cell = cellForRow(indexPath))
        cell->setSelected(selected, false);
}

void TableView::scrollToRow(const IndexPath &indexPath, ScrollPosition position, bool animated)
{
    if (m_scrollAnimation)
        m_scrollAnimation->stop(false);
    m_scrollAnimation.reset();
    const Row *found = row(indexPath);
    if (!found)
        return;
    QScrollBar *bar = verticalScrollBar();
    const int viewportHeight = viewport()->height();
    int value = bar->value();
    switch (position) {
    case ScrollPosition::Top:
        value = found->y;
        break;
    case ScrollPosition::Middle:
        value = found->y + found->height / 2 - viewportHeight / 2;
        break;
    case ScrollPosition::Bottom:
        value = found->y + found->height - viewportHeight;
        break;
    case ScrollPosition::None:
        if (found->y < value)
            value = found->y;
        else if (found->y + found->height > value + viewportHeight)
            value = found->y + found->height - viewportHeight;
        break;
    }
    const int target = std::clamp(value, bar->minimum(), bar->maximum());
    if (!animated || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    // Glides there, as a person can follow.
    const int start = bar->value();
    QPointer<QScrollBar> guard(bar);
    m_scrollAnimation = ViewAnimation::animate(0.3, 0, {}, this, [guard, start, target](double progress) {
        if (guard)
            guard->setValue(int(std::lround(interpolate(start, target, progress))));
    });
}

void TableView::setRowHeight(double height)
{
    m_rowHeight = height;
    layoutRows();
}

void TableView::setSeparatorsVisible(bool visible)
{
    m_separatorsVisible = visible;
    layoutRows();
}

void TableView::setSeparatorColor(const QColor &color)
{
    m_separatorColor = color;
    layoutRows();
}

void TableView::setContentInset(const QMargins &inset)
{
    m_contentInset = inset;
    layoutRows();
}

void TableView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
    if (!enabled)
        verticalScrollBar()->setValue(0);
}

void TableView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    layoutRows();
}

bool TableView::viewportEvent(QEvent *event)
{
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize && m_canvas->width() != viewport()->width())
        layoutRows(); // a scroll bar came or went
    return handled;
}

void TableView::wheelEvent(QWheelEvent *event)
{
    if (!m_scrollEnabled) {
        event->ignore(); // the enclosing scroll view scrolls instead
        return;
    }
    QScrollArea::wheelEvent(event);
}

void TableView::recycleCells()
{
    for (const Row &row : std::as_const(m_rows)) {
        if (!row.cell)
            continue;
        row.cell->setSelected(false, false);
        if (!row.cell->reuseIdentifier().isEmpty())
            m_reusePool[row.cell->reuseIdentifier()].append(row.cell);
        else {
            row.cell->hide();
            row.cell->deleteLater(); // made without the table: not reusable
        }
    }
    m_rows.clear();
}

void TableView::layoutRows()
{
    // Until the table is shown its viewport has not been sized yet.
    const int width = isVisible() ? viewport()->width() : maximumViewportSize().width();
    int y = m_contentInset.top();
    for (Row &row : m_rows) {
        const double height = measuredHeight(row, width);
        row.y = y;
        row.height = std::max(0, int(std::lround(height)));
        if (row.cell) {
            row.cell->m_separatorVisible = m_separatorsVisible;
            row.cell->m_separatorColor = m_separatorColor;
            row.cell->setGeometry(0, row.y, width, row.height);
            if (row.cell->isHidden())
                row.cell->show();
        }
        y += row.height;
    }
    m_contentHeight = y + m_contentInset.bottom();
    m_canvas->resize(width, m_contentHeight);
}

double TableView::measuredHeight(const Row &row, int width) const
{
    const double height = row.fixedHeight >= 0 ? row.fixedHeight : m_rowHeight;
    if (height >= 0 || !row.cell)
        return height;
    return row.cell->hasHeightForWidth() ? row.cell->heightForWidth(width) : row.cell->sizeHint().height();
}

void TableView::cellContentChanged(const TableViewCell *cell)
{
    for (const Row &row : std::as_const(m_rows)) {
        if (row.cell != cell)
            continue;
        if (std::max(0, int(std::lround(measuredHeight(row, m_canvas->width())))) != row.height)
            layoutRows();
        return;
    }
}

} // namespace NimbraPro
