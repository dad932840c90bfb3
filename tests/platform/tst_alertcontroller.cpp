/*
 * Puts alerts and action sheets on a kit window, with a virtual clock in charge of transition
 * time, and checks their buttons, layout and handlers. The interactive tests present a controller
 * from the navigation's top view controller, trigger an action by title or by a click, then
 * advance the clock by transitionDuration. That last step matters: an action's handler runs once
 * the dismissal has ended, not at the tap, so a result read earlier is still empty. Handlers write
 * to local variables by reference, so the clock has to move before the test function returns.
 */
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/Appearance.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/NavigationController.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace NimbraPro;

class AlertControllerTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and data row, so no alert or elapsed time
    // carries over. The clock is made before the window and, in cleanup(), destroyed after it, so
    // the window never lives without the clock.
    void init()
    {
        m_clock = std::make_unique<Testing::VirtualClock>();
        m_kit = std::make_unique<Testing::KitWindow>();
        QVERIFY(m_kit->isShown());
        // A plain pointer obtained from the window: it has to be fetched again whenever m_kit is
        // replaced.
        m_navigation = m_kit->navigation();
    }

    void cleanup()
    {
        m_kit.reset();
        m_clock.reset();
    }

    void handlerRunsAfterTheAlertIsDismissed()
    {
        auto *alert = new AlertController("Cancel Verification", "Do you want to cancel?");
        QStringList journal;
        ViewController *screen = m_navigation->topViewController();
        alert->addAction(AlertAction("Cancel", AlertAction::Style::Default,
            [&](const AlertAction &action) { journal.append("cancel:" + action.title()); }));
        // Records whether the screen still presents something at the moment the handler runs. The
        // bool is formatted as a number, so "presented:0" means the alert was already gone.
        alert->addAction(AlertAction("Confirm", AlertAction::Style::Default, [&](const AlertAction &action) {
            journal.append(QString("confirm:%1 presented:%2")
                               .arg(action.title())
                               .arg(screen->presentedViewController() != nullptr));
        }));
        screen->present(alert, true);
        QCOMPARE(AlertController::topmost(), alert); // shown from the start of its animation
        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(AlertController::find(m_navigation), alert);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(alert->actionTitles(), (QStringList { "Cancel", "Confirm" }));
        QCOMPARE(alert->modalPresentationStyle(), ViewController::ModalPresentationStyle::OverCurrentContext);

        // An unknown title is refused with false and does not use up the alert's one tap, since
        // "Confirm" is still accepted next.
        QVERIFY(!alert->triggerAction("Nope"));
        QVERIFY(alert->triggerAction("Confirm"));
        QVERIFY(journal.isEmpty()); // the handler waits for the dismissal
        QVERIFY(!alert->triggerAction("Cancel")); // only the first tap counts
        // The alert stops counting as topmost as soon as its dismissal starts, although the clock
        // has not moved yet.
        QVERIFY(!AlertController::topmost());
        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(journal, QStringList { "confirm:Confirm presented:0" });
    }

    void aTapOnTheButtonDoesTheSame()
    {
        QWidget *screen = m_navigation->topViewController();
        auto *alert = new AlertController("Title", "Message");
        int tapped = 0;
        alert->addAction(AlertAction("OK", AlertAction::Style::Cancel, [&](const AlertAction &) { ++tapped; }));
        m_navigation->topViewController()->present(alert, false);
        // The click below goes to the native window, which therefore has to be exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(screen->window()));
        QPushButton *button = alert->button("OK");
        QVERIFY(button);
        // Sent to the window rather than to the button, so Qt has to find the widget under the
        // point; something lying over the button would take the click. The button's centre is
        // mapped to window coordinates for this.
        QTest::mouseClick(screen->window()->windowHandle(), Qt::LeftButton, {},
            button->mapTo(screen->window(), button->rect().center()));
        // Presenting without animation does not spare this step: the handler still waits for the
        // dismissal that the tap starts.
        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(tapped, 1);
        QVERIFY(!m_navigation->presentedViewController());
    }

    void anAlertOnItsWayOutTakesNoTap()
    {
        ViewController *screen = m_navigation->topViewController();
        auto *alert = new AlertController("Slow or no internet connection found", "");
        int tapped = 0;
        alert->addAction(AlertAction("Exit", AlertAction::Style::Default, [&](const AlertAction &) { ++tapped; }));
        screen->present(alert, false);
        QCOMPARE(AlertController::topmost(), alert);
        // The clock stands still after this call, so the alert is caught in mid-dismissal: its
        // button can still be found, but its action must no longer fire. Both ways in are tried,
        // triggerAction() and the button's own click.
        alert->dismiss(true); // closed by the kit, not by a tap
        QVERIFY(!alert->triggerAction("Exit"));
        QPushButton *button = alert->button("Exit");
        QVERIFY(button);
        button->click();
        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(tapped, 0);
        QVERIFY(!m_navigation->presentedViewController());
    }

    void handlerMayPresentTheNextAlert()
    {
        ViewController *screen = m_navigation->topViewController();
        auto *first = new AlertController("First", "");
        // The handler runs after the first alert's dismissal, so the screen is free to present
        // again. It captures the pointer to the screen by value and needs nothing from the first
        // alert.
        first->addAction(AlertAction("Next", AlertAction::Style::Default, [screen](const AlertAction &) {
            auto *second = new AlertController("Second", "");
            second->addAction(AlertAction("OK"));
            screen->present(second, false);
        }));
        screen->present(first, false);
        QVERIFY(first->triggerAction("Next"));
        m_clock->advance(ViewController::transitionDuration);
        // Checked on its own because the next line dereferences the result; a failed QVERIFY
        // leaves the function.
        QVERIFY(AlertController::topmost());
        QCOMPARE(AlertController::topmost()->title(), QString("Second"));
    }

    void attributedTextsAndTint()
    {
        // This alert is never presented, so the test deletes it itself at the end.
        auto *alert = new AlertController("Plain title", "Plain message");
        QFont titleFont;
        titleFont.setPixelSize(16);
        titleFont.setBold(true);
        alert->setAttributedTitle({ "Shown title", titleFont, QColor("#112233") });
        alert->setAttributedMessage({ "Shown message", QFont(), QColor("#445566") });
        alert->setTintColor(QColor("#539FF9"));
        alert->setContentBackgroundColor(QColor("#FAFAFA"));
        alert->addAction(AlertAction("Retry"));
        alert->addAction(AlertAction("Exit", AlertAction::Style::Cancel));
        alert->addAction(AlertAction("Delete", AlertAction::Style::Destructive));

        QCOMPARE(alert->title(), QString("Plain title")); // kept for code that recognises the alert
        QCOMPARE(alert->message(), QString("Plain message"));
        QCOMPARE(alert->titleLabel()->text(), QString("Shown title"));
        QCOMPARE(alert->titleLabel()->font().pixelSize(), 16);
        QCOMPARE(alert->titleLabel()->palette().color(QPalette::WindowText), QColor("#112233"));
        QCOMPARE(alert->messageLabel()->text(), QString("Shown message"));
        QCOMPARE(alert->messageLabel()->palette().color(QPalette::WindowText), QColor("#445566"));
        QCOMPARE(alert->contentBackgroundColor(), QColor("#FAFAFA"));
        QCOMPARE(alert->tintColor(), QColor("#539FF9"));
        // The tint reaches the style sheet as decimal channels: #539FF9 gives 0x53 = 83, 0x9F =
        // 159 and 0xF9 = 249, with full alpha 255. The destructive button keeps its own red in
        // spite of the tint.
        QVERIFY(alert->button("Retry")->styleSheet().contains("rgba(83, 159, 249, 255)"));
        QVERIFY(alert->button("Delete")->styleSheet().contains("rgba(255, 59, 48, 255)"));
        // Actions keep the order in which they were added, so index 1 is "Exit".
        QCOMPARE(alert->actions().at(1).style(), AlertAction::Style::Cancel);
        delete alert;
    }

    // The number of buttons decides the arrangement: two share a row, three form a column. The
    // flag tells which of the two layouts the row expects.
    void cancelButtonPlacement_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("cancelFirst");
        QTest::newRow("two side by side: cancel left") << 2 << true;
        QTest::newRow("three stacked: cancel at the bottom") << 3 << false;
    }

    void cancelButtonPlacement()
    {
        QFETCH(int, count);
        QFETCH(bool, cancelFirst);
        AlertController alert("T", "M");
        // Cancel is always added last: a count of 3 gives "Action 0", "Action 1", "Cancel". With a
        // count of 2 it must still end up on the left, so its place comes from its style and not
        // from the order of adding.
        for (int index = 0; index < count - 1; ++index)
            alert.addAction(AlertAction(QString("Action %1").arg(index)));
        alert.addAction(AlertAction("Cancel", AlertAction::Style::Cancel));
        // Shown on its own, without a presenting screen, the alert needs an explicit size for its
        // layout.
        alert.resize(390, 844);
        alert.show();
        QPushButton *cancel = alert.button("Cancel");
        QPushButton *other = alert.button("Action 0");
        // Both corners are mapped to the alert's coordinates, so they stay comparable even if the
        // buttons have different parents.
        const QPoint cancelAt = cancel->mapTo(&alert, QPoint(0, 0));
        const QPoint otherAt = other->mapTo(&alert, QPoint(0, 0));
        if (cancelFirst) {
            QCOMPARE(cancelAt.y(), otherAt.y());
            QVERIFY(cancelAt.x() < otherAt.x());
        } else {
            QCOMPARE(cancelAt.x(), otherAt.x());
            QVERIFY(cancelAt.y() > otherAt.y());
        }
    }

    // Side by side, the buttons read in the language's direction: cancel comes first, on the
    // right in a right-to-left language.
    void sideBySideButtonsFollowTheDirection_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    void sideBySideButtonsFollowTheDirection()
    {
        QFETCH(bool, rightToLeft);
        // Set before the alert is created and presented, so that the alert takes up the direction.
        Appearance::shared().setSemanticContentAttribute(Appearance::ViewClass::View,
            rightToLeft ? SemanticContentAttribute::forceRightToLeft : SemanticContentAttribute::forceLeftToRight);
        // Appearance is shared by the whole process. The guard resets it even when a failed check
        // returns early, so later tests do not inherit a forced direction.
        const auto resetDirection = qScopeGuard([] { Appearance::shared().reset(); });
        auto *alert = new AlertController("T", "M");
        alert->addAction(AlertAction("Cancel", AlertAction::Style::Cancel));
        alert->addAction(AlertAction("Confirm"));
        m_navigation->topViewController()->present(alert, true);
        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(alert->isRightToLeft(), rightToLeft);
        const int cancelX = alert->button("Cancel")->mapTo(alert, QPoint(0, 0)).x();
        const int confirmX = alert->button("Confirm")->mapTo(alert, QPoint(0, 0)).x();
        // One comparison serves both rows: cancel lies further right exactly when the direction is
        // right to left.
        QCOMPARE(cancelX > confirmX, rightToLeft);
    }

    void actionSheetStacksItsButtonsAtTheBottom()
    {
        ViewController *screen = m_navigation->topViewController();
        auto *sheet = new AlertController(QString(), "Choose Option", AlertController::Style::ActionSheet);
        QStringList journal;
        // The handlers take the title from the action passed to them, so they do not depend on the
        // loop variable, which is gone by the time they run.
        for (const QString &title : { QString("Gallery"), QString("Downloads") })
            sheet->addAction(
                AlertAction(title, AlertAction::Style::Default, [&](const AlertAction &a) { journal << a.title(); }));
        sheet->addAction(
            AlertAction("Cancel", AlertAction::Style::Cancel, [&](const AlertAction &a) { journal << a.title(); }));
        screen->present(sheet, false);
        QVERIFY(QTest::qWaitForWindowExposed(screen->window()));
        QCOMPARE(sheet->preferredStyle(), AlertController::Style::ActionSheet);
        QVERIFY(!sheet->isPopover());

        // Two buttons are stacked all the same; the cancel button sits apart, lowest, above the
        // bottom inset; the sheet spans the width but for its margins.
        const QRect gallery(sheet->button("Gallery")->mapTo(sheet, QPoint(0, 0)), sheet->button("Gallery")->size());
        const QRect downloads(
            sheet->button("Downloads")->mapTo(sheet, QPoint(0, 0)), sheet->button("Downloads")->size());
        QPushButton *cancelButton = sheet->button("Cancel");
        const QRect cancel(cancelButton->mapTo(sheet, QPoint(0, 0)), cancelButton->size());
        QCOMPARE(gallery.x(), downloads.x());
        QVERIFY(downloads.top() > gallery.bottom());
        QVERIFY(cancel.top() > downloads.bottom());
        QVERIFY(!sheet->contentView()->isAncestorOf(cancelButton));
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1. In a sheet 844
        // high, a button whose last row is 801 leaves 844 - 1 - 801 = 42 rows below it, which
        // would fit an inset of 34.
        QCOMPARE(sheet->height() - 1 - cancel.bottom(), DeviceProfile::current().bottomInset + 8);
        QCOMPARE(sheet->contentView()->width(), sheet->width() - 16);
        QVERIFY(sheet->messageLabel()->isVisible());
        // The sheet was given a null title, so its label stays hidden and only the message shows.
        QVERIFY(!sheet->titleLabel()->isVisible());

        // A tap on the dimmed area above the sheet is its cancel action.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 40));
        m_clock->advance(ViewController::transitionDuration);
        // A single entry proves that the cancel handler ran once and that no other action fired.
        QCOMPARE(journal, QStringList { "Cancel" });
        QVERIFY(!screen->presentedViewController());
    }

    void actionSheetPointsAtItsSourceOnATablet()
    {
        // A copy, not a reference, so the guard can put the earlier profile back after
        // setCurrent() has replaced it.
        const DeviceProfile before = DeviceProfile::current();
        DeviceProfile::setCurrent(DeviceProfile::tablet());
        auto restore = qScopeGuard([&] { DeviceProfile::setCurrent(before); });
        // A kit window of the tablet's size.
        m_kit.reset();
        // The old window is reset first; otherwise make_unique would build the new one while the
        // old one still existed.
        m_kit = std::make_unique<Testing::KitWindow>();
        QVERIFY(m_kit->isShown());
        // The pointer fetched in init() belonged to the window just destroyed.
        m_navigation = m_kit->navigation();
        ViewController *screen = m_navigation->topViewController();
        QVERIFY(QTest::qWaitForWindowExposed(screen->window()));
        QCOMPARE(screen->width(), DeviceProfile::tablet().width);
        auto *anchor = new QPushButton("Upload", screen);
        // Spans x from 500 to 699 in the screen, so its centre is at 599; the popover is expected
        // to centre on it and hang below it.
        anchor->setGeometry(500, 200, 200, 50);
        anchor->show();

        auto *sheet = new AlertController(QString(), "Choose Option", AlertController::Style::ActionSheet);
        int cancelled = 0;
        sheet->addAction(AlertAction("Gallery"));
        sheet->addAction(AlertAction("Cancel", AlertAction::Style::Cancel, [&](const AlertAction &) { ++cancelled; }));
        sheet->setSourceView(anchor);
        screen->present(sheet, false);
        QVERIFY(QTest::qWaitForWindowExposed(screen->window()));
        QTRY_VERIFY(sheet->isVisible());
        // Applies any pending layout before geometry is read.
        sheet->layoutIfNeeded();
        QVERIFY(sheet->isPopover());
        QVERIFY(!sheet->button("Cancel")); // a popover is cancelled by a tap outside
        const QRect card = sheet->contentView()->geometry();
        // mapTo() accepts only an ancestor as its target, and the sheet is not one of the
        // anchor's. The position therefore goes up to the window and from there down into the
        // sheet.
        const QRect source(
            sheet->mapFrom(sheet->window(), anchor->mapTo(sheet->window(), QPoint(0, 0))), anchor->size());
        // One pixel of tolerance absorbs the rounding when centres are halved to whole numbers.
        QVERIFY(qAbs(card.center().x() - source.center().x()) <= 1);
        QVERIFY(card.top() > source.bottom());
        QVERIFY(card.width() <= 320);

        // The bottom left corner is well clear of the card, which is at most 320 wide and centred
        // near the anchor. The cancel action has no button here, yet its handler still runs.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(20, sheet->height() - 20));
        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(cancelled, 1);
    }

    void aSheetWithoutCancelStaysOnATapOutside()
    {
        ViewController *screen = m_navigation->topViewController();
        auto *sheet = new AlertController("Pick", QString(), AlertController::Style::ActionSheet);
        sheet->addAction(AlertAction("Only"));
        screen->present(sheet, false);
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 60));
        // A full transition passes, so a dismissal started by the tap would have finished before
        // the check.
        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(screen->presentedViewController(), sheet);
    }

private:
    // Declared before m_kit, so implicit destruction, which runs in reverse order, also ends the
    // window first.
    std::unique_ptr<Testing::VirtualClock> m_clock;
    std::unique_ptr<Testing::KitWindow> m_kit;
    NavigationController *m_navigation = nullptr;
};

QTEST_MAIN(AlertControllerTest)
#include "tst_alertcontroller.moc"
