#pragma once

#include "NimbraPro/platform/CollectionViewCell.h"
#include "NimbraPro/platform/TableViewCell.h"
#include "NimbraPro/platform/TableViewDataSource.h"
#include "NimbraPro/platform/WeakDelegate.h"

#include <QImage>
#include <optional>

class QLabel;

namespace NimbraPro {

class TableView;

// One detail row (heading, detail, bottom line) of the NFC data table.
class NFCDetailTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit NFCDetailTableViewCell(QWidget *parent = nullptr);

    QLabel *headingLabel = nullptr;
    QLabel *detailLabel = nullptr;
    QWidget *bottomLine = nullptr;
};

// A collection cell hosting the table of NFC detail rows. No NFC result fills it in this kit,
// so the table has no rows.
class NFCDataCollectionViewCell : public CollectionViewCell, public TableViewDataSource
{
    Q_OBJECT
public:
    static inline const QString DetailIdentifier = QStringLiteral("NFCDetailTableViewCell");

    explicit NFCDataCollectionViewCell(QWidget *parent = nullptr);

    TableView *tableView() const { return m_tableView; }

    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;

private:
    TableView *m_tableView = nullptr;
};

// Told which image of an NFC images cell was tapped.
class ImageClicked : public DelegateLifetime
{
public:
    virtual ~ImageClicked() = default;
    virtual void imageClicked(const QImage &image) = 0;
};

// A collection cell showing the document, face and passport images; a tap on one hands that
// image to the delegate. No delegate, or no image, does nothing.
class NFCImagesCollectionViewCell : public CollectionViewCell
{
    Q_OBJECT
public:
    explicit NFCImagesCollectionViewCell(QWidget *parent = nullptr);

    std::optional<QImage> yoloImage;
    std::optional<QImage> faceImage;
    std::optional<QImage> passportImage;
    WeakDelegate<ImageClicked> delegate;

    QWidget *mainImageView = nullptr;
    QWidget *faceImageView = nullptr;
    QWidget *passportImageView = nullptr;

    void passportImageClick() { hand(passportImage); }
    void faceImageClick() { hand(faceImage); }
    void yoloImageClick() { hand(yoloImage); }

private:
    void hand(const std::optional<QImage> &image);
};

} // namespace NimbraPro
