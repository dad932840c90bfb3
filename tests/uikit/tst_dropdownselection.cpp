/*
 * Exercises a DropDown without showing it: its defaults, row selection, cell factory, named
 * properties and the settings shared by all lists. Each slot gets a fresh list with the rows a, b,
 * c from init(), and cleanup() takes it down again. A selection lives in two places, the list's
 * own set of indices and the table view, and several tests compare both. The last two slots touch
 * state that outlives a single list, the shared keyboard listener and the default animation
 * options, so they have to allow for or undo what they change there.
 */
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/uikit/DropDown.h"
#include "NimbraPro/uikit/DropDownCell.h"
#include "NimbraPro/uikit/KeyboardListener.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace NimbraPro;

namespace {

// Sorted so that a comparison does not depend on the order in which the table reports its rows.
// The section is dropped, as the tests here use section 0 only.
QList<int> selectedTableRows(const DropDown &list)
{
    QList<int> rows;
    for (const IndexPath &indexPath : list.tableView()->indexPathsForSelectedRows())
        rows << indexPath.row;
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A row layout of the screen's own, told apart from the kit's by a property.
class MarkedCell : public DropDownCell
{
public:
    // The class has no Q_OBJECT, so qobject_cast could not tell it from a plain DropDownCell. The
    // dynamic property can be read through any QObject pointer.
    explicit MarkedCell(int mark) { setProperty("mark", mark); }
};

} // namespace

class DropDownSelectionTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so no selection carries over from one to
    // the next.
    void init()
    {
        m_clock = std::make_unique<Testing::VirtualClock>();
        m_list = std::make_unique<DropDown>();
        m_list->setDataSource({ "a", "b", "c" });
    }

    void cleanup()
    {
        // The list goes before the clock that was created ahead of it, so it never outlives that
        // clock.
        m_list.reset();
        m_clock.reset();
    }

    void newListStartsFromTheDefaults()
    {
        // init() has already set the rows, so these are the values of a list that has data but was
        // never shown. That is why it is still hidden, with alpha 0 and no constraints set up.
        QCOMPARE(m_list->dismissMode(), DropDown::DismissMode::onTap);
        QCOMPARE(m_list->direction(), DropDown::Direction::any);
        QCOMPARE(m_list->cellHeight(), 44.0);
        QCOMPARE(m_list->cornerRadius(), 2.0);
        QCOMPARE(m_list->shadowOpacity(), 0.4f);
        QCOMPARE(m_list->shadowRadius(), 8.0);
        QCOMPARE(m_list->animationduration(), 0.15);
        QCOMPARE(m_list->tableViewBackgroundColor(), QColor::fromRgbF(0.94f, 0.94f, 0.94f));
        QCOMPARE(m_list->selectionBackgroundColor(), QColor::fromRgbF(0.89f, 0.89f, 0.89f));
        QCOMPARE(m_list->separatorColor().alpha(), 0);
        QCOMPARE(m_list->dimmedBackgroundColor().alpha(), 0);
        QCOMPARE(m_list->textColor(), QColor(Qt::black));
        QCOMPARE(m_list->textFont().pixelSize(), 15);
        QCOMPARE(m_list->downScaleTransform(), QTransform::fromScale(0.9, 0.9));
        QCOMPARE(m_list->accessibilityIdentifier(), QString("drop_down"));
        QVERIFY(m_list->selectedRowIndices().empty());
        QVERIFY(!m_list->didSetupConstraints());
        QVERIFY(m_list->isHidden());
        QCOMPARE(m_list->alpha(), 0.0);
    }

    void selectingAndDeselectingSets_data()
    {
        QTest::addColumn<QList<int>>("tableRows"); // rows selected in the table beforehand
        QTest::addColumn<QList<int>>("select"); // empty: no select call
        QTest::addColumn<QList<int>>("deselect"); // empty: no deselect call
        QTest::addColumn<QList<int>>("indices"); // selectedRowIndices afterwards
        QTest::addColumn<QList<int>>("tableAfter"); // rows selected in the table afterwards
        QTest::newRow("select {2, 0}") << QList<int> {} << QList<int> { 2, 0 } << QList<int> {} << QList<int> { 0, 2 }
                                       << QList<int> { 0, 2 };
        // An index that is no row, such as −1, is passed over and the selected row 1 stays in both
        // places.
        QTest::newRow("deselect {-1} changes nothing")
            << QList<int> {} << QList<int> { 1 } << QList<int> { -1 } << QList<int> { 1 } << QList<int> { 1 };
        QTest::newRow("deselect one of two")
            << QList<int> {} << QList<int> { 0, 2 } << QList<int> { 2 } << QList<int> { 0 } << QList<int> { 0 };
        // Row 1 is selected directly in the table, so the list's set never holds it.
        // deselectRows() must still pass the index on to the table instead of stopping because the
        // set lacks it.
        QTest::newRow("deselecting an unselected index still clears its table row")
            << QList<int> { 1 } << QList<int> {} << QList<int> { 1 } << QList<int> {} << QList<int> {};
    }

    void selectingAndDeselectingSets()
    {
        QFETCH(QList<int>, tableRows);
        QFETCH(QList<int>, select);
        QFETCH(QList<int>, deselect);
        QFETCH(QList<int>, indices);
        QFETCH(QList<int>, tableAfter);
        // Cases such as {2, 0} expect two selected table rows at once, so the table is set to
        // allow that before anything is selected.
        m_list->tableView()->setAllowsMultipleSelection(true);
        for (int row : tableRows)
            m_list->tableView()->selectRow({ 0, row }, false, TableView::ScrollPosition::None);
        if (!select.isEmpty())
            m_list->selectRows(std::set<int>(select.begin(), select.end()));
        if (!deselect.isEmpty())
            m_list->deselectRows(std::set<int>(deselect.begin(), deselect.end()));
        // A std::set is iterated in ascending order, so selecting {2, 0} is compared as {0, 2}.
        const std::set<int> &selected = m_list->selectedRowIndices();
        QCOMPARE(QList<int>(selected.begin(), selected.end()), indices);
        QCOMPARE(selectedTableRows(*m_list), tableAfter);
    }

