/*
 * Checks the upload's percentage arithmetic and label, and a watch that fires once when no
 * progress is reported for a set time. The watch is driven by a virtual clock: a test starts it,
 * replays reports and an optional stop in time order, then looks at when the callback ran.
 */
#include "NimbraPro/scenes/outcome/UploadProgress.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace NimbraPro;

using Seconds = QList<double>;

// The percentage label's text and the upload's inactivity time-out on the virtual clock.
class UploadProgressTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest pairs a slot with the one of the same name ending in _data and runs it once per row,
    // so the names must stay matched.
    void percent_data();
    void percent();
    void inactivity_data();
    void inactivity();
    void destroyedWatchNeverFires();
};

void UploadProgressTest::percent_data()
{
    // clang-format off
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<std::optional<int>>("percent");
    QTest::addColumn<QString>("text");
    QTest::newRow("37") << qint64(37) << qint64(100) << std::optional(37) << "37 %";
    QTest::newRow("99") << qint64(99) << qint64(100) << std::optional(99) << "99 %";
    QTest::newRow("done") << qint64(100) << qint64(100) << std::optional(100) << "100 %";
    QTest::newRow("nothing yet") << qint64(0) << qint64(100) << std::optional(0) << "0 %";
    QTest::newRow("third, cut not rounded") << qint64(2) << qint64(3) << std::optional(66) << "66 %";
    // The exact share is 41.999998 %, so whole-number division of sent * 100 by expected would
    // give 41. Dividing in single precision and then multiplying by 100 gives 42, the value
    // expected here.
    QTest::newRow("20 MB body") << qint64(8808038) << qint64(20971520) << std::optional(42) << "42 %";
    // An expected size of zero or below gives no percentage at all, which also avoids a division
    // by zero.
    QTest::newRow("expected size 0 skipped") << qint64(10) << qint64(0) << std::optional<int>() << "";
    QTest::newRow("unknown size skipped") << qint64(10) << qint64(-1) << std::optional<int>() << "";
    // clang-format on
}

void UploadProgressTest::percent()
{
    QFETCH(qint64, sent);
    QFETCH(qint64, expected);
    QFETCH(std::optional<int>, percent);
    QCOMPARE(UploadProgress::percent(sent, expected), percent);
    // Rows without a percentage hold an empty optional, which must not be dereferenced.
    if (percent)
        QTEST(UploadProgress::percentText(*percent), "text");
}

void UploadProgressTest::inactivity_data()
{
    // clang-format off
    QTest::addColumn<Seconds>("reports");
    QTest::addColumn<double>("stopAt"); // negative: never stopped
    QTest::addColumn<double>("firesAt"); // negative: never fires
    QTest::newRow("no progress") << Seconds {} << -1.0 << 60.0;
    // Each report restarts the 60 s: the last one comes at 200, so the watch fires at 260.
    QTest::newRow("slow but moving") << Seconds { 50, 100, 150, 200 } << -1.0 << 260.0;
    QTest::newRow("stalls after a report") << Seconds { 59 } << -1.0 << 119.0;
    // Without the stop at 80, the report at 30 would have led to firing at 90.
    QTest::newRow("stopped when the reply came") << Seconds { 30 } << 80.0 << -1.0;
    // The watch has fired at 60 already, and the report at 70 must not start it again.
    QTest::newRow("reports after the time-out change nothing") << Seconds { 70 } << -1.0 << 60.0;
    // clang-format on
}

void UploadProgressTest::inactivity()
{
    QFETCH(Seconds, reports);
    QFETCH(double, stopAt);
    QFETCH(double, firesAt);

    Testing::VirtualClock clock;
    QList<double> fired;
    UploadInactivityWatch watch([&] { fired << clock.scheduler().now(); });
    watch.start();
    QVERIFY(watch.isRunning());

    double now = 0;
    const auto advanceTo = [&](double time) {
        clock.advance(time - now);
        now = time;
    };
    Seconds events = reports;
    if (stopAt >= 0)
        events << stopAt;
    // The stop time is appended last, so sorting puts it in its place among the reports.
    std::sort(events.begin(), events.end());
    for (double time : events) {
        advanceTo(time);
        if (time == stopAt)
            watch.stop();
        else
            watch.progressed();
    }
    // Far beyond every expected time, so a late or second firing would be caught.
    advanceTo(1000);

    if (firesAt < 0) {
        QVERIFY(fired.isEmpty());
    } else {
        QCOMPARE(fired.size(), 1);
        QCOMPARE(fired.first(), firesAt);
    }
    QVERIFY(!watch.isRunning());
}

void UploadProgressTest::destroyedWatchNeverFires()
{
    Testing::VirtualClock clock;
    int fired = 0;
    {
        UploadInactivityWatch watch([&] { ++fired; }, 5);
        watch.start();
        clock.advance(4);
    }
    // Passes the 5 s limit after the watch is gone. The empty scheduler shows that its timer was
    // removed, not merely ignored.
    clock.advance(10);
    QCOMPARE(fired, 0);
    QCOMPARE(clock.scheduler().pendingCount(), 0);
}

QTEST_GUILESS_MAIN(UploadProgressTest)
#include "tst_uploadprogress.moc"
