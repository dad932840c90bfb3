#pragma once

#include "CollectionViewCell.h"
#include "CollectionViewLayout.h"
#include "IndexPath.h"
#include "LayerBacked.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <memory>
#include <optional>

namespace NimbraPro {

class CollectionView;
class TapGestureRecognizer;

// What a collection view shows. An IndexPath's `row` is the item.
class CollectionViewDataSource
{
public:
    virtual ~CollectionViewDataSource() = default;

    virtual int numberOfSections(CollectionView *collectionView) const
    {
        Q_UNUSED(collectionView)
        return 1;
    }
    virtual int numberOfItems(CollectionView *collectionView, int section) const = 0;
    // Usually a cell dequeued by reuse identifier; a cell dequeued earlier may be handed out.
    virtual CollectionViewCell *cellForItem(CollectionView *collectionView, const IndexPath &indexPath) = 0;
};

// How items are sized and what taps do.
class CollectionViewDelegate
{
public:
    virtual ~CollectionViewDelegate() = default;

    // The size of an item; an empty size for the collection's item size (or, when that is
    // empty too, the cell's size hint).
    virtual QSizeF sizeForItem(CollectionView *collectionView, const IndexPath &indexPath)
    {
        Q_UNUSED(collectionView)
        Q_UNUSED(indexPath)
        return {};
    }
    virtual void didSelectItem(CollectionView *collectionView, const IndexPath &indexPath)
    {
        Q_UNUSED(collectionView)
        Q_UNUSED(indexPath)
    }
    virtual void didDeselectItem(CollectionView *collectionView, const IndexPath &indexPath)
    {
        Q_UNUSED(collectionView)
        Q_UNUSED(indexPath)
    }
};

// A scrolling collection of cells placed by a layout, filled by a data source. Cells are made by
// factories registered by reuse identifier and reused across reloads. Sections follow one
// another downwards, each placed by the layout. A tap on an item selects it; a tap between
// or below the items reports emptyAreaTapped(). Every item has its cell while the collection
// shows it: the kit's collections are small.
class CollectionView : public LayerBacked<QScrollArea>
{
    Q_OBJECT
public:
    using CellFactory = std::function<CollectionViewCell *()>;

    explicit CollectionView(QWidget *parent = nullptr);
    ~CollectionView() override;

    CollectionViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(CollectionViewDataSource *dataSource) { m_dataSource = dataSource; }
    CollectionViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(CollectionViewDelegate *delegate) { m_delegate = delegate; }

    std::shared_ptr<CollectionViewLayout> collectionViewLayout() const { return m_layout; }
    // A collection without a layout places nothing.
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);
    // The size of items the delegate gives none for.
    QSizeF itemSize() const { return m_itemSize; }
    void setItemSize(const QSizeF &size);

    void registerCell(const QString &identifier, CellFactory factory);
    template<typename Cell> void registerCell(const QString &identifier)
    {
        registerCell(identifier, [] { return new Cell; });
    }
    // A free cell for the identifier, or a new one; nullptr (with a warning) for an
    // identifier that has no factory.
    CollectionViewCell *dequeueReusableCell(const QString &identifier, const IndexPath &indexPath);
    template<typename Cell> Cell *dequeueReusableCell(const QString &identifier, const IndexPath &indexPath)
    {
        return qobject_cast<Cell *>(dequeueReusableCell(identifier, indexPath));
    }

    // Asks the data source for everything again; the selection is cleared.
    void reloadData();
    // Places the cells again (after a change of sizes or of the layout's spacing).
    void invalidateLayout();

    int numberOfSections() const { return int(m_sectionCounts.size()); }
    int numberOfItems(int section) const;
    CollectionViewCell *cellForItem(const IndexPath &indexPath) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell *cell) const;
    // The item at a point of the collection's content; nothing between items.
    std::optional<IndexPath> indexPathForItem(const QPointF &contentPoint) const;
    QRectF frameForItem(const IndexPath &indexPath) const;
    QList<CollectionViewCell *> visibleCells() const;
    QSizeF contentSize() const { return m_contentSize; }

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    // Programmatic selection; the delegate is not told.
    void selectItem(const IndexPath &indexPath);
    void deselectItem(const IndexPath &indexPath);
    QList<IndexPath> indexPathsForSelectedItems() const { return m_selection; }

    // A tap at a point of the content, as the user's: selects the item there, or reports the
    // empty area.
    void tap(const QPointF &contentPoint);
    TapGestureRecognizer *tapRecognizer() const { return m_tapRecognizer; }
    QWidget *contentView() const { return m_canvas; }

signals:
    void emptyAreaTapped();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Item
    {
        IndexPath indexPath;
        QPointer<CollectionViewCell> cell;
        QRectF frame;
    };

    const Item *item(const IndexPath &indexPath) const;
    void recycleCells();
    void layoutItems();
    void userSelectItem(const IndexPath &indexPath);
    void applySelection(const IndexPath &indexPath, bool selected);

    QWidget *m_canvas;
    TapGestureRecognizer *m_tapRecognizer;
    CollectionViewDataSource *m_dataSource = nullptr;
    CollectionViewDelegate *m_delegate = nullptr;
    std::shared_ptr<CollectionViewLayout> m_layout;
    QSizeF m_itemSize;
    QHash<QString, CellFactory> m_factories;
    QHash<QString, QList<QPointer<CollectionViewCell>>> m_reusePool;
    QList<Item> m_items;
    QList<int> m_sectionCounts;
    QList<IndexPath> m_selection;
    QSizeF m_contentSize;
    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
};

} // namespace NimbraPro
