/*
 * Checks how keyboard notifications are posted and how the end frame is read from them. The frame
 * reader is tested on its own first, then the fake source, whose posts are triggered by hand, and
 * last the Qt source, which follows the focus of a real window once simulation is switched on.
 * Each posting test registers its own observers with the shared notification center and compares
 * what they collect.
 */
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/NotificationCenter.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace NimbraPro;

class KeyboardSourceTest : public QObject
{
    Q_OBJECT

private slots:
    void endFrameFromUserInfo()
    {
        QCOMPARE(
            keyboardEndFrame({ { keyboardFrameEndUserInfoKey, QRectF(0, 500, 390, 344) } }), QRectF(0, 500, 390, 344));
        // An integer QRect is accepted and widened. Text is refused even if it spells out a
        // rectangle, and a missing key gives nullopt, so an observer can tell "no frame" from an
        // empty one.
        QCOMPARE(keyboardEndFrame({ { keyboardFrameEndUserInfoKey, QRect(0, 1, 2, 3) } }), QRectF(0, 1, 2, 3));
        QCOMPARE(keyboardEndFrame({ { keyboardFrameEndUserInfoKey, QString("0 500 390 344") } }), std::nullopt);
        QCOMPARE(keyboardEndFrame({}), std::nullopt);
    }

    void fakePostsWithTheFrame()
    {
        FakeKeyboardSource keyboard;
        QList<QPair<QString, std::optional<QRectF>>> seen;
        auto &center = NotificationCenter::defaultCenter();
        QObject owner;
        for (const QString &name : { keyboardWillShowNotification, keyboardWillHideNotification })
            center.addObserver(name, &owner, [&seen](const Notification &n) {
                seen.append({ n.name, keyboardEndFrame(n.userInfo) });
            });
        keyboard.show(QRectF(0, 500, 390, 344));
        QVERIFY(keyboard.isKeyboardVisible());
        // The frame for hiding has the same size but starts at 844, right below the 500 + 344
        // where the shown one ended.
        keyboard.hide(QRectF(0, 844, 390, 344));
        QVERIFY(!keyboard.isKeyboardVisible());
        // Observers are still called when a post has no user info, so they must cope with a
        // missing frame; it is the third entry, with nullopt.
        keyboard.postWithoutUserInfo(true);
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.at(0).first, keyboardWillShowNotification);
        QCOMPARE(seen.at(0).second, QRectF(0, 500, 390, 344));
        QCOMPARE(seen.at(1).first, keyboardWillHideNotification);
        QCOMPARE(seen.at(1).second, QRectF(0, 844, 390, 344));
        QCOMPARE(seen.at(2).second, std::nullopt);
    }

    void qtSourceStandsInAPhoneKeyboardWhileATextInputHasFocus()
    {
        QtKeyboardSource source;
        // Has to be switched on: by default the source posts no show on focus, as the last test
        // checks.
        source.setSimulatesKeyboardOnTextFocus(true);
        QList<std::optional<QRectF>> shown;
        QList<std::optional<QRectF>> hidden;
        QObject owner;
        auto &center = NotificationCenter::defaultCenter();
        center.addObserver(keyboardWillShowNotification, &owner,
            [&](const Notification &n) { shown << keyboardEndFrame(n.userInfo); });
        center.addObserver(keyboardWillHideNotification, &owner,
            [&](const Notification &n) { hidden << keyboardEndFrame(n.userInfo); });

        QWidget window;
        window.resize(390, 844);
        auto *field = new QLineEdit(&window);
        auto *button = new QPushButton("OK", &window);
        button->move(0, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Being exposed does not make a window active, and setFocus() takes effect only in the
        // active window.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return !shown.isEmpty(); }));
        const double height = 291 + DeviceProfile::current().bottomInset;
        // The keyboard fills the width and ends at the bottom of the window. With a bottom inset
        // of 34 the height is 291 + 34 = 325, so the frame starts at 844 - 325 = 519.
        QCOMPARE(shown.last(), QRectF(0, 844 - height, 390, height));
        QVERIFY(source.isKeyboardVisible());

        // A button takes the focus but no text, so moving there has to hide the keyboard.
        button->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return !hidden.isEmpty(); }));
        QCOMPARE(hidden.last(), QRectF(0, 844, 390, height));
        QCOMPARE(shown.size(), 1);
    }

    void qtSourceStaysQuietByDefault()
    {
        QtKeyboardSource source;
        int posted = 0;
        QObject owner;
        NotificationCenter::defaultCenter().addObserver(
            keyboardWillShowNotification, &owner, [&](const Notification &) { ++posted; });
        QWidget window;
        auto *field = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        field->setFocus();
        // Gives a post that waits in the event loop its chance to arrive; counting straight after
        // setFocus() could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(posted, 0);
    }
};

QTEST_MAIN(KeyboardSourceTest)
#include "tst_keyboardsource.moc"
