/*
 * Exercises the drop-down list in a real window, with a faked keyboard and a clock moved by hand.
 * A typical test creates the clock, then the screen and the list, shows the list and advances 0.2
 * s, which outlasts its 0.15 s animation, before it checks geometry, callbacks and selection. The
 * one visible list, the class-wide appearance and the keyboard listener are shared across tests,
 * so cleanup puts the keyboard and the appearance back. The last tests cover the row cell, the
 * keyboard listener and the choice of a window.
 */
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/uikit/DropDown.h"
#include "NimbraPro/uikit/DropDownCell.h"
#include "NimbraPro/uikit/KeyboardListener.h"

#include "support/TestSupport.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// Five rows of 44 make 220, which fits below the usual anchor without scrolling.
const QStringList fruits { "Apple", "Banana", "Cherry", "Date", "Elderberry" };

// A shown 375 × 800 window with an anchor button near its top and a button further down that
// lies under an open list's backdrop.
class Screen
{
public:
    // Waits until the window is exposed and keeps the result in ready for the test to check. The
    // window owns both buttons.
    Screen()
    {
        window.resize(375, 800);
        anchor = new QPushButton("Gender", &window);
        anchor->setGeometry(20, 100, 200, 40);
        beneath = new QPushButton("Beneath", &window);
        beneath->setGeometry(20, 700, 200, 40);
        window.show();
        ready = QTest::qWaitForWindowExposed(&window);
    }

    // A list of `rows` rows hanging under the anchor, owned by the window.
    DropDown *makeList(const QStringList &rows = fruits)
    {
        auto *list = new DropDown(&window);
        list->setAnchorView(anchor);
        // The offset counts from the anchor's top, so its own height puts the list right at its
        // lower edge: 100 + 40 = 140.
        list->setBottomOffset(QPointF(0, anchor->height()));
        list->setDataSource(rows);
        return list;
    }

    // The click goes to the native window, not to a widget, so Qt delivers it to whatever lies on
    // top there. That is how the tests learn whether an open list lets a click through.
    void click(QPoint windowPosition) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, windowPosition); }
    void clickRow(DropDown *list, int row)
    {
        TableViewCell *cell = list->tableView()->cellForRow({ 0, row });
        // A failed check here leaves only this helper. The test is marked as failed, but its
        // remaining lines still run.
        QVERIFY(cell);
        click(cell->mapTo(&window, cell->rect().center()));
    }

    // Lists made by makeList are children of this window and are deleted along with it.
    QWidget window;
    QPushButton *anchor;
    QPushButton *beneath;
    bool ready = false;
};

// Counts the callbacks of a list, in the order they came.
struct Calls
{
    QStringList log;
    QList<QPair<int, QString>> selections;
    // Not filled by watch: the test for multiple selection installs that callback itself, because
    // having one changes how the list reacts to a tap.
    QList<QList<int>> multi;

    void watch(DropDown *list, const QString &name = "list")
    {
        // The callbacks hold a pointer to this object, so it has to stay in place for as long as
        // the list can call them. The name tells two lists apart in one log.
        list->selectionAction = [this, name](int index, const QString &item) {
            log << name + ":select";
            selections.append({ index, item });
        };
        list->cancelAction = [this, name] { log << name + ":cancel"; };
        list->willShowAction = [this, name] { log << name + ":willShow"; };
    }
};

} // namespace

class DropDownTest : public QObject
{
    Q_OBJECT

private:
    // Declared before the installer that takes its address, so it is built first and destroyed
    // last.
    FakeKeyboardSource keyboard;
    ScopedInstall<KeyboardSource> installKeyboard { &keyboard };

private slots:
    void initTestCase() { AppConfigAppearance::applyAppearance(); }

    void cleanup()
    {
        // The keyboard listener is shared, and a keyboard left visible would shorten the lists of
        // later tests. The frame starts at 800, just below the window.
        keyboard.hide(QRectF(0, 800, 375, 300));
        // Class-wide defaults changed by one test would otherwise reach the lists of the next.
        DropDown::appearance() = {};
    }

