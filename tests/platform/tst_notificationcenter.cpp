/*
 * Checks how NotificationCenter hands a post to the observers of its name, in the order they were
 * added. A post on the main thread runs the handlers before it returns; one from another thread is
 * carried over and delivered on the main thread later. Observers leave by id, by owner or when
 * their owner is destroyed, even while a post is being delivered. Each test makes its own center,
 * so no observers carry over.
 */
#include "NimbraPro/platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QThread>
#include <thread>

using namespace NimbraPro;

class TestNotificationCenter : public QObject
{
    Q_OBJECT

private slots:
    void deliversInOrderToMatchingObservers();
    void removal();
    void destroyedOwnerTakesItsObservers();
    void handlersChangingObserversDuringDelivery();
    void postFromWorkerArrivesOnMain_data();
    void postFromWorkerArrivesOnMain();
};

void TestNotificationCenter::deliversInOrderToMatchingObservers()
{
    NotificationCenter center;
    QStringList calls;
    // The sender serves as an identity: the handler compares its address and doesn't read the 7.
    const int sender = 7;
    center.addObserver("Ping", [&](const Notification &note) {
        calls << "first:" + note.userInfo.value("value").toString();
        QCOMPARE(note.name, QStringLiteral("Ping"));
        QCOMPARE(note.sender, static_cast<const void *>(&sender));
    });
    center.addObserver("Other", [&](const Notification &) { calls << "other"; });
    center.addObserver("Ping", [&](const Notification &) { calls << "second"; });
    center.addObserver("Ping", [&](const Notification &) { calls << "third"; });

    center.post("Ping", &sender, { { "value", 42 } });
    QCOMPARE(calls, QStringList({ "first:42", "second", "third" })); // at once on the main thread
    QCOMPARE(center.observerCount("Ping"), 3);
    // A name without observers is no error and reaches nobody.
    center.post("Nobody");
    QCOMPARE(calls.size(), 3);
}

void TestNotificationCenter::removal()
{
    NotificationCenter center;
    QObject owner;
    QStringList calls;
    const auto plain = center.addObserver("A", [&](const Notification &) { calls << "plain"; });
    center.addObserver("A", &owner, [&](const Notification &) { calls << "owner A"; });
    center.addObserver("B", &owner, [&](const Notification &) { calls << "owner B"; });

    center.removeObserver(plain);
    center.removeObserver(plain); // unknown ids are ignored
    center.post("A");
    QCOMPARE(calls, QStringList({ "owner A" }));

    // Takes the owner's observer of "A" alone; the one of "B" still answers below.
    center.removeObservers(&owner, "A");
    center.post("A");
    center.post("B");
    QCOMPARE(calls, QStringList({ "owner A", "owner B" }));

    center.removeObservers(&owner);
    center.post("B");
    QCOMPARE(calls.size(), 2);
    QCOMPARE(center.observerCount("B"), 0);
}

void TestNotificationCenter::destroyedOwnerTakesItsObservers()
{
    NotificationCenter center;
    int calls = 0;
    auto *owner = new QObject;
    center.addObserver("Tick", owner, [&](const Notification &) { ++calls; });
    // Adds 10 where the other adds 1, so the sum tells who ran: 10 means this one once, 11 would
    // mean both.
    center.addObserver("Tick", [&](const Notification &) { calls += 10; });
    QCOMPARE(center.observerCount("Tick"), 2);
    delete owner;
    QCOMPARE(center.observerCount("Tick"), 1);
    center.post("Tick");
    QCOMPARE(calls, 10);
}

void TestNotificationCenter::handlersChangingObserversDuringDelivery()
{
    NotificationCenter center;
    QStringList calls;
    // Declared ahead because the first handler captures it by reference; the real id is stored
    // when the second observer is added, before the post.
    NotificationCenter::ObserverId later = 0;
    auto *ownerOfLast = new QObject;
    center.addObserver("Go", [&](const Notification &) {
        calls << "remover";
        // Runs first, as it was added first, and so removes an observer whose turn in this same
        // delivery is still to come.
        center.removeObserver(later);
        center.addObserver("Go", [&](const Notification &) { calls << "added"; });
    });
    later = center.addObserver("Go", [&](const Notification &) { calls << "removed"; });
    center.addObserver("Go", [&](const Notification &) {
        calls << "deleter";
        // Destroys the owner of the observer that is next in line, which must then be skipped.
        delete ownerOfLast;
        // The handler runs again in the second post, where deleting a null pointer does nothing.
        ownerOfLast = nullptr;
    });
    center.addObserver("Go", ownerOfLast, [&](const Notification &) { calls << "deleted"; });

    center.post("Go");
    // Observers removed during delivery are not called; one added is called from the next post on.
    QCOMPARE(calls, QStringList({ "remover", "deleter" }));
    calls.clear();
    center.post("Go");
    QCOMPARE(calls.first(), QStringLiteral("remover"));
    // The second delivery runs "added" from the first post and registers another for the one
    // after.
    QVERIFY(calls.contains("added"));
}

void TestNotificationCenter::postFromWorkerArrivesOnMain_data()
{
    // clang-format off
    QTest::addColumn<bool>("virtualClock");
    QTest::newRow("event loop") << false;
    // With the virtual clock installed, posts from a worker must still arrive.
    QTest::newRow("virtual clock") << true;
    // clang-format on
}

void TestNotificationCenter::postFromWorkerArrivesOnMain()
{
    QFETCH(bool, virtualClock);
    std::optional<Testing::VirtualClock> clock;
    // The clock is declared before the center, so it outlives it, and it is in place before
    // anything is posted.
    if (virtualClock)
        clock.emplace();
    NotificationCenter center;
    QList<int> values;
    QList<QThread *> threads;
    center.addObserver("FromWorker", [&](const Notification &note) {
        // The lists need no lock, since the handler is expected on the main thread, which the
        // thread check below confirms.
        values << note.userInfo.value("n").toInt();
        threads << QThread::currentThread();
    });
    std::thread worker([&] {
        for (int n = 0; n < 5; ++n)
            center.post("FromWorker", nullptr, { { "n", n } });
    });
    // The main thread is blocked here, so the posts wait in a queue. Joining first also means the
    // worker no longer uses the center when the test ends.
    worker.join();
    // Runs the waiting deliveries; without it the list would still be empty.
    QVERIFY(Testing::waitUntil([&] { return values.size() == 5; }, 2000));
    QCOMPARE(values, QList<int>({ 0, 1, 2, 3, 4 }));
    for (QThread *thread : threads)
        QCOMPARE(thread, QCoreApplication::instance()->thread());
}

// No widgets are used, but a core application must exist for the event loop and for the main
// thread compared above.
QTEST_GUILESS_MAIN(TestNotificationCenter)
#include "tst_notificationcenter.moc"
