/*
 * Exercises how the kit moves between its screens: popping to a class, reading neighbours in the
 * stack, presenting over what is already shown, finding the top-most screen, going back to data
 * loading and cancelling. Stack builds a bare navigation stack from names, while RunningKit starts
 * a verification through the public entry and collects its payloads. Each test makes an
 * EntryFixture before any screen and moves time with its advance, so animations and delayed steps
 * run in chosen amounts. Several checks depend on what is true just before such an advance.
 */
#include "EntryFixture.h"

#include "NimbraPro/Nimbra.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/outcome/ResultViewController.h"
#include "support/PlaceholderSceneViewController.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

using namespace NimbraPro;

// ScreenA and ScreenB are unrelated and SubScreenA derives from ScreenA, so a search by class can
// be tried with an exact match, a miss and a derived match. Q_OBJECT gives each its own
// meta-object, which qobject_cast needs to tell them apart.
class ScreenA : public ViewController
{
    Q_OBJECT
};

class ScreenB : public ViewController
{
    Q_OBJECT
};

class SubScreenA : public ScreenA
{
    Q_OBJECT
};

namespace {

// The service step as a placeholder: these tests are about the service-screen frame, not the
// camera.
struct PlaceholderCaptureStep final : RoutingSceneBuilders
{
    // Registers its own address, so the object has to stay alive while routing may ask for a step.
    // The destructor takes it out again, which keeps the builder from reaching into a later test.
    PlaceholderCaptureStep() { RoutingSceneBuilders::install(this); }
    ~PlaceholderCaptureStep() override { RoutingSceneBuilders::install(nullptr); }
    ViewController *proofCapturing(
        NavigationController *, VerificationModeType, LanguageSelectionDelegate *delegate) override
    {
        return PlaceholderSceneViewController::forCurrentService(QStringLiteral("ProofCapturing"), QString(), delegate);
    }
};

// A navigation stack on screen in a kit window; `names` picks the class of each controller.
struct Stack
{
    // Takes the names bottom first and the class from the start of each name, then shows the stack
    // without animation. { "plain", "sub1", "b1" } gives a ViewController, a SubScreenA and a
    // ScreenB. Names such as "root" or "s0" match no prefix and give a plain ViewController.
    explicit Stack(const QStringList &names)
    {
        for (const QString &name : names) {
            ViewController *controller = name.startsWith("sub") ? new SubScreenA
                : name.startsWith('a')                          ? static_cast<ViewController *>(new ScreenA)
                : name.startsWith('b')                          ? new ScreenB
                                                                : new ViewController;
            controller->setObjectName(name);
            controllers << controller;
        }
        navigation = new NavigationController;
        navigation->setViewControllers(controllers, false);
        ViewController::presentFromHost(nullptr, navigation, false);
    }

    // Bottom to top, read from the live stack. The `controllers` list would not do, because it
    // keeps the screens as built and is not shortened by a pop.
    QStringList names() const
    {
        QStringList list;
        for (ViewController *controller : navigation->viewControllers())
            list << controller->objectName();
        return list;
    }

    QList<ViewController *> controllers;
    NavigationController *navigation = nullptr;
};

// Looks at direct children only, so a cover that lies deeper, on a view nested inside this one, is
// not counted.
int coverCount(QWidget *view)
{
    return int(view->findChildren<QWidget *>(NavigationManager::CoverViewName, Qt::FindDirectChildrenOnly).size());
}

// A verification started through the public entry, showing the data-loading screen.
struct RunningKit
{
    // The callback captures this object, so it must stay where it is while the verification can
    // still report. The stack is looked up only after the first 0.1 s, which gives the start time
    // to put it on screen.
    explicit RunningKit(EntryFixture &fixture)
    {
        nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt,
            [this](const QVariantMap &payload) { payloads.append(payload); });
        fixture.advance(0.1);
        navigation = Testing::kitNavigation();
    }