    void showsWithAnimationAndHidesBackToItsOwner()
    {
        VirtualClock clock;
        Screen screen;
        QVERIFY(screen.ready);
        DropDown *list = screen.makeList();
        // Work already due from setting up the list is done first, so that it does not mix with
        // the entrance.
        clock.runDue();

        const DropDown::ShowResult shown = list->show(&screen.window);
        QVERIFY(shown.canBeDisplayed);
        QCOMPARE(shown.offscreenHeight, 0.0);
        QCOMPARE(DropDown::visibleDropDown(), list);
        QCOMPARE(list->parentWidget(), &screen.window);
        // While shown, the list covers the whole window and serves as its own backdrop; the
        // visible table is the container inside it.
        QCOMPARE(list->geometry(), screen.window.rect());
        QVERIFY(list->isShown());
        QVERIFY(list->accessibilityViewIsModal());
        // The table starts scaled down and transparent.
        QCOMPARE(list->alpha(), 0.0);
        // The default scale of 0.9 brings the width of 200 down to about 180 at the start.
        QVERIFY(list->tableViewContainer()->width() < 200);

        clock.advance(0.2);
        QCOMPARE(list->alpha(), 1.0);
        // Under the anchor, as wide as the anchor, one row of 44 points per text.
        QCOMPARE(list->tableViewContainer()->geometry(), QRect(20, 140, 200, 5 * 44));
        QCOMPARE(list->tableView()->numberOfRows(0), 5);
        // The table ends at 140 + 220 = 360, well inside the window, so there is nothing to
        // scroll.
        QVERIFY(!list->tableView()->isScrollEnabled());

        list->hide();
        // The list stops being the visible one as soon as hide is called, while the widget itself
        // stays until its fade is over.
        QCOMPARE(DropDown::visibleDropDown(), nullptr);
        QVERIFY(!list->isHidden()); // still fading out
        clock.advance(0.2);
        QCOMPARE(list->alpha(), 0.0);
        QVERIFY(list->isHidden());
        QCOMPARE(list->parentWidget(), &screen.window); // its owner
        QVERIFY(!list->accessibilityViewIsModal());
    }

    void showingAShownListChangesNothing()
    {
        VirtualClock clock;
        Screen screen;
        DropDown *list = screen.makeList();
        Calls calls;
        calls.watch(list);
        list->show(&screen.window);
        clock.advance(0.2);
        // The second call reports success like the first but does not run willShowAction again, as
        // the single log entry shows.
        const DropDown::ShowResult again = list->show(&screen.window);
        QVERIFY(again.canBeDisplayed);
        QCOMPARE(again.offscreenHeight, 0.0);
        QCOMPARE(calls.log, QStringList { "list:willShow" });
    }

    void showingAnotherListHidesTheFirstWithItsCancel()
    {
        VirtualClock clock;
        Screen screen;
        DropDown *first = screen.makeList();
        DropDown *second = screen.makeList({ "One", "Two" });
        Calls calls;
        calls.watch(first, "first");
        calls.watch(second, "second");
        first->show(&screen.window);
        clock.advance(0.2);

        second->show(&screen.window);
        // The first list is cancelled before the second announces itself, so two lists never count
        // as visible together.
        QCOMPARE(calls.log, (QStringList { "first:willShow", "first:cancel", "second:willShow" }));
        QCOMPARE(DropDown::visibleDropDown(), second);
        clock.advance(0.2);
        QVERIFY(first->isHidden());
        QVERIFY(second->isShown());
    }

    void aListWithoutRowsOrWindowNeverShows()
    {
        VirtualClock clock;
        Screen screen;
        DropDown *empty = screen.makeList({});
        const QVariantMap result = empty->objc_show();
        // The map sorts its keys, so this order is fixed. Note that the key is spelled
        // offScreenHeight, unlike the field offscreenHeight.
        QCOMPARE(result.keys(), (QStringList { "canBeDisplayed", "offScreenHeight" }));
        QCOMPARE(result.value("canBeDisplayed").toBool(), false);
        QCOMPARE(result.value("offScreenHeight").toDouble(), 0.0);
        QVERIFY(empty->isHidden());
        QCOMPARE(DropDown::visibleDropDown(), nullptr);

        // Without any window shown there is nothing to attach to.
        screen.window.hide();
        auto *orphan = new DropDown(&screen.window);
        orphan->setDataSource(fruits);
        const DropDown::ShowResult shown = orphan->show();
        QVERIFY(!shown.canBeDisplayed);
        QCOMPARE(shown.offscreenHeight, 0.0);
        // A show that fails leaves the list hidden and still a child of its owner.
        QCOMPARE(orphan->parentWidget(), &screen.window);
        QVERIFY(orphan->isHidden());
    }

