#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace NimbraPro {

// Where one item of a collection goes.
struct CollectionViewLayoutAttributes
{
    int item = 0;
    QRectF frame;
};

// Places the items of one section of a collection view. The view hands the layout the item
// sizes and its width, then asks where the items go.
class CollectionViewLayout
{
public:
    virtual ~CollectionViewLayout() = default;

    virtual void setItemSizes(const QList<QSizeF> &sizes) = 0;
    // The width of the collection the items are laid out in.
    virtual void setCollectionWidth(double width) = 0;
    // Attributes of the items whose frames meet `rect`, in item order; nothing when none do.
    virtual std::optional<QList<CollectionViewLayoutAttributes>> layoutAttributesForElements(
        const QRectF &rect) const = 0;
    // The size of everything laid out, insets included.
    virtual QSizeF collectionViewContentSize() const = 0;
};

} // namespace NimbraPro
