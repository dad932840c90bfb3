/*
 * Checks that the data table reports no rows and that each image tap hands over its own image, but
 * only once both a delegate and an image are set.
 */
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/scenes/contact/NFCCells.h"

#include <QTest>

using namespace NimbraPro;

namespace {

class RecordingClicks : public QObject, public ImageClicked
{
public:
    QList<QImage> images;
    void imageClicked(const QImage &image) override { images << image; }
};

// QImage compares by content, so an image built anew with the same colour equals the one given to
// the cell.
QImage filled(Qt::GlobalColor color)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

// The NFC shells: the data table has no rows, image taps reach the delegate.
class NFCShellsTest : public QObject
{
    Q_OBJECT

private slots:
    void dataTableIsEmpty()
    {
        NFCDataCollectionViewCell cell;
        QCOMPARE(cell.tableView()->numberOfRows(0), 0);
        // A cell comes back for row 0 even though the table counts no rows.
        QVERIFY(cell.cellForRow(cell.tableView(), IndexPath { 0, 0 }));
    }

    void imageTapsReachDelegate()
    {
        NFCImagesCollectionViewCell cell;
        RecordingClicks clicks;
        cell.faceImageClick(); // no delegate, no image: nothing
        cell.delegate = &clicks;
        cell.faceImageClick(); // no image: nothing
        QVERIFY(clicks.images.isEmpty());
        // Three different colours, so a tap that hands over the wrong image fails the comparison.
        cell.faceImage = filled(Qt::red);
        cell.passportImage = filled(Qt::green);
        cell.yoloImage = filled(Qt::blue);
        cell.faceImageClick();
        cell.passportImageClick();
        cell.yoloImageClick();
        QCOMPARE(clicks.images, (QList<QImage> { filled(Qt::red), filled(Qt::green), filled(Qt::blue) }));
    }
};

QTEST_MAIN(NFCShellsTest)
#include "tst_nfcshells.moc"
