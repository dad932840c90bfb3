/*
 * Shows a data source's items as cells on one canvas inside a scroll area. reloadData() rebuilds
 * the item list, taking cells from per-identifier pools that recycleCells() has just refilled, and
 * layoutItems() then gives each item its frame and each cell its geometry, visibility and selected
 * state. Hit tests and visibility queries read those frames, so they are only as fresh as the last
 * layout. Selection is held as index paths and mirrored onto the cells; taps and selection from
 * code share the same steps, but only taps reach the delegate.
 */
#include "CollectionView.h"

#include "Appearance.h"
#include "CellSelection.h"
#include "TapGestureRecognizer.h"

#include <QScrollBar>
#include <cmath>
#include <limits>

namespace NimbraPro {

CollectionView::CollectionView(QWidget *parent)
    : LayerBacked<QScrollArea>(parent)
    , m_canvas(new QWidget)
{
    m_canvas->setObjectName(QStringLiteral("collectionContent"));
    // The scroll area takes ownership of the canvas here.
    setWidget(m_canvas);
    // layoutItems() sizes the canvas itself; automatic resizing would override that.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns background filling on for the widget it is given.
    m_canvas->setAutoFillBackground(false);
    Appearance::apply(this, Appearance::ViewClass::View);
    m_tapRecognizer
        = new TapGestureRecognizer(m_canvas, [this](GestureRecognizer &gesture) { tap(gesture.location()); });
}

CollectionView::~CollectionView() = default;

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout)
{
    m_layout = std::move(layout);
    layoutItems();
}

void CollectionView::setItemSize(const QSizeF &size)
{
    m_itemSize = size;
    layoutItems();
}

void CollectionView::registerCell(const QString &identifier, CellFactory factory)
{
    m_factories.insert(identifier, std::move(factory));
    // Free cells of an earlier factory must not come back for the new one.
    for (const QPointer<CollectionViewCell> &cell : m_reusePool.take(identifier)) {
        if (cell)
            cell->deleteLater();
    }
}

// Prefers the cell freed last and falls back to the factory. The cell handed out leaves the pool,
// so a second call cannot return it until a reload recycles it.
CollectionViewCell *CollectionView::dequeueReusableCell(const QString &identifier, const IndexPath &indexPath)
{
    Q_UNUSED(indexPath)
    auto &pool = m_reusePool[identifier];
    while (!pool.isEmpty()) {
        QPointer<CollectionViewCell> cell = pool.takeLast();
        // The pool does not keep cells alive; entries whose cell was destroyed are dropped on the
        // way.
        if (!cell)
            continue;
        cell->setSelected(false);
        cell->setHighlighted(false);
        cell->prepareForReuse();
        return cell;
    }
    const auto factory = m_factories.constFind(identifier);
    if (factory == m_factories.constEnd() || !*factory) {
        qWarning("CollectionView: no cell is registered for the reuse identifier \"%s\"", qPrintable(identifier));
        return nullptr;
    }
    CollectionViewCell *cell = (*factory)();
    if (!cell)
        return nullptr;
    cell->setReuseIdentifier(identifier);
    cell->setParent(m_canvas);
    // Stays hidden until layoutItems() gives its item a frame that is not empty.
    cell->hide();
    return cell;
}

void CollectionView::reloadData()
{
    // Comes before the data source is asked, so that the cells on show can be dequeued again in
    // this same reload.
    recycleCells();
    m_selection.clear();
    m_sectionCounts.clear();
    if (m_dataSource) {
        const int sections = std::max(0, m_dataSource->numberOfSections(this));
        // All counts are stored before the first cell is requested, so numberOfItems() already
        // answers correctly from within cellForItem(). Negative counts become zero.
        for (int section = 0; section < sections; ++section)
            m_sectionCounts.append(std::max(0, m_dataSource->numberOfItems(this, section)));
        for (int section = 0; section < sections; ++section) {
            for (int index = 0; index < m_sectionCounts.at(section); ++index) {
                Item entry;
                entry.indexPath = { section, index };
                entry.cell = m_dataSource->cellForItem(this, entry.indexPath);
                if (!entry.cell) {
                    qWarning("CollectionView: the data source gave no cell for section %d, item %d", section, index);
                } else {
                    // A cell that was free (or shown before the reload) is in use again.
                    if (!entry.cell->reuseIdentifier().isEmpty())
                        m_reusePool[entry.cell->reuseIdentifier()].removeAll(entry.cell);
                    if (entry.cell->parentWidget() != m_canvas)
                        entry.cell->setParent(m_canvas);
                }
                // An item without a cell is kept too: it still takes up its place and can be
                // tapped.
                m_items.append(entry);
            }
        }
    }
    layoutItems();
}