    QWidget host;
    Nimbra nimbra;
    QList<QVariantMap> payloads;
    // Turns null by itself when the stack is deleted, so a test can tell a missing stack from a
    // running kit.
    QPointer<NavigationController> navigation;
};

} // namespace

// The helpers that move between the kit's screens, and the placeholder screens' way out.
class NavigationTest : public QObject
{
    Q_OBJECT

private slots:
    void popToClass_data();
    void popToClass();
    void stackLookUps_data();
    void stackLookUps();
    void presentAfterDismissingAlert();
    void topMostViewController();
    void keyWindowPresenter();
    void returnToDataLoadingScreen();
    void returnWithoutKitDoesNothing();
    void placeholderCancelEndsTheVerification_data();
    void placeholderCancelEndsTheVerification();
    void placeholderCancelCanBeWithdrawn();
};

void NavigationTest::popToClass_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("stack");
    // The target is a short text because a template argument cannot come from a data row;
    // popToClass turns it into a type.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("to the root") << QStringList { "a-root", "b1", "plain" } << "A" << QStringList { "a-root" };
    // With no match the stack stays whole; there is no falling back to the root.
    QTest::newRow("class not on the stack") << QStringList { "plain", "b1" } << "A" << QStringList { "plain", "b1" };
    // The match nearest the top wins: a2 is found first, so only b2 goes. A search from the root
    // would stop at a1 and drop three screens.
    QTest::newRow("the upper of two") << QStringList { "plain", "a1", "b1", "a2", "b2" } << "A"
                                      << QStringList { "plain", "a1", "b1", "a2" };
    QTest::newRow("a subclass counts") << QStringList { "plain", "sub1", "b1" } << "A"
                                       << QStringList { "plain", "sub1" };
    QTest::newRow("already on top") << QStringList { "plain", "b1" } << "B" << QStringList { "plain", "b1" };
    // clang-format on
}

void NavigationTest::popToClass()
{
    QFETCH(QStringList, stack);
    QFETCH(QString, target);
    QFETCH(QStringList, expected);

    EntryFixture fixture;
    Stack screens(stack);
    if (target == "A")
        popToViewController<ScreenA>(screens.navigation, false);
    else
        popToViewController<ScreenB>(screens.navigation, false);
    QCOMPARE(screens.names(), expected);

    popToViewController<ScreenA>(nullptr, false); // no stack: nothing
}

void NavigationTest::stackLookUps_data()
{
    // clang-format off
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("topNonRoot");
    QTest::addColumn<QString>("belowTopNonRoot");
    QTest::addColumn<QString>("previous");

    // An empty name stands for a null result. Non-root means index 1 and up: with s0, s1 and s2
    // the top is s2 and the one below it s1, while with s0 and s1 nothing but the root lies under
    // the top. The previous screen may be the root, so that second row gives s0 for it.
    QTest::newRow("root only") << 1 << ""
                               << ""
                               << "";
    QTest::newRow("root and one") << 2 << "s1"
                                  << ""
                                  << "s0";
    QTest::newRow("root and two") << 3 << "s2"
                                  << "s1"
                                  << "s1";
    QTest::newRow("root and three") << 4 << "s3"
                                    << "s2"
                                    << "s2";
    // clang-format on
}

void NavigationTest::stackLookUps()
{
    QFETCH(int, size);
    QFETCH(QString, topNonRoot);
    QFETCH(QString, belowTopNonRoot);
    QFETCH(QString, previous);

    EntryFixture fixture;
    QStringList names;
    for (int index = 0; index < size; ++index)
        names << QStringLiteral("s%1").arg(index);
    Stack screens(names);
    // Null becomes an empty name, which cannot be mistaken for a screen, as those built here are
    // named s0 and up.
    auto name = [](ViewController *controller) { return controller ? controller->objectName() : QString(); };
    QCOMPARE(name(NimbraPro::topNonRootViewController(screens.navigation)), topNonRoot);
    QCOMPARE(name(NimbraPro::belowTopNonRootViewController(screens.navigation)), belowTopNonRoot);
    QCOMPARE(name(NimbraPro::previousViewController(screens.navigation)), previous);
    QVERIFY(!NimbraPro::topNonRootViewController(nullptr));
}