    void emptyOrMissingSetsChangeNothing()
    {
        m_list->selectRows(std::set<int> { 1 });
        // An empty set adds nothing and does not replace the selection: index 1 from the call
        // above must survive this and the two calls without a set.
        m_list->selectRows(std::set<int> {});
        m_list->selectRows(std::nullopt);
        m_list->deselectRows(std::nullopt);
        QCOMPARE(m_list->selectedRowIndices(), (std::set<int> { 1 }));
    }

    void newRowsStartWithoutASelection()
    {
        m_list->selectRows(std::set<int> { 0, 2 });
        // Index 2 no longer exists among two rows, but index 0 does. Both are dropped, so a
        // selection never carries over to different items.
        m_list->setDataSource({ "x", "y" });
        QVERIFY(m_list->selectedRowIndices().empty());
        QVERIFY(selectedTableRows(*m_list).isEmpty());
    }

    void itemsOfSelectedRows()
    {
        // The texts come in the order of the indices passed, not in row order. The extra
        // parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(m_list->itemsForIndices({ 2, 0 }), (QStringList { "c", "a" }));
        QCOMPARE(m_list->itemsForIndices({}), QStringList {});
        // An index beyond the rows (possible only after selecting it) gives an empty text.
        QCOMPARE(m_list->itemsForIndices({ 1, 7 }), (QStringList { "b", "" }));
    }

    void displayedRowsShowTheSelection()
    {
        m_list->selectRows(std::set<int> { 1 });
        m_list->reloadAllComponents();
        for (int row = 0; row < 3; ++row) {
            auto *cell = qobject_cast<DropDownCell *>(m_list->tableView()->cellForRow({ 0, row }));
            // The cast gives null for any other cell class, and a failed QVERIFY leaves the
            // function before the pointer is used.
            QVERIFY(cell);
            QCOMPARE(cell->isSelected(), row == 1);
        }
    }

    void settingTheCellNibRegistersItAgain()
    {
        DropDown list;
        list.setCellNib([] { return new MarkedCell(1); });
        list.setDataSource({ "a", "b" });
        QCOMPARE(list.tableView()->cellForRow({ 0, 1 })->property("mark").toInt(), 1);
        // Two rounds show that each replacement counts, not just the first. In each one the
        // template cell exists before the factory changes, so a stale cell would be caught.
        for (int mark : { 2, 3 }) {
            list.widestRowWidth(); // makes the template cell
            QVERIFY(list.templateCell());
            list.setCellNib([mark] { return new MarkedCell(mark); });
            QVERIFY(!list.templateCell()); // measured again from the new layout when needed
            list.widestRowWidth();
            QCOMPARE(list.templateCell()->property("mark").toInt(), mark);
        }
    }

    void propertiesByName()
    {
        // setProperty() returns true only for a property declared in the class; a misspelt name
        // would create a dynamic property and return false.
        QVERIFY(m_list->setProperty("cellHeight", 50.0));
        QCOMPARE(m_list->cellHeight(), 50.0);
        QVERIFY(m_list->setProperty("dataSource", QStringList { "p", "q" }));
        QCOMPARE(m_list->dataSource(), (QStringList { "p", "q" }));
        QVERIFY(m_list->setProperty("dismissMode", QVariant::fromValue(DropDown::DismissMode::manual)));
        QCOMPARE(m_list->dismissMode(), DropDown::DismissMode::manual);
        QCOMPARE(m_list->property("shadowOpacity").toFloat(), 0.4f);
    }

    void keyboardListeningStartsOnce()
    {
        m_list.reset(); // only the listener observes from here on
        const QString show = keyboardWillShowNotification;
        DropDown::startListeningToKeyboard();
        // The listener is shared by the whole process, so the count after the first call is the
        // baseline, not a fixed number. A second call must not add an observer.
        const int observers = NotificationCenter::defaultCenter().observerCount(show);
        DropDown::startListeningToKeyboard();
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(show), observers);
        QVERIFY(KeyboardListener::shared().isListening());
    }

    void entranceDefaultIsTakenWhenAListIsMade()
    {
        const AnimationOptions original = DropDown::defaultAnimationEntranceOptions();
        QCOMPARE(original, (AnimationOptions { true, AnimationCurve::easeOut }));
        QCOMPARE(DropDown::defaultAnimationExitOptions(), (AnimationOptions { true, AnimationCurve::easeIn }));
        // The accessor returns a reference to the shared default, so this assignment affects every
        // list made from now on. m_list took its options in init() and keeps easeOut.
        DropDown::defaultAnimationEntranceOptions().curve = AnimationCurve::linear;
        DropDown later;
        QCOMPARE(later.animationEntranceOptions().curve, AnimationCurve::linear);
        QCOMPARE(m_list->animationEntranceOptions().curve, AnimationCurve::easeOut); // made earlier
        // Puts the shared default back, or lists made by later tests in this process would start
        // with the linear curve.
        DropDown::defaultAnimationEntranceOptions() = original;
    }

private:
    std::unique_ptr<Testing::VirtualClock> m_clock;
    std::unique_ptr<DropDown> m_list;
};

QTEST_MAIN(DropDownSelectionTest)
#include "tst_dropdownselection.moc"
