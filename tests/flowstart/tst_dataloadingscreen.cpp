/*
 * Runs the kit's loading screen against simulated service endpoints, from the builder call to the
 * payload handed to the host, with time driven by a virtual clock. A case first sets the app
 * settings and scripts the replies, then calls startKit, because the start itself sends the first
 * request. It then waits for the first step, an alert or the closing of the kit, and compares the
 * recorded completions with the requests the endpoints received. Much of the state is global
 * (encryptedId, storedRequestObject, the shared managers), so init and cleanup bracket each case,
 * and a second start within one case has to go through prepareStart.
 */
#include "FlowFixture.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/IdleInhibitor.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewModelImpl.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/uikit/LoaderView.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QJsonArray>
#include <QLabel>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;
using LoadingFailure = Sim::FlowScenarios::Failure;

class DataLoadingScreenTest : public QObject
{
    Q_OBJECT

private:
    FlowFixture fixture;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<TemporaryDefaults> defaults;
    // The list is shared so that a callback still held by an earlier kit keeps writing to the list
    // it was given, even after this field points to a new one. The second-start case depends on
    // that to tell the two kits' completions apart.
    std::shared_ptr<QList<QVariantMap>> completions;
    // Becomes null by itself when the screen is deleted, so navigation() can be polled while the
    // kit is closing.
    QPointer<DataLoadingScreenViewController> screen;

    // Captures a copy of the shared pointer, not this, so the list to write to is fixed when the
    // callback is made. Replacing completions must therefore happen before startKit.
    std::function<void(const QVariantMap &)> recordingCompletion()
    {
        return [completions = completions](const QVariantMap &payload) { completions->append(payload); };
    }

    void startKit(QWidget *host = nullptr)
    {
        // Without a host the builder gets a null widget, which most cases use because they do not
        // look at how the kit is presented.
        screen = DataLoadingScreenBuilder::build(host, recordingCompletion());
        QVERIFY(screen);
    }

    // Null once the screen is gone; wait conditions test for that before they look at the stack.
    NavigationController *navigation() const { return screen ? screen->navigationController() : nullptr; }

    // Waits until the set-up is stored and the first step pushed over the loading screen.
    void waitForFirstStep()
    {
        // Two controllers on the stack are the loading screen at the bottom and the first step
        // above it. A case that needs the loading screen itself in front then pops to the root.
        QVERIFY(waitUntil([this] { return navigation() && navigation()->viewControllers().size() == 2; }));
    }

    // Taps an action of the alert on top, once it has come on screen, and lets it go away.
    void tapAlert(const QString &title)
    {
        // Alerts come and go on the virtual clock, so nothing is on top until time is moved. The
        // second advance lets the alert leave before the caller checks what its action did.
        clock->advance(0.5);
        AlertController *alert = AlertController::topmost();
        QVERIFY(alert);
        // triggerAction reports whether the title was on offer; on failure the message lists the
        // titles that were.
        QVERIFY2(alert->triggerAction(title), qPrintable(alert->actionTitles().join(", ")));
        clock->advance(0.5);
    }

    // Finds the label by its tag among all labels of the loader's background view. The result is
    // null once the client loader has replaced the native one, which one case checks for. The
    // screen must still exist when this is called.
    QLabel *loaderLabel() const
    {
        for (QLabel *label : screen->loaderBackView->findChildren<QLabel *>()) {
            if (viewTag(label) == DataLoadingScreenViewController::LoaderLabelTag)
                return label;
        }
        return nullptr;
    }

    // Asks whether the kit window still has a root controller. Closing is not immediate, so
    // callers poll this through waitUntil instead of testing it once.
    bool kitClosed() const { return ViewController::kitWindowRootViewController() == nullptr; }

