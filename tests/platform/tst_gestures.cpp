#include "NimbraPro/platform/PanGestureRecognizer.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace NimbraPro;

// A shown window with a surface that carries the recognisers and a label and a button on it.
class GestureWindow
{
public:
    GestureWindow()
    {
        window.resize(300, 300);
        surface = new QWidget(&window);
        surface->setGeometry(0, 0, 300, 300);
        label = new QLabel("text", surface);
        label->setGeometry(20, 20, 100, 30);
        button = new QPushButton("button", surface);
        button->setGeometry(150, 20, 100, 30);
        window.show();
        ready = QTest::qWaitForWindowExposed(&window);
    }

    QWindow *handle() { return window.windowHandle(); }

    // A press, moves along the way in `steps` and a release, `stepMs` apart.
    void drag(QPoint from, QPoint to, int steps = 5, int stepMs = 10)
    {
        QTest::mousePress(handle(), Qt::LeftButton, {}, from, stepMs);
        for (int step = 1; step <= steps; ++step)
            QTest::mouseMove(handle(), from + (to - from) * step / steps, stepMs);
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, to, stepMs);
    }

    QWidget window;
    QWidget *surface;
    QLabel *label;
    QPushButton *button;
    bool ready = false;
};

class GesturesTest : public QObject
{
    Q_OBJECT

private slots:
    void tapFromMouseInput()
    {
        GestureWindow ui;
        QVERIFY(ui.ready);
        QList<QPointF> taps;
        auto *tap = new TapGestureRecognizer(ui.surface, [&](GestureRecognizer &gesture) {
            QCOMPARE(gesture.state(), GestureRecognizer::Recognized);
            taps.append(gesture.location());
        });
        QTest::mouseClick(ui.handle(), Qt::LeftButton, {}, QPoint(200, 200));
        QCOMPARE(taps, (QList<QPointF> { QPointF(200, 200) }));
        // A tap on a child that does not take input reaches the recogniser of its parent.
        QTest::mouseClick(ui.handle(), Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(taps.size(), 2);
        // The button keeps its own taps.
        QTest::mouseClick(ui.handle(), Qt::LeftButton, {}, QPoint(160, 30));
        QCOMPARE(taps.size(), 2);
        // A press that wanders off is no tap.
        ui.drag(QPoint(100, 100), QPoint(140, 100));
        QCOMPARE(taps.size(), 2);

        tap->setEnabled(false);
        QTest::mouseClick(ui.handle(), Qt::LeftButton, {}, QPoint(200, 200));
        tap->fire();
        QCOMPARE(taps.size(), 2);
        tap->setEnabled(true);
        tap->fire(QPointF(5, 6));
        QCOMPARE(taps.last(), QPointF(5, 6));
    }

    void doubleTap()
    {
        GestureWindow ui;
        QVERIFY(ui.ready);
        int single = 0;
        int doubles = 0;
        new TapGestureRecognizer(ui.surface, [&](GestureRecognizer &) { ++single; });
        auto *doubleTap = new TapGestureRecognizer(ui.surface, [&](GestureRecognizer &) { ++doubles; });
        doubleTap->setNumberOfTapsRequired(2);
        QTest::mouseDClick(ui.handle(), Qt::LeftButton, {}, QPoint(200, 200));
        QCOMPARE(doubles, 1);
        QCOMPARE(single, 2);
        // Two clicks far apart in time are two single taps, not a double tap.
        QTest::mouseClick(ui.handle(), Qt::LeftButton, {}, QPoint(200, 200));
        QTest::mouseClick(ui.handle(), Qt::LeftButton, {}, QPoint(200, 200), 1000);
        QCOMPARE(doubles, 1);
    }

    void swipe_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<bool>("recognised");
        QTest::newRow("quick stroke right") << QPoint(50, 150) << QPoint(200, 150) << 10 << true;
        QTest::newRow("quick stroke right over the label") << QPoint(30, 30) << QPoint(200, 40) << 10 << true;
        QTest::newRow("stroke left") << QPoint(200, 150) << QPoint(50, 150) << 10 << false;
        QTest::newRow("too short") << QPoint(50, 150) << QPoint(80, 150) << 10 << false;
        QTest::newRow("too steep") << QPoint(50, 100) << QPoint(150, 200) << 10 << false;
        QTest::newRow("too slow") << QPoint(50, 150) << QPoint(120, 150) << 150 << false;
    }

