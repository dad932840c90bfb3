/*
 * Drives the switch through its gesture recognisers and its setters, then checks its state, its
 * reports to the delegate and its looks in both layout directions. The tests create a VirtualClock
 * before the switch and move it by hand, so the knob's slide can be looked at halfway and at its
 * end. The selected language is a global shared by the tests, and it is cleared after each of
 * them.
 */
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/uikit/CustomSwitch.h"

#include "support/TestSupport.h"

#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// Keeps the state and tag of each call in order, so one comparison covers how many calls came,
// their order and their arguments.
struct RecordingDelegate : CustomSwitchDelegate
{
    QList<QPair<bool, int>> calls;
    void switchToggled(bool isOn, int tag) override { calls.append({ isOn, tag }); }
};

using SwitchCalls = QList<QPair<bool, int>>;

// An empty direction means that no language is selected. Otherwise a new model holding just the
// direction becomes the global language, until cleanup drops it.
void selectLanguage(const QString &direction)
{
    if (direction.isEmpty()) {
        selectedLanguage.reset();
        return;
    }
    selectedLanguage = std::make_shared<LanguageModel>();
    selectedLanguage->float_ = direction;
}

} // namespace

class CustomSwitchTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppConfigAppearance::applyAppearance(); }
    // Runs after each test and each data row, also after a failure, so a right-to-left language
    // cannot leak into the next one.
    void cleanup() { selectedLanguage.reset(); }

    void tapsToggleAndTellTheDelegate()
    {
        VirtualClock clock;
        CustomSwitch toggle;
        RecordingDelegate delegate;
        toggle.witchTag = 7;
        toggle.delegate = &delegate;
        // Gives a known starting state without a report, so the calls compared below come from the
        // taps alone.
        toggle.setOffSilently();
        QVERIFY(delegate.calls.isEmpty());

        // The recogniser is looked up as a child of the track and fired directly, with no need for
        // a shown window or mouse events.
        auto *tap = toggle.switchMainView->findChild<TapGestureRecognizer *>();
        QVERIFY(tap);
        tap->fire();
        QVERIFY(toggle.isSwitchTrue);
        tap->fire();
        QVERIFY(!toggle.isSwitchTrue);
        QCOMPARE(delegate.calls, (SwitchCalls { { true, 7 }, { false, 7 } }));
    }

    // A tap flips the state, while a swipe sets it: left is off and right is on, whatever the
    // state was. The left swipe on a switch that is already off and the second right swipe are
    // therefore reported too.
    void swipesSetAStateEvenWhenItRepeats()
    {
        VirtualClock clock;
        CustomSwitch toggle;
        RecordingDelegate delegate;
        toggle.witchTag = 3;
        toggle.delegate = &delegate;
        toggle.setOffSilently();
        SwipeGestureRecognizer *left = nullptr;
        SwipeGestureRecognizer *right = nullptr;
        // The recognisers sit on the knob and are told apart by direction, so the order in which
        // they were created does not matter.
        for (auto *swipe : toggle.circleView->findChildren<SwipeGestureRecognizer *>()) {
            if (swipe->direction() == SwipeGestureRecognizer::Direction::Left)
                left = swipe;
            else if (swipe->direction() == SwipeGestureRecognizer::Direction::Right)
                right = swipe;
        }
        QVERIFY(left && right);
        left->fire();
        QVERIFY(!toggle.isSwitchTrue);
        right->fire();
        right->fire();
        QVERIFY(toggle.isSwitchTrue);
        QCOMPARE(delegate.calls, (SwitchCalls { { false, 3 }, { true, 3 }, { true, 3 } }));
    }

    void silentOffDrawsTheOffLookWithoutTelling()
    {
        VirtualClock clock;
        CustomSwitch toggle;
        // Starting from on makes the silent call undo the on look. The delegate is attached only
        // afterwards, so it cannot record this step.
        toggle.setOn();
        RecordingDelegate delegate;
        toggle.delegate = &delegate;
        toggle.setOffSilently();
        QVERIFY(!toggle.isSwitchTrue);
        QVERIFY(delegate.calls.isEmpty());
        QCOMPARE(toggle.switchMainView->backgroundColor(), *themeLightColor);
        QCOMPARE(toggle.switchMainView->layer()->borderWidth(), 0.6);
        QCOMPARE(toggle.circleView->backgroundColor(), *themeColor);
        QCOMPARE(toggle.NALabel->palette().color(QPalette::WindowText), *themeColor);
        // The trailing distance of 26 puts the knob's left edge at 48 − 20 − 26 = 2.
        QCOMPARE(toggle.trailingCircleView->constant(), 26.0);
    }

    void looksAndKnobPosition_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("knobX");
        // The track is 48 wide, the knob 20: trailing 2 (on) or 26 (off).
        QTest::newRow("ltr on") << QString() << true << int(Qt::AlignLeft) << 26;
        QTest::newRow("ltr off") << QString() << false << int(Qt::AlignRight) << 2;
        // With a right-to-left language the trailing edge is the left one, so a distance of 2 is
        // also x 2. The label is aligned to the side away from the knob.
        QTest::newRow("rtl on") << QString("right") << true << int(Qt::AlignRight) << 2;
        QTest::newRow("rtl off") << QString("right") << false << int(Qt::AlignLeft) << 26;
        // A selected left-to-right language must give the same result as no language at all.
        QTest::newRow("selected ltr language") << QString("left") << true << int(Qt::AlignLeft) << 26;
    }

    void looksAndKnobPosition()
    {
        QFETCH(QString, direction);
        QFETCH(bool, on);
        QFETCH(int, alignment);
        QFETCH(int, knobX);
        VirtualClock clock;
        // The language is chosen before the switch is created, so it is already in force while the
        // switch is set up.
        selectLanguage(direction);
        CustomSwitch toggle;
        if (direction == "right")
            toggle.setLayoutDirection(Qt::RightToLeft); // as the language's appearance does
        toggle.resize(toggle.sizeHint());
        // Read after the resize, so that a later difference comes from the slide and not from the
        // first layout.
        const int start = toggle.circleView->x();
        if (on)
            toggle.setOn();
        else
            toggle.setOffSilently();
        // The mask leaves the horizontal flags alone, so vertical alignment cannot disturb the
        // comparison.
        QCOMPARE(int(toggle.NALabel->alignment() & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter)), alignment);
        // Without AlignAbsolute, Qt would swap left and right in a right-to-left widget.
        QVERIFY(toggle.NALabel->alignment() & Qt::AlignAbsolute);
        clock.advance(0.3);
        if (on) { // the knob slides over 0.6 s
            QVERIFY(toggle.circleView->x() != start);
            QVERIFY(toggle.circleView->x() != knobX);
        }
        // That makes 0.7 s in all, past the end of the slide.
        clock.advance(0.4);
        QCOMPARE(toggle.circleView->x(), knobX);
        QCOMPARE(toggle.switchMainView->layer()->cornerRadius(), 12.0);
        // Half of the knob's 20 makes it a full circle.
        QCOMPARE(toggle.circleView->layer()->cornerRadius(), 10.0);
        QCOMPARE(toggle.switchMainView->layer()->borderWidth(), on ? 1.0 : 0.6);
        QCOMPARE(toggle.circleView->backgroundColor(), on ? *plainWhiteColor : *themeColor);
        QCOMPARE(toggle.NALabel->font().weight(), on ? QFont::Medium : QFont::Normal);
    }

    void withoutDelegateStillChanges()
    {
        VirtualClock clock;
        CustomSwitch toggle;
        toggle.setOffSilently();
        toggle.changeSwitch();
        QVERIFY(toggle.isSwitchTrue);
        QCOMPARE(toggle.switchMainView->backgroundColor(), *themeColor);
        // An upward swipe has no meaning for the switch and leaves it on.
        toggle.handleGesture(SwipeGestureRecognizer::Direction::Up);
        QVERIFY(toggle.isSwitchTrue);
    }
};

QTEST_MAIN(CustomSwitchTest)
#include "tst_customswitch.moc"
