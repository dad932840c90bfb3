/*
 * Drives a TableView through its data source and delegate callbacks and compares the rows, cells,
 * geometry, selection and scrolling that come out. The helper sources fetch their cells from the
 * table itself, so the identifier they ask for has to be registered before the table loads its
 * rows. A change to a source's data is followed by reloadData(), after which the tests read the
 * table again. NamesSource is also a delegate that records the calls it gets, but only in the
 * tests that set it as one. The count of built NameCells is shared by the whole process and set
 * back to zero before each test.
 */
#include "NimbraPro/platform/Appearance.h"
#include "NimbraPro/platform/ScrollIndicator.h"
#include "NimbraPro/platform/TableView.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace NimbraPro;

namespace {

class NameCell : public TableViewCell
{
    Q_OBJECT
public:
    // The label is a child of the content view, so it is destroyed with the cell. The counter goes
    // up for a built cell and not for a reused one, which is how the tests tell the two apart.
    NameCell()
        : label(new QLabel(contentView()))
    {
        ++made;
    }
    // Only counts; the old text stays in the label until cellForRow() writes the next one.
    void prepareForReuse() override { ++reused; }

    QLabel *label;
    int reused = 0;
    // Static because the tests want the number of cells built in total, whichever table built
    // them.
    static int made;
};
int NameCell::made = 0;

// Gives dequeueRules() a registered class that is not a NameCell.
class OtherCell : public TableViewCell
{
    Q_OBJECT
};

// Two sections of names; the row heights come from a table.
class NamesSource : public TableViewDataSource, public TableViewDelegate
{
public:
    // Tests replace this and then call reloadData(); the default gives five rows, three and two.
    QList<QStringList> sections { { "Anna", "Ben", "Cleo" }, { "Dan", "Eve" } };
    // Read only through the delegate, so entries have no effect on a table that has no delegate
    // set.
    QHash<IndexPath, double> heights;
    QList<IndexPath> selected;
    QList<IndexPath> deselected;
    QList<IndexPath> displayed;

    int numberOfSections(TableView *) const override { return int(sections.size()); }
    // at() needs a section that exists, so the table may ask only for sections below
    // numberOfSections().
    int numberOfRows(TableView *, int section) const override { return int(sections.at(section).size()); }
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override
    {
        // The result is used without a null check: "NameCell" must be registered as a NameCell,
        // because an unknown identifier or another class gives null.
        auto *cell = table->dequeueReusableCell<NameCell>("NameCell", indexPath);
        cell->label->setText(sections.at(indexPath.section).at(indexPath.row));
        return cell;
    }
    // A row without an entry answers -1, which leaves the height to the table. In
    // rowsFromTheDataSource() row 1 of section 0 answers 80 and gets it, while the others answer
    // -1 and come out 44 high.
    double heightForRow(TableView *, const IndexPath &indexPath) override { return heights.value(indexPath, -1); }
    void willDisplayCell(TableView *, TableViewCell *, const IndexPath &indexPath) override
    {
        // Appends without looking for duplicates, so the size of the list also shows whether a row
        // was announced twice.
        displayed.append(indexPath);
    }
    void didSelectRow(TableView *, const IndexPath &indexPath) override { selected.append(indexPath); }
    void didDeselectRow(TableView *, const IndexPath &indexPath) override { deselected.append(indexPath); }
};

// Only for rows that exist and hold a NameCell: the cast is unchecked, and cellForRow() gives null
// for a path outside the data.
QString tableText(TableView &table, IndexPath indexPath)
{
    return static_cast<NameCell *>(table.cellForRow(indexPath))->label->text();
}

// Records the show and hide events of the widgets it watches.
class EventLog : public QObject
{
public:
    // Keeps a reference to the caller's list, so the list has to be declared before the log and
    // outlive it.
    explicit EventLog(QList<QEvent::Type> &events)
        : m_events(events)
    { }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            m_events << event->type();
        // False lets the event go on to the cell; true would swallow it and change the very
        // behaviour being recorded.
        return false;
    }

private:
    QList<QEvent::Type> &m_events;
};

