#pragma once

#include "NimbraPro/platform/CollectionViewLayout.h"

#include <QMarginsF>

namespace NimbraPro {

// Lines items of given sizes up in rows across a width, as the platform's flow layout does:
// a row takes items while they fit with at least the inter-item spacing between them; the
// room left over is spread evenly between the items of the row (a row of one item is
// centred); items are centred vertically in their row; rows are `minimumLineSpacing` apart.
class CollectionViewFlowLayout : public CollectionViewLayout
{
public:
    QMarginsF sectionInset;
    double minimumInteritemSpacing = 10;
    double minimumLineSpacing = 10;

    void setItemSizes(const QList<QSizeF> &sizes) override { m_itemSizes = sizes; }
    QList<QSizeF> itemSizes() const { return m_itemSizes; }
    // The width of the collection the items are laid out in.
    void setCollectionWidth(double width) override { m_collectionWidth = width; }
    double collectionWidth() const { return m_collectionWidth; }

    // Attributes of the items whose frames meet `rect`, in item order; nothing when none do.
    std::optional<QList<CollectionViewLayoutAttributes>> layoutAttributesForElements(const QRectF &rect) const override;
    // The size of everything laid out, insets included.
    QSizeF collectionViewContentSize() const override;

protected:
    QList<CollectionViewLayoutAttributes> allAttributes() const;

private:
    QList<QSizeF> m_itemSizes;
    double m_collectionWidth = 0;
};

// The flow layout with every row packed to the left: each row starts at the section inset and
// its items follow one another at the inter-item spacing. Used for tags.
class LeftAlignedCollectionViewFlowLayout : public CollectionViewFlowLayout
{
public:
    std::optional<QList<CollectionViewLayoutAttributes>> layoutAttributesForElements(const QRectF &rect) const override;
};

} // namespace NimbraPro
