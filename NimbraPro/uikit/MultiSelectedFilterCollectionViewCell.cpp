/*
 * Puts one label into the cell's content view through a horizontal layout with zero margins, so
 * the label fills the content view and follows its size.
 */
#include "MultiSelectedFilterCollectionViewCell.h"

#include <QBoxLayout>
#include <QLabel>

namespace NimbraPro {

MultiSelectedFilterCollectionViewCell::MultiSelectedFilterCollectionViewCell(QWidget *parent)
    : CollectionViewCell(parent)
    , filterTitleLabel(new QLabel(contentView()))
{
    filterTitleLabel->setObjectName(QStringLiteral("filtertitleLable"));
    auto *layout = new QHBoxLayout(contentView());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(filterTitleLabel);
}

} // namespace NimbraPro
