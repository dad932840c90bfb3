/*
 * Builds the widgets of three NFC cells: a detail row, a cell hosting a table of such rows, and a
 * cell with three image areas. The hosting cell is its own table's data source, so the table turns
 * to it for the row count and the rows. The image cell funnels its click methods through one
 * helper, which passes the picture to the delegate.
 */
#include "NFCCells.h"

#include "NimbraPro/platform/TableView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace NimbraPro {

NFCDetailTableViewCell::NFCDetailTableViewCell(QWidget *parent)
    : TableViewCell(parent)
{
    auto *layout = new QVBoxLayout(this);
    headingLabel = new QLabel(this);
    headingLabel->setObjectName(QStringLiteral("headinglabel"));
    detailLabel = new QLabel(this);
    detailLabel->setObjectName(QStringLiteral("detaillabel"));
    bottomLine = new QWidget(this);
    bottomLine->setObjectName(QStringLiteral("bottomLine"));
    bottomLine->setFixedHeight(1);
    layout->addWidget(headingLabel);
    layout->addWidget(detailLabel);
    layout->addWidget(bottomLine);
}

NFCDataCollectionViewCell::NFCDataCollectionViewCell(QWidget *parent)
    : CollectionViewCell(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new TableView(this);
    m_tableView->setObjectName(QStringLiteral("NFCDataTavleView"));
    // Registered under the same identifier that cellForRow dequeues with; the two must stay equal.
    // Registration and data source are both in place before the first reloadData.
    m_tableView->registerCell<NFCDetailTableViewCell>(DetailIdentifier);
    m_tableView->setDataSource(this);
    layout->addWidget(m_tableView);
    m_tableView->reloadData();
}

// Zero rows for whatever section is asked, so the table stays empty.
int NFCDataCollectionViewCell::numberOfRows(TableView *tableView, int section) const
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return 0;
}

TableViewCell *NFCDataCollectionViewCell::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    return tableView->dequeueReusableCell<NFCDetailTableViewCell>(DetailIdentifier, indexPath);
}

NFCImagesCollectionViewCell::NFCImagesCollectionViewCell(QWidget *parent)
    : CollectionViewCell(parent)
{
    auto *layout = new QVBoxLayout(this);
    mainImageView = new QWidget(this);
    mainImageView->setObjectName(QStringLiteral("mainImageView"));
    faceImageView = new QWidget(this);
    faceImageView->setObjectName(QStringLiteral("faceImageView"));
    passportImageView = new QWidget(this);
    passportImageView->setObjectName(QStringLiteral("passportImageView"));
    layout->addWidget(mainImageView);
    layout->addWidget(faceImageView);
    layout->addWidget(passportImageView);
}

void NFCImagesCollectionViewCell::hand(const std::optional<QImage> &image)
{
    // An unset optional and a null QImage both count as no image, so the delegate gets only a
    // picture with content.
    if (!image || image->isNull())
        return;
    if (ImageClicked *target = delegate.get())
        target->imageClicked(*image);
}

} // namespace NimbraPro
