#include "MultiSelectedFilterCollectionViewCell.h"

#include <QBoxLayout>
#include <QLabel>

namespace NimbraPro {

MultiSelectedFilterCollectionViewCell::MultiSelectedFilterCollectionViewCell(QWidget *parent)
    : CollectionViewCell(parent)
    , filtertitleLable(new QLabel(contentView()))
{
    filtertitleLable->setObjectName(QStringLiteral("filtertitleLable"));
    auto *layout = new QHBoxLayout(contentView());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(filtertitleLable);
}

} // namespace NimbraPro