    void opensAboveWhenBelowHidesMoreAndScrollsOnlyWhileCut()
    {
        VirtualClock clock;
        Screen screen;
        // With the anchor this low, there is more room above it than below.
        screen.anchor->setGeometry(20, 600, 200, 40);
        QStringList rows;
        for (int i = 0; i < 20; ++i)
            rows << QString("Row %1").arg(i);
        DropDown *list = screen.makeList(rows);
        // Moves the upper position up by the anchor's height, so that the list ends at the
        // anchor's top, 600, and does not cover it.
        list->setTopOffset(QPointF(0, -screen.anchor->height()));
        const DropDown::ShowResult shown = list->show(&screen.window);
        clock.advance(0.2);
        // 880 points of rows: below (from 640) leaves 120 visible, above (ending at 600) 580.
        QVERIFY(shown.canBeDisplayed);
        // The part that does not fit: 20 × 44 = 880 in rows, less the 580 that show.
        QCOMPARE(shown.offscreenHeight, 300.0);
        // 20 + 580 = 600, the anchor's top, with 20 left free at the top of the window.
        QCOMPARE(list->tableViewContainer()->geometry(), QRect(20, 20, 200, 580));
        QVERIFY(list->tableView()->isScrollEnabled());

        list->hide();
        clock.advance(0.2);
        // Three rows need 132 and end at 640 + 132 = 772, inside the window, so the list goes back
        // below the anchor and stops scrolling.
        list->setDataSource(rows.mid(0, 3));
        list->show(&screen.window);
        clock.advance(0.2);
        QCOMPARE(list->tableViewContainer()->geometry(), QRect(20, 640, 200, 132));
        QVERIFY(!list->tableView()->isScrollEnabled());
    }

    void listWidensToItsWidestRow()
    {
        VirtualClock clock;
        Screen screen;
        // The anchor is made narrower than the longer text, so that the row and not the anchor
        // decides the width.
        screen.anchor->setGeometry(20, 100, 60, 40);
        DropDown *list = screen.makeList({ "A", "Longer option" });
        list->show(&screen.window);
        clock.advance(0.2);
        const double widest = list->widestRowWidth();
        QVERIFY(widest > 60);
        // The geometry is in whole pixels, so the fraction of the measured width is cut off.
        QCOMPARE(list->tableViewContainer()->width(), int(widest));
        // The row is measured with the template cell, which is kept.
        DropDownCell *measuring = list->templateCell();
        QVERIFY(measuring);
        list->widestRowWidth();
        QCOMPARE(list->templateCell(), measuring);
        // Setting a nib drops the template, since a cell built from the old one could give wrong
        // widths.
        list->setCellNib(DropDown::defaultCellNib());
        QCOMPARE(list->templateCell(), nullptr);
    }

    void singleSelectionReportsHidesAndIsRemembered()
    {
        VirtualClock clock;
        Screen screen;
        DropDown *list = screen.makeList();
        Calls calls;
        calls.watch(list);
        list->show(&screen.window);
        clock.advance(0.2);

        screen.clickRow(list, 2);
        QCOMPARE(calls.selections, (QList<QPair<int, QString>> { { 2, "Cherry" } }));
        // Picking a row closes the list without a cancel: the two callbacks stand for different
        // ways of closing it.
        QCOMPARE(calls.log, (QStringList { "list:willShow", "list:select" }));
        QCOMPARE(DropDown::visibleDropDown(), nullptr);
        clock.advance(0.2);
        QVERIFY(list->isHidden());
        // The choice outlives the closing, and the next show marks the same row again.
        QCOMPARE(list->selectedRowIndices(), std::set<int> { 2 });

        list->show(&screen.window);
        clock.advance(0.2);
        auto *cell = qobject_cast<DropDownCell *>(list->tableView()->cellForRow({ 0, 2 }));
        QVERIFY(cell->isSelected());
        QCOMPARE(cell->backgroundColor(), DropDownCell::selectedBackgroundColor());
        QCOMPARE(list->indexForSelectedRow(), std::optional<int>(2));
        QCOMPARE(list->selectedItem(), std::optional<QString>("Cherry"));
    }