void CollectionView::invalidateLayout()
{
    layoutItems();
}

int CollectionView::numberOfItems(int section) const
{
    return section >= 0 && section < m_sectionCounts.size() ? m_sectionCounts.at(section) : 0;
}

// The pointer refers into m_items and is valid only until that list changes.
const CollectionView::Item *CollectionView::item(const IndexPath &indexPath) const
{
    for (const Item &candidate : m_items) {
        if (candidate.indexPath == indexPath)
            return &candidate;
    }
    return nullptr;
}

CollectionViewCell *CollectionView::cellForItem(const IndexPath &indexPath) const
{
    const Item *found = item(indexPath);
    return found ? found->cell.data() : nullptr;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell *cell) const
{
    for (const Item &candidate : m_items) {
        // Without the null check, a null argument would match an item whose cell is gone.
        if (cell && candidate.cell == cell)
            return candidate.indexPath;
    }
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItem(const QPointF &contentPoint) const
{
    for (const Item &candidate : m_items) {
        // Edges count as inside, so a point on an edge shared by two items goes to the earlier
        // one. Items the layout left out have an empty frame and are not hit.
        if (candidate.frame.contains(contentPoint))
            return candidate.indexPath;
    }
    return std::nullopt;
}

QRectF CollectionView::frameForItem(const IndexPath &indexPath) const
{
    const Item *found = item(indexPath);
    return found ? found->frame : QRectF();
}

QList<CollectionViewCell *> CollectionView::visibleCells() const
{
    // The viewport's corner in canvas coordinates: scrolled down by 120, the visible area starts
    // at y = 120.
    const QRectF visible(m_canvas->mapFrom(viewport(), QPoint(0, 0)), viewport()->size());
    QList<CollectionViewCell *> cells;
    for (const Item &candidate : m_items) {
        if (candidate.cell && !candidate.frame.isEmpty() && candidate.frame.intersects(visible))
            cells.append(candidate.cell);
    }
    return cells;
}

void CollectionView::selectItem(const IndexPath &indexPath)
{
    if (!item(indexPath))
        return;
    // The changes are a separate list, so applySelection() may alter m_selection during the loop.
    for (const CellSelection::Change &change :
        CellSelection::selectChanges(m_selection, indexPath, m_allowsMultipleSelection))
        applySelection(change.indexPath, change.selected);
}

void CollectionView::deselectItem(const IndexPath &indexPath)
{
    applySelection(indexPath, false);
}

void CollectionView::tap(const QPointF &contentPoint)
{
    const std::optional<IndexPath> hit = indexPathForItem(contentPoint);
    if (!hit) {
        emit emptyAreaTapped();
        return;
    }
    userSelectItem(*hit);
}

void CollectionView::userSelectItem(const IndexPath &indexPath)
{
    // Stops taps only; selectItem() works regardless, and a tap on the empty area is still
    // reported.
    if (!m_allowsSelection)
        return;
    for (const CellSelection::Change &change :
        CellSelection::tapChanges(m_selection, indexPath, m_allowsMultipleSelection)) {
        // Applied before the delegate is told, so a callback that reads the selection sees this
        // change. With single selection, tapping B while A is selected reports A deselected, then
        // B selected.
        applySelection(change.indexPath, change.selected);
        if (!m_delegate)
            continue;
        if (change.selected)
            m_delegate->didSelectItem(this, change.indexPath);
        else
            m_delegate->didDeselectItem(this, change.indexPath);
    }
}

void CollectionView::applySelection(const IndexPath &indexPath, bool selected)
{
    CellSelection::mark(m_selection, indexPath, selected);
    if (CollectionViewCell *cell = cellForItem(indexPath))
        cell->setSelected(selected);
}

void CollectionView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    layoutItems();
}

