/*
 * Follows a verification status from a poll reply to the screen that opens for it. Replies go into
 * the shared PollingManager, which hands the status to its current delegate a second later; the
 * delegate's VerificationStatusRouting then calls one of three handlers. RoutingScene plays that
 * delegate and writes each opened route to a journal the test compares. Later tests lend the
 * delegate role to a sheet and check who holds it afterwards. The poller is shared by the whole
 * process, so it is reset around each test, and time moves only through the virtual clock.
 */
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace NimbraPro;

namespace {

// A scene's view model as far as the poller sees it: routes what it is handed.
class RoutingScene : public VerificationStatusDelegate
{
public:
    // The handlers go by position: retry, declined, result. They capture this, and routing is
    // built before m_name and m_journal, so none may run until construction has finished.
    explicit RoutingScene(const QString &name, QStringList &journal)
        : routing({
            [this](const VerificationStatusModelPtr &status) { opened("retry", status); },
            [this](const VerificationStatusModelPtr &status) { opened("declined", status); },
            [this](const VerificationStatusModelPtr &status) { opened("result", status); },
        })
        , m_name(name)
        , m_journal(journal)
    { }

    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override
    {
        // Counted before routing, so a status that route() refuses as a repeat still shows up
        // here.
        ++handed;
        routing.route(status);
    }

    VerificationStatusRouting routing;
    int handed = 0;
    // Runs inside the hand-over, after the journal entry, which lets a test change the poller's
    // delegate at the moment a real screen would open.
    std::function<void()> onOpen;

private:
    void opened(const QString &route, const VerificationStatusModelPtr &status)
    {
        m_journal << QString("%1: %2 %3").arg(m_name, route, status->status);
        if (onOpen)
            onOpen();
    }

    QString m_name;
    // Shared by the scenes of one test, so the entries keep their order across scenes.
    QStringList &m_journal;
};

// Builds a successful reply. An invalid hasRetry leaves the key out, while false or 0 is still
// inserted.
QVariantMap pollReply(const QString &status, const QVariant &hasRetry)
{
    QVariantMap data { { "status", status }, { "reason", QVariantMap() } };
    if (hasRetry.isValid())
        data.insert("has_retry", hasRetry);
    return { { "error", false }, { "data", data } };
}

} // namespace

