#pragma once

#include "NimbraPro/platform/CollectionViewCell.h"

#include <QPointer>

class QLabel;

namespace NimbraPro {

// A collection cell with one label, laid out by its owner (the questionnaire's tags).
class MultiSelectedFilterCollectionViewCell : public CollectionViewCell
{
    Q_OBJECT
public:
    explicit MultiSelectedFilterCollectionViewCell(QWidget *parent = nullptr);

    QPointer<QLabel> filterTitleLabel;
};

} // namespace NimbraPro
