/*
 * Exercises the editors that take the place of an on-screen keyboard: a date panel attached to a
 * text field, the date, month-year and row pickers, and a slider. Before each test, init() builds
 * a window with two fields, installs a fake keyboard source and starts recording the show and hide
 * notifications. Editing a field that has a date panel opens the panel and posts a show with its
 * frame; ending the editing closes it and posts a hide. The picker and slider tests build their
 * own widget instead and mostly check bounds and which changes are signalled.
 */
#include "NimbraPro/platform/DatePicker.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/DoneToolbar.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/PickerView.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/Slider.h"
#include "NimbraPro/platform/TextField.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace NimbraPro;

class InputPanelsTest : public QObject
{
    Q_OBJECT

    struct Posted
    {
        QString name;
        // Empty when the notification carried no usable frame, which keeps that case apart from a
        // frame of zero size.
        std::optional<QRectF> frame;
    };

private slots:
    void init()
    {
        m_keyboard = std::make_unique<FakeKeyboardSource>();
        m_installKeyboard = std::make_unique<ScopedInstall<KeyboardSource>>(m_keyboard.get());
        // One test object serves the whole run, so the records of the previous test must go first.
        m_posted.clear();
        for (const QString &name : { keyboardWillShowNotification, keyboardWillHideNotification }) {
            // Registered with this as the owner so that cleanup() can drop both at once. Left in
            // place, they would pile up and record each post twice in the next test.
            NotificationCenter::defaultCenter().addObserver(name, this, [this](const Notification &notification) {
                m_posted.append({ notification.name, keyboardEndFrame(notification.userInfo) });
            });
        }
        m_window = std::make_unique<QWidget>();
        m_window->resize(DeviceProfile::current().size());
        m_field = new TextField(m_window.get());
        m_field->setGeometry(20, 300, 350, 40);
        m_other = new TextField(m_window.get());
        m_other->setGeometry(20, 100, 350, 40);
        m_window->show();
        // Qt gives the keyboard focus only to widgets of the active window, so the focus steps of
        // the tests depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus(); // the window gave its first field the focus
    }

    void cleanup()
    {
        // The observers go first, so tearing down the window records nothing. The window goes
        // while the fake is still installed, because destroying a field that edits with a panel
        // reports the keyboard gone. The installation ends before the fake it points to is freed.
        NotificationCenter::defaultCenter().removeObservers(this);
        m_window.reset();
        m_installKeyboard.reset();
        m_keyboard.reset();
    }

