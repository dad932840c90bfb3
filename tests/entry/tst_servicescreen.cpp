/*
 * Checks what a service step does around its own content: it follows polled statuses, asks for
 * consent, offers to cancel and reacts to a lost connection. ServiceStep starts a verification,
 * makes one face service current and routes to its step, which an installed builder supplies as a
 * placeholder. A test then feeds in a poll reply, a notification or a gesture and advances the
 * fixture's time to see where the stack goes. The consent flag, the service list and the poller's
 * delegate are process-wide, so the fixture has to exist before the step.
 */
#include "EntryFixture.h"

#include "NimbraPro/Nimbra.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/StepperView.h"
#include "support/PlaceholderSceneViewController.h"

#include <QPushButton>
#include <QTest>

using namespace NimbraPro;

namespace {

// The service step as a placeholder: these tests are about the service-screen frame, not the
// camera.
struct PlaceholderCapture final : RoutingSceneBuilders
{
    // Routing holds only the address given here, so the destructor must withdraw it before the
    // object is gone.
    PlaceholderCapture() { RoutingSceneBuilders::install(this); }
    ~PlaceholderCapture() override { RoutingSceneBuilders::install(nullptr); }
    ViewController *proofCapturing(
        NavigationController *, VerificationModeType, LanguageSelectionDelegate *delegate) override
    {
        return PlaceholderSceneViewController::forCurrentService(QStringLiteral("ProofCapturing"), QString(), delegate);
    }
};

// The kit running with one face service whose step shows as a placeholder.
struct ServiceStep
{
    explicit ServiceStep(EntryFixture &fixture, bool consentGiven = true)
        : fixture(fixture)
    {
        nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt,
            [this](const QVariantMap &payload) { payloads.append(payload); });
        fixture.advance(0.1);
        navigation = Testing::kitNavigation();
        // Set after the start but before the routing, because the step looks at the flag when it
        // comes up and presents the consent if it is false.
        isConsentGiven = consentGiven;
        auto face = std::make_shared<ServiceModel>();
        face->key = "face";
        face->service = ServiceType::face;
        face->isOnline = true;
        ServicesConfiguration::shared().allServices = { face };
        ServicesConfiguration::shared().currentService = face;
        NextServiceRouting(RoutingCaller::DataLoading, navigation).routeToCurrentService();
        fixture.advance(0.5);
        // Null when something other than the placeholder is on top, so a test checks it before
        // going on.
        screen = qobject_cast<PlaceholderSceneViewController *>(navigation->topViewController());
    }

    QString topName() const
    {
        ViewController *top = navigation->topViewController();
        return top ? top->objectName() : QString();
    }

    // Hands the reply straight to the poller, wrapped as a successful answer, so no request is
    // made and no polling interval has to pass.
    void poll(const QVariantMap &data)
    {
        PollingManager::shared().handlePollReply(QVariantMap { { "error", false }, { "data", data } });
    }

    // Members are built in the order they are declared and destroyed in reverse, so the builder is
    // in place before the constructor body routes and goes last.
    PlaceholderCapture placeholderStep;
    EntryFixture &fixture;
    QWidget host;
    Nimbra nimbra;
    QList<QVariantMap> payloads;
    QPointer<NavigationController> navigation;
    QPointer<PlaceholderSceneViewController> screen;
};

} // namespace

class ServiceScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void theStepTakesThePollersRoleAndTheScreenLog()
    {
        EntryFixture fixture;
        ServiceStep step(fixture);
        QVERIFY(step.screen);
        QVERIFY(step.screen->frame());
        // The poller holds a pointer to the delegate base, which may lie at another address than
        // the screen itself, so the screen is cast to that base before the two are compared.
        QCOMPARE(PollingManager::shared().delegate.get(), static_cast<VerificationStatusDelegate *>(step.screen));
        QCOMPARE(currentScreenId, QString("ProofCapturingViewController"));
        // The step header sits across the top, below nothing.
        StepperView *stepper = step.screen->frame()->stepper();
        QVERIFY(stepper);
        QCOMPARE(stepper->parentWidget(), step.screen.data());
        // The top inset is added to the content height, so the header also fills the area above
        // its content, up to the edge of the screen.
        QCOMPARE(stepper->height(), step.screen->safeAreaInsets().top() + StepperView::contentHeight);
    }

    // A polled status with a retry opens the retry step once; a second later, and later still,
    // nothing overtakes it with the same status.
    void aRetryStatusIsRoutedOnceAndNotOvertaken()
    {
        EntryFixture fixture;
        ServiceStep step(fixture);
        QVERIFY(step.screen);
        // The retry flag decides the way: the same declined status without it opens the decline
        // result, as the rows of the next test show.
        step.poll({ { "status", "verification.declined" }, { "has_retry", true },
            { "retry_services", QVariantList { "face" } } });
        fixture.advance(1.0);
        // The retry step is pushed with animation, so one transition is added to the second that
        // the routing takes.
        fixture.advance(ViewController::transitionDuration);
        QCOMPARE(step.topName(), QString("RetryServiceViewController"));
        // Pushing the retry step twice would leave the name on top unchanged, but the depth would
        // grow by one.
        const int depth = int(step.navigation->viewControllers().size());
        QCOMPARE(PollingManager::shared().isResultScreenShownToUser(), std::nullopt);

        fixture.advance(1.0);
        fixture.advance(5.0);
        QCOMPARE(step.topName(), QString("RetryServiceViewController"));
        QCOMPARE(int(step.navigation->viewControllers().size()), depth);
        QVERIFY(!step.navigation->presentedViewController());
    }

    void otherStatusesTakeTheirOwnWay_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("pushed");
        QTest::addColumn<QString>("presented");
        // A decline is pushed onto the stack and presents nothing. An acceptance leaves the step
        // on top and presents the result over it, so each row has to check both places.
        QTest::newRow("declined") << "verification.declined"
                                  << "DeclineResultViewController"
                                  << "";
        QTest::newRow("accepted") << "verification.accepted"
                                  << "ProofCapturingViewController"
                                  << "ResultViewController";
    }

    void otherStatusesTakeTheirOwnWay()
    {
        QFETCH(QString, status);
        QFETCH(QString, pushed);
        QFETCH(QString, presented);
        EntryFixture fixture;
        ServiceStep step(fixture);
        QVERIFY(step.screen);
        step.poll({ { "status", status } });
        fixture.advance(1.0);
        QCOMPARE(step.topName(), pushed); // neither is animated
        ViewController *shown = step.navigation->presentedViewController();
        QCOMPARE(shown ? shown->objectName() : QString(), presented);
        fixture.advance(3.0);
        QCOMPARE(step.topName(), pushed);
    }

    void consentIsPresentedWhileDueAndTouchesWait()
    {
        EntryFixture fixture;
        ServiceStep step(fixture, false);
        QVERIFY(step.screen);
        auto *consent = qobject_cast<UserConsentTakingViewController *>(step.navigation->presentedViewController());
        QVERIFY(consent);
        QVERIFY(!isUserInteractionEnabled(step.screen));
        // Called directly instead of through the consent screen; it is this call that lets the
        // step take touches again.
        step.screen->consentAccepted();
        QVERIFY(isUserInteractionEnabled(step.screen));
    }

    void aRetriedConnectionAsksForConsentAgain()
    {
        EntryFixture fixture;
        ServiceStep step(fixture);
        QVERIFY(step.screen);
        QVERIFY(!step.navigation->presentedViewController());
        // Consent was given when the step came up, so nothing is presented yet. Taking it back by
        // hand leaves the notification as the only cause of the consent screen that follows.
        isConsentGiven = false;
        NotificationCenter::defaultCenter().post(QLatin1String(InternetCheckingPopUpNotification));
        fixture.advance(0.1);
        QVERIFY(qobject_cast<UserConsentTakingViewController *>(step.navigation->presentedViewController()));
    }

    void aRightSwipeAsksToCancel()
    {
        EntryFixture fixture;
        ServiceStep step(fixture);
        QVERIFY(step.screen);
        step.screen->frame()->backSwipe()->fire();
        AlertController *alert = AlertController::topmost();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QString("Cancel Verification"));
        QVERIFY(alert->triggerAction("Confirm"));
        // Waits 2 s at most, in turns of 0.2 s, and ends with the first payload.
        for (int turn = 0; turn < 10 && step.payloads.isEmpty(); ++turn)
            fixture.advance(0.2);
        QCOMPARE(step.payloads.size(), 1);
        QCOMPARE(step.payloads.first().value("event"), QVariant("verification.cancelled"));
    }

    void theInternetAlertShowsOnceAndItsExitLeaves()
    {
        EntryFixture fixture;
        ServiceStep step(fixture);
        QVERIFY(step.screen);
        // Posted three times before any time passes, so repeats must neither replace the alert nor
        // stack another one on it.
        for (int post = 0; post < 3; ++post)
            NotificationCenter::defaultCenter().post(QLatin1String(InternetNotConnectedNotification));
        fixture.advance(0.1);
        AlertController *alert = step.screen->frame()->internetAlert();
        QVERIFY(alert);
        QCOMPARE(AlertController::topmost(), alert);
        QCOMPARE(alert->title(), QString("Slow or no internet connection found"));
        QVERIFY(!qobject_cast<AlertController *>(alert->presentedViewController()));
        QVERIFY(alert->triggerAction("Exit"));
        for (int turn = 0; turn < 10 && step.payloads.isEmpty(); ++turn)
            fixture.advance(0.2);
        QCOMPARE(step.payloads.size(), 1);
        // Leaving through this alert is reported as an error, while a confirmed cancel is reported
        // as cancelled.
        QCOMPARE(step.payloads.first().value("event"), QVariant("verification.error"));
    }

    void aCoveredStepRaisesNoAlertAndReactsAgainWhenBack()
    {
        EntryFixture fixture;
        ServiceStep step(fixture);
        QVERIFY(step.screen);
        auto *cover = new ViewController;
        // The step stays on the stack under the cover, so it is still alive when the notification
        // is posted and has to leave it unanswered.
        step.navigation->pushViewController(cover, false);
        fixture.advance(0.1);
        NotificationCenter::defaultCenter().post(QLatin1String(InternetNotConnectedNotification));
        fixture.advance(0.1);
        QVERIFY(!step.screen->frame()->internetAlert());
        QVERIFY(!AlertController::topmost());
        step.navigation->popViewController(false);
        fixture.advance(0.1);
        // The same notification now has to raise the alert, so whatever keeps a covered step quiet
        // must be undone when it appears again.
        NotificationCenter::defaultCenter().post(QLatin1String(InternetNotConnectedNotification));
        fixture.advance(0.1);
        QVERIFY(step.screen->frame()->internetAlert());
    }

    void theResultPlaceholderIsNoServiceStep()
    {
        EntryFixture fixture;
        // Built from a name alone, not for the current service, and so it has no frame.
        PlaceholderSceneViewController result("Result");
        QVERIFY(!result.frame());
        auto status = std::make_shared<VerificationStatusModel>();
        status->status = "verification.accepted";
        // Without a frame the status must not be acted on: the routing keeps no record of it,
        // although an accepted status would lead a real step to the result.
        result.didReceiveVerificationStatus(status);
        QVERIFY(!result.statusRouting().hasRouted(status));
    }
};

QTEST_MAIN(ServiceScreenTest)
#include "tst_servicescreen.moc"