    void multipleSelectionTogglesAndStaysOpen()
    {
        VirtualClock clock;
        Screen screen;
        DropDown *list = screen.makeList();
        Calls calls;
        calls.watch(list);
        QList<QStringList> reportedItems;
        // Setting this callback turns on multiple selection: a tap toggles its row and the list
        // stays open.
        list->multiSelectionAction = [&](const QList<int> &indices, const QStringList &items) {
            calls.log << "list:multi";
            calls.multi.append(indices);
            reportedItems.append(items);
        };
        list->show(&screen.window);
        clock.advance(0.2);

        screen.clickRow(list, 1);
        screen.clickRow(list, 3);
        // The second tap on row 1 takes it out again. The reported sets run {1}, {1, 3}, {3}, and
        // this last tap calls only the multi callback, not selectionAction.
        screen.clickRow(list, 1);
        QCOMPARE(calls.selections, (QList<QPair<int, QString>> { { 1, "Banana" }, { 3, "Date" } }));
        QCOMPARE(calls.log,
            (QStringList { "list:willShow", "list:select", "list:multi", "list:select", "list:multi", "list:multi" }));
        QCOMPARE(calls.multi.at(0), QList<int> { 1 });
        // Compared as a set, so the test does not depend on the order of the reported rows.
        QCOMPARE(QSet<int>(calls.multi.at(1).begin(), calls.multi.at(1).end()), (QSet<int> { 1, 3 }));
        QCOMPARE(calls.multi.at(2), QList<int> { 3 });
        QCOMPARE(reportedItems.at(2), QStringList { "Date" });
        QVERIFY(list->isShown());
        // The table shows the remembered rows after its reloads.
        auto *date = qobject_cast<DropDownCell *>(list->tableView()->cellForRow({ 0, 3 }));
        auto *banana = qobject_cast<DropDownCell *>(list->tableView()->cellForRow({ 0, 1 }));
        QVERIFY(date->isSelected());
        QVERIFY(!banana->isSelected());
    }

    void selectionOperations()
    {
        VirtualClock clock;
        Screen screen;
        DropDown *list = screen.makeList();
        // Rows can be selected before the list is shown; the table takes them over at once.
        list->selectRows(std::set<int> { 2, 0 });
        QCOMPARE(list->selectedRowIndices(), (std::set<int> { 0, 2 }));
        QCOMPARE(list->tableView()->indexPathsForSelectedRows().size(), 2);
        // The texts come back in the order of the indices asked for, not in row order.
        QCOMPARE(list->itemsForIndices({ 2, 0 }), (QStringList { "Cherry", "Apple" }));

        // An index that is no row is ignored and leaves the selection as it was.
        list->deselectRows(std::set<int> { -1 });
        QCOMPARE(list->selectedRowIndices(), (std::set<int> { 0, 2 }));
        list->deselectRow(4); // not selected: nothing to forget
        QCOMPARE(list->selectedRowIndices(), (std::set<int> { 0, 2 }));

        // Only the table forgets; the next show selects the row again.
        list->deselectTableRow(2);
        QCOMPARE(list->selectedRowIndices(), (std::set<int> { 0, 2 }));
        list->deselectRow(0);
        QCOMPARE(list->selectedRowIndices(), std::set<int> { 2 });
        list->show(&screen.window);
        clock.advance(0.2);
        QVERIFY(list->tableView()->cellForRow({ 0, 2 })->isSelected());

        // Passing no row clears the whole selection.
        list->selectRow(std::nullopt);
        QVERIFY(list->selectedRowIndices().empty());
        list->selectRow(1);
        // New rows drop the old selection, because an index into the former texts would point at
        // something else.
        list->setDataSource({ "x", "y" });
        QVERIFY(list->selectedRowIndices().empty());
        list->selectRow(0);
        list->clearSelection();
        QVERIFY(list->selectedRowIndices().empty());
    }

    void localizationKeysBecomeRowsAndIdentifiers()
    {
        VirtualClock clock;
        Screen screen;
        DropDown *list = screen.makeList();
        // A row is selected first, to show that setting keys clears the selection just as setting
        // plain texts does.
        list->selectRow(1);
        list->setLocalizationKeysDataSource({ "gender_male", "gender_female" });
        // No translation is installed: a key shows as itself.
        QCOMPARE(list->dataSource(), (QStringList { "gender_male", "gender_female" }));
        QVERIFY(list->selectedRowIndices().empty());
        list->show(&screen.window);
        clock.advance(0.2);
        // The key itself becomes the row's identifier, so a row can be found whatever text it
        // shows.
        QCOMPARE(accessibilityIdentifier(list->tableView()->cellForRow({ 0, 1 })), QString("gender_female"));
        QCOMPARE(list->accessibilityIdentifier(), QString("drop_down"));
    }

