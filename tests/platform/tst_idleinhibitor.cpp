/*
 * Checks that an idle inhibitor passes on changes of state only, using a fake with counters
 * installed behind IdleInhibitor::shared(), and that the desktop source returns promptly when its
 * bus address leads nowhere.
 */
#include "NimbraPro/platform/IdleInhibitor.h"
#include "NimbraPro/platform/ScopedInstall.h"

#include <QElapsedTimer>
#include <QTest>

using namespace NimbraPro;

class IdleInhibitorTest : public QObject
{
    Q_OBJECT

private slots:
    void eachChangeAsksOnce()
    {
        FakeIdleInhibitor fake;
        ScopedInstall<IdleInhibitor> install(&fake);
        IdleInhibitor &inhibitor = IdleInhibitor::shared();
        inhibitor.setIdleTimerDisabled(false); // already off
        QCOMPARE(fake.releaseCount, 0);
        inhibitor.setIdleTimerDisabled(true);
        // The repeated request is swallowed: after off, on, on the fake has counted one inhibit
        // and not two.
        inhibitor.setIdleTimerDisabled(true);
        QVERIFY(inhibitor.isIdleTimerDisabled());
        QCOMPARE(fake.inhibitCount, 1);
        inhibitor.setIdleTimerDisabled(false);
        QCOMPARE(fake.releaseCount, 1);
        QVERIFY(!inhibitor.isIdleTimerDisabled());
    }

    // Without a session bus (or a screen saver on it) the desktop source does nothing, quickly.
    void theDesktopSourceCopesWithoutAScreenSaver()
    {
        // Set before the inhibitor is made, so a bus lookup at construction or later finds this
        // address.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/nimbra-test-bus");
        DBusIdleInhibitor inhibitor;
        QElapsedTimer elapsed;
        elapsed.start();
        inhibitor.setIdleTimerDisabled(true);
        inhibitor.setIdleTimerDisabled(false);
        QVERIFY(elapsed.elapsed() < 2000);
        QVERIFY(!inhibitor.isIdleTimerDisabled());
    }
};

QTEST_GUILESS_MAIN(IdleInhibitorTest)
#include "tst_idleinhibitor.moc"
