#include "TableView.h"

#include "Accessibility.h"
#include "Appearance.h"
#include "ScrollIndicator.h"
#include "TapGestureRecognizer.h"
#include "ViewAnimation.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace NimbraPro {

namespace {

// The height an automatic row takes before any row of the table was measured.
constexpr int FirstEstimatedRowHeight = 44;

bool isTabStop(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled()
        && widget->isVisibleTo(widget->window()) && !widget->focusProxy();
}

// The widgets of `cell` that Tab stops at, in the window's focus order.
QList<QWidget *> tabStopsOf(const QWidget *cell)
{
    QList<QWidget *> stops;
    QWidget *start = cell->window();
    for (QWidget *widget = start->nextInFocusChain(); widget && widget != start; widget = widget->nextInFocusChain()) {
        if (cell->isAncestorOf(widget) && isTabStop(widget))
            stops.append(widget);
    }
    return stops;
}

} // namespace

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

    // Rows scrolled into view get their cells.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutRows(); });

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
    // hiding and showing every cell again is most of a reload's cost. What the rows in view
    // do not take is hidden after.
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
                row.fixedHeight = m_delegate ? m_delegate->heightForRow(this, row.indexPath) : automaticDimension;
                m_rows.append(row);
            }
        }
    }
    layoutRows();
    for (const QList<QPointer<TableViewCell>> &pool : std::as_const(m_reusePool)) {
        for (const QPointer<TableViewCell> &cell : pool) {
            if (cell)
                cell->hide();
        }
    }
}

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

int TableView::numberOfRows(int section) const
{
    return section >= 0 && section < m_sectionRowCounts.size() ? m_sectionRowCounts.at(section) : 0;
}

int TableView::rowIndex(const IndexPath &indexPath) const
{
    for (int index = 0; index < m_rows.size(); ++index) {
        if (m_rows.at(index).indexPath == indexPath)
            return index;
    }
    return -1;
}

const TableView::Row *TableView::row(const IndexPath &indexPath) const
{
    const int index = rowIndex(indexPath);
    return index >= 0 ? &m_rows.at(index) : nullptr;
}

TableViewCell *TableView::cellForRow(const IndexPath &indexPath)
{
    const int index = rowIndex(indexPath);
    if (index < 0)
        return nullptr;
    if (!m_rows.at(index).realised) {
        realiseRow(index);
        layoutRows();
    }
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
    // A row without its cell yet takes the selection when it gets one.
    const Row *found = row(indexPath);
    if (found && found->cell)
        found->cell->setSelected(selected, false);
}

void TableView::scrollToRow(const IndexPath &indexPath, ScrollPosition position, bool animated)
{
    if (m_scrollAnimation)
        m_scrollAnimation->stop(false);
    m_scrollAnimation.reset();
    // The row's own height, not the estimate, decides where it goes.
    if (!cellForRow(indexPath))
        return;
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

std::optional<IndexPath> TableView::indexPathForWidget(const QWidget *widget) const
{
    for (const Row &candidate : m_rows) {
        if (widget && candidate.cell && (candidate.cell == widget || candidate.cell->isAncestorOf(widget)))
            return candidate.indexPath;
    }
    return std::nullopt;
}

TableViewCell *TableView::revealAdjacentRow(
    const IndexPath &indexPath, bool forward, const std::function<bool(TableViewCell *)> &acceptsFocus)
{
    const int from = rowIndex(indexPath);
    if (from < 0)
        return nullptr;
    for (int index = forward ? from + 1 : from - 1; index >= 0 && index < m_rows.size(); index += forward ? 1 : -1) {
        const IndexPath candidate = m_rows.at(index).indexPath;
        TableViewCell *cell = cellForRow(candidate);
        if (!cell || !acceptsFocus(cell))
            continue;
        // A row taller than the view shows its top going down and its bottom going up.
        const Row *found = row(candidate);
        const bool taller = found && found->height > viewport()->height();
        scrollToRow(
            candidate, taller ? (forward ? ScrollPosition::Top : ScrollPosition::Bottom) : ScrollPosition::None, false);
        return cell;
    }
    return nullptr;
}

bool TableView::focusNextPrevChild(bool next)
{
    // The focus order of the rows is the rows' order, including rows that have no cell yet:
    // the window's focus chain follows the order cells were made and reused in.
    QWidget *focus = QApplication::focusWidget();
    const std::optional<IndexPath> focusRow = indexPathForWidget(focus);
    if (!focusRow)
        return QScrollArea::focusNextPrevChild(next);
    const QList<QWidget *> stops = tabStopsOf(cellForRow(*focusRow));
    const int at = int(stops.indexOf(focus));
    if (at < 0)
        return QScrollArea::focusNextPrevChild(next);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const int inRow = next ? at + 1 : at - 1;
    if (inRow >= 0 && inRow < stops.size()) {
        stops.at(inRow)->setFocus(reason);
        ensureWidgetVisible(stops.at(inRow));
        return true;
    }
    if (TableViewCell *cell = revealAdjacentRow(
            *focusRow, next, [](TableViewCell *candidate) { return !tabStopsOf(candidate).isEmpty(); })) {
        const QList<QWidget *> targets = tabStopsOf(cell);
        QWidget *target = next ? targets.first() : targets.last();
        target->setFocus(reason);
        ensureWidgetVisible(target);
        return true;
    }
    // Past the last row or before the first: on to the window's next field outside the table.
    for (QWidget *widget = next ? nextInFocusChain() : previousInFocusChain(); widget && widget != this;
         widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        if (!isAncestorOf(widget) && isTabStop(widget)) {
            widget->setFocus(reason);
            return true;
        }
    }
    return QScrollArea::focusNextPrevChild(next);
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
    m_newlyRealised.clear();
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