    void cellTextComesFromTheConfigurations()
    {
        VirtualClock clock;
        Screen screen;
        DropDown *list = screen.makeList({ "a", "b" });
        // The index counts from zero, so row 1 with "b" reads "2. b".
        list->setCellConfiguration(
            [](int index, const QString &item) { return QString("%1. %2").arg(index + 1).arg(item); });
        QList<int> customised;
        list->setCustomCellConfiguration([&](int index, const QString &, DropDownCell *cell) {
            customised << index;
            cell->optionLabel()->setToolTip("custom");
        });
        list->show(&screen.window);
        clock.advance(0.2);
        auto *cell = qobject_cast<DropDownCell *>(list->tableView()->cellForRow({ 0, 1 }));
        QCOMPARE(cell->optionLabel()->text(), QString("2. b"));
        QCOMPARE(cell->optionLabel()->toolTip(), QString("custom"));
        // Asks only whether both rows were passed in, as a row may be configured more than once.
        QVERIFY(customised.contains(0) && customised.contains(1));
    }

    // The last column says whether a click outside the list also reaches the widget under it. Only
    // the automatic mode lets it through; a manual list swallows the click and stays open.
    void dismissModes_data()
    {
        QTest::addColumn<DropDown::DismissMode>("mode");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("reachesBeneath");
        QTest::newRow("on tap") << DropDown::DismissMode::onTap << true << false;
        QTest::newRow("automatic") << DropDown::DismissMode::automatic << true << true;
        QTest::newRow("manual") << DropDown::DismissMode::manual << false << false;
    }

    void dismissModes()
    {
        QFETCH(DropDown::DismissMode, mode);
        QFETCH(bool, closes);
        QFETCH(bool, reachesBeneath);
        VirtualClock clock;
        Screen screen;
        QVERIFY(screen.ready);
        DropDown *list = screen.makeList();
        Calls calls;
        calls.watch(list);
        list->setDismissMode(mode);
        // Counts real clicks on the lower button, which shows whether the backdrop let the event
        // pass.
        QSignalSpy beneathClicked(screen.beneath, &QPushButton::clicked);
        list->show(&screen.window);
        clock.advance(0.2);

        // The button starts at 700, far below the list's end at 360, so this click lands on the
        // backdrop.
        screen.click(screen.beneath->geometry().center());
        clock.advance(0.2);
        QCOMPARE(list->isHidden(), closes);
        QCOMPARE(calls.log.contains("list:cancel"), closes);
        QCOMPARE(beneathClicked.count(), reachesBeneath ? 1 : 0);

        if (!closes) {
            // Returning false means that the escape was not handled; the list stays open.
            QVERIFY(!list->accessibilityPerformEscape());
            QVERIFY(list->isShown());
            list->hide(); // only the caller closes a manual list
            clock.advance(0.2);
            QVERIFY(list->isHidden());
        }
    }

    void escapeClosesExceptInManualMode()
    {
        VirtualClock clock;
        Screen screen;
        DropDown *list = screen.makeList();
        Calls calls;
        calls.watch(list);
        list->show(&screen.window);
        clock.advance(0.2);
        // The key goes to the window rather than to the list, which has to notice it all the same.
        // The list is in its default onTap mode here.
        QTest::keyClick(&screen.window, Qt::Key_Escape);
        clock.advance(0.2);
        QVERIFY(list->isHidden());
        // Exactly one cancel, so the key is not handled twice.
        QCOMPARE(calls.log.count("list:cancel"), 1);
    }

    void repeatedTapModeKeepsOneRecogniser()
    {
        VirtualClock clock;
        Screen screen;
        DropDown *list = screen.makeList();
        Calls calls;
        calls.watch(list);
        list->setDismissMode(DropDown::DismissMode::onTap);
        // Setting the same mode again must not add a second recogniser, or one tap would cancel
        // twice.
        list->setDismissMode(DropDown::DismissMode::onTap);
        QCOMPARE(list->dismissableView()->findChildren<TapGestureRecognizer *>().size(), 1);
        list->show(&screen.window);
        clock.advance(0.2);
        // The list spans x 20 to 220 and ends at y 360, so this point hits only the backdrop.
        screen.click(QPoint(300, 400));
        QCOMPARE(calls.log.count("list:cancel"), 1);

        list->setDismissMode(DropDown::DismissMode::manual);
        // Manual mode takes the recogniser away at once, with no need for the clock to run.
        QCOMPARE(list->dismissableView()->findChildren<TapGestureRecognizer *>().size(), 0);
    }

