/*
 * Exercises the detection of a picture that stands still, from comparing two images, through
 * buffering samples and counting still and moving results, to the rule that turns the two counts
 * into a button action. Samples enter through offer(), which limits their rate, or directly
 * through check(). VirtualClock stands in for time and the main queue, so queued updates arrive
 * when a test calls runDue().
 */
#include "NimbraPro/platform/StaticFrameCheck.h"

#include "support/TestSupport.h"

#include <QTest>
#include <thread>

using namespace NimbraPro;
using NimbraPro::Testing::VirtualClock;

namespace {

QImage filled(QColor colour, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Grey level `level` with one pixel of channel `channel` raised by `delta`.
QImage withSpot(int level, int delta, int channel)
{
    // level + delta must not go above 255, the limit of a channel; the largest sum in use is 150 +
    // 100 = 250.
    QImage image = filled(QColor(level, level, level));
    QColor spot(level, level, level);
    if (channel == 0)
        spot.setRed(level + delta);
    else if (channel == 1)
        spot.setGreen(level + delta);
    else
        spot.setBlue(level + delta);
    // The spot lies inside the default 64 × 48 picture. With a smaller default it would fall
    // outside, and the two pictures would no longer differ.
    image.setPixelColor(37, 41, spot);
    return image;
}

} // namespace

class TestStaticFrameCheck : public QObject
{
    Q_OBJECT

private slots:
    // The result is the largest gap in any one channel of any one pixel, not a sum or an average:
    // a single pixel going from red 50 to 149 gives 99 although the rest is equal. The order of
    // the two pictures does not matter.
    void difference_data()
    {
        QTest::addColumn<QImage>("first");
        QTest::addColumn<QImage>("second");
        QTest::addColumn<int>("difference");

        QTest::newRow("identical") << filled(QColor(12, 200, 99)) << filled(QColor(12, 200, 99)) << 0;
        QTest::newRow("black and white") << filled(Qt::black) << filled(Qt::white) << 255;
        QTest::newRow("white and black") << filled(Qt::white) << filled(Qt::black) << 255;
        QTest::newRow("one red pixel") << withSpot(50, 0, 0) << withSpot(50, 99, 0) << 99;
        QTest::newRow("one green pixel") << withSpot(50, 0, 1) << withSpot(50, 100, 1) << 100;
        QTest::newRow("one blue pixel, darker") << withSpot(150, 100, 2) << withSpot(150, 0, 2) << 100;
        // Alpha is not a colour: a transparent and an opaque black are both black.
        QTest::newRow("alpha ignored") << filled(QColor(0, 0, 0, 0)).convertToFormat(QImage::Format_ARGB32)
                                       << filled(QColor(0, 0, 0, 255)) << 0;
        // An odd width leaves a tail shorter than one vector.
        QTest::newRow("odd width") << filled(Qt::black, QSize(7, 3)) << [] {
            QImage image = filled(Qt::black, QSize(7, 3));
            // The last pixel of the last row, so a comparison that skipped the tail would return 0
            // instead of 77.
            image.setPixelColor(6, 2, QColor(0, 0, 77));
            return image;
        }() << 77;
    }

    void difference()
    {
        QFETCH(QImage, first);
        QFETCH(QImage, second);
        QFETCH(int, difference);
        QCOMPARE(ImageDiff::maxChannelDifference(first, second), std::optional<int>(difference));
    }

    // With a threshold the result is no longer the maximum: the first row already reaches 120,
    // which is past 100, so the 250 further down stays unseen. Use the result only to tell whether
    // the threshold was reached.
    void differenceStopsEarlyAtTheThreshold()
    {
        QImage first = filled(Qt::black);
        QImage second = filled(Qt::black);
        second.setPixelColor(0, 0, QColor(120, 0, 0)); // first row
        second.setPixelColor(5, 40, QColor(250, 0, 0)); // a later row, not read
        QCOMPARE(ImageDiff::maxChannelDifference(first, second, 100), std::optional<int>(120));
        QCOMPARE(ImageDiff::maxChannelDifference(first, second), std::optional<int>(250));
    }

    void differenceRefusesMismatchedFrames()
    {
        // No value rather than 0, because 0 would mean that the pictures are identical.
        QVERIFY(!ImageDiff::maxChannelDifference(filled(Qt::black), QImage()));
        QVERIFY(!ImageDiff::maxChannelDifference(filled(Qt::black), filled(Qt::black, QSize(10, 10))));
    }

    // A pass starts when eight frames are buffered: the newest is compared with the seven before
    // it and is then the only one kept. The next pass therefore needs just seven more samples,
    // which puts the passes at samples 8, 15, 22 and so on.
    void passRunsOnEveryEighthSample()
    {
        VirtualClock clock;
        int comparisons = 0;
        StaticFrameCheck check([&] { ++comparisons; });
        for (int sample = 1; sample <= 7; ++sample)
            check.check(filled(Qt::darkGray));
        // Updates wait in the main queue until it is run, so without this call the zero below
        // would prove nothing.
        clock.runDue();
        QCOMPARE(check.bufferedFrameCount(), 7);
        QCOMPARE(comparisons, 0);

        check.check(filled(Qt::darkGray));
        QCOMPARE(check.bufferedFrameCount(), 1);
        QCOMPARE(check.staticFrameCount(), 7);
        QCOMPARE(check.nonStaticFrameCount(), 0);
        clock.runDue();
        QCOMPARE(comparisons, 7); // one main-queue update per comparison

        for (int sample = 9; sample <= 14; ++sample)
            check.check(filled(Qt::darkGray));
        QCOMPARE(check.bufferedFrameCount(), 7);
        // White is 127 levels from dark grey, so all seven comparisons count as moving, and the
        // first of them sets the still count back from 7 to 0.
        check.check(filled(Qt::white)); // sample 15: movement
        QCOMPARE(check.nonStaticFrameCount(), 7);
        QCOMPARE(check.staticFrameCount(), 0);
    }

