/*
 * Checks how application states become notifications and how a bounded wait ends. States are fed
 * straight into a QtAppLifecycle, or events are fired from a fake installed as the shared source,
 * while a journal observes the default notification center and keeps the names in order of
 * arrival. The journal has to exist before the events, as it sees only what is posted during its
 * life. The wait tests queue work on the main queue, which runs while the wait is in progress.
 */
#include "NimbraPro/platform/AppLifecycle.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace NimbraPro;

namespace {

// The application notifications posted while it lives, by short name.
class LifecycleJournal
{
public:
    // The observers capture this, so the journal must stay at one address and unregister before it
    // dies.
    LifecycleJournal()
    {
        for (const char *name : { AppLifecycle::WillTerminateNotification,
                 AppLifecycle::WillEnterForegroundNotification, AppLifecycle::DidEnterBackgroundNotification }) {
            m_ids.append(NotificationCenter::defaultCenter().addObserver(
                QLatin1String(name), [this, name](const Notification &) { posted.append(QLatin1String(name)); }));
        }
    }
    ~LifecycleJournal()
    {
        // Without this, a later post would append to a destroyed list.
        for (auto id : m_ids)
            NotificationCenter::defaultCenter().removeObserver(id);
    }
    QStringList posted;

private:
    QList<NotificationCenter::ObserverId> m_ids;
};

} // namespace

class AppLifecycleTest : public QObject
{
    Q_OBJECT

private slots:
    // Going inactive alone posts nothing; being hidden or suspended counts as background. Hidden
    // followed by suspended posts background once, and becoming active posts foreground only after
    // a spell in the background, so a first activation is silent.
    void applicationStatesMapToNotifications_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QStringList>("posted");
        const QString background = AppLifecycle::DidEnterBackgroundNotification;
        const QString foreground = AppLifecycle::WillEnterForegroundNotification;
        QTest::newRow("focus lost and back")
            << QList<int> { Qt::ApplicationInactive, Qt::ApplicationActive } << QStringList {};
        QTest::newRow("hidden and back") << QList<int> { Qt::ApplicationHidden, Qt::ApplicationActive }
                                         << QStringList { background, foreground };
        QTest::newRow("suspended via inactive") << QList<int> { Qt::ApplicationInactive, Qt::ApplicationSuspended,
            Qt::ApplicationInactive, Qt::ApplicationActive }
                                                << QStringList { background, foreground };
        QTest::newRow("hidden then suspended")
            << QList<int> { Qt::ApplicationHidden, Qt::ApplicationSuspended } << QStringList { background };
        QTest::newRow("active at start") << QList<int> { Qt::ApplicationActive } << QStringList {};
    }
    void applicationStatesMapToNotifications()
    {
        QFETCH(QList<int>, states);
        QFETCH(QStringList, posted);
        QtAppLifecycle lifecycle;
        LifecycleJournal journal;
        // The rows hold the states as plain integers, which are cast back here.
        for (int state : states)
            lifecycle.applicationStateChanged(Qt::ApplicationState(state));
        QCOMPARE(journal.posted, posted);
    }

    void quittingPostsWillTerminate()
    {
        QtAppLifecycle lifecycle;
        LifecycleJournal journal;
        // Emits the signal by name without ending the application. The direct connection type
        // makes it run before the call returns, so the journal can be read at once.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QCOMPARE(journal.posted, QStringList { AppLifecycle::WillTerminateNotification });
    }

    void theFakeFiresThroughTheSharedSource()
    {
        FakeAppLifecycle fake;
        // Declared after the fake, so it is undone first and the shared source never refers to a
        // destroyed object.
        ScopedInstall<AppLifecycle> install(&fake);
        QCOMPARE(&AppLifecycle::shared(), static_cast<AppLifecycle *>(&fake));
        LifecycleJournal journal;
        fake.fireDidEnterBackground();
        fake.fireWillEnterForeground();
        fake.fireWillTerminate();
        QCOMPARE(journal.posted,
            (QStringList { AppLifecycle::DidEnterBackgroundNotification, AppLifecycle::WillEnterForegroundNotification,
                AppLifecycle::WillTerminateNotification }));
    }

    // The bounded wait of an ending application, on the virtual clock.
    void nestedWaitEndsWhenFinished()
    {
        Testing::VirtualClock clock;
        NestedWait wait;
        // Only queued here; it runs once the wait below lets the main queue work. The clock still
        // reads 0, so finishing costs no virtual time.
        MainQueue::async([&wait] { wait.finish(); });
        QVERIFY(wait.wait(2.0));
        QCOMPARE(clock.scheduler().now(), 0.0);
    }
    void nestedWaitFinishedBeforeItBegins()
    {
        NestedWait wait;
        // A finish that comes before the wait is remembered, so wait() reports success.
        wait.finish();
        QVERIFY(wait.wait(2.0));
    }
    void nestedWaitGivesUpAfterItsBound()
    {
        Testing::VirtualClock clock;
        NestedWait wait;
        bool lateFinish = false;
        // Inside the wait, time moves on: 1.9 s is not enough, 2 s is.
        MainQueue::async([&] {
            // The advances run inside the wait: 1.9 + 0.1 reaches the bound of 2.0 and makes
            // wait() return false. The task due at 3.0 stays unrun, which shows that the wait does
            // not push time beyond its bound.
            clock.advance(1.9);
            QVERIFY(!wait.isFinished());
            clock.advance(0.1);
        });
        MainQueue::asyncAfter(3.0, [&] { lateFinish = true; });
        QVERIFY(!wait.wait(2.0));
        QCOMPARE(clock.scheduler().now(), 2.0);
        QVERIFY(!lateFinish);
    }
};

QTEST_MAIN(AppLifecycleTest)
#include "tst_applifecycle.moc"