    void keyboardShortensTheListAndCanHideIt()
    {
        VirtualClock clock;
        Screen screen;
        QStringList rows;
        for (int i = 0; i < 12; ++i)
            rows << QString("Row %1").arg(i);
        DropDown *list = screen.makeList(rows);
        // Fixed to the bottom, so the list has to shrink and cannot move above the anchor.
        list->setDirection(DropDown::Direction::bottom);
        Calls calls;
        calls.watch(list);
        list->show(&screen.window);
        clock.advance(0.2);
        // Twelve rows need 528 and end at 140 + 528 = 668, so nothing is cut before the keyboard
        // comes.
        QCOMPARE(list->tableViewContainer()->height(), 12 * 44);

        keyboard.show(QRectF(0, 500, 375, 300));
        QVERIFY(KeyboardListener::shared().isVisible());
        // Moves no time forward but runs the work that the notification left due, which includes
        // the new layout.
        clock.runDue();
        // The list stops 20 points above the keyboard: 480 − 140.
        QCOMPARE(list->tableViewContainer()->height(), 340);
        QVERIFY(list->tableView()->isScrollEnabled());

        // With the keyboard at 200 the room is 200 − 20 − 140 = 40, less than one row of 44, and
        // the list hides instead of shrinking further.
        keyboard.show(QRectF(0, 200, 375, 600));
        clock.runDue();
        clock.advance(0.2);
        QVERIFY(list->isHidden());
        // Closing because of the keyboard is not reported as a cancel.
        QVERIFY(!calls.log.contains("list:cancel"));
    }

    void showingAgainDuringTheExitKeepsTheList()
    {
        VirtualClock clock;
        Screen screen;
        DropDown *list = screen.makeList();
        list->show(&screen.window);
        clock.advance(0.2);
        list->hide();
        // 0.05 s into the exit of 0.15 s, so the list is partly faded and its hiding is still
        // pending.
        clock.advance(0.05);
        QVERIFY(list->show(&screen.window).canBeDisplayed);
        // Long enough for the interrupted exit to have ended. Its last step must not hide the list
        // that has been shown again.
        clock.advance(0.5);
        QVERIFY(list->isShown());
        QCOMPARE(list->alpha(), 1.0);
        QCOMPARE(list->parentWidget(), &screen.window);
    }

    void arrowSitsAboveTheTableInItsColour()
    {
        VirtualClock clock;
        Screen screen;
        DropDown *list = screen.makeList();
        list->show(&screen.window);
        clock.advance(0.2);
        list->setArrowIndicationX(30);
        ImageView *arrow = list->arrowIndication();
        QVERIFY(arrow && arrow->isVisible());
        // The position counts from the list's left edge, 20 + 30 = 50, and the arrow's height of
        // 10 puts it on top of the table: 140 − 10 = 130.
        QCOMPARE(arrow->geometry(), QRect(50, 130, 15, 10));
        QVERIFY(arrow->isTemplate());
        QCOMPARE(arrow->tintColor(), list->tableViewBackgroundColor());
        list->setTableViewBackgroundColor(Qt::red);
        // The arrow follows a change of the table's colour, so the two keep looking like one
        // shape.
        QCOMPARE(arrow->tintColor(), QColor(Qt::red));
        QCOMPARE(list->backgroundColor(), QColor(Qt::red));
        // No position means no arrow.
        list->setArrowIndicationX(std::nullopt);
        QVERIFY(!arrow->isVisible());
    }