    // Picks the consent requests that carry status "0", in the order they are listed. The status
    // has to be a JSON string: toString() gives an empty string for a number, so a numeric 0 would
    // not be counted.
    QList<QJsonObject> cancellations() const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &body : fixture.bodies(Endpoint::UserConsent)) {
            if (body.value("consent_status").toString() == "0")
                found.append(body);
        }
        return found;
    }

    // What the host's call sets before a new start: its settings and request, as the public entry does.
    void prepareStart(const QVariantMap &configs = {})
    {
        applyAppSettings(configs);
        // With no id known, the start has to ask the service to create a verification first; a
        // leftover id would send it straight to the set-up of the old one.
        encryptedId.clear();
        requestReference = QLatin1String(FlowFixture::HostReference);
        storedRequestObject
            = { { "reference", QLatin1String(FlowFixture::HostReference) }, { "face", QVariantMap {} } };
    }

private slots:
    // Qt Test runs none of the cases when this one fails, so a fixture that could not start is
    // reported once with its own error text.
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init()
    {
        clock = std::make_unique<VirtualClock>();
        // Renewed for every case and data row: the retry case sets RetryClickedKey, while the exit
        // case expects it to be false.
        defaults = std::make_unique<TemporaryDefaults>();
        fixture.setUp();
        QVERIFY2(fixture.setupLoaded, qPrintable(fixture.setupError));
        // These cases are about the loading screen: the first step does not ask for consent.
        QJsonObject data = Sim::FlowScenarios::realisticSetup();
        // value() and toArray() return copies, so the changed array has to be put back into data
        // before the endpoints get it.
        QJsonArray settings = data.value("settings").toArray();
        settings.append("REMOVE_CONSENT_SCREEN_SDK");
        data.insert("settings", settings);
        fixture.endpoints->setSetup(data);
        completions = std::make_shared<QList<QVariantMap>>();
    }

    // Qt Test calls this after a failed case too. The windows are closed first, while the clock
    // and the defaults that their code may still use exist; those two then go in the reverse order
    // of their creation.
    void cleanup()
    {
        closeKitWindows();
        defaults.reset();
        clock.reset();
    }

    void theKitIsPresentedFullScreenFromTheHost()
    {
        QWidget host;
        startKit(&host);
        NavigationController *kit = navigation();
        QVERIFY(kit);
        // Right after the build the loading screen is alone on the stack; the first step can only
        // follow once the set-up has arrived.
        QCOMPARE(kit->viewControllers(), QList<ViewController *> { screen.data() });
        QVERIFY(kit->isNavigationBarHidden());
        QCOMPARE(kit->modalPresentationStyle(), ViewController::ModalPresentationStyle::FullScreen);
        // For a plain widget as host, the controller presenting the kit is the root of the kit's
        // own window. Compare the next case, where a host controller presents it.
        QCOMPARE(ViewController::kitWindowRootViewController(), kit->presentingViewController());
        QCOMPARE(dataLoadingViewController.data(), screen.data());
        QVERIFY(kitScreenWidth > 0);
        QCOMPARE(currentScreenId, QString("DataLoadingScreenViewController"));

        // A second kit for the same host is refused and starts nothing.
        auto second = std::make_shared<int>(0);
        QVERIFY(!DataLoadingScreenBuilder::build(&host, [second](const QVariantMap &) { ++*second; }));
        // Waiting for the first step before counting gives a wrongly started second kit time to
        // send its creation request, which would make the count below 2.
        waitForFirstStep();
        QCOMPARE(fixture.endpoints->requests(Endpoint::ApiRoot).size(), 1);
        QCOMPARE(*second, 0);
    }

    // The host passed here is a screen inside a navigation controller that is already on show. The
    // kit has to be presented by that outer navigation controller, not by the screen it was given.
    void aHostControllerPresentsTheKit()
    {
        auto *hostNavigation = new NavigationController(new ViewController);
        QVERIFY(ViewController::presentFromHost(nullptr, hostNavigation, false));
        ViewController *hostScreen = hostNavigation->topViewController();
        startKit(hostScreen);
        QCOMPARE(hostNavigation->presentedViewController(), navigation());
        waitForFirstStep();
    }

    void theLoaderAndItsText()
    {
        applyAppSettings({ { "loader_color", "#00AA00" }, { "loading_text", "One moment" } });
        // A creation request that is never answered keeps the start waiting, so the loader stays
        // in front and can be examined.
        fixture.endpoints->script(Endpoint::ApiRoot, Sim::Reply::never());
        startKit();
        clock->runDue();
        auto *loader = screen->loaderBackView->findChild<LoaderView *>("loaderView");
        QVERIFY(loader);
        QCOMPARE(viewTag(loader), DataLoadingScreenViewController::LoaderViewTag);
        QCOMPARE(viewTag(screen->loaderBackView), DataLoadingScreenViewController::LoaderBackViewTag);
        QCOMPARE(loader->color(), QColor("#00AA00"));
        QVERIFY(loaderLabel());
        QCOMPARE(loaderLabel()->text(), QString("One moment"));
        // The image view and the cover view exist from the start and stay hidden while the native
        // loader is in use.
        QVERIFY(screen->loaderGifImageView->isHidden());
        QVERIFY(screen->viewOnIt->isHidden());
        // It animates on the scheduler.
        QVERIFY(loader->isAnimating());
        const double before = loader->animationTime();
        clock->advance(1);
        QVERIFY(loader->animationTime() > before);
    }

    void anUnreadableLoaderColourFallsBack()
    {
        // The text begins with a valid colour name, so reading only its front would give red.
        // Expecting #EF5350 shows that the whole value is judged, and the label shows its default
        // because no loading_text is set.
        applyAppSettings({ { "loader_color", "red\" onload=\"x" } });
        fixture.endpoints->script(Endpoint::ApiRoot, Sim::Reply::never());
        startKit();
        clock->runDue();
        auto *loader = screen->loaderBackView->findChild<LoaderView *>("loaderView");
        QVERIFY(loader);
        QCOMPARE(loader->color(), QColor("#EF5350"));
        QCOMPARE(loaderLabel()->text(), QString("Loading please wait..."));
    }

    void theSetupShowsItsIdAndPhrases()
    {
        startKit();
        waitForFirstStep();
        // The id comes from the reply to the creation request, so the label can be compared only
        // after the first step is up.
        QCOMPARE(screen->secretKeyLabel->text(), QString(Sim::FlowScenarios::EncryptedId));
        // Back on the loading screen, the label shows the set-up's phrase.
        navigation()->popToRootViewController(false);
        QCOMPARE(loaderLabel()->text(), QString("Getting your verification ready…"));
    }

    void theClientLoaderReplacesTheNativeOne()
    {
        // setSetup replaces the data stored by init, so the setting that removes the consent
        // screen has to be listed again here.
        QJsonObject data = Sim::FlowScenarios::realisticSetup();
        data.insert("settings", QJsonArray { "AL_TOVEL_UI_CHANGES_SDK", "REMOVE_CONSENT_SCREEN_SDK" });
        fixture.endpoints->setSetup(data);
        startKit();
        clock->runDue();
        // Until the set-up arrives the kit cannot know about the client loader, so it begins with
        // the native label. The swap shows only on the way back to the loading screen.
        QVERIFY(loaderLabel());
        waitForFirstStep();
        QVERIFY(isClientUIEnabled);
        navigation()->popToRootViewController(false);
        clock->runDue();
        // The native label and loader must be gone altogether, not just hidden, since both lookups
        // search the whole tree below the background view.
        QVERIFY(!loaderLabel());
        QVERIFY(!screen->loaderBackView->findChild<LoaderView *>("loaderView"));
        QVERIFY(!screen->loaderGifImageView->isHidden());
        QVERIFY(!screen->pleaseWaitLabelForCustom->isHidden());
        QCOMPARE(screen->pleaseWaitLabelForCustom->text(), QString("Getting your verification ready…"));
    }

    void aConfirmedSwipeCancelsOnce()
    {
        startKit();
        waitForFirstStep();
        navigation()->popToRootViewController(false);
        // Popping to the root first matters: the recogniser belongs to the loading screen, and the
        // swipe is meant for the moment when that screen is in front.
        auto *swipe = screen->findChild<SwipeGestureRecognizer *>();
        QVERIFY(swipe);
        swipe->fire();
        tapAlert("Cancel"); // the other button does nothing
        QVERIFY(completions->isEmpty());
        QVERIFY(!kitClosed());

        // The same recogniser has to work again after a declined alert, so declining may not leave
        // the screen in a state that ignores the next swipe.
        swipe->fire();
        tapAlert("Confirm");
        QVERIFY(waitUntil([this] { return kitClosed(); }));
        QCOMPARE(*completions, QList<QVariantMap> { cancelledPayload() });
        // The cancel request travels separately from the hand-over to the host, so it may arrive
        // after the kit has closed and has to be waited for.
        QVERIFY(waitUntil([this] { return !cancellations().isEmpty(); }));
        QCOMPARE(cancellations().first(),
            QJsonObject({ { "request_id", Sim::FlowScenarios::EncryptedId }, { "consent_status", "0" },
                { "source", "user" } }));
        // The teardown ran before the hand-over.
        QVERIFY(PhraseManager::shared().phrasesArray.empty());
        QVERIFY(storedRequestObject.isEmpty());
        // Five more seconds would bring out a second completion that was still scheduled.
        clock->advance(5);
        QCOMPARE(completions->size(), 1);
    }

    void aClientBuildIgnoresTheSwipe()
    {
        applyAppSettings({ { "dravenk_global", true } });
        startKit();
        waitForFirstStep();
        navigation()->popToRootViewController(false);
        screen->findChild<SwipeGestureRecognizer *>()->fire();
        // The same half second that tapAlert grants an alert to appear, so finding none afterwards
        // means none was raised.
        clock->advance(0.5);
        QVERIFY(!AlertController::topmost());
    }

    void theInternetExitHandsOverWithoutCancelling()
    {
        fixture.endpoints->script(Endpoint::ApiRoot, Sim::Reply::never());
        startKit();
        clock->runDue();
        // Posts the notification by hand while the creation request is still open, so the alert
        // comes up during the start.
        NotificationCenter::defaultCenter().post(QLatin1String(InternetNotConnectedNotification));
        tapAlert("Exit");
        QVERIFY(waitUntil([this] { return kitClosed(); }));
        QCOMPARE(*completions,
            QList<QVariantMap>({ { { "event", "verification.error" }, { "message", "No internat connection" },
                { "reference", QLatin1String(FlowFixture::HostReference) } } }));
        QVERIFY(!UserDefaults::standard().boolValue(QLatin1String(RetryClickedKey)));
        QVERIFY(storedRequestObject.isEmpty());
        // A request that should not be sent cannot be waited for, so the case lets the traffic
        // settle before it checks that no cancel went out.
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QVERIFY(cancellations().isEmpty());
    }

    void theInternetRetryRestartsBehindTheFirstStep()
    {
        startKit();
        waitForFirstStep();
        // Raises the alert directly instead of through the notification, with the first step lying
        // above the loading screen.
        screen->presentGeneralAlertInternetIssue();
        tapAlert("Retry");
        QVERIFY(UserDefaults::standard().boolValue(QLatin1String(RetryClickedKey)));
        // The loading screen is just below the top, so the set-up is fetched again.
        QVERIFY(waitUntil([this] { return fixture.endpoints->requests(Endpoint::VerificationData).size() == 2; }));
        QVERIFY(completions->isEmpty());
    }

    void repliesThatEndTheKit_data()
    {
        QTest::addColumn<LoadingFailure>("failure");
        QTest::addColumn<QVariantMap>("payload");
        // Says whether the service must receive a cancel: true expects exactly one consent request
        // with status "0", false expects none.
        QTest::addColumn<bool>("cancels");

        QTest::newRow("invalid request") << LoadingFailure::SetupInvalidRequest
                                         << QVariantMap { { "event", "request.invalid" },
                                                { "message", Sim::FlowScenarios::invalidRequestMessage() } }
                                         << true;
        // No set-up and no reason for the host: the service failed, which is no cancel.
        QTest::newRow("error without a message") << LoadingFailure::SetupErrorWithoutData
                                                 << QVariantMap { { "event", "verification.error" },
                                                        { "message", Sim::FlowScenarios::invalidRequestMessage() },
                                                        { "reference", QLatin1String(FlowFixture::HostReference) } }
                                                 << true;
        // Nothing to ask of the user: no step would take them off the loader. The set-up named
        // the verification's reference.
        QTest::newRow("set-up without steps")
            << LoadingFailure::SetupWithoutSteps
            << QVariantMap { { "event", "verification.error" }, { "message", "Something went wrong, Please try again" },
                   { "reference", "flow-start-reference" } }
            << true;
        // No set-up was read, so the payload falls back to the host's own reference. The row above
        // had one and carries the reference it named.
        QTest::newRow("set-up never arrived")
            << LoadingFailure::SetupDropped
            << QVariantMap { { "event", "verification.error" }, { "message", "Something went wrong, Please try again" },
                   { "reference", QLatin1String(FlowFixture::HostReference) } }
            << true;
    }

    void repliesThatEndTheKit()
    {
        QFETCH(LoadingFailure, failure);
        QFETCH(QVariantMap, payload);
        QFETCH(bool, cancels);
        Sim::FlowScenarios::script(*fixture.endpoints, failure);
        startKit();
        QVERIFY(waitUntil([this] { return !fixture.endpoints->requests(Endpoint::VerificationData).isEmpty(); }));
        // The reply has to be fully handled before the clock moves, or the delay measured below
        // would start too late.
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        // Pins the pause before the hand-over: at 0.9 seconds nothing has been reported, and 0.2
        // more, 1.1 in all, is enough to close the kit with one payload.
        clock->advance(0.9);
        QVERIFY(completions->isEmpty());
        clock->advance(0.2);
        QVERIFY(waitUntil([this] { return kitClosed(); }));
        QCOMPARE(*completions, QList<QVariantMap> { payload });
        QVERIFY(waitUntil([&] { return cancellations().size() == (cancels ? 1 : 0); }));
    }

    void aStuckStartTellsTheUserThenEndsAsAnError_data()
    {
        QTest::addColumn<LoadingFailure>("failure");
        QTest::addColumn<QString>("reference"); // the host's, or the one the set-up named
        QTest::addColumn<bool>("created"); // the service named the verification: it is cancelled
        QTest::newRow("creation without event") << LoadingFailure::CreationWithoutEvent << "host-reference-1" << false;
        QTest::newRow("set-up without countries") << LoadingFailure::SetupIncomplete << "flow-start-reference" << true;
    }

    // No usable reply leaves nothing to go on from the loader: once the person has read the
    // alert, the host hears of an error with its reference, never of a cancel. The service is
    // asked to cancel only a verification it created.
    void aStuckStartTellsTheUserThenEndsAsAnError()
    {
        QFETCH(LoadingFailure, failure);
        QFETCH(QString, reference);
        QFETCH(bool, created);
        // An empty id makes the start go through the creation request, which is the reply the
        // first row scripts.
        encryptedId.clear();
        Sim::FlowScenarios::script(*fixture.endpoints, failure);
        startKit();
        QVERIFY(waitUntil([] { return AlertController::topmost() != nullptr; }));
        AlertController *alert = AlertController::topmost();
        QCOMPARE(alert->attributedTitle()->text, QString("Error"));
        QCOMPARE(alert->message(), QString("Something went wrong, please try again."));
        // The person has to be able to dismiss the alert, so the screen must accept input again by
        // the time it shows.
        QVERIFY(screen->isUserInteractionEnabled());
        QVERIFY(completions->isEmpty());
        tapAlert("OK");
        QVERIFY(waitUntil([this] { return kitClosed(); }));
        QCOMPARE(completions->size(), 1);
        QCOMPARE(completions->first().value("event").toString(), QString("verification.error"));
        QCOMPARE(completions->first().value("reference").toString(), reference);
        // An expected cancel is polled for; an unwanted one can only be ruled out after the
        // traffic has gone quiet.
        if (created) {
            QVERIFY(waitUntil([this] { return cancellations().size() == 1; }));
            QCOMPARE(cancellations().first().value("request_id").toString(), QString(Sim::FlowScenarios::EncryptedId));
        } else {
            QVERIFY(NimbraPro::Testing::waitForQuiet());
            QVERIFY(cancellations().isEmpty());
        }
    }

    void anUnusableReplyOverTheNoInternetAlertLeadsOut_data()
    {
        QTest::addColumn<bool>("dravenk"); // the no-internet alert offers Retry alone
        QTest::newRow("exit offered") << false;
        QTest::newRow("dravenk_global") << true;
    }

    // Offline first, then a creation reply the kit cannot use: the "Something went wrong" alert
    // takes the no-internet alert's place, and its OK ends the kit as an error. The service
    // named no verification: none is cancelled.
    void anUnusableReplyOverTheNoInternetAlertLeadsOut()
    {
        QFETCH(bool, dravenk);
        prepareStart(QVariantMap { { "dravenk_global", dravenk } });
        Sim::Reply unusable
            = Sim::Reply::json(200, QJsonDocument(QJsonObject { { "error", false }, { "message", "Received" } }));
        // The delay leaves room for the no-internet alert to come up before this reply arrives;
        // without it the alert to be replaced might not be there yet.
        unusable.delayMs = 400;
        fixture.endpoints->script(Endpoint::ApiRoot, unusable);
        startKit();
        clock->runDue();
        NotificationCenter::defaultCenter().post(QLatin1String(InternetNotConnectedNotification));
        clock->advance(0.2);
        // The replaced alert may be deleted while the case still refers to it. The check further
        // down therefore accepts both a null pointer and an alert that is no longer visible.
        QPointer<AlertController> offline = AlertController::topmost();
        QVERIFY(offline);
        QCOMPARE(offline->actionTitles().contains("Exit"), !dravenk);
        QVERIFY(completions->isEmpty());

        // Both alerts can be the topmost one, so the new alert is recognised by its message and
        // not merely by being there.
        const auto failed = [] {
            AlertController *alert = AlertController::topmost();
            return alert && alert->message() == QLatin1String("Something went wrong, please try again.");
        };
        QVERIFY(waitUntil([&] {
            // Runs what is due on the virtual clock at each poll, so an alert scheduled by the
            // reply is seen by the same poll.
            clock->runDue();
            return failed();
        }));
        clock->advance(0.5);
        QVERIFY(!offline || !offline->isVisible());
        tapAlert("OK");
        QVERIFY(waitUntil([this] { return kitClosed(); }));
        QCOMPARE(completions->size(), 1);
        QCOMPARE(completions->first().value("event").toString(), QString("verification.error"));
        QCOMPARE(completions->first().value("reference").toString(), QLatin1String(FlowFixture::HostReference));
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QVERIFY(cancellations().isEmpty());
    }

    void aFinishedVerificationEndsTheKitOnReturn()
    {
        startKit();
        waitForFirstStep();
        CompletionConfiguration::shared().completionDictionaryData
            = { { "event", "verification.accepted" }, { "message", "done" }, { "reference", "flow-start-reference" } };
        // The flag and the payload must both be set before the pop, because the loading screen
        // acts on them when it comes back to the front.
        isVerificationFinished = true;
        navigation()->popToRootViewController(false);
        // The cover shows at once on return, before the kit has finished closing.
        QVERIFY(!screen->viewOnIt->isHidden());
        QVERIFY(waitUntil([this] { return kitClosed(); }));
        QCOMPARE(completions->size(), 1);
        QCOMPARE(completions->first().value("event").toString(), QString("verification.accepted"));
        QCOMPARE(encryptedId, QString());
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        // The verification was completed, so closing the kit must not send a cancel for it.
        QVERIFY(cancellations().isEmpty());
    }

    void aRefetchStartsAgainWithConsentGiven()
    {
        startKit();
        waitForFirstStep();
        screen->refetchVerificationDetails = true;
        navigation()->popToRootViewController(false);
        // The flag is used up by the return; if it stayed set, each later return would fetch the
        // set-up again.
        QVERIFY(!screen->refetchVerificationDetails);
        QVERIFY(isConsentGiven);
        QVERIFY(waitUntil([this] { return fixture.endpoints->requests(Endpoint::VerificationData).size() == 2; }));
        QCOMPARE(fixture.endpoints->requests(Endpoint::ApiRoot).size(), 1); // the id is known now
        // The cancel payload kept ready for an early exit now carries the reference named by the
        // set-up. The second-start case shows that a fresh start begins with the plain one.
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, cancelledPayload("flow-start-reference"));
    }

    void aLanguageChoiceFetchesTheSetupAgain()
    {
        startKit();
        waitForFirstStep();
        auto *viewModel = dynamic_cast<DataLoadingScreenViewModelImpl *>(screen->viewModel.get());
        QVERIFY(viewModel);
        // The scene that opened the language list stores the choice first.
        selectedLanguage = supportedLanguages.at(1);
        languageCode = selectedLanguage->isoCode;
        viewModel->languageSelected(selectedLanguage);
        // The old services are dropped inside the call, before the new set-up arrives, so steps of
        // the former language cannot remain beside the new ones.
        QVERIFY(ServicesConfiguration::shared().allServices.empty());
        QVERIFY(waitUntil([this] { return fixture.endpoints->requests(Endpoint::VerificationData).size() == 2; }));
        QCOMPARE(fixture.endpoints->requests(Endpoint::VerificationData).last().target,
            QByteArray("/api/v2/verify/data/enc-flow-0001/ar?version=sdk"));
        // The first step of the new set-up is pushed on top of the old one: loading screen, former
        // step and new step make three.
        QVERIFY(waitUntil([this] { return navigation()->viewControllers().size() == 3; }));
        QCOMPARE(ServicesConfiguration::shared().allServices.size(), size_t(4));
    }

    void lifecycleEventsAreRecorded()
    {
        FakeAppLifecycle lifecycle;
        // Installed before the start, so the kit attaches its handlers to the fake. Declared after
        // the fake, it is destroyed first and the fake is never left installed after its end.
        ScopedInstall<AppLifecycle> installLifecycle(&lifecycle);
        startKit();
        clock->runDue();
        // Empties the list after the start has settled, so the count of two below covers only the
        // background and foreground events.
        BehaviouralManager::shared().eventObjectsArray = {};
        lifecycle.fireDidEnterBackground();
        lifecycle.fireWillEnterForeground();
        const QJsonArray events = BehaviouralManager::shared().eventObjectsArray;
        QCOMPARE(events.size(), 2);
        QVERIFY(QJsonDocument(events).toJson().contains("on_pause"));
        QVERIFY(QJsonDocument(events).toJson().contains("on_resume"));
    }

    void theScreenStaysAwakeWhileTheLoaderShows()
    {
        FakeIdleInhibitor inhibitor;
        ScopedInstall<IdleInhibitor> installInhibitor(&inhibitor);
        startKit();
        QVERIFY(inhibitor.isIdleTimerDisabled());
        // One inhibit here and one release after the close: the pair must balance, however many
        // steps were shown in between.
        QCOMPARE(inhibitor.inhibitCount, 1);
        waitForFirstStep();
        QVERIFY(inhibitor.isIdleTimerDisabled()); // the kit still runs above the loader
        screen->runSelfDismissSequence();
        QVERIFY(waitUntil([this] { return kitClosed(); }));
        QVERIFY(!inhibitor.isIdleTimerDisabled());
        QCOMPARE(inhibitor.releaseCount, 1);
    }

    void aFinishedVerificationLetsTheScreenLockOnReturn()
    {
        FakeIdleInhibitor inhibitor;
        ScopedInstall<IdleInhibitor> installInhibitor(&inhibitor);
        startKit();
        waitForFirstStep();
        // Here the lock has to be released because the verification is finished; the case does not
        // wait for the kit to close.
        isVerificationFinished = true;
        navigation()->popToRootViewController(false);
        QVERIFY(waitUntil([&inhibitor] { return !inhibitor.isIdleTimerDisabled(); }));
    }

    void aSecondStartAfterTeardownStartsClean()
    {
        startKit();
        waitForFirstStep();
        // Shows that the first set-up really configured a theme colour. Without this, finding it
        // empty after the second start would prove nothing.
        QVERIFY(configuredPrimaryButtonBackgroundColor);
        screen->runSelfDismissSequence();
        QVERIFY(waitUntil([this] { return kitClosed(); }));
        QCOMPARE(completions->size(), 1);
        // Keeps the first kit's list so that the end of the case can show nothing was added to it
        // by the second run.
        const auto firstCompletions = completions;

        // The next verification: another id, a set-up without theme, phrases or the e-mail step.
        prepareStart();
        fixture.endpoints->setEncryptedId("enc-second");
        QJsonObject data = Sim::FlowScenarios::realisticSetup();
        data.remove("allowed_theme");
        data.insert("translations", QJsonArray {});
        data.insert("settings", QJsonArray { "REMOVE_CONSENT_SCREEN_SDK" });
        // The steps are a copy as well, so the shortened object has to be inserted into data
        // again.
        QJsonObject steps = data.value("pending_steps").toObject();
        steps.remove("email_verify_view");
        data.insert("pending_steps", steps);
        fixture.endpoints->setSetup(data);
        completions = std::make_shared<QList<QVariantMap>>();
        startKit();
        // Checked before the first step arrives: the start itself has to reset the payload, so
        // that an early exit does not report the previous verification's reference.
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, cancelledPayload());
        waitForFirstStep();

        QCOMPARE(fixture.endpoints->requests(Endpoint::VerificationData).last().target,
            QByteArray("/api/v2/verify/data/enc-second?version=sdk"));
        // The realistic set-up yields four services, as the language case shows; without the
        // e-mail step three are left.
        QCOMPARE(ServicesConfiguration::shared().allServices.size(), size_t(3));
        QCOMPARE(ServicesConfiguration::shared().currentService->key, QString("document"));
        QVERIFY(PhraseManager::shared().phrasesArray.empty());
        QVERIFY(!whiteLabelSolutionEnabled);
        QVERIFY(!configuredPrimaryButtonBackgroundColor);
        // With no configured colour the button uses the default, while the configured value itself
        // stays empty.
        QCOMPARE(primaryButtonBackgroundColor, std::optional<QColor>(QColor("#0D1428")));
        QVERIFY(!customLogoSVG);

        screen->runSelfDismissSequence();
        QVERIFY(waitUntil([this] { return kitClosed(); }));
        QCOMPARE(completions->size(), 1);
        QCOMPARE(completions->first(), cancelledPayload());
        QCOMPARE(firstCompletions->size(), 1);
        // The endpoints still hold the first verification's cancel, so both runs together make
        // two.
        QVERIFY(waitUntil([this] { return cancellations().size() == 2; }));
        // Each verification cancels its own id; the two requests may reach the service in either order.
        QStringList cancelled;
        for (const QJsonObject &body : cancellations())
            cancelled.append(body.value("request_id").toString());
        cancelled.sort();
        QCOMPARE(cancelled, QStringList({ "enc-flow-0001", "enc-second" }));
    }
};

// Sets up the application object that the widgets need and runs the private slots as cases. The
// moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(DataLoadingScreenTest)
#include "tst_dataloadingscreen.moc"
