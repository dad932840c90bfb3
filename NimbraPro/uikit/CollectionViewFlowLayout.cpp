/*
 * Places sized items in rows, each taking as many as the width allows. allAttributes() walks the
 * sizes from top to bottom and rebuilds the frames at each call, so changed sizes, width, insets
 * or spacings count at the next query. The rect query and the content size both read those frames,
 * and the left-aligned variant takes the rect query's result and rewrites only the x positions.
 */
#include "CollectionViewFlowLayout.h"

#include <algorithm>

namespace NimbraPro {

QList<CollectionViewLayoutAttributes> CollectionViewFlowLayout::allAttributes() const
{
    QList<CollectionViewLayoutAttributes> attributes;
    const double left = sectionInset.left();
    const double available = std::max(0.0, m_collectionWidth - sectionInset.left() - sectionInset.right());
    double top = sectionInset.top();
    int index = 0;
    while (index < m_itemSizes.size()) {
        // Gather one row: at least one item, then as many as fit.
        int end = index;
        double used = 0;
        while (end < m_itemSizes.size()) {
            const double width = m_itemSizes.at(end).width();
            const double needed = (end == index) ? width : used + minimumInteritemSpacing + width;
            // The first item is taken even when it is wider than the row; without that exemption
            // `end` would stay at `index` and the outer loop would never advance.
            if (end > index && needed > available)
                break;
            used = needed;
            ++end;
        }
        double rowHeight = 0;
        double itemsWidth = 0;
        for (int i = index; i < end; ++i) {
            rowHeight = std::max(rowHeight, m_itemSizes.at(i).height());
            itemsWidth += m_itemSizes.at(i).width();
        }
        const int count = end - index;
        // With 100 available, no insets, spacing 10 and three items 30 wide, the needed widths run
        // 30, 70, 110: two items stay, 40 apart at x 0 and 70, and the third is centred at x 35 in
        // the next row.
        const double spacing
            = count > 1 ? std::max(minimumInteritemSpacing, (available - itemsWidth) / (count - 1)) : 0;
        double x = count > 1 ? left : left + std::max(0.0, (available - itemsWidth) / 2);
        for (int i = index; i < end; ++i) {
            const QSizeF size = m_itemSizes.at(i);
            attributes.append({ i, QRectF(QPointF(x, top + (rowHeight - size.height()) / 2), size) });
            x += size.width() + spacing;
        }
        top += rowHeight + minimumLineSpacing;
        index = end;
    }
    return attributes;
}

std::optional<QList<CollectionViewLayoutAttributes>> CollectionViewFlowLayout::layoutAttributesForElements(
    const QRectF &rect) const
{
    QList<CollectionViewLayoutAttributes> inRect;
    for (const CollectionViewLayoutAttributes &attributes : allAttributes()) {
        if (attributes.frame.intersects(rect))
            inRect.append(attributes);
    }
    if (inRect.isEmpty())
        return std::nullopt;
    return inRect;
}

QSizeF CollectionViewFlowLayout::collectionViewContentSize() const
{
    double bottom = sectionInset.top();
    for (const CollectionViewLayoutAttributes &attributes : allAttributes())
        bottom = std::max(bottom, attributes.frame.bottom());
    return { m_collectionWidth, bottom + sectionInset.bottom() };
}

std::optional<QList<CollectionViewLayoutAttributes>> LeftAlignedCollectionViewFlowLayout::layoutAttributesForElements(
    const QRectF &rect) const
{
    std::optional<QList<CollectionViewLayoutAttributes>> attributes
        = CollectionViewFlowLayout::layoutAttributesForElements(rect);
    if (!attributes)
        return std::nullopt;
    double leftMargin = sectionInset.left();
    double rowBottom = -1;
    for (CollectionViewLayoutAttributes &element : *attributes) {
        // Items are centred vertically, so tops differ within a row: heights 20 and 30 give frames
        // from 5 to 25 and from 0 to 30. Rows are therefore told apart by the deepest bottom so
        // far, not by a change of top.
        if (element.frame.top() >= rowBottom) // the element starts a new row
            leftMargin = sectionInset.left();
        element.frame.moveLeft(leftMargin);
        leftMargin += element.frame.width() + minimumInteritemSpacing;
        rowBottom = std::max(rowBottom, element.frame.bottom());
    }
    return attributes;
}

} // namespace NimbraPro