    void reloadFromAnotherThreadRunsOnTheMainThread()
    {
        VirtualClock clock;
        Screen screen;
        // Rows given at creation are stored without a reload.
        auto *list = new DropDown(screen.anchor, {}, fruits, {}, QPointF(0, 40), {}, {}, &screen.window);
        QCOMPARE(list->tableView()->numberOfRows(0), 0);
        // Calls the reload from a thread that must not touch widgets, so the work has to be passed
        // on to the main thread.
        QThread *worker = QThread::create([list] { list->reloadAllComponents(); });
        worker->start();
        // The main thread is blocked here and handles no events. A reload that waited for it would
        // still be running after 5 s and fail this check.
        QVERIFY(worker->wait(5000));
        delete worker;
        // The worker is done, yet the table is still empty: the reload is only queued until the
        // main thread handles events again.
        QCOMPARE(list->tableView()->numberOfRows(0), 0);
        QVERIFY(waitUntil([list] { return list->tableView()->numberOfRows(0) == 5; }));
    }

    void listGoesWithItsOwner()
    {
        VirtualClock clock;
        Screen screen;
        // The list belongs to this widget but is moved into the window while it is shown, so the
        // usual deletion of children would miss it.
        auto *owner = new QWidget(&screen.window);
        auto *list = new DropDown(owner);
        list->setAnchorView(screen.anchor);
        list->setDataSource(fruits);
        // Turns null when the list is deleted, so the test can look without touching freed memory.
        QPointer<DropDown> guard(list);
        list->show(&screen.window);
        clock.advance(0.2);
        QCOMPARE(list->parentWidget(), &screen.window);
        delete owner;
        // No event loop runs here to carry out deferred deletions, so they are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
        // Deletion also clears the record of the visible list, which would otherwise point at a
        // destroyed object.
        QCOMPARE(DropDown::visibleDropDown(), nullptr);
    }

    void barButtonItemMenusKeepNoSelection()
    {
        VirtualClock clock;
        Screen screen;
        BarButtonItem item;
        // An item without a view still yields a widget to anchor to, though one that belongs to no
        // parent.
        QCOMPARE(AnchorView(&item).plainView()->parentWidget(), nullptr);
        item.setView(screen.anchor);
        DropDown *list = screen.makeList();
        // Replaces the button set by makeList. The place on screen stays the same, since the
        // item's view is that button.
        list->setAnchorView(&item);
        QVERIFY(list->anchorView().isBarButtonItem());
        int picked = -1;
        list->selectionAction = [&](int index, const QString &) { picked = index; };
        list->show(&screen.window);
        clock.advance(0.2);
        screen.clickRow(list, 1);
        QCOMPARE(picked, 1);
        // The choice is reported but not remembered, unlike with a plain widget as the anchor:
        // such a menu starts afresh each time.
        QVERIFY(list->selectedRowIndices().empty());
    }

    void classWideAppearanceAppliesToNewLists()
    {
        VirtualClock clock;
        auto *before = new DropDown;
        // Values are read when a list is created, so the list made before this change keeps its
        // height of 44.
        DropDown::appearance().cellHeight = 50;
        DropDown::appearance().cornerRadius = 6;
        auto *after = new DropDown;
        QCOMPARE(before->cellHeight(), 44.0);
        QCOMPARE(after->cellHeight(), 50.0);
        QCOMPARE(after->tableView()->rowHeight(), 50.0);
        QCOMPARE(after->cornerRadius(), 6.0);

        // Puts the class-wide values back, so the next list starts with the defaults again.
        DropDownCell::setupDefaultAppearance();
        auto *reset = new DropDown;
        QCOMPARE(reset->cellHeight(), 44.0);
        QCOMPARE(reset->cornerRadius(), 2.0);
        QCOMPARE(reset->shadowOpacity(), 0.4f);
        QCOMPARE(reset->animationduration(), 0.15);
        // The same value can be read by name through Qt's property system.
        QCOMPARE(reset->property("cellHeight").toDouble(), 44.0);
        delete before;
        delete after;
        delete reset;
    }