    void slowDriftStaysStill()
    {
        // The picture brightens by 12 levels a sample: each pass compares the eighth frame with
        // frames up to 7 × 12 = 84 levels darker, still below the threshold.
        VirtualClock clock;
        StaticFrameCheck check;
        for (int sample = 0; sample < 8; ++sample)
            check.check(filled(QColor(20 + 12 * sample, 20 + 12 * sample, 20 + 12 * sample)));
        QCOMPARE(check.staticFrameCount(), 7);
        // Faster drift: 15 levels a sample puts the oldest frame 105 levels away.
        StaticFrameCheck faster;
        // Only red rises, from 20 to 125. That is enough, as one channel decides the difference.
        for (int sample = 0; sample < 8; ++sample)
            faster.check(filled(QColor(20 + 15 * sample, 20, 20)));
        // Oldest first: 105 (moving), 90, 75, ... (still) — the still ones reset the moving count.
        QCOMPARE(faster.staticFrameCount(), 6);
        QCOMPARE(faster.nonStaticFrameCount(), 0);
    }

    void samplesOnlyEveryFourTenthsOfASecond()
    {
        VirtualClock clock;
        StaticFrameCheck check;
        QVERIFY(check.offer(filled(Qt::gray)));
        clock.advance(0.3);
        // A refused sample is not buffered and does not restart the interval: 0.1 seconds later
        // the full 0.4 since the accepted one have passed, and the next is taken.
        QVERIFY(!check.offer(filled(Qt::gray)));
        clock.advance(0.1);
        QVERIFY(check.offer(filled(Qt::gray)));
        QCOMPARE(check.bufferedFrameCount(), 2);
        check.reset();
        QCOMPARE(check.bufferedFrameCount(), 0);
        QVERIFY(check.offer(filled(Qt::gray))); // no last sample after a reset
    }

    void framesFromAWorkerThread()
    {
        VirtualClock clock;
        int updates = 0;
        int lastStatic = -1;
        // Declared before it is filled because the callback reads the counts through this pointer.
        // No update runs before runDue(), by which time it is set.
        std::unique_ptr<StaticFrameCheck> check;
        check = std::make_unique<StaticFrameCheck>([&] {
            QVERIFY(MainQueue::isMainThread());
            ++updates;
            lastStatic = check->staticFrameCount();
        });
        std::thread worker([&] {
            for (int sample = 0; sample < 15; ++sample)
                check->check(filled(Qt::darkGray, QSize(320, 240)));
        });
        // The main thread reads while the worker counts.
        for (int i = 0; i < 50; ++i)
            (void)check->staticFrameCount();
        // Joining first makes sure that every update is queued. Fifteen samples make passes at 8
        // and 15, so 2 × 7 = 14 updates, and each of them already reads the final count.
        worker.join();
        clock.runDue();
        QCOMPARE(updates, 14);
        QCOMPARE(lastStatic, 14);
        QCOMPARE(check->bufferedFrameCount(), 1);
    }

    // Eight samples queue seven updates, and the check is destroyed before the queue runs. An
    // update must notice this, or it would call back into an object that no longer exists.
    void updatesAfterTheCheckIsGoneAreDropped()
    {
        VirtualClock clock;
        int updates = 0;
        {
            StaticFrameCheck check([&] { ++updates; });
            for (int sample = 0; sample < 8; ++sample)
                check.check(filled(Qt::gray));
        }
        clock.runDue();
        QCOMPARE(updates, 0);
    }

    // Three still results hide the button and two moving ones show it. Waiting holds the showing
    // back, stopped turns it into ShowWithToast, and a button already in the wanted state needs no
    // action.
    void buttonRules_data()
    {
        QTest::addColumn<int>("still");
        QTest::addColumn<int>("moving");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<MotionButtonAction>("action");

        QTest::newRow("2 still keep it") << 2 << 0 << true << false << false << MotionButtonAction::None;
        QTest::newRow("3 still hide it") << 3 << 0 << true << false << false << MotionButtonAction::Hide;
        QTest::newRow("already hidden") << 7 << 0 << false << false << false << MotionButtonAction::None;
        QTest::newRow("1 moving keeps it hidden") << 0 << 1 << false << false << false << MotionButtonAction::None;
        QTest::newRow("2 moving show it") << 0 << 2 << false << false << false << MotionButtonAction::Show;
        QTest::newRow("waiting for the hint") << 0 << 5 << false << true << false << MotionButtonAction::None;
        QTest::newRow("after the time-out") << 0 << 2 << false << false << true << MotionButtonAction::ShowWithToast;
        QTest::newRow("already shown") << 0 << 4 << true << false << true << MotionButtonAction::None;
    }

    void buttonRules()
    {
        QFETCH(int, still);
        QFETCH(int, moving);
        QFETCH(bool, visible);
        QFETCH(bool, waiting);
        QFETCH(bool, stopped);
        QFETCH(MotionButtonAction, action);
        // The braces fill three bools by position, so a swapped pair would still compile; keep the
        // order visible, waiting, stopped.
        QCOMPARE(motionButtonAction(still, moving, { visible, waiting, stopped }), action);
    }
};

// QImage works without a QGuiApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestStaticFrameCheck)
#include "tst_staticframecheck.moc"
