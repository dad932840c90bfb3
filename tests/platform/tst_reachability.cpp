/*
 * Checks how reachability is worked out from a list of network interfaces and how changes of it
 * reach observers. Hand-made interface lists go into QtReachability through a callback, and a
 * VirtualClock drives its periodic checks, so those cases need neither a real network nor real
 * waiting. Reports collects what an observer is told and on which thread. Two further tests cover
 * a fake installed as the shared instance, and the last one reads the machine's own interfaces and
 * skips itself where none is named lo.
 */
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/QtReachability.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QThread>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// The flags are set independently of each other, so a row can describe states such as up without a
// carrier.
NetworkInterfaceInfo interface(const QString &name, bool up, bool running, bool loopback, const QStringList &addresses)
{
    NetworkInterfaceInfo info;
    info.name = name;
    info.up = up;
    info.running = running;
    info.loopback = loopback;
    // QHostAddress parses the literal text; an empty list leaves the interface without addresses,
    // which one row relies on.
    for (const QString &address : addresses)
        info.addresses.append(QHostAddress(address));
    return info;
}

// The observer captures this, so a Reports object has to stay in place for as long as its observer
// can be called.
struct Reports
{
    QList<bool> values;
    // Latches: one report on another thread turns it false, and later reports on the main thread
    // cannot turn it back.
    bool allOnMainThread = true;
    Reachability::Observer observer()
    {
        return [this](bool reachable) {
            values.append(reachable);
            allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }
};

} // namespace

class ReachabilityTest : public QObject
{
    Q_OBJECT

private slots:
    void usableInterfaceRule_data()
    {
        QTest::addColumn<QList<NetworkInterfaceInfo>>("interfaces");
        QTest::addColumn<bool>("reachable");

        // Up, running and with addresses, so the loopback flag is what has to rule it out.
        const auto lo = interface("lo", true, true, true, { "127.0.0.1", "::1" });
        QTest::newRow("nothing") << QList<NetworkInterfaceInfo> {} << false;
        QTest::newRow("loopback only") << QList<NetworkInterfaceInfo> { lo } << false;
        QTest::newRow("ethernet with IPv4")
            << QList { lo, interface("eth0", true, true, false, { "192.0.2.2" }) } << true;
        QTest::newRow("IPv6 global only") << QList { interface("wlan0", true, true, false, { "2001:db8::5" }) } << true;
        QTest::newRow("link-local only") << QList { interface("eth0", true, true, false, { "fe80::1", "169.254.3.4" }) }
                                         << false;
        QTest::newRow("up but no carrier") << QList { interface("eth0", true, false, false, { "192.0.2.2" }) } << false;
        QTest::newRow("down") << QList { interface("eth0", false, false, false, { "192.0.2.2" }) } << false;
        QTest::newRow("up without address") << QList { interface("eth0", true, true, false, {}) } << false;
        // One usable interface is enough, wherever it stands in the list: eth0 fails for want of a
        // carrier, wwan0 decides.
        QTest::newRow("one good among bad") << QList { interface("eth0", true, false, false, { "192.0.2.2" }),
            interface("wwan0", true, true, false, { "10.1.2.3" }) }
                                            << true;
    }
    void usableInterfaceRule()
    {
        QFETCH(QList<NetworkInterfaceInfo>, interfaces);
        QFETCH(bool, reachable);
        // The rule is checked twice per row, as the plain function and through an instance whose
        // provider returns the same list, so the two cannot drift apart.
        QCOMPARE(QtReachability::hasUsableInterface(interfaces), reachable);
        QtReachability reachability([interfaces] { return interfaces; });
        QCOMPARE(reachability.isReachable(), reachable);
    }