// The blocks before the last share one navigation controller, and each starts from what the one
// before left presented, so they cannot be reordered.
void NavigationTest::presentAfterDismissingAlert()
{
    EntryFixture fixture;
    Stack screens({ "root" });
    NavigationController *navigation = screens.navigation;

    // An alert in the way is dismissed without animation, then the new screen comes.
    auto *alert = new AlertController("Title", "Message");
    navigation->present(alert, true);
    // Guarded because the dismissed alert may already be deleted when it is checked; a null
    // pointer and a Disappeared alert both count as gone.
    QPointer<AlertController> alertGuard = alert;
    auto *first = new ViewController;
    NimbraPro::presentAfterDismissingAlert(navigation, first, true);
    QVERIFY(!alertGuard || alertGuard->appearanceState() == ViewController::AppearanceState::Disappeared);
    QCOMPARE(navigation->presentedViewController(), first);
    QCOMPARE(first->appearanceState(), ViewController::AppearanceState::Appearing); // animated as asked
    // Long enough for the animation to end, which takes the screen from Appearing to Appeared.
    fixture.advance(0.5);
    QCOMPARE(first->appearanceState(), ViewController::AppearanceState::Appeared);

    // Another kind of screen in the way stays, and the new one waits for it to go: nothing is
    // refused that the flow would wait for.
    QPointer<ViewController> second = new ViewController;
    NimbraPro::presentAfterDismissingAlert(navigation, second, false);
    QCOMPARE(navigation->presentedViewController(), first);
    QVERIFY(!second->presentingViewController());
    // The waiting screen takes its turn as soon as this one is gone, with no time advanced in
    // between.
    first->dismiss(false);
    QCOMPARE(navigation->presentedViewController(), second.data());
    QCOMPARE(second->appearanceState(), ViewController::AppearanceState::Appeared);

    // Nothing in the way: at once, without animation when asked so.
    second->dismiss(false);
    auto *third = new ViewController;
    NimbraPro::presentAfterDismissingAlert(navigation, third, false);
    QCOMPARE(third->appearanceState(), ViewController::AppearanceState::Appeared);

    // One that still waits when the kit goes goes with it.
    QPointer<ViewController> waiting = new ViewController;
    // The third screen is still presented, so this one has to wait and has no presenter yet.
    NimbraPro::presentAfterDismissingAlert(navigation, waiting, false);
    QVERIFY(!waiting->presentingViewController());
    navigation->presentingViewController()->dismiss(false);
    // deleteLater only posts an event, so it is sent here by hand. Two passes leave room for a
    // delete that the first one brings about.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!waiting);

    // No presenter: the screen is dropped.
    QPointer<ViewController> orphan = new ViewController;
    NimbraPro::presentAfterDismissingAlert(nullptr, orphan, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!orphan);
}

void NavigationTest::topMostViewController()
{
    EntryFixture fixture;
    QVERIFY(!NimbraPro::topMostViewController(nullptr));
    // A local object, as nothing takes it over. With nothing presented on it, it is its own
    // top-most screen.
    ViewController loose;
    QCOMPARE(NimbraPro::topMostViewController(&loose), &loose);

    Stack screens({ "root", "a1" });
    ViewController *window = ViewController::kitWindowRootViewController();
    // Starting from the window or from the navigation controller gives the same answer, because
    // the search goes on to the top screen of a stack instead of stopping at its container.
    QCOMPARE(NimbraPro::topMostViewController(window)->objectName(), QStringLiteral("a1"));
    QCOMPARE(NimbraPro::topMostViewController(screens.navigation)->objectName(), QStringLiteral("a1"));

    // Puts a second stack over the first and a sheet over that, so the search has to follow two
    // presentations in a row. Once the sheet is gone it ends at "inner", the top screen of the
    // second stack.
    auto *presented = new NavigationController(new ViewController);
    presented->viewControllers().first()->setObjectName("inner");
    screens.navigation->present(presented, false);
    auto *sheet = new ViewController;
    sheet->setObjectName("sheet");
    presented->present(sheet, false);
    QCOMPARE(NimbraPro::topMostViewController(window)->objectName(), QStringLiteral("sheet"));
    // A screen under the presentations leads to the same top.
    QCOMPARE(NimbraPro::topMostViewController(screens.controllers.first())->objectName(), QStringLiteral("sheet"));
    sheet->dismiss(false);
    QCOMPARE(NimbraPro::topMostViewController(window)->objectName(), QStringLiteral("inner"));
}

