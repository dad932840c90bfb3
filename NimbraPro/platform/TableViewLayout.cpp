#include "TableView.h"

#include "Accessibility.h"

#include <QScrollBar>
#include <algorithm>
#include <cmath>

// Where the rows go: their heights, measured or estimated, the cells of the rows in view, and
// the canvas they sit on.

namespace NimbraPro {

namespace {

// The height an automatic row takes before any row of the table was measured.
constexpr int FirstEstimatedRowHeight = 44;

} // namespace

void TableView::realiseRow(int index)
{
    Row &target = m_rows[index];
    if (target.realised || !m_dataSource)
        return;
    target.realised = true;
    const IndexPath indexPath = target.indexPath;
    TableViewCell *cell = m_dataSource->cellForRow(this, indexPath);
    // The data source may have reloaded the table meanwhile.
    if (index >= m_rows.size() || m_rows.at(index).indexPath != indexPath || !m_rows.at(index).realised)
        return;
    if (!cell) {
        qWarning("TableView: the data source gave no cell for section %d, row %d", indexPath.section, indexPath.row);
        return;
    }
    if (cell->parentWidget() != m_canvas)
        cell->setParent(m_canvas);
    // Its fonts and styles, which a hidden cell only takes when it first shows, decide its height.
    cell->ensurePolished();
    cell->m_separatorVisible = m_separatorsVisible;
    cell->m_separatorColor = m_separatorColor;
    m_rows[index].cell = cell;
    if (m_selection.contains(indexPath))
        cell->setSelected(true, false);
    // Rows come after their screen has appeared: their fields are named as the screen's were.
    Accessibility::nameControls(cell);
    m_newlyRealised.append(index);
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

int TableView::layoutWidth() const
{
    // Until the table is shown its viewport has not been sized yet.
    return isVisible() ? viewport()->width() : maximumViewportSize().width();
}

void TableView::layoutRows()
{
    // Showing or measuring a cell can come back here; the outer pass does the work.
    if (m_layingOut)
        return;
    m_layingOut = true;
    const int width = layoutWidth();
    const int viewportHeight = isVisible() ? viewport()->height() : maximumViewportSize().height();
    QScrollBar *bar = verticalScrollBar();
    // The first row with a cell that reaches into the view stays where it is on the screen
    // while rows above it take their measured heights.
    int anchor = -1;
    int anchorOffset = 0;
    for (int index = 0; index < m_rows.size(); ++index) {
        const Row &candidate = m_rows.at(index);
        if (candidate.cell && candidate.height > 0 && candidate.y + candidate.height > bar->value()) {
            anchor = index;
            anchorOffset = candidate.y - bar->value();
            break;
        }
    }
    int top = bar->value();
    // A table its layout has not sized yet has no view to fill: its rows would be measured at a
    // width they never show at.
    const bool sized = isVisible() || testAttribute(Qt::WA_Resized);
    for (int pass = 0; pass <= m_rows.size(); ++pass) {
        int measuredSum = 0;
        int measured = 0;
        for (Row &row : m_rows) {
            if (row.realised && row.fixedHeight < 0 && m_rowHeight < 0) {
                row.height = std::max(0, int(std::lround(measuredHeight(row, width))));
                measuredSum += row.height;
                ++measured;
            }
        }
        if (measured > 0) {
            m_measuredHeightSum = measuredSum;
            m_measuredRows = measured;
        }
        const int estimate = m_measuredRows > 0 ? int(m_measuredHeightSum / m_measuredRows) : FirstEstimatedRowHeight;
        int y = m_contentInset.top();
        for (Row &row : m_rows) {
            row.y = y;
            if (!(row.realised && row.fixedHeight < 0 && m_rowHeight < 0)) {
                const double fixed = row.fixedHeight >= 0 ? row.fixedHeight : m_rowHeight;
                row.height = fixed >= 0 ? std::max(0, int(std::lround(fixed))) : estimate;
            }
            y += row.height;
        }
        m_contentHeight = y + m_contentInset.bottom();
        if (anchor >= 0 && anchor < m_rows.size())
            top = m_rows.at(anchor).y - anchorOffset;
        top = std::clamp(top, 0, std::max(0, m_contentHeight - viewportHeight));
        // The rows in view that have no cell yet get theirs, and the heights are worked out again.
        bool realised = false;
        for (int index = 0; sized && index < m_rows.size(); ++index) {
            const Row &row = m_rows.at(index);
            if (row.y >= top + viewportHeight)
                break;
            // One at a time: its height corrects the estimate for the rows after it.
            if (!row.realised && row.y + std::max(row.height, 1) > top) {
                realiseRow(index);
                realised = true;
                break;
            }
        }
        if (!realised)
            break;
    }
    for (Row &row : m_rows) {
        if (!row.cell)
            continue;
        row.cell->m_separatorVisible = m_separatorsVisible;
        row.cell->m_separatorColor = m_separatorColor;
        row.cell->setGeometry(0, row.y, width, row.height);
    }
    m_canvas->resize(width, m_contentHeight);
    if (bar->value() != top && anchor >= 0)
        bar->setValue(top);
    QList<int> shown;
    shown.swap(m_newlyRealised);
    if (!shown.isEmpty()) {
        // Screen readers read the rows in the order of the canvas's children.
        for (const Row &row : std::as_const(m_rows)) {
            if (row.cell)
                row.cell->raise();
        }
    }
    for (const Row &row : std::as_const(m_rows)) {
        if (row.cell && row.cell->isHidden())
            row.cell->show();
    }
    m_layingOut = false;
    if (m_delegate) {
        for (const int index : std::as_const(shown)) {
            if (index < m_rows.size() && m_rows.at(index).cell)
                m_delegate->willDisplayCell(this, m_rows.at(index).cell, m_rows.at(index).indexPath);
        }
    }
}

double TableView::measuredHeight(const Row &row, int width) const
{
    const double height = row.fixedHeight >= 0 ? row.fixedHeight : m_rowHeight;
    if (height >= 0 || !row.cell)
        return height >= 0 ? height : 0;
    return row.cell->hasHeightForWidth() ? row.cell->heightForWidth(width) : row.cell->sizeHint().height();
}

void TableView::cellContentChanged(const TableViewCell *cell)
{
    for (const Row &row : std::as_const(m_rows)) {
        if (row.cell != cell)
            continue;
        if (std::max(0, int(std::lround(measuredHeight(row, layoutWidth())))) != row.height)
            layoutRows();
        return;
    }
}

} // namespace NimbraPro