    void observersFollowInterfaceChangesOnTheClock()
    {
        VirtualClock clock;
        QList<NetworkInterfaceInfo> current { interface("eth0", true, true, false, { "192.0.2.2" }) };
        // The provider captures the list by reference, so editing current below is what the next
        // check sees.
        QtReachability reachability([&current] { return current; });
        Reports reports;
        QObject owner;
        const auto id = reachability.addObserver(&owner, reports.observer());
        QVERIFY(reports.values.isEmpty()); // first report on the next turn, like a path monitor
        clock.runDue();
        QCOMPARE(reports.values, QList<bool> { true });

        current.first().running = false; // cable pulled
        // Half an interval after the first report no check is due yet, so the pulled cable goes
        // unnoticed.
        clock.advance(QtReachability::CheckIntervalSeconds / 2);
        QCOMPARE(reports.values, QList<bool> { true });
        // One and a half intervals have now passed in total, which takes in the check that finds
        // the change.
        clock.advance(QtReachability::CheckIntervalSeconds);
        QCOMPARE(reports.values, (QList<bool> { true, false }));
        clock.advance(QtReachability::CheckIntervalSeconds * 5);
        QCOMPARE(reports.values, (QList<bool> { true, false })); // only changes are told

        current.first().running = true;
        clock.advance(QtReachability::CheckIntervalSeconds);
        QCOMPARE(reports.values, (QList<bool> { true, false, true }));
        QVERIFY(reports.allOnMainThread);

        // No observer, no periodic check left on the clock.
        reachability.removeObserver(id);
        // A check left behind would keep a task pending here even though nobody listens.
        QCOMPARE(clock.scheduler().pendingCount(), 0);
    }

    void observerGoesWithItsContext()
    {
        VirtualClock clock;
        QList<NetworkInterfaceInfo> current { interface("eth0", true, true, false, { "192.0.2.2" }) };
        QtReachability reachability([&current] { return current; });
        Reports reports;
        auto *owner = new QObject;
        reachability.addObserver(owner, reports.observer());
        // The context goes before the first report was delivered, so even that pending report must
        // be dropped.
        delete owner;
        clock.runDue();
        // Makes the state differ from the one at registration, so a surviving observer would have
        // something to hear.
        current.clear();
        clock.advance(QtReachability::CheckIntervalSeconds * 3);
        QVERIFY(reports.values.isEmpty());
        QCOMPARE(reachability.observerCount(), 0);
        QCOMPARE(clock.scheduler().pendingCount(), 0);
    }

    void fakeTellsObserversOfChanges()
    {
        VirtualClock clock;
        FakeReachability fake(false);
        // Declared after the fake, so it is destroyed first and the shared instance is restored
        // while the fake still exists.
        ScopedInstall<Reachability> installFake(&fake);
        QCOMPARE(&Reachability::shared(), static_cast<Reachability *>(&fake));
        QVERIFY(!Reachability::shared().isReachable());

        Reports reports;
        Reports removed;
        Reachability::shared().addObserver(reports.observer());
        const auto removedId = Reachability::shared().addObserver(removed.observer());
        QVERIFY(fake.isObserved());
        clock.runDue();
        QCOMPARE(reports.values, QList<bool> { false });

        Reachability::shared().removeObserver(removedId);
        fake.setReachable(true);
        // The repeated value is no change: three calls add just true and false to the first
        // report. The clock is not run in between, so the fake tells its observers at once.
        fake.setReachable(true);
        fake.setReachable(false);
        QCOMPARE(reports.values, (QList<bool> { false, true, false }));
        // It was removed after the first report, so that one entry is all it keeps.
        QCOMPARE(removed.values, QList<bool> { false });
    }

    // The fake is installed without a ScopedInstall and leaves its scope; shared() must then fall
    // back to the Qt implementation instead of keeping a pointer to the destroyed fake.
    void uninstalledWhenDestroyed()
    {
        {
            FakeReachability fake;
            Reachability::install(&fake);
        }
        QVERIFY(dynamic_cast<QtReachability *>(&Reachability::shared()) != nullptr);
    }

    void interfaceAddresses()
    {
        const auto addresses = Reachability::interfaceAddresses();
        QStringList loopback;
        for (const auto &entry : addresses) {
            QVERIFY(!entry.interfaceName.isEmpty());
            QVERIFY(!entry.address.isNull());
            if (entry.interfaceName == "lo")
                loopback.append(entry.text);
        }
        if (loopback.isEmpty())
            QSKIP("no interface named lo here");
        QVERIFY(loopback.contains("127.0.0.1"));
        QCOMPARE(Reachability::getIPAddress("lo"), loopback.last()); // the last one listed wins
        QCOMPARE(Reachability::getIPAddress("no-such-interface0"), QString());
    }
};

// No window is needed, but the application object is: Reports compares threads with the one it
// lives on.
QTEST_GUILESS_MAIN(ReachabilityTest)
#include "tst_reachability.moc"