// Forty numbered rows in a 300×220 table, shown and loaded.
void showNumberedRows(TableView &table, NamesSource &source)
{
    // One empty section has to be there first, since the loop appends to index 0. No delegate is
    // set here, so the row heights come from the table alone.
    source.sections = { QStringList() };
    for (int index = 0; index < 40; ++index)
        source.sections[0].append(QString::number(index));
    table.setDataSource(&source);
    // Has to precede reloadData(), which makes the source dequeue "NameCell".
    table.registerCell<NameCell>("NameCell");
    table.resize(300, 220);
    table.show();
    table.reloadData();
}

// A row with a title over a field, taller than a row the table has not measured yet.
class FieldCell : public TableViewCell
{
    Q_OBJECT
public:
    FieldCell()
        : title(new QLabel(contentView()))
        , field(new QLineEdit(contentView()))
    {
        auto *layout = new QVBoxLayout(contentView());
        // The vertical margins add 40 pixels to the title and the field. In a table 200 pixels
        // high this leaves room for only a few rows, and tabReachesRowsOutOfView() counts on fewer
        // than six.
        layout->setContentsMargins(8, 20, 8, 20);
        layout->addWidget(title);
        layout->addWidget(field);
    }
    QLabel *title;
    QLineEdit *field;
};

class FieldsSource : public TableViewDataSource
{
public:
    // The number of sections is left to the base class; the test addresses section 0 only.
    int rows = 12;
    int numberOfRows(TableView *, int) const override { return rows; }
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override
    {
        auto *cell = table->dequeueReusableCell<FieldCell>("FieldCell", indexPath);
        cell->title->setText(QStringLiteral("Field %1").arg(indexPath.row));
        cell->field->setObjectName(QStringLiteral("field%1").arg(indexPath.row));
        return cell;
    }
};

// The row that holds the widget with the keyboard; -1 for none.
int focusedRow(TableView &table)
{
    // Null when no widget has the keyboard. isAncestorOf() is then false for each cell and the
    // result is -1.
    const QWidget *focus = QApplication::focusWidget();
    for (TableViewCell *cell : table.visibleCells()) {
        if (cell->isAncestorOf(focus))
            return table.indexPathForCell(cell)->row;
    }
    return -1;
}

// The row lies wholly inside the table's viewport.
bool rowInView(TableView &table, int row)
{
    // rectForRow() answers in content coordinates, so the visible part starts at the scroll bar's
    // value. With a value of 300 and a viewport 200 high it spans 300 to 499, and a row from 480
    // to 559 does not count as in view.
    const QRect view(0, table.verticalScrollBar()->value(), table.viewport()->width(), table.viewport()->height());
    const QRect rect = table.rectForRow({ 0, row });
    return !rect.isEmpty() && view.contains(rect);
}

} // namespace

class TableViewTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so expected
    // counts can be written as absolute numbers.
    void init() { NameCell::made = 0; }

    void rowsFromTheDataSource()
    {
        TableView table;
        NamesSource source;
        source.heights.insert({ 0, 1 }, 80);
        table.setDataSource(&source);
        table.setDelegate(&source);
        table.registerCell<NameCell>("NameCell");
        table.resize(300, 600);
        // The table is never shown here. A size and a reload are enough to lay out the rows, and
        // 600 pixels hold all 256 pixels of content, so each of the five rows gets a cell.
        table.reloadData();

        QCOMPARE(table.numberOfSections(), 2);
        QCOMPARE(table.numberOfRows(1), 2);
        QCOMPARE(tableText(table, { 1, 1 }), QString("Eve"));
        QCOMPARE(table.rectForRow({ 0, 1 }), QRect(0, 44, 300, 80));
        // The second section follows straight after the first, with nothing in between: its first
        // row starts at 44 + 80 + 44 = 168.
        QCOMPARE(table.rectForRow({ 1, 0 }).y(), 44 + 80 + 44);
        QCOMPARE(table.contentHeight(), 4 * 44 + 80);
        QCOMPARE(source.displayed.size(), 5);
        QCOMPARE(table.indexPathForCell(table.cellForRow({ 1, 0 })), std::optional<IndexPath>(IndexPath { 1, 0 }));
        // There are only sections 0 and 1; a path past the end gives null.
        QVERIFY(!table.cellForRow({ 2, 0 }));
    }

    void cellsAreReusedAcrossReloads()
    {
        TableView table;
        NamesSource source;
        table.setDataSource(&source);
        table.registerCell<NameCell>("NameCell");
        table.resize(300, 600);
        table.reloadData();
        QCOMPARE(NameCell::made, 5);
        auto *first = static_cast<NameCell *>(table.cellForRow({ 0, 0 }));

        source.sections = { { "Zoe", "Yan" } };
        table.reloadData();
        QCOMPARE(NameCell::made, 5); // nothing new made for fewer rows
        QCOMPARE(tableText(table, { 0, 0 }) + tableText(table, { 0, 1 }), QString("ZoeYan"));
        // The reload may put any of the old cells on either row, so the test asks only that at
        // least one of the two counters moved. Reading first after the reload also needs the table
        // to keep, not delete, a cell it no longer shows.
        QVERIFY(first->reused + static_cast<NameCell *>(table.cellForRow({ 0, 1 }))->reused >= 1);
        QCOMPARE(table.numberOfSections(), 1);

        source.sections = { { "1", "2", "3", "4", "5", "6", "7" } };
        table.reloadData();
        // Five cells exist and two more are built. This needs the three that the two-row reload
        // left over to be still waiting for reuse.
        QCOMPARE(NameCell::made, 7);
    }

    void reloadKeepsEachRowOnItsShownCell()
    {
        QWidget window;
        auto *table = new TableView(&window);
        table->resize(300, 600);
        NamesSource source;
        table->setDataSource(&source);
        table->registerCell<NameCell>("NameCell");
        table->reloadData();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Indexes 0 to 2 are the rows of the first section, 3 is "Dan" and 4 is "Eve".
        QList<TableViewCell *> before;
        for (int row = 0; row < 3; ++row)
            before << table->cellForRow({ 0, row });
        for (int row = 0; row < 2; ++row)
            before << table->cellForRow({ 1, row });
        // The log starts only once the window is exposed, so the Show events of the first display
        // are not in it.
        QList<QEvent::Type> events;
        EventLog log(events);
        for (TableViewCell *cell : before)
            cell->installEventFilter(&log);

        source.sections = { { "Anna", "Ben", "Cleo" }, { "Dan" } };
        table->reloadData();
        // Each row has the cell it had, never hidden on the way; the one left over is hidden.
        for (int row = 0; row < 3; ++row)
            QCOMPARE(table->cellForRow({ 0, row }), before.at(row));
        QCOMPARE(table->cellForRow({ 1, 0 }), before.at(3));
        QVERIFY(!events.contains(QEvent::Show));
        // The single Hide belongs to the cell of "Eve". A table that hid its cells and showed them
        // again while reloading would record a Hide for each row.
        QCOMPARE(events.count(QEvent::Hide), 1);
        QVERIFY(before.at(4)->isHidden());
        QVERIFY(!before.at(0)->isHidden());
        QCOMPARE(tableText(*table, { 1, 0 }), QString("Dan"));
    }

    void registeringAgainRetiresCellsOfTheOldLayout()
    {
        TableView table;
        NamesSource source;
        table.setDataSource(&source);
        table.registerCell<NameCell>("NameCell");
        table.resize(300, 600);
        table.reloadData();
        QCOMPARE(NameCell::made, 5);

        table.registerCell<NameCell>("NameCell"); // a new layout for the same identifier
        table.reloadData();
        QCOMPARE(NameCell::made, 10); // every row made anew, none of the old cells reused
    }

    void dequeueRules()
    {
        TableView table;
        table.registerCell<NameCell>("NameCell");
        // The expected warning has to be announced before the call that emits it, and the test
        // fails if it never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no cell is registered"));
        QVERIFY(!table.dequeueReusableCell("Unknown", { 0, 0 }));
        // A cell of another class than asked for comes back as nothing.
        table.registerCell<OtherCell>("OtherCell");
        QVERIFY(!table.dequeueReusableCell<NameCell>("OtherCell", { 0, 0 }));
        // No data source is set: a registration alone is enough to dequeue a cell, which carries
        // the identifier it was registered under.
        auto *cell = table.dequeueReusableCell("NameCell", { 0, 0 });
        QCOMPARE(cell->reuseIdentifier(), QString("NameCell"));
    }

    void tapSelectsARowAndTellsTheDelegate()
    {
        QWidget window;
        window.resize(300, 400);
        auto *table = new TableView(&window);
        table->setGeometry(0, 0, 300, 400);
        NamesSource source;
        table->setDataSource(&source);
        table->setDelegate(&source);
        table->registerCell<NameCell>("NameCell");
        table->reloadData();
        // Added after the reload because the row must have its cell first. The button covers x
        // from 200 to 279, so a click at 240 hits it and the usual click at 20 misses it.
        auto *button = new QPushButton("in row", table->cellForRow({ 0, 2 })->contentView());
        button->setGeometry(200, 5, 80, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // rectForRow() is relative to the content widget, so the point is mapped from there to the
        // window. The click goes to the window's handle, not to a cell, which leaves it to Qt to
        // find the widget under the point.
        auto clickRow = [&](IndexPath indexPath, int x = 20) {
            const QRect row = table->rectForRow(indexPath);
            const QPoint point = table->widget()->mapTo(&window, QPoint(x, row.center().y()));
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point);
        };

        clickRow({ 0, 1 });
        QCOMPARE(source.selected, (QList<IndexPath> { { 0, 1 } }));
        QCOMPARE(table->indexPathForSelectedRow(), std::optional<IndexPath>(IndexPath { 0, 1 }));
        QVERIFY(table->cellForRow({ 0, 1 })->isSelected());

        // In single selection the new row pushes out the old one, and the delegate hears of that
        // as a deselection.
        clickRow({ 1, 0 });
        QCOMPARE(source.deselected, (QList<IndexPath> { { 0, 1 } }));
        QCOMPARE(table->indexPathsForSelectedRows(), (QList<IndexPath> { { 1, 0 } }));
        QVERIFY(!table->cellForRow({ 0, 1 })->isSelected());

        clickRow({ 0, 2 }, 240); // on the row's button: the button has it
        QCOMPARE(source.selected.size(), 2);

        // With selection off the click is not reported, so the count stays at the two earlier
        // selections.
        table->setAllowsSelection(false);
        clickRow({ 0, 0 });
        QCOMPARE(source.selected.size(), 2);

        table->setAllowsSelection(true);
        table->setAllowsMultipleSelection(true);
        // With multiple selection on, the first click selects the row and the second takes it out
        // again.
        clickRow({ 0, 0 });
        clickRow({ 0, 0 });
        QCOMPARE(source.deselected.last(), (IndexPath { 0, 0 }));

        table->selectRow({ 1, 1 }, false, TableView::ScrollPosition::None);
        QVERIFY(table->cellForRow({ 1, 1 })->isSelected());
        QCOMPARE(source.selected.last(), (IndexPath { 0, 0 })); // programmatic selection is not reported
        // The rows are unchanged, yet a reload drops the selection.
        table->reloadData();
        QVERIFY(table->indexPathsForSelectedRows().isEmpty());
    }

    void scrollToRow()
    {
        TableView table;
        NamesSource source;
        showNumberedRows(table, source);
        // 220 pixels hold exactly five rows of 44.
        QCOMPARE(table.visibleCells().size(), 5);
        // Row 30 starts at 30 × 44 = 1320 and the scroll range ends at 1760 - 220 = 1540, so the
        // row can really reach the top. A row near the end could not. The point asked for next is
        // relative to the viewport, not to the content.
        table.scrollToRow({ 0, 30 }, TableView::ScrollPosition::Top, false);
        QCOMPARE(table.indexPathForRow(QPoint(10, 1)), std::optional<IndexPath>(IndexPath { 0, 30 }));
        // With None a row out of view is still brought in, here from below, so row 0 ends at the
        // top edge.
        table.scrollToRow({ 0, 0 }, TableView::ScrollPosition::None, false);
        QCOMPARE(table.indexPathForRow(QPoint(10, 1)), std::optional<IndexPath>(IndexPath { 0, 0 }));
    }

    void rowsOutOfViewWaitForTheirCells_data()
    {
        QTest::addColumn<double>("rowHeight");
        QTest::newRow("fixed height") << 44.0;
        QTest::newRow("automatic height") << TableView::automaticDimension;
    }

    // Only the rows in view are asked for and shown; the others get their cells as they scroll
    // in, and then the rows lie end to end again.
    void rowsOutOfViewWaitForTheirCells()
    {
        QFETCH(double, rowHeight);
        TableView table;
        NamesSource source;
        table.setRowHeight(rowHeight);
        showNumberedRows(table, source);
        // Five rows of 44 fill the 220 pixels; the bound allows one cell more.
        QVERIFY2(NameCell::made <= 6, qPrintable(QString::number(NameCell::made)));
        QCOMPARE(table.visibleCells().size(), NameCell::made);
        QScrollBar *bar = table.verticalScrollBar();
        // Steps of 30 are shorter than a 44-pixel row, so no such row is jumped over. The maximum
        // is read anew each time because it can change as rows are measured, and the cap of 100
        // ends the loop even if the bottom is never reached; at 44 a row, 1540 pixels take 52
        // steps.
        for (int step = 0; step < 100 && bar->value() < bar->maximum(); ++step)
            bar->setValue(bar->value() + 30);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(table.visibleCells().contains(table.cellForRow({ 0, 39 })));
        // One cell for each row: a row that scrolls out keeps its cell instead of handing it to
        // the next one.
        QCOMPARE(NameCell::made, 40);
        // Holds the sum of the heights so far, which must be the top of the next row and, after
        // the loop, the content height.
        int y = 0;
        for (int row = 0; row < 40; ++row) {
            const QRect rect = table.rectForRow({ 0, row });
            QCOMPARE(rect.y(), y);
            QVERIFY(rect.height() > 0);
            QCOMPARE(table.cellForRow({ 0, row })->geometry(), rect);
            y += rect.height();
        }
        QCOMPARE(table.contentHeight(), y);
        // A row asked for by index gets its cell where it is, even out of view.
        table.reloadData();
        QVERIFY(!table.visibleCells().isEmpty());
        QCOMPARE(table.cellForRow({ 0, 0 })->geometry(), table.rectForRow({ 0, 0 }));
    }

    // Tab walks the fields row by row into rows that had no cell, bringing each into view, and
    // on past the table; Shift+Tab walks back up the same way. Screen readers meet the rows'
    // cells in the rows' order.
    void tabReachesRowsOutOfView()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        layout->addWidget(before);
        // Lives on the stack although the window is its parent. It is declared after the window
        // and so destroyed first, which takes it off the window's list of children before the
        // window deletes them.
        TableView table(&window);
        layout->addWidget(&table);
        auto *after = new QLineEdit(&window);
        layout->addWidget(after);
        FieldsSource source;
        table.setRowHeight(TableView::automaticDimension);
        table.registerCell<FieldCell>("FieldCell");
        table.setDataSource(&source);
        table.setFixedHeight(200);
        window.resize(300, 300);
        table.reloadData();
        window.show();
        window.activateWindow();
        // Being exposed is not enough here: key presses go to the focus widget, and there is none
        // until the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Makes sure that more than half of the rows still lack a cell, or the walk would prove
        // nothing.
        QVERIFY(table.visibleCells().size() < source.rows / 2);
        // cellForRow() gives even a row out of view its cell, so this is used only for the row a
        // walk starts from. Calling it inside the loops would make the cells that Tab itself has
        // to bring about.
        const auto field = [&table](int row) { return qobject_cast<FieldCell *>(table.cellForRow({ 0, row }))->field; };
        field(0)->setFocus(Qt::OtherFocusReason);
        for (int row = 1; row < source.rows; ++row) {
            // The focus widget is looked up again for each key because the focus has moved to
            // another field.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(focusedRow(table), row);
            QVERIFY2(rowInView(table, row), qPrintable(QString::number(row)));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);

        // From the bottom, after a reload that left only the last rows their cells.
        table.reloadData();
        QVERIFY(table.visibleCells().size() < source.rows / 2);
        field(source.rows - 1)->setFocus(Qt::OtherFocusReason);
        for (int row = source.rows - 2; row >= 0; --row) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(focusedRow(table), row);
            QVERIFY2(rowInView(table, row), qPrintable(QString::number(row)));
        }
        // The walk upwards brought in the upper rows after the lower ones, so cells left in the
        // order they were put to use would not come out sorted here.
        QList<int> order;
        for (QObject *child : table.widget()->children()) {
            auto *cell = qobject_cast<TableViewCell *>(child);
            // Hidden cells are passed over before the path is dereferenced, since a cell that
            // stands for no row may have none.
            if (cell && cell->isVisible())
                order << table.indexPathForCell(cell)->row;
        }
        QVERIFY(order.size() > 2);
        QVERIFY2(std::is_sorted(order.begin(), order.end()), qPrintable(QDebug::toString(order)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), before);
    }

    // A long list shows a thin indicator over its edge, not a desktop scroll bar beside it:
    // the rows keep the whole width.
    void thinIndicatorInsteadOfAScrollBar()
    {
        TableView table;
        NamesSource source;
        showNumberedRows(table, source);
        QCOMPARE(table.viewport()->width(), 300);
        QVERIFY(!table.verticalScrollBar()->isVisible());
        ScrollIndicator *indicator = ScrollIndicator::of(&table);
        QVERIFY(indicator && indicator->isVisible());
        QCOMPARE(indicator->width(), ScrollIndicator::thickness);
        // The content is 40 × 44 = 1760 pixels, eight times the viewport, so the indicator must be
        // well short of the full height.
        QVERIFY(indicator->height() < 220 / 2);
        const int top = indicator->y();
        table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum());
        QVERIFY(indicator->y() > top);
    }

    // An animated scroll glides to the row instead of jumping there.
    void animatedScrollGlides()
    {
        // Time moves only when the test advances this clock, so the animation can be stopped
        // halfway without real waiting.
        Testing::VirtualClock clock;
        TableView table;
        NamesSource source;
        showNumberedRows(table, source);
        table.scrollToRow({ 0, 30 }, TableView::ScrollPosition::Top, false);
        const int bottom = table.verticalScrollBar()->value();
        QVERIFY(bottom > 0);
        table.scrollToRow({ 0, 0 }, TableView::ScrollPosition::Top, true);
        // The call only starts the glide; nothing moves until time passes.
        QCOMPARE(table.verticalScrollBar()->value(), bottom);
        clock.advance(0.15);
        const int halfway = table.verticalScrollBar()->value();
        QVERIFY2(halfway > 0 && halfway < bottom, qPrintable(QString::number(halfway)));
        // 0.45 seconds after the start the scroll must have arrived.
        clock.advance(0.3);
        QCOMPARE(table.verticalScrollBar()->value(), 0);
    }

    void automaticHeightsAndInsets()
    {
        TableView table;
        NamesSource source;
        source.sections = { { "a", "b" } };
        table.setDataSource(&source);
        table.registerCell("Tall", [] {
            auto *cell = new TableViewCell;
            auto *layout = new QVBoxLayout(cell->contentView());
            auto *filler = new QWidget;
            filler->setFixedHeight(70);
            layout->setContentsMargins(0, 5, 0, 5);
            layout->addWidget(filler);
            return cell;
        });
        // Inherits the rows but swaps the cell, using the untyped dequeue because a "Tall" cell is
        // a plain TableViewCell.
        struct TallSource : NamesSource
        {
            TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override
            {
                return table->dequeueReusableCell("Tall", indexPath);
            }
        } tall;
        tall.sections = { { "a", "b" } };
        // Takes the place of the first source before the reload, which would otherwise ask for
        // "NameCell", an identifier this table does not know.
        table.setDataSource(&tall);
        table.setRowHeight(TableView::automaticDimension);
        table.setContentInset(QMargins(0, 20, 0, 108));
        table.resize(300, 400);
        table.reloadData();
        // The filler's 70 pixels and two margins of 5 make 80, and the top inset moves the first
        // row down to 20. The content height counts both insets: 20 + 2 × 80 + 108 = 288.
        QCOMPARE(table.rectForRow({ 0, 0 }), QRect(0, 20, 300, 80));
        QCOMPARE(table.contentHeight(), 20 + 160 + 108);
    }

    void followsTheAppearanceWhenMade()
    {
        // The settings are shared by the whole process and kept apart for each view class. They
        // come before the two objects because a view takes them up when it is made.
        Appearance::shared().setSemanticContentAttribute(
            Appearance::ViewClass::TableView, SemanticContentAttribute::forceRightToLeft);
        Appearance::shared().setSemanticContentAttribute(
            Appearance::ViewClass::TableViewCell, SemanticContentAttribute::forceRightToLeft);
        TableView table;
        TableViewCell cell;
        QCOMPARE(table.layoutDirection(), Qt::RightToLeft);
        QCOMPARE(cell.layoutDirection(), Qt::RightToLeft);
        // Without the reset, views made later in this process would be laid out from right to left
        // as well.
        Appearance::shared().reset();
        TableView later;
        QCOMPARE(later.layoutDirection(), Qt::LeftToRight);
    }
};

// The classes with Q_OBJECT are defined in this source file, so the moc output has to be included
// below for them to link.
QTEST_MAIN(TableViewTest)
#include "tst_tableview.moc"
