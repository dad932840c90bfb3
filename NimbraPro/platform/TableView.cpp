/*
 * Shows the rows of a data source in a scroll area and gives cells only to rows that need one.
 * reloadData() returns the current cells to pools kept per reuse identifier, rebuilds the flat
 * list m_rows in section order and has layoutRows() fill the view; dequeueReusableCell() serves
 * cells from those pools or from a factory. Lookups by index path, point or widget scan m_rows.
 * Selection is held by index path in m_selection, apart from the cells, so a row without a cell
 * can be selected too. Data source and delegate code may reload the table, so rows are looked up
 * again after it could have run.
 */
#include "TableView.h"

#include "Appearance.h"
#include "CellSelection.h"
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

// The mask test accepts policies that contain the Tab bit, such as Qt::StrongFocus, and refuses
// click-only ones. A widget with a focus proxy is left out because setFocus() on it would send the
// focus elsewhere.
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
    // The focus chain is a ring, so one round ends on returning to the window, which is itself not
    // tested.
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

    // Locations are in canvas coordinates, like Row::y. The range is half open: with rows at 0 and
    // 44, both 44 high, y = 44 hits the second, and a row of height 0 is never hit. The loop has
    // to end after userSelectRow(), since the delegate may reload the table and replace m_rows.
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
    // Registering an identifier again raises its generation, say from 1 to 2; pooled cells still
    // marked 1 are then discarded by dequeueReusableCell() when their turn comes.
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
    // Calling an empty std::function would throw, so one counts as not registered.
    if (factory == m_factories.constEnd() || !*factory) {
        qWarning("TableView: no cell is registered for the reuse identifier \"%s\"", qPrintable(identifier));
        return nullptr;
    }
    TableViewCell *cell = (*factory)();
    if (!cell)
        return nullptr;
    // recycleCells() picks the pool by this identifier and deletes cells that have none, so cells
    // made here need it to be reused.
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
        // The counts of all sections are in place before the first heightForRow() call, so a
        // delegate can ask the table for them. Negative counts are taken as 0.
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
    // Cells left in a pool belong to no row now, but stay there for rows that scroll into view
    // later.
    for (const QList<QPointer<TableViewCell>> &pool : std::as_const(m_reusePool)) {
        for (const QPointer<TableViewCell> &cell : pool) {
            if (cell)
                cell->hide();
        }
    }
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

// The pointer leads into m_rows, so it is good only until that list changes; fetch it again after
// a call that could reload.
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
    // Realising a row runs the data source's code, so the row is searched for again by its path
    // below instead of being reached through `index`.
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
        // Without the null check a null argument would match the first row that has no cell yet.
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
        // A row that merely touches the viewport's edge does not count: at y = 0 and 44 high it
        // covers pixels 0 to 43, so scrolling to 44 drops it.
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
    for (const CellSelection::Change &change :
        CellSelection::selectChanges(m_selection, indexPath, m_allowsMultipleSelection))
        applySelection(change.indexPath, change.selected);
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
    // Gives the smallest path in IndexPath order, whatever order the rows were selected in.
    return *std::min_element(m_selection.begin(), m_selection.end());
}

void TableView::userSelectRow(const IndexPath &indexPath)
{
    if (!m_allowsSelection || !row(indexPath))
        return;
    for (const CellSelection::Change &change :
        CellSelection::tapChanges(m_selection, indexPath, m_allowsMultipleSelection)) {
        // The change is applied before the delegate hears of it, so a delegate that asks for the
        // selection sees it included. The delegate may reload the table; `indexPath` can refer
        // into m_rows and so is not used once the changes are worked out.
        applySelection(change.indexPath, change.selected);
        if (!m_delegate)
            continue;
        if (change.selected)
            m_delegate->didSelectRow(this, change.indexPath);
        else
            m_delegate->didDeselectRow(this, change.indexPath);
    }
}

void TableView::applySelection(const IndexPath &indexPath, bool selected)
{
    CellSelection::mark(m_selection, indexPath, selected);
    // A row without its cell yet takes the selection when it gets one.
    const Row *found = row(indexPath);
    if (found && found->cell)
        found->cell->setSelected(selected, false);
}

void TableView::scrollToRow(const IndexPath &indexPath, ScrollPosition position, bool animated)
{
    // A glide still under way would keep setting the scroll bar and override the new position.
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
    // For a row at y = 1000, 44 high, in a view 400 high, Top gives 1000, Middle 822 and Bottom
    // 644. None moves the least: from 700 it stays, as the row's end at 1044 lies within 1100;
    // from 500 it goes to 644.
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
    // The scroll bar could be destroyed before the animation ends, hence the guarded pointer. Each
    // changed value triggers layoutRows() through valueChanged, so rows passed on the way get
    // cells.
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
    // The flag holds back the wheel, but scrollToRow() and revealAdjacentRow() still move the
    // view.
    m_scrollEnabled = enabled;
    if (!enabled)
        verticalScrollBar()->setValue(0);
}

std::optional<IndexPath> TableView::indexPathForWidget(const QWidget *widget) const
{
    for (const Row &candidate : m_rows) {
        if (widget && candidate.cell && (candidate.cell == widget || candidate.cell->isAncestorOf(widget)))
            return candidate.indexPath;
    }
    return std::nullopt;
}

// Each row tried is given its cell through cellForRow(), also those that `acceptsFocus` refuses,
// so a long run of refused rows is realised one by one.
TableViewCell *TableView::revealAdjacentRow(
    const IndexPath &indexPath, bool forward, const std::function<bool(TableViewCell *)> &acceptsFocus)
{
    const int from = rowIndex(indexPath);
    if (from < 0)
        return nullptr;
    for (int index = forward ? from + 1 : from - 1; index >= 0 && index < m_rows.size(); index += forward ? 1 : -1) {
        // A copy, not a reference: cellForRow() may change m_rows, which is also why the loop
        // condition reads its size anew each round.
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
    // The focused widget can sit in a row without being a Tab stop, for instance when it takes
    // focus by click alone.
    if (at < 0)
        return QScrollArea::focusNextPrevChild(next);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    // With three stops and the focus on the last, going forward gives 3, outside the list, and the
    // search moves on to the next row; going back from the first gives -1.
    const int inRow = next ? at + 1 : at - 1;
    if (inRow >= 0 && inRow < stops.size()) {
        stops.at(inRow)->setFocus(reason);
        ensureWidgetVisible(stops.at(inRow));
        return true;
    }
    if (TableViewCell *cell = revealAdjacentRow(
            *focusRow, next, [](TableViewCell *candidate) { return !tabStopsOf(candidate).isEmpty(); })) {
        const QList<QWidget *> targets = tabStopsOf(cell);
        // The predicate above lets through only cells with a Tab stop, which first() and last()
        // rely on. Going back enters the row at its end.
        QWidget *target = next ? targets.first() : targets.last();
        target->setFocus(reason);
        ensureWidgetVisible(target);
        return true;
    }
    // Past the last row or before the first: on to the window's next field outside the table.
    for (QWidget *widget = next ? nextInFocusChain() : previousInFocusChain(); widget && widget != this;
         widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        // Cells can stand anywhere in the chain, so widgets inside the table are passed over
        // rather than ending the search.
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
            // deleteLater() acts once control is back in the event loop, so without hide() the
            // cell would stay on view until then.
            row.cell->hide();
            row.cell->deleteLater(); // made without the table: not reusable
        }
    }
    // m_newlyRealised refers to rows by their index in m_rows, so the two are emptied together.
    m_rows.clear();
    m_newlyRealised.clear();
}

} // namespace NimbraPro
