/*
 * Drives a shown CollectionView through its public calls and real mouse clicks, and checks
 * placement, cell reuse and selection. Chips stands behind the view as both data source and
 * delegate: a test fills its sections, calls reloadData(), and the view comes back to it for
 * counts, sizes and cells. The taps are then read from the lists in Chips and from the view
 * itself. Each test starts from a new view, since init() and cleanup() run around every slot, and
 * the expected numbers rest on the width and spacings set in init().
 */
#include "NimbraPro/platform/CollectionView.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/uikit/CollectionViewFlowLayout.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace NimbraPro;

namespace {

// Counts its constructions and its reuses, so that a test can tell a new cell from a recycled one.
class ChipCell : public CollectionViewCell
{
    Q_OBJECT
public:
    // Both children belong to contentView(), so Qt deletes them along with it.
    ChipCell()
        : label(new QLabel(contentView()))
        , cross(new QPushButton("x", contentView()))
    {
        ++made;
        cross->setGeometry(0, 0, 10, 10);
    }
    // Only counts. The old label text needs no clearing here, because Chips::cellForItem() writes
    // it anew for every cell it hands out.
    void prepareForReuse() override { ++reused; }

    QLabel *label;
    QPushButton *cross;
    int reused = 0;
    // Shared by all cells, as the view constructs them itself; init() sets it back to zero.
    static inline int made = 0;
};

class Chips : public CollectionViewDataSource, public CollectionViewDelegate
{
public:
    // The outer list holds the sections, the inner ones the size of each item. It starts as one
    // section without items, so the view has something valid to ask about before a test fills it.
    QList<QList<QSizeF>> sections { {} };
    // A history of the delegate calls in order, not the present selection; that comes from
    // indexPathsForSelectedItems().
    QList<IndexPath> selected;
    QList<IndexPath> deselected;

    int numberOfSections(CollectionView *) const override { return int(sections.size()); }
    int numberOfItems(CollectionView *, int section) const override { return int(sections.at(section).size()); }
    CollectionViewCell *cellForItem(CollectionView *view, const IndexPath &indexPath) override
    {
        // The identifier must be one registered for ChipCell, as in init(), since the result is
        // used without a null check.
        auto *cell = view->dequeueReusableCell<ChipCell>("chip", indexPath);
        cell->label->setText(QString("%1.%2").arg(indexPath.section).arg(indexPath.row));
        return cell;
    }
    QSizeF sizeForItem(CollectionView *, const IndexPath &indexPath) override
    {
        return sections.at(indexPath.section).at(indexPath.row);
    }
    void didSelectItem(CollectionView *, const IndexPath &indexPath) override { selected << indexPath; }
    void didDeselectItem(CollectionView *, const IndexPath &indexPath) override { deselected << indexPath; }
};

} // namespace

class CollectionViewTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ChipCell::made = 0;
        // A fresh object also empties the selection history of the test before. No view points at
        // it now, because cleanup() has destroyed the old one.
        m_chips = Chips();
        m_view = std::make_unique<CollectionView>();
        m_view->resize(300, 400);
        m_view->registerCell<ChipCell>("chip");
        // Kept in a member as well, so that a test can take the layout away and put the same one
        // back.
        m_layout = std::make_shared<LeftAlignedCollectionViewFlowLayout>();
        m_layout->minimumInteritemSpacing = 5;
        m_layout->minimumLineSpacing = 8;
        m_view->setCollectionViewLayout(m_layout);
        m_view->setDataSource(&m_chips);
        m_view->setDelegate(&m_chips);
        m_view->show();
        // The isVisible() checks depend on this: a child widget counts as visible only when its
        // window is shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // The view holds pointers to m_chips, and members are destroyed in reverse order, m_chips
    // first. Resetting here ends the view while its data source still exists.
    void cleanup() { m_view.reset(); }

    void itemsGoWhereTheLayoutPutsThem()
    {
        m_chips.sections = { { { 120, 35 }, { 150, 35 }, { 100, 35 } } };
        m_view->reloadData();
        QCOMPARE(m_view->numberOfItems(0), 3);
        // 120 + 5 + 150 fits 300; the third item starts the second row from the left.
        QCOMPARE(m_view->frameForItem({ 0, 0 }), QRectF(0, 0, 120, 35));
        QCOMPARE(m_view->frameForItem({ 0, 1 }), QRectF(125, 0, 150, 35));
        // The second item ends at 275, and 275 + 5 + 100 = 380 is wider than 300. The new row
        // starts at 35 + 8 = 43.
        QCOMPARE(m_view->frameForItem({ 0, 2 }), QRectF(0, 43, 100, 35));
        QCOMPARE(m_view->cellForItem({ 0, 2 })->geometry(), QRect(0, 43, 100, 35));
        // 43 + 35 = 78: no line spacing is added after the last row.
        QCOMPARE(m_view->contentSize().height(), 78.0);
        QCOMPARE(m_view->visibleCells().size(), 3);
        QCOMPARE(qobject_cast<ChipCell *>(m_view->cellForItem({ 0, 1 }))->label->text(), QString("0.1"));
    }

    void sectionsFollowOneAnother()
    {
        m_chips.sections = { { { 100, 30 } }, { { 100, 20 }, { 100, 20 } } };
        m_view->reloadData();
        QCOMPARE(m_view->numberOfSections(), 2);
        // Section 1 starts right at the 30 where section 0 ends; the line spacing of 8 applies
        // within a section, not between two.
        QCOMPARE(m_view->frameForItem({ 1, 0 }), QRectF(0, 30, 100, 20));
        QCOMPARE(m_view->frameForItem({ 1, 1 }), QRectF(105, 30, 100, 20));
        // The point lies inside x 105 to 205 and y 30 to 50. The parentheses keep the macro from
        // splitting its arguments at the comma in the braces.
        QCOMPARE(m_view->indexPathForItem(QPointF(150, 40)), (IndexPath { 1, 1 }));
    }

    void cellsAreReusedAcrossReloads()
    {
        m_chips.sections = { { { 50, 30 }, { 50, 30 }, { 50, 30 } } };
        m_view->reloadData();
        QCOMPARE(ChipCell::made, 3);
        QList<CollectionViewCell *> first;
        for (int item = 0; item < 3; ++item)
            first << m_view->cellForItem({ 0, item });
        m_chips.sections = { { { 50, 30 }, { 50, 30 } } };
        m_view->reloadData();
        QCOMPARE(ChipCell::made, 3); // no new cell for fewer items
        for (int item = 0; item < 2; ++item) {
            auto *cell = qobject_cast<ChipCell *>(m_view->cellForItem({ 0, item }));
            // Which old cell serves which item is left open, so only membership is checked.
            QVERIFY(first.contains(cell));
            // One reload after creation gives exactly 1, so making a cell does not itself call
            // prepareForReuse().
            QCOMPARE(cell->reused, 1);
            QVERIFY(cell->isVisible());
        }
        QCOMPARE(m_view->visibleCells().size(), 2); // the spare cell waits hidden
    }

    void cellsDequeuedBeforehandAreHandedOut()
    {
        // The tag cell's way: the chips are dequeued first, in a chosen order, then handed out.
        class Prepared : public CollectionViewDataSource
        {
        public:
            // The same pointers are returned on every reload, so the view must accept cells it did
            // not dequeue during that reload.
            QList<CollectionViewCell *> cells;
            int numberOfItems(CollectionView *, int) const override { return int(cells.size()); }
            CollectionViewCell *cellForItem(CollectionView *, const IndexPath &indexPath) override
            {
                return cells.at(indexPath.row);
            }
        } prepared;
        m_view->setDataSource(&prepared);
        m_view->setDelegate(nullptr);
        // With no delegate to give sizes, the items take this common size.
        m_view->setItemSize({ 60, 30 });
        for (int item = 0; item < 3; ++item)
            prepared.cells << m_view->dequeueReusableCell("chip", { 0, item });
        m_view->reloadData();
        QCOMPARE(m_view->cellForItem({ 0, 2 }), prepared.cells.at(2));
        // Reloaded with the same cells again: they are in use, not free for the next dequeue.
        m_view->reloadData();
        // Row 3 is past the last item, yet a cell can be dequeued for it. With the three others in
        // use, it has to be a fourth one.
        CollectionViewCell *fresh = m_view->dequeueReusableCell("chip", { 0, 3 });
        QVERIFY(!prepared.cells.contains(fresh));
        QCOMPARE(ChipCell::made, 4);
        // The data source is a local object, while the view lives on until cleanup(), so it is
        // detached first.
        m_view->setDataSource(nullptr);
    }

    void tapsSelectItemsOrReportTheEmptyArea()
    {
        m_chips.sections = { { { 120, 35 }, { 150, 35 }, { 100, 35 } } };
        m_view->reloadData();
        QSignalSpy empty(m_view.get(), &CollectionView::emptyAreaTapped);
        // Clicks on the content widget use the same coordinates as the item frames: (200, 20)
        // falls in the second chip, which spans x 125 to 275.
        QWidget *content = m_view->contentView();
        QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(200, 20));
        QCOMPARE(m_chips.selected, (QList<IndexPath> { IndexPath { 0, 1 } }));
        QVERIFY(m_view->cellForItem({ 0, 1 })->isSelected());
        // The gap runs from x = 120 to 125.
        QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(122, 20)); // between two chips
        QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(150, 300)); // below the last row
        QCOMPARE(empty.size(), 2);
        QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(10, 50));
        QCOMPARE(m_chips.selected, (QList<IndexPath> { IndexPath { 0, 1 }, IndexPath { 0, 2 } }));
        // The two taps on empty space left the selection alone; the chip was deselected only when
        // another was chosen.
        QCOMPARE(m_chips.deselected, (QList<IndexPath> { IndexPath { 0, 1 } }));
        QCOMPARE(m_view->indexPathsForSelectedItems(), (QList<IndexPath> { IndexPath { 0, 2 } }));
    }

    void aButtonInACellKeepsItsTap()
    {
        m_chips.sections = { { { 120, 35 } } };
        m_view->reloadData();
        auto *cell = qobject_cast<ChipCell *>(m_view->cellForItem({ 0, 0 }));
        QSignalSpy crossed(cell->cross, &QPushButton::clicked);
        // The button's centre, within its 10 by 10 square. The click must end there and not reach
        // the view as a tap on the item.
        QTest::mouseClick(cell->cross, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(crossed.size(), 1);
        QVERIFY(m_chips.selected.isEmpty());
    }

    void multipleSelectionTogglesAndReloadClears()
    {
        m_chips.sections = { { { 50, 30 }, { 50, 30 } } };
        m_view->reloadData();
        m_view->setAllowsMultipleSelection(true);
        // tap() takes a point in content coordinates and needs no mouse event. The three taps are
        // item 0 on, item 1 on, item 0 off.
        m_view->tap(m_view->frameForItem({ 0, 0 }).center());
        m_view->tap(m_view->frameForItem({ 0, 1 }).center());
        m_view->tap(m_view->frameForItem({ 0, 0 }).center());
        QCOMPARE(m_view->indexPathsForSelectedItems(), (QList<IndexPath> { IndexPath { 0, 1 } }));
        QCOMPARE(m_chips.deselected, (QList<IndexPath> { IndexPath { 0, 0 } }));
        m_view->reloadData();
        QVERIFY(m_view->indexPathsForSelectedItems().isEmpty());
        // The flag on the cell is checked too, since a recycled cell could carry it over from its
        // former item.
        QVERIFY(!m_view->cellForItem({ 0, 1 })->isSelected());
        m_view->setAllowsSelection(false);
        m_view->tap(m_view->frameForItem({ 0, 0 }).center());
        QVERIFY(m_view->indexPathsForSelectedItems().isEmpty());
    }

    void anUnregisteredIdentifierGivesNoCell()
    {
        // Has to precede the call. It also makes the warning compulsory: QtTest fails the test if
        // this exact text never arrives.
        QTest::ignoreMessage(QtWarningMsg, "CollectionView: no cell is registered for the reuse identifier \"nope\"");
        QVERIFY(!m_view->dequeueReusableCell("nope", { 0, 0 }));
    }

    void withoutALayoutNothingIsPlaced()
    {
        m_chips.sections = { { { 50, 30 } } };
        m_view->setCollectionViewLayout(nullptr);
        m_view->reloadData();
        QVERIFY(m_view->frameForItem({ 0, 0 }).isEmpty());
        // The cell exists even without a layout, but it stays hidden until it has a frame.
        QVERIFY(!m_view->cellForItem({ 0, 0 })->isVisible());
        // Setting a layout places the items at once, with no further reloadData().
        m_view->setCollectionViewLayout(m_layout);
        QCOMPARE(m_view->frameForItem({ 0, 0 }), QRectF(0, 0, 50, 30));
    }

private:
    std::unique_ptr<CollectionView> m_view;
    std::shared_ptr<LeftAlignedCollectionViewFlowLayout> m_layout;
    Chips m_chips;
};

// Widgets need a full QApplication, which this main creates.
QTEST_MAIN(CollectionViewTest)
#include "tst_collectionview.moc"
