#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/NavigationController.h"
#include "support/TestSupport.h"
#include "support/KitWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace NimbraPro;

class AlertControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_clock = std::make_unique<Testing::VirtualClock>();
        m_kit = std::make_unique<Testing::KitWindow>();
        QVERIFY(m_kit->isShown());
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
        alert->addAction(AlertAction("Cancel", AlertAction::Style::Default, [&](const AlertAction &action) {
            journal.append("cancel:" + action.title());
        }));
        alert->addAction(AlertAction("Confirm", AlertAction::Style::Default, [&](const AlertAction &action) {
            journal.append(QString("confirm:%1 presented:%2").arg(action.title()).arg(screen->presentedViewController() != nullptr));
        }));
        screen->present(alert, true);
        QCOMPARE(AlertController::topmost(), alert); // shown from the start of its animation
        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(AlertController::find(m_navigation), alert);
        QCOMPARE(alert->actionTitles(), (QStringList{"Cancel", "Confirm"}));
        QCOMPARE(alert->modalPresentationStyle(), ViewController::ModalPresentationStyle::OverCurrentContext);

        QVERIFY(!alert->triggerAction("Nope"));
        QVERIFY(alert->triggerAction("Confirm"));
        QVERIFY(journal.isEmpty()); // the handler waits for the dismissal
        QVERIFY(!alert->triggerAction("Cancel")); // only the first tap counts
        QVERIFY(!AlertController::topmost());
        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(journal, QStringList{"confirm:Confirm presented:0"});
    }

    void aTapOnTheButtonDoesTheSame()
    {
        QWidget *screen = m_navigation->topViewController();
        auto *alert = new AlertController("Title", "Message");
        int tapped = 0;
        alert->addAction(AlertAction("OK", AlertAction::Style::Cancel, [&](const AlertAction &) { ++tapped; }));
        m_navigation->topViewController()->present(alert, false);
        QVERIFY(QTest::qWaitForWindowExposed(screen->window()));
        QPushButton *button = alert->button("OK");
        QVERIFY(button);
        QTest::mouseClick(screen->window()->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(screen->window(), button->rect().center()));
        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(tapped, 1);
        QVERIFY(!m_navigation->presentedViewController());
    }

    void handlerMayPresentTheNextAlert()
    {
        ViewController *screen = m_navigation->topViewController();
        auto *first = new AlertController("First", "");
        first->addAction(AlertAction("Next", AlertAction::Style::Default, [screen](const AlertAction &) {
            auto *second = new AlertController("Second", "");
            second->addAction(AlertAction("OK"));
            screen->present(second, false);
        }));
        screen->present(first, false);
        QVERIFY(first->triggerAction("Next"));
        m_clock->advance(ViewController::transitionDuration);
        QVERIFY(AlertController::topmost());
        QCOMPARE(AlertController::topmost()->title(), QString("Second"));
    }

    void attributedTextsAndTint()
    {
        auto *alert = new AlertController("Plain title", "Plain message");
        QFont titleFont;
        titleFont.setPixelSize(16);
        titleFont.setBold(true);
        alert->setAttributedTitle({"Shown title", titleFont, QColor("#112233")});
        alert->setAttributedMessage({"Shown message", QFont(), QColor("#445566")});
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
        QVERIFY(alert->button("Retry")->styleSheet().contains("rgba(83, 159, 249, 255)"));
        QVERIFY(alert->button("Delete")->styleSheet().contains("rgba(255, 59, 48, 255)"));
        QCOMPARE(alert->actions().at(1).style(), AlertAction::Style::Cancel);
        delete alert;
    }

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
        for (int index = 0; index < count - 1; ++index)
            alert.addAction(AlertAction(QString("Action %1").arg(index)));
        alert.addAction(AlertAction("Cancel", AlertAction::Style::Cancel));
        alert.resize(390, 844);
        alert.show();
        QPushButton *cancel = alert.button("Cancel");
        QPushButton *other = alert.button("Action 0");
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

private:
    std::unique_ptr<Testing::VirtualClock> m_clock;
    std::unique_ptr<Testing::KitWindow> m_kit;
    NavigationController *m_navigation = nullptr;
};

QTEST_MAIN(AlertControllerTest)
#include "tst_alertcontroller.moc"