void NavigationTest::keyWindowPresenter()
{
    EntryFixture fixture;
    // Before the stack is shown, the answer may depend on the windows around, so null, a hidden
    // widget and a window are all accepted.
    QVERIFY(!NimbraPro::keyWindowPresenter() || !NimbraPro::keyWindowPresenter()->isVisible()
        || NimbraPro::keyWindowPresenter()->isWindow());
    Stack screens({ "root", "a1" });
    QWidget *presenter = NimbraPro::keyWindowPresenter();
    QVERIFY(presenter);
    // The kit's own window leads to its top-most screen.
    if (qobject_cast<ViewController *>(presenter))
        QCOMPARE(presenter->objectName(), QStringLiteral("a1"));
}

void NavigationTest::returnToDataLoadingScreen()
{
    EntryFixture fixture;
    RunningKit kit(fixture);
    QVERIFY(kit.navigation);
    auto *first = new ScreenA;
    auto *second = new ScreenB;
    kit.navigation->pushViewController(first, false);
    kit.navigation->pushViewController(second, false);
    // The return covers the screen held in this global at once and the top-most one later. It is
    // set to the lower of the two so that the two covers can be told apart.
    currentViewController = first;

    NavigationManager::shared().returnToDataLoadingScreen();
    QCOMPARE(coverCount(first), 1); // at once, so the screens being left do not flash
    QCOMPARE(coverCount(second), 0);
    QCOMPARE(first->findChild<QWidget *>(NavigationManager::CoverViewName)->geometry(), first->rect());

    // At 15 ms all three screens, data loading and the two pushed ones, are still there and the
    // second has no cover. At 25 ms it has one, so its delay ends between the two checks, and the
    // pop that follows happens under covers.
    fixture.advance(0.015);
    QCOMPARE(kit.navigation->viewControllers().size(), 3);
    QCOMPARE(coverCount(second), 0);
    fixture.advance(0.01);
    QCOMPARE(coverCount(second), 1);
    fixture.advance(0.5); // the pop is animated
    QCOMPARE(kit.navigation->viewControllers().size(), 1);
    QVERIFY(qobject_cast<DataLoadingScreenViewController *>(kit.navigation->topViewController()));
    QVERIFY(kit.payloads.isEmpty()); // the verification was not finished: the kit stays
}

void NavigationTest::returnWithoutKitDoesNothing()
{
    EntryFixture fixture;
    // Process-wide, so an earlier test may have left a screen in it. With the global empty and no
    // screen shown there is nothing to cover, and the call only has to come back.
    currentViewController.clear();
    NavigationManager::shared().returnToDataLoadingScreen();
    fixture.advance(0.1);

    // A top-most screen that is no part of a stack is covered and left where it is.
    auto *alone = new ViewController;
    ViewController::presentFromHost(nullptr, alone, false);
    NavigationManager::shared().returnToDataLoadingScreen();
    fixture.advance(0.1);
    QCOMPARE(coverCount(alone), 1);
    QCOMPARE(ViewController::kitWindowRootViewController()->presentedViewController(), alone);
}

void NavigationTest::placeholderCancelEndsTheVerification_data()
{
    // clang-format off
    QTest::addColumn<bool>("presented");
    // A cancel can start from a step on the stack or from a result presented over it; both have to
    // end in the same single payload.
    QTest::newRow("pushed step") << false;
    QTest::newRow("presented result") << true;
    // clang-format on
}