void CollectionView::recycleCells()
{
    for (const Item &entry : std::as_const(m_items)) {
        if (!entry.cell)
            continue;
        entry.cell->hide();
        entry.cell->setSelected(false);
        if (entry.cell->reuseIdentifier().isEmpty()) {
            entry.cell->deleteLater(); // made without the collection: not reusable
            continue;
        }
        auto &pool = m_reusePool[entry.cell->reuseIdentifier()];
        // A cell shown for two items must enter the pool once, or it could later be dequeued
        // twice.
        if (!pool.contains(entry.cell))
            pool.append(entry.cell);
    }
    m_items.clear();
}

// Lays out section by section, then moves the cells in a second pass. One layout object serves all
// sections, so its results must be read before the next section's sizes are set.
void CollectionView::layoutItems()
{
    // Until the collection is shown its viewport has not been sized yet.
    const double width = isVisible() ? viewport()->width() : maximumViewportSize().width();
    double top = 0;
    double contentWidth = width;
    for (int section = 0; section < m_sectionCounts.size(); ++section) {
        QList<int> indexes; // positions in m_items of this section's items
        QList<QSizeF> sizes;
        for (int index = 0; index < m_items.size(); ++index) {
            const Item &entry = m_items.at(index);
            if (entry.indexPath.section != section)
                continue;
            // The size comes from the delegate, then the collection's item size, then the cell's
            // hint, and finally 0 × 0. Every item adds an entry, because the layout refers to
            // items by position in this list.
            QSizeF size = m_delegate ? m_delegate->sizeForItem(this, entry.indexPath) : QSizeF();
            if (size.isEmpty())
                size = m_itemSize;
            if (size.isEmpty() && entry.cell)
                size = entry.cell->sizeHint();
            indexes.append(index);
            sizes.append(size.isValid() ? size : QSizeF(0, 0));
        }
        // Clears old frames, so an item the layout no longer places is hidden instead of staying
        // where it was.
        for (int index : indexes)
            m_items[index].frame = QRectF();
        if (!m_layout)
            continue;
        m_layout->setItemSizes(sizes);
        m_layout->setCollectionWidth(width);
        // Large enough to cover every item; the width is at least 1 so that the rectangle is never
        // empty, even before the view has a size.
        const QRectF everything(0, -1, std::max(width, 1.0), std::numeric_limits<double>::max() / 4);
        const auto attributes = m_layout->layoutAttributesForElements(everything);
        for (const CollectionViewLayoutAttributes &placed :
            attributes.value_or(QList<CollectionViewLayoutAttributes>())) {
            // Placed frames start at the section's own top: after a first section 200 high, a
            // frame at y = 10 lands at 210. Positions outside the section are ignored.
            if (placed.item >= 0 && placed.item < indexes.size())
                m_items[indexes.at(placed.item)].frame = placed.frame.translated(0, top);
        }
        const QSizeF sectionSize = m_layout->collectionViewContentSize();
        top += sectionSize.height();
        contentWidth = std::max(contentWidth, sectionSize.width());
    }
    m_contentSize = QSizeF(contentWidth, top);
    for (const Item &entry : std::as_const(m_items)) {
        if (!entry.cell)
            continue;
        entry.cell->setGeometry(entry.frame.toAlignedRect());
        // Set again from m_selection, as the cell may be a reused one.
        entry.cell->setSelected(m_selection.contains(entry.indexPath));
        entry.cell->setVisible(!entry.frame.isEmpty());
    }
    // The content fills the viewport at least, so a tap below the items reaches it.
    const int viewportHeight = isVisible() ? viewport()->height() : maximumViewportSize().height();
    m_canvas->resize(int(std::ceil(width)), std::max(viewportHeight, int(std::ceil(top))));
}

} // namespace NimbraPro
