/*
 * Checks how a screen's network monitor turns reachability changes into notifications, the shared
 * isInternetConnected flag and the stored RetryClicked default. Each test starts monitoring on a
 * screen, lets the virtual clock deliver the first path, then flips the fake reachability and
 * reads a journal filled by observers at the moment they run. The defaults, clock, reachability
 * and observer context are built anew for each test, while the flag is global and has to be reset
 * by hand. Expected journals are compared exactly, so an observer or monitor left over from an
 * earlier test would show up as extra lines.
 */
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QTest>

using namespace NimbraPro;

class NetworkMonitorTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_defaults = std::make_unique<Testing::TemporaryDefaults>();
        m_clock = std::make_unique<Testing::VirtualClock>();
        m_reachability = std::make_unique<FakeReachability>(true);
        m_installReachability.emplace(m_reachability.get());
        // This global outlives the fixtures, so without the reset a test would begin with the flag
        // its predecessor left.
        isInternetConnected = false;
        m_journal.clear();
        m_context = std::make_unique<QObject>();
        for (const char *name : { InternetConnectedNotification, InternetNotConnectedNotification,
                 InternetNotConnectedPresentedNotification, InternetDisconnectedNotification }) {
            NotificationCenter::defaultCenter().addObserver(
                QLatin1String(name), m_context.get(), [this](const Notification &notification) {
                    // What an observer sees when it runs: the thread, the flag and the default.
                    m_journal << QString("%1 main:%2 flag:%3 retry:%4")
                                     .arg(notification.name)
                                     .arg(MainQueue::isMainThread())
                                     .arg(isInternetConnected.load())
                                     .arg(UserDefaults::standard().boolValue("RetryClicked"));
                });
        }
    }

    // Takes things down in dependency order: observers first, so that deleting screens cannot
    // write to the journal, then screens and deletions still queued, and only then the fakes they
    // may use. The install holds a plain pointer to the fake reachability, so it goes before the
    // fake does.
    void cleanup()
    {
        m_context.reset();
        // A test may delete its screen itself; the QPointer is then null and deleting it does
        // nothing.
        for (QPointer<ViewController> &screen : m_screens)
            delete screen.data();
        m_screens.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_installReachability.reset();
        m_reachability.reset();
        m_clock.reset();
        m_defaults.reset();
    }

    void noMonitorUntilStarted()
    {
        ViewController *screen = newScreen();
        QVERIFY(!networkMonitor(screen));
        QVERIFY(!m_reachability->isObserved());
    }

    void pathChangesPostInOrderOnTheMainThread()
    {
        ViewController *screen = newScreen();
        startNetworkMonitoring(screen);
        QVERIFY(networkMonitor(screen));
        QVERIFY(m_journal.isEmpty()); // the first path comes on the next turn, as from a started monitor
        m_clock->runDue();
        QCOMPARE(m_journal, QStringList { "InternetConnected main:1 flag:1 retry:0" });

        // Set to true so that retry:1 in all three lines below proves the reset to false comes
        // after the last notification, not before or between them.
        UserDefaults::standard().set("RetryClicked", true);
        m_journal.clear();
        // The clock is not run here: unlike the first path, a later change must have posted
        // everything by the time this call returns.
        m_reachability->setReachable(false);
        QCOMPARE(m_journal,
            (QStringList { "InternetNotConnected main:1 flag:0 retry:1",
                "InternetNotConnectedPresented main:1 flag:0 retry:1", "InternetDisconnected main:1 flag:0 retry:1" }));
        QVERIFY(!isInternetConnected);
        // An unset key reads as false too, as the retry:0 above shows, so this tells a stored
        // false from a removed key.
        QVERIFY(UserDefaults::standard().contains("RetryClicked"));
        QVERIFY(!UserDefaults::standard().boolValue("RetryClicked")); // stored after the three

        UserDefaults::standard().set("RetryClicked", true);
        m_journal.clear();
        m_reachability->setReachable(true);
        QCOMPARE(m_journal, QStringList { "InternetConnected main:1 flag:1 retry:1" });
        QVERIFY(isInternetConnected);
        QVERIFY(UserDefaults::standard().boolValue("RetryClicked")); // a usable path leaves it alone
    }

    void restartingKeepsOneLiveMonitor()
    {
        ViewController *screen = newScreen();
        startNetworkMonitoring(screen);
        QPointer<NetworkPathMonitor> first = networkMonitor(screen);
        startNetworkMonitoring(screen);
        QPointer<NetworkPathMonitor> second = networkMonitor(screen);
        QVERIFY(second && second != first);
        // Passes whether the old monitor is deleted at once or only cancelled with its deletion
        // pending.
        QVERIFY(!first || first->isCancelled());
        // Counted without delivering deferred deletions, so a replaced monitor must already have
        // left the screen's children.
        QCOMPARE(screen->findChildren<NetworkPathMonitor *>().size(), 1);
        m_clock->runDue();
        m_journal.clear();
        m_reachability->setReachable(false);
        QCOMPARE(m_journal.size(), 3); // one monitor, one set of notifications
    }

    // Monitors are per screen and not merged: two screens give two identical lines for one path.
    void everyMonitoringScreenPosts()
    {
        startNetworkMonitoring(newScreen());
        startNetworkMonitoring(newScreen());
        m_clock->runDue();
        QCOMPARE(m_journal.count("InternetConnected main:1 flag:1 retry:0"), 2);
    }

    void aScreenThatIsGonePostsNothing()
    {
        ViewController *screen = newScreen();
        startNetworkMonitoring(screen);
        m_clock->runDue();
        m_journal.clear();
        delete screen;
        // The flag became true in the runDue above; with the screen and its monitor gone, nobody
        // is left to turn it false.
        m_reachability->setReachable(false);
        QVERIFY(m_journal.isEmpty());
        QVERIFY(isInternetConnected); // unchanged
        QVERIFY(!m_reachability->isObserved());
    }

    void stoppingDropsTheMonitor()
    {
        ViewController *screen = newScreen();
        startNetworkMonitoring(screen);
        stopNetworkMonitoring(screen);
        QVERIFY(!networkMonitor(screen));
        // The first report was still due when monitoring stopped, so the empty journal covers that
        // report as well as the later change.
        m_clock->runDue();
        m_reachability->setReachable(false);
        QVERIFY(m_journal.isEmpty());
    }

    void restartFromAnObserverOfTheMonitorsOwnUpdate()
    {
        // Screens restart monitoring from their retry handlers, which can run inside an update.
        ViewController *screen = newScreen();
        // Lets only the first notification restart. The new monitor reports the lost path again in
        // the last runDue, which would otherwise start yet another one.
        int restarts = 0;
        // The observer keeps a reference to a local, so nothing may post this name between the end
        // of the test and the reset of m_context in cleanup.
        NotificationCenter::defaultCenter().addObserver(QLatin1String(InternetDisconnectedNotification),
            m_context.get(), [screen, &restarts](const Notification &) {
                if (restarts++ == 0)
                    startNetworkMonitoring(screen);
            });
        startNetworkMonitoring(screen);
        m_clock->runDue();
        m_reachability->setReachable(false);
        // The old monitor was replaced while its own update was still on the stack, so its
        // deletion may be deferred; it is delivered before the children are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(screen->findChildren<NetworkPathMonitor *>().size(), 1);
        m_journal.clear();
        m_clock->runDue(); // the new monitor reports the path it starts with
        QCOMPARE(m_journal.first(), QString("InternetNotConnected main:1 flag:0 retry:0"));
    }

private:
    ViewController *newScreen()
    {
        auto *screen = new ViewController;
        m_screens.emplace_back(screen);
        return screen;
    }

    std::unique_ptr<Testing::TemporaryDefaults> m_defaults;
    std::unique_ptr<Testing::VirtualClock> m_clock;
    std::unique_ptr<FakeReachability> m_reachability;
    std::optional<ScopedInstall<Reachability>> m_installReachability;
    std::unique_ptr<QObject> m_context;
    std::vector<QPointer<ViewController>> m_screens;
    QStringList m_journal;
};

QTEST_MAIN(NetworkMonitorTest)
#include "tst_networkmonitor.moc"