void NavigationTest::placeholderCancelEndsTheVerification()
{
    QFETCH(bool, presented);

    EntryFixture fixture;
    RunningKit kit(fixture);
    // Has to be installed before the routing below asks for the step. Declared after the kit, it
    // is also removed before the kit is destroyed.
    PlaceholderCaptureStep placeholderStep;
    QVERIFY(kit.navigation);
    PlaceholderSceneViewController *placeholder = nullptr;
    ResultViewController *result = nullptr;
    if (presented) {
        // The end of the flow presents the result over the stack.
        auto face = std::make_shared<ServiceModel>();
        face->key = "face";
        face->service = ServiceType::face;
        // The list holds one service and that one is current, so going on to the next finds none
        // left and presents the result.
        ServicesConfiguration::shared().allServices = { face };
        ServicesConfiguration::shared().currentService = face;
        NextServiceRouting(RoutingCaller::OCRDataInput, kit.navigation).goToNextService();
        result = qobject_cast<ResultViewController *>(kit.navigation->presentedViewController());
    } else {
        auto face = std::make_shared<ServiceModel>();
        face->key = "face";
        face->service = ServiceType::face;
        face->isOnline = true;
        ServicesConfiguration::shared().allServices = { face };
        ServicesConfiguration::shared().currentService = face;
        // Opens the step of the current service itself, through the installed builder, where the
        // branch above goes on to what comes after it.
        NextServiceRouting(RoutingCaller::DataLoading, kit.navigation).routeToCurrentService();
        placeholder = qobject_cast<PlaceholderSceneViewController *>(kit.navigation->topViewController());
    }
    if (presented) {
        // The result screen cancels with a right swipe while it waits.
        QVERIFY(result);
        result->swipeLeftToRight()->fire();
    } else {
        QVERIFY(placeholder);
        QCOMPARE(placeholder->sceneName(), QStringLiteral("ProofCapturing"));
        placeholder->cancelButton()->click();
    }
    AlertController *alert = AlertController::topmost();
    QVERIFY(alert);
    QCOMPARE(alert->title(), QStringLiteral("Cancel Verification"));
    QVERIFY(alert->triggerAction("Confirm"));
    // The payload arrives with a delay, so time moves in steps of 0.2 s, 2 s at most, and stops as
    // soon as one is there.
    for (int step = 0; step < 10 && kit.payloads.isEmpty(); ++step)
        fixture.advance(0.2);

    QCOMPARE(kit.payloads.size(), 1);
    QCOMPARE(kit.payloads.first().value("event"), QVariant("verification.cancelled"));
    QCOMPARE(kit.payloads.first().value("message"), QVariant("User has canceled verification."));
    QCOMPARE(kit.payloads.first().value("reference"), QVariant("ref-1"));
    // Gives the kit time to take its window down, and would let a second payload show up if one
    // were still on its way.
    fixture.advance(1.0);
    QVERIFY(!ViewController::kitWindowRootViewController());
    QCOMPARE(kit.payloads.size(), 1);
}

void NavigationTest::placeholderCancelCanBeWithdrawn()
{
    EntryFixture fixture;
    RunningKit kit(fixture);
    // Pushed by hand instead of routed, so neither a current service nor an installed builder is
    // needed.
    auto *placeholder = new PlaceholderSceneViewController("EDDService");
    kit.navigation->pushViewController(placeholder, false);
    QCOMPARE(placeholder->findChild<QLabel *>("titleLabel")->text(), QStringLiteral("EDDService"));

    placeholder->cancelButton()->click();
    // This action withdraws the question, not the verification; "Confirm" is the one that ends it.
    // The second that follows would be enough for a payload to appear.
    QVERIFY(AlertController::topmost()->triggerAction("Cancel"));
    fixture.advance(1.0);
    QVERIFY(!isVerificationFinished);
    QCOMPARE(kit.navigation->topViewController(), placeholder);
    QVERIFY(kit.payloads.isEmpty());
}

QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