// QtTest calls init() and cleanup() around each test function, and around each row of a
// data-driven one.
class StatusRoutingTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        PollingManager::shared().resetForTesting();
        m_clock = std::make_unique<Testing::VirtualClock>();
        m_journal.clear();
    }

    void cleanup()
    {
        // The poller goes back to its start while the virtual clock still exists; only then is the
        // clock removed.
        PollingManager::shared().resetForTesting();
        m_clock.reset();
    }

    // The retry flag wins over the status text. Without it, only the exact lower-case
    // "verification.declined" counts as declined. Kind travels as int, which QtTest can store and
    // print without further declarations.
    void kinds_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasRetry");
        QTest::addColumn<int>("kind");
        QTest::newRow("declined with a retry goes to the retry")
            << "verification.declined" << true << int(VerificationStatusRouting::Kind::Retry);
        QTest::newRow("accepted with a retry")
            << "verification.accepted" << true << int(VerificationStatusRouting::Kind::Retry);
        QTest::newRow("declined") << "verification.declined" << false << int(VerificationStatusRouting::Kind::Declined);
        QTest::newRow("declined in capitals is another status")
            << "VERIFICATION.DECLINED" << false << int(VerificationStatusRouting::Kind::Other);
        QTest::newRow("accepted") << "verification.accepted" << false << int(VerificationStatusRouting::Kind::Other);
        QTest::newRow("pending") << "request.pending" << false << int(VerificationStatusRouting::Kind::Other);
    }

    void kinds()
    {
        QFETCH(QString, status);
        QFETCH(bool, hasRetry);
        QFETCH(int, kind);
        VerificationStatusModel model;
        model.status = status;
        model.hasRetry = hasRetry;
        QCOMPARE(int(VerificationStatusRouting::kindOf(model)), kind);
    }

    // The poller hands a retry status once a second until a screen takes it. The scene routes
    // it once; the retry scene it opens takes the poller's role, and a second later nothing
    // overtakes it with the same status.
    void aRetryIsRoutedOnceAndNotOvertaken()
    {
        PollingManager &poller = PollingManager::shared();
        RoutingScene service("service", m_journal);
        RoutingScene retryScene("retry scene", m_journal);
        // The scene the route pushes becomes the poller's delegate when it appears.
        service.onOpen = [&] { poller.delegate = &retryScene; };
        poller.delegate = &service;

        poller.handlePollReply(pollReply("verification.declined", true));
        // Three states: false means a status is waiting to be shown, no value means nothing is
        // waiting.
        QCOMPARE(poller.isResultScreenShownToUser(), std::optional<bool>(false));
        QVERIFY(m_journal.isEmpty());
        // The hand-over happens in this step, and onOpen replaces the delegate while it is still
        // running.
        m_clock->advance(1.0);
        QCOMPARE(m_journal, QStringList { "service: retry verification.declined" });
        QCOMPARE(poller.isResultScreenShownToUser(), std::nullopt); // marked shown before routing
        QVERIFY(!poller.statusResponseShownTimer || !poller.statusResponseShownTimer->isValid());

        // Another tick would now reach retryScene, the current delegate, so its count of 0 proves
        // that the repeating has stopped.
        m_clock->advance(1.0);
        m_clock->advance(5.0);
        QCOMPARE(m_journal, QStringList { "service: retry verification.declined" });
        QCOMPARE(service.handed, 1);
        QCOMPARE(retryScene.handed, 0);
    }

    // A status is recognised by its object, not its content: the same pointer is refused the
    // second time, an equal copy is routed.
    void theSameStatusIsActedOnOnce()
    {
        RoutingScene service("service", m_journal);
        auto status = std::make_shared<VerificationStatusModel>();
        status->status = "verification.accepted";
        QVERIFY(service.routing.route(status));
        QVERIFY(!service.routing.route(status));
        QVERIFY(service.routing.hasRouted(status));
        // Null is refused without calling a handler; the journal below holds just the two accepted
        // entries.
        QVERIFY(!service.routing.route(nullptr));
        // A new status of the same text is another status.
        auto later = std::make_shared<VerificationStatusModel>(*status);
        QVERIFY(service.routing.route(later));
        QCOMPARE(m_journal,
            (QStringList { "service: result verification.accepted", "service: result verification.accepted" }));
    }

    void aDeclineIsMarkedShownToo()
    {
        PollingManager &poller = PollingManager::shared();
        RoutingScene service("service", m_journal);
        poller.delegate = &service;
        // A numeric 0 for has_retry is read as no retry, so the declined route opens.
        poller.handlePollReply(pollReply("verification.declined", 0));
        m_clock->advance(1.0);
        m_clock->advance(3.0);
        QCOMPARE(m_journal, QStringList { "service: declined verification.declined" });
        QCOMPARE(poller.isResultScreenShownToUser(), std::nullopt);
    }

    void aStatusWithoutAWaitingHandOverMarksNothing()
    {
        PollingManager &poller = PollingManager::shared();
        QCOMPARE(poller.isResultScreenShownToUser(), std::nullopt);
        // With nothing waiting, the call must not turn "no value" into a state.
        poller.markStatusShown();
        QCOMPARE(poller.isResultScreenShownToUser(), std::nullopt);
    }

    void aSheetHandsTheDelegateRoleBack()
    {
        PollingManager &poller = PollingManager::shared();
        RoutingScene service("service", m_journal);
        RoutingScene sheet("sheet", m_journal);
        poller.delegate = &service;
        {
            VerificationStatusDelegateLoan loan;
            loan.take(&sheet);
            QCOMPARE(poller.delegate.get(), &sheet);
            // Remembering the current delegate again would store the sheet as its own predecessor,
            // and service would never get the role back.
            loan.take(&sheet); // taking again keeps the first owner remembered
            loan.handBack();
            QCOMPARE(poller.delegate.get(), &service);
            QVERIFY(!loan.isTaken());
            loan.handBack(); // once only
            QCOMPARE(poller.delegate.get(), &service);
        }
        // While the sheet is open, the status goes to the sheet; after it closes, to the scene.
        {
            // No handBack() in this block: leaving the scope returns the role.
            VerificationStatusDelegateLoan loan;
            loan.take(&sheet);
            poller.handlePollReply(pollReply("verification.accepted", false));
            m_clock->advance(1.0);
        }
        QCOMPARE(m_journal, QStringList { "sheet: result verification.accepted" });
        QCOMPARE(poller.delegate.get(), &service);
    }

    void aLaterScreenKeepsTheRole()
    {
        PollingManager &poller = PollingManager::shared();
        RoutingScene service("service", m_journal);
        RoutingScene sheet("sheet", m_journal);
        RoutingScene next("next", m_journal);
        poller.delegate = &service;
        VerificationStatusDelegateLoan loan;
        loan.take(&sheet);
        poller.delegate = &next; // a screen pushed meanwhile took the role
        // The role is returned only if the loan still has it. Here next holds it, and restoring
        // service would take it from the newer screen.
        loan.handBack();
        QCOMPARE(poller.delegate.get(), &next);
    }

    void theRoleGoesBackEvenWhenTheSheetIsGone()
    {
        PollingManager &poller = PollingManager::shared();
        RoutingScene service("service", m_journal);
        // Declared outside the inner block so that it outlives the sheet it was lent to.
        VerificationStatusDelegateLoan loan;
        poller.delegate = &service;
        {
            RoutingScene sheet("sheet", m_journal);
            loan.take(&sheet);
        }
        // The poller's reference clears itself when the delegate is destroyed. handBack() treats
        // the empty role as still on loan and restores service.
        QVERIFY(!poller.delegate);
        loan.handBack();
        QCOMPARE(poller.delegate.get(), &service);
    }

private:
    std::unique_ptr<Testing::VirtualClock> m_clock;
    QStringList m_journal;
};

QTEST_MAIN(StatusRoutingTest)
#include "tst_statusrouting.moc"