    void defaultsOfANewList()
    {
        VirtualClock clock;
        DropDown list;
        QCOMPARE(list.dismissMode(), DropDown::DismissMode::onTap);
        QCOMPARE(list.direction(), DropDown::Direction::any);
        QCOMPARE(list.cellHeight(), 44.0);
        QCOMPARE(list.cornerRadius(), 2.0);
        QCOMPARE(list.tableViewBackgroundColor(), QColor::fromRgbF(0.94f, 0.94f, 0.94f));
        QCOMPARE(list.dimmedBackgroundColor(), QColor(Qt::transparent));
        QCOMPARE(list.downScaleTransform(), QTransform::fromScale(0.9, 0.9));
        QCOMPARE(list.animationEntranceOptions().curve, AnimationCurve::easeOut);
        QCOMPARE(list.animationExitOptions().curve, AnimationCurve::easeIn);
        QVERIFY(list.selectedRowIndices().empty());
        QVERIFY(list.isHidden());
        QCOMPARE(list.alpha(), 0.0);
        // The recogniser for the default onTap mode is there from the start, without a call to
        // setDismissMode.
        QCOMPARE(list.dismissableView()->findChildren<TapGestureRecognizer *>().size(), 1);
        // Creating a list is enough to start the shared listener.
        QVERIFY(KeyboardListener::shared().isListening());
        QCOMPARE(list.property("dismissMode").value<DropDown::DismissMode>(), DropDown::DismissMode::onTap);
    }

    // --- Rows ----------------------------------------------------------------------

    void cellLooksFollowSelectionAndHighlight()
    {
        VirtualClock clock;
        DropDownCell cell;
        const QColor unselected = *baseBackgroundColor;
        QCOMPARE(cell.backgroundColor(), unselected);

        // Takes effect at once: the clock has not moved before the colours are compared.
        cell.setIsSelected(true);
        QCOMPARE(cell.backgroundColor(), QColor("#888888"));
        QCOMPARE(cell.optionLabel()->palette().color(QPalette::WindowText), *secondaryHeadingColor);
        QCOMPARE(cell.accessibilityTraits(), QString("selected"));

        // The second argument asks for an animation. The accessibility traits change immediately,
        // so assistive tools do not wait for the colour.
        cell.setSelected(false, true);
        QCOMPARE(cell.accessibilityTraits(), QString()); // at once
        clock.advance(0.15);
        // After 0.15 s the colour is neither the old nor the new one, which proves that it is
        // blended and does not jump.
        QVERIFY(cell.backgroundColor() != unselected);
        QVERIFY(cell.backgroundColor() != QColor("#888888"));
        clock.advance(0.2);
        QCOMPARE(cell.backgroundColor(), unselected);

        // Highlighting uses the same grey as selection, and ending it brings the unselected colour
        // back.
        cell.setIsHighlighted(true);
        QCOMPARE(cell.backgroundColor(), QColor("#888888"));
        cell.setIsHighlighted(false);
        QCOMPARE(cell.backgroundColor(), unselected);
    }

    // --- Keyboard listener and windows ------------------------------------------------------

    void keyboardListenerFollowsTheNotifications()
    {
        KeyboardListener &listener = KeyboardListener::shared();
        listener.startListening();
        // Counted after the first start, because earlier lists may have started the shared
        // listener already. What matters is that a second start adds no observer.
        const int observers = NotificationCenter::defaultCenter().observerCount(keyboardWillShowNotification);
        listener.startListening();
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(keyboardWillShowNotification), observers);

        // A notification without a frame still marks the keyboard as visible and leaves an empty
        // frame.
        keyboard.postWithoutUserInfo(true);
        QVERIFY(listener.isVisible());
        QCOMPARE(listener.keyboardFrame(), QRectF());
        keyboard.show(QRectF(0, 500, 375, 300));
        QCOMPARE(listener.keyboardFrame(), QRectF(0, 500, 375, 300));
        keyboard.hide(QRectF(0, 800, 375, 300));
        QVERIFY(!listener.isVisible());
        // Hiding keeps the frame it came with, here below the screen, so visibility has to be
        // asked for separately and not read from the frame.
        QCOMPARE(listener.keyboardFrame(), QRectF(0, 800, 375, 300));
    }

    void normalLevelKeyWindowChoice()
    {
        QWidget normal;
        QWidget alert(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        QWidget popup(nullptr, Qt::Popup);
        // A key window is taken as it is, even one that stays on top; the list of others is not
        // consulted.
        QCOMPARE(normalLevelKeyWindow(&alert, { &normal }), &alert);
        // Without a key window the first normal one is chosen, passing over stay-on-top windows
        // and popups.
        QCOMPARE(normalLevelKeyWindow(nullptr, { &alert, &popup, &normal }), &normal);
        // When no normal window is left the answer is null, and callers have to expect that.
        QCOMPARE(normalLevelKeyWindow(nullptr, { &alert }), nullptr);
    }
};

QTEST_MAIN(DropDownTest)
#include "tst_dropdown.moc"