    void swipe()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(int, stepMs);
        QFETCH(bool, recognised);
        GestureWindow ui;
        QVERIFY(ui.ready);
        int swipes = 0;
        new SwipeGestureRecognizer(
            ui.surface, SwipeGestureRecognizer::Direction::Right, [&](GestureRecognizer &gesture) {
                auto &swipeGesture = static_cast<SwipeGestureRecognizer &>(gesture);
                QCOMPARE(swipeGesture.direction(),
                    SwipeGestureRecognizer::Directions(SwipeGestureRecognizer::Direction::Right));
                ++swipes;
            });
        ui.drag(from, to, 5, stepMs);
        QCOMPARE(swipes, recognised ? 1 : 0);
    }

    void swipeFiredFromATest()
    {
        QWidget view;
        int swipes = 0;
        SwipeGestureRecognizer swipe(&view, SwipeGestureRecognizer::Direction::Left, [&](GestureRecognizer &gesture) {
            swipes += static_cast<SwipeGestureRecognizer &>(gesture).direction()
                == SwipeGestureRecognizer::Direction::Left;
        });
        swipe.fire();
        QCOMPARE(swipes, 1);
    }

    void pan()
    {
        GestureWindow ui;
        QVERIFY(ui.ready);
        QList<GestureRecognizer::State> states;
        QList<QPointF> translations;
        auto *pan = new PanGestureRecognizer(ui.surface, [&](GestureRecognizer &gesture) {
            states.append(gesture.state());
            translations.append(static_cast<PanGestureRecognizer &>(gesture).translation());
        });
        ui.drag(QPoint(100, 100), QPoint(100, 160), 3);
        using State = GestureRecognizer::State;
        QCOMPARE(states, (QList<State> { State::Began, State::Changed, State::Changed, State::Ended }));
        QCOMPARE(translations.first(), QPointF(0, 20));
        QCOMPARE(translations.last(), QPointF(0, 60));
        QCOMPARE(pan->state(), State::Possible);

        states.clear();
        ui.drag(QPoint(100, 100), QPoint(104, 100), 2); // below the threshold: no pan
        QVERIFY(states.isEmpty());

        pan->fire(State::Changed, QPointF(12, -3));
        QCOMPARE(states, (QList<State> { State::Changed }));
        QCOMPARE(translations.last(), QPointF(12, -3));
    }

    void touchInput()
    {
        GestureWindow ui;
        QVERIFY(ui.ready);
        QPointingDevice *device = QTest::createTouchDevice();
        int taps = 0;
        new TapGestureRecognizer(ui.surface, [&](GestureRecognizer &) { ++taps; });
        QTest::touchEvent(&ui.window, device).press(0, QPoint(200, 200));
        QTest::touchEvent(&ui.window, device).release(0, QPoint(200, 200));
        QCOMPARE(taps, 1);
    }

    void deletingTheViewInAnActionIsSafe()
    {
        GestureWindow ui;
        QVERIFY(ui.ready);
        auto *doomed = new QWidget(ui.surface);
        doomed->setGeometry(0, 100, 300, 200);
        doomed->show();
        int calls = 0;
        new TapGestureRecognizer(doomed, [&](GestureRecognizer &) {
            ++calls;
            delete doomed;
        });
        new TapGestureRecognizer(ui.surface, [&](GestureRecognizer &) { ++calls; });
        QTest::mouseClick(ui.handle(), Qt::LeftButton, {}, QPoint(150, 200));
        QCOMPARE(calls, 2);
        QTest::mouseClick(ui.handle(), Qt::LeftButton, {}, QPoint(150, 200));
        QCOMPARE(calls, 3);
    }
};

QTEST_MAIN(GesturesTest)
#include "tst_gestures.moc"