    void datePanelShowsAtTheBottomInPlaceOfTheKeyboard()
    {
        auto *panel = new DateInputPanel(m_field);
        // Attaching a panel to an idle field shows nothing; the panel waits for the editing to
        // begin.
        QVERIFY(!m_field->inputPanel());
        m_field->becomeFirstResponder();
        QWidget *shown = m_field->inputPanel();
        QVERIFY(shown);
        QCOMPARE(shown->parentWidget(), m_window.get());
        QVERIFY(shown->isAncestorOf(panel->datePicker()));
        QVERIFY(shown->isAncestorOf(panel->toolbar()));
        // Full width, at the very bottom, the Done bar above the calendar, the bottom inset kept free.
        const QRect frame = shown->geometry();
        QCOMPARE(frame.width(), m_window->width());
        // QRect::bottom() is top + height - 1, so the last pixel row of the window is height() -
        // 1.
        QCOMPARE(frame.bottom(), m_window->height() - 1);
        QVERIFY(panel->toolbar()->geometry().bottom() < panel->datePicker()->geometry().top());
        QCOMPARE(panel->toolbar()->height(), DoneToolbar::Height);
        // Counts the rows below the calendar, in the panel's own coordinates. In a panel 400 high,
        // a calendar whose last row is 365 leaves 400 - 365 - 1 = 34.
        QCOMPARE(frame.height() - panel->datePicker()->geometry().bottom() - 1, DeviceProfile::current().bottomInset);

        QCOMPARE(m_posted.size(), 1);
        QCOMPARE(m_posted.at(0).name, keyboardWillShowNotification);
        QCOMPARE(m_posted.at(0).frame, QRectF(frame));
        // The test never calls show() on the fake; it reads visible because the panel reports
        // through the installed source.
        QVERIFY(m_keyboard->isKeyboardVisible());

        // The panel has to follow the window while it is open, keeping to the bottom edge and the
        // full width.
        m_window->resize(m_window->width() + 30, m_window->height() - 100);
        QCOMPARE(shown->geometry().bottom(), m_window->height() - 1);
        QCOMPARE(shown->width(), m_window->width());
        // Back to the first size, because the hide frame is compared below with the frame copied
        // before the resizing.
        m_window->resize(DeviceProfile::current().size());

        panel->datePicker()->setDate(QDate(1990, 1, 1));
        QSignalSpy done(panel, &DateInputPanel::doneTapped);
        QTest::mouseClick(panel->toolbar()->doneButton(), Qt::LeftButton);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.at(0).at(0).toDate(), QDate(1990, 1, 1));
        QVERIFY(!m_field->inputPanel());
        QVERIFY(!m_field->isEditing());
        QCOMPARE(m_posted.size(), 2);
        QCOMPARE(m_posted.at(1).name, keyboardWillHideNotification);
        // The hide frame is the show frame moved down by its own height, so it starts just below
        // the window. A panel at 444 with a height of 400 in a window of 844 ends up at 844.
        QCOMPARE(m_posted.at(1).frame, QRectF(frame).translated(0, frame.height()));
    }

    void tappingTheCalendarKeepsTheFieldEditing()
    {
        auto *panel = new DateInputPanel(m_field);
        m_field->becomeFirstResponder();
        panel->datePicker()->setDate(QDate(2024, 5, 1));
        // Created after setDate(), so it counts only what the click causes.
        QSignalSpy picked(panel->datePicker(), &DatePicker::dateChanged);
        // A click into the calendar's grid moves the focus into the panel: still editing.
        auto *grid = panel->datePicker()->findChild<QTableView *>();
        QVERIFY(grid);
        grid->setFocus();
        // Item views take mouse events on their viewport, and visualRect() is in viewport
        // coordinates, so the click goes there and not to the grid itself.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(3, 3)).center());
        QVERIFY(m_field->isEditing());
        QVERIFY(m_field->inputPanel());
        QCOMPARE(picked.size(), 1);
        // Still the first show: moving the focus into the panel posts neither a hide nor a second
        // show.
        QCOMPARE(m_posted.size(), 1);
        // Moving on to another field ends the editing and the panel goes.
        m_other->setFocus();
        // Waits, as the end of editing may come later than the focus change. The two checks after
        // it do not wait, so the panel must be gone and the hide posted by the time isEditing()
        // turns false.
        QTRY_VERIFY(!m_field->isEditing());
        QVERIFY(!m_field->inputPanel());
        QCOMPARE(m_posted.last().name, keyboardWillHideNotification);
    }

    void aPanelGivenWhileEditingShowsAtOnce()
    {
        m_field->becomeFirstResponder();
        // Without a panel, editing posts nothing through the fake, so the single post counted
        // below comes from attaching the panel.
        QVERIFY(m_posted.isEmpty());
        auto *panel = new DateInputPanel(m_field);
        QVERIFY(m_field->inputPanel());
        QVERIFY(m_field->inputPanel()->isAncestorOf(panel->datePicker()));
        QCOMPARE(m_posted.size(), 1);
        // The field going away takes its panel along and reports the keyboard gone.
        delete m_field;
        // The hide is posted during the delete itself, with no turn of the event loop. m_field
        // dangles from here until init() sets it again; the window has already dropped the child,
        // so cleanup() does not delete it twice.
        QCOMPARE(m_posted.size(), 2);
        QCOMPARE(m_posted.last().name, keyboardWillHideNotification);
        QVERIFY(!m_window->findChild<QWidget *>("inputPanel"));
    }

    void aFieldThatLeavesTheScreenStopsEditingAndOpensNoOtherPicker()
    {
        // Each field in a row of its own; the second one edits with a date panel.
        auto *firstRow = new QWidget(m_window.get());
        firstRow->setGeometry(0, 400, 390, 60);
        auto *first = new TextField(firstRow);
        first->setGeometry(20, 10, 350, 40);
        auto *secondRow = new QWidget(m_window.get());
        secondRow->setGeometry(0, 460, 390, 60);
        auto *second = new TextField(secondRow);
        second->setGeometry(20, 10, 350, 40);
        new DateInputPanel(second);
        // Qt does not show children added to a window that is already visible until they are shown
        // explicitly.
        firstRow->show();
        secondRow->show();
        first->becomeFirstResponder();
        QVERIFY(first->isEditing());

        // The row goes (reused by a reload, or its screen covered) while the field edits.
        firstRow->hide();
        QVERIFY(!first->isEditing());
        QVERIFY(!first->hasFocus());
        // Qt passes the focus of a widget being hidden along the tab chain. Were it to land on the
        // second field, that field would begin editing and open its date panel.
        QVERIFY(!second->isEditing());
        QVERIFY(!second->hasFocus());
        QVERIFY(!second->inputPanel());

        // Shown again, it waits for a tap before it edits.
        firstRow->show();
        QVERIFY(!first->isEditing());
    }

    void aFieldWithAPanelIsNoTextInputForTheSimulatedKeyboard()
    {
        QVERIFY(QtKeyboardSource::isTextInput(m_field));
        new DateInputPanel(m_field);
        // Attaching the panel alone changes the answer, with no focus involved. This keeps the
        // simulated phone keyboard from opening for a field that brings its own panel.
        QVERIFY(!QtKeyboardSource::isTextInput(m_field));
    }

    void dateBounds_data()
    {
        // The columns hold plain dates, so an invalid QDate() stands for "no bound" and
        // dateBounds() turns it into nullopt.
        QTest::addColumn<QDate>("minimum");
        QTest::addColumn<QDate>("maximum");
        QTest::addColumn<QDate>("set");
        QTest::addColumn<QDate>("shown");
        QTest::newRow("inside") << QDate(2020, 1, 1) << QDate(2020, 12, 31) << QDate(2020, 6, 1) << QDate(2020, 6, 1);
        QTest::newRow("below the minimum")
            << QDate(2020, 1, 1) << QDate(2020, 12, 31) << QDate(2019, 5, 5) << QDate(2020, 1, 1);
        QTest::newRow("above the maximum")
            << QDate(2020, 1, 1) << QDate(2020, 12, 31) << QDate(2021, 1, 1) << QDate(2020, 12, 31);
        QTest::newRow("no maximum") << QDate(2020, 1, 1) << QDate() << QDate(2226, 3, 4) << QDate(2226, 3, 4);
        QTest::newRow("no bounds") << QDate() << QDate() << QDate(1900, 2, 28) << QDate(1900, 2, 28);
    }

    void dateBounds()
    {
        QFETCH(QDate, minimum);
        QFETCH(QDate, maximum);
        QFETCH(QDate, set);
        QFETCH(QDate, shown);
        DatePicker picker;
        picker.setMinimumDate(minimum.isValid() ? std::optional(minimum) : std::nullopt);
        picker.setMaximumDate(maximum.isValid() ? std::optional(maximum) : std::nullopt);
        picker.setDate(set);
        QCOMPARE(picker.date(), shown);
        // An absent maximum must read back as absent, not as some far-off default date.
        QCOMPARE(picker.maximumDate().has_value(), maximum.isValid());
    }

    void aNewMaximumPinsTheShownDate()
    {
        DatePicker picker;
        picker.setDate(QDate(2030, 1, 1));
        picker.setMaximumDate(QDate(2025, 6, 30));
        // Setting a bound pins the date already shown, not just later ones: 1 January 2030 drops
        // to 30 June 2025.
        QCOMPARE(picker.date(), QDate(2025, 6, 30));
        picker.setMaximumDate(std::nullopt);
        picker.setDate(QDate(2030, 1, 1));
        QCOMPARE(picker.date(), QDate(2030, 1, 1));
    }

    void monthYearPickerWritesIsoText()
    {
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt)); // digits on the wire stay ASCII
        MonthYearPicker picker(2000, 2050);
        // The default locale is process-wide, so it is changed back as soon as the constructor has
        // run and before any text is compared.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(picker.numberOfComponents(), 2);
        QCOMPARE(picker.numberOfRows(0), 12);
        // Both end years count: 2050 - 2000 + 1 = 51 rows, with 2050 in row 50.
        QCOMPARE(picker.numberOfRows(1), 51);
        QCOMPARE(picker.title(50, 1), QString("2050"));
        QCOMPARE(picker.text(), QString("2000-01")); // both components start on their first row
        QSignalSpy changed(&picker, &MonthYearPicker::monthYearChanged);
        // Rows count from zero and component 0 holds the months, so row 2 is March; row 31 of the
        // years is 2000 + 31 = 2031. Each choice reports the full text of both components.
        picker.userSelectRow(2, 0);
        picker.userSelectRow(31, 1);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).at(0).toString(), QString("2000-03"));
        QCOMPARE(changed.at(1).at(0).toString(), QString("2031-03"));
        QVERIFY(picker.setMonthYear(12, 2049));
        QCOMPARE(picker.text(), QString("2049-12"));
        QCOMPARE(changed.size(), 2); // programmatic choices are not reported
        QVERIFY(!picker.setMonthYear(13, 2049));
        // A refused call must change nothing. Taking the month before checking the year would
        // leave "2049-01" here.
        QVERIFY(!picker.setMonthYear(1, 2051));
        QCOMPARE(picker.text(), QString("2049-12"));
    }

    void pickerReportsTheUsersClick()
    {
        PickerView picker;
        QStringList fruit { "apple", "pear", "plum" };
        // The callbacks read fruit by reference, so removing an entry changes what they return,
        // but the picker takes it up at the reload.
        picker.setDataSource(
            1, [&](int) { return int(fruit.size()); }, [&](int row, int) { return fruit.at(row); });
        picker.resize(300, 300);
        picker.show();
        QSignalSpy selected(&picker, &PickerView::didSelectRow);
        QListWidget *list = picker.componentView(0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), 2);
        fruit.removeLast();
        picker.reloadAllComponents();
        // Row 2 was chosen and two rows are left, so the choice moves to the last one, row 1,
        // without a signal.
        QCOMPARE(picker.selectedRow(0), 1); // the chosen row is kept within the new rows
        QCOMPARE(selected.size(), 1);
    }

    void sliderHoldsAFractionalValue()
    {
        Slider slider;
        slider.setMinimumValue(-5);
        slider.setMaximumValue(50);
        slider.setValue(42.8f);
        // The float nearest to 42.8 is about 42.7999992, so the expected value goes through the
        // same float; a plain 42.8 would not compare equal.
        QCOMPARE(slider.value(), double(42.8f)); // kept as given, not rounded to the track
        slider.setValue(-7);
        QCOMPARE(slider.value(), -5.0); // pinned to the bounds
        slider.setMinimumValue(0);
        // Raising the minimum above the current value of -5 pulls the value up with it.
        QCOMPARE(slider.value(), 0.0);

        QSignalSpy moved(&slider, &Slider::valueChanged);
        slider.setValue(10);
        QCOMPARE(moved.size(), 0); // programmatic values are not reported
        slider.resize(300, 30);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        // A key press counts as the user's action: End takes the slider from 10 to its maximum of
        // 50 and is reported.
        QTest::keyClick(&slider, Qt::Key_End);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.at(0).at(0).toDouble(), 50.0);
        slider.userMoveTo(-3.6);
        // The signal carries the pinned value, not the -3.6 that was asked for.
        QCOMPARE(moved.last().at(0).toDouble(), 0.0);
        slider.userMoveTo(3.25);
        QCOMPARE(slider.value(), 3.25);
        QCOMPARE(moved.size(), 3);
    }

private:
    // Members are destroyed in reverse order, so the window, the installation and the fake go in
    // the same order as in cleanup().
    std::unique_ptr<FakeKeyboardSource> m_keyboard;
    std::unique_ptr<ScopedInstall<KeyboardSource>> m_installKeyboard;
    std::unique_ptr<QWidget> m_window;
    // Both fields belong to m_window through Qt's parent-child ownership and are valid only as
    // long as it lives.
    TextField *m_field = nullptr;
    TextField *m_other = nullptr;
    QList<Posted> m_posted;
};

QTEST_MAIN(InputPanelsTest)
#include "tst_inputpanels.moc"
