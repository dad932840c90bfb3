#include "NimbraPro/platform/DatePicker.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/uikit/KeyboardAvoidingScrollView.h"

#include <QApplication>
#include <QTest>

using namespace NimbraPro;

// A date field's panel stands in for the keyboard, so a view that keeps clear of the keyboard
// keeps clear of the panel as well.
class InputPanelAvoidanceTest : public QObject
{
    Q_OBJECT

private slots:
    void aScrollViewKeepsItsContentClearOfTheDatePanel()
    {
        FakeKeyboardSource keyboard;
        ScopedInstall<KeyboardSource> installKeyboard(&keyboard);
        QWidget window;
        window.resize(DeviceProfile::current().size());
        auto *scroll = new KeyboardAvoidingScrollView(&window);
        scroll->setGeometry(window.rect());
        auto *content = new QWidget;
        content->resize(390, 1200);
        auto *field = new TextField(content);
        field->setGeometry(20, 700, 350, 40);
        scroll->setWidget(content);
        auto *panel = new DateInputPanel(field);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QCOMPARE(scroll->contentInset().bottom(), 0.0);

        field->becomeFirstResponder();
        QWidget *shown = field->inputPanel();
        QVERIFY(shown);
        // The content can scroll up to the panel's top, with the scroll view's padding.
        QCOMPARE(scroll->contentInset().bottom(), shown->height() + scroll->extraKeyboardPadding());

        panel->tapDone();
        QCOMPARE(scroll->contentInset().bottom(), 0.0);
    }
};

QTEST_MAIN(InputPanelAvoidanceTest)
#include "tst_inputpanelavoidance.moc"
