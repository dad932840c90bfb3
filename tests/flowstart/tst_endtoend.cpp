/*
 * Runs the kit as a host would, against simulated service endpoints: from the call on Nimbra
 * through creation, set-up and the first step to the consent, and out again by cancelling. Each
 * test gets its own virtual clock and defaults, while the fixture with its endpoints serves them
 * all. waitUntil() covers replies and screen changes, and the clock is advanced by hand for timed
 * steps. The checks compare the bodies that the endpoints received with the payloads that the
 * host's completion closure collected.
 */
#include "FlowFixture.h"

#include "NimbraPro/Nimbra.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewController.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"

#include <QLabel>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;

class EndToEndTest : public QObject
{
    Q_OBJECT

private:
    // Started once for the whole class, and set up afresh before each test.
    FlowFixture fixture;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<TemporaryDefaults> defaults;

    // Null until the kit has put its loading screen up, which lets tests wait on it.
    static DataLoadingScreenViewController *loadingScreen()
    {
        return qobject_cast<DataLoadingScreenViewController *>(dataLoadingViewController.data());
    }

private slots:
    // If the endpoints did not start, Qt Test runs none of the tests.
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    // Clock and defaults are replaced before the fixture is set up, so that no test sees time or
    // stored values from the one before. A failure in here makes Qt Test skip the test itself.
    void init()
    {
        clock = std::make_unique<VirtualClock>();
        defaults = std::make_unique<TemporaryDefaults>();
        fixture.setUp();
        QVERIFY2(fixture.setupLoaded, qPrintable(fixture.setupError));
        // The consent call carries the bearer token of the host (none here); any is accepted.
        fixture.endpoints->setCredentials(QString(), QString(), QString());
    }

    void cleanup()
    {
        // The windows close first, while the clock and defaults that their screens may still use
        // exist. Qt Test calls this after a failed test as well, so an aborted run leaves no kit
        // window open.
        closeKitWindows();
        defaults.reset();
        clock.reset();
    }

    void startToConsentToFirstStepAndOut()
    {
        // The closure shares ownership of the list, so a completion that arrives late still has
        // somewhere to write.
        auto completions = std::make_shared<QList<QVariantMap>>();
        Nimbra nimbra;
        QWidget host;
        nimbra.nimbraProVerification({ { "reference", "e2e-reference" }, { "country", "GB" }, { "language", "EN" },
                                         { "document", QVariantMap {} }, { "face", QVariantMap {} } },
            { { "auth_type", "basic_auth" }, { "client_id", "client-e2e" }, { "secret_key", "secret-e2e" } }, &host,
            std::nullopt, [completions](const QVariantMap &payload) { completions->append(payload); });

        // Loading: the creation carries the host's request.
        QVERIFY(waitUntil([] { return loadingScreen() != nullptr; }));
        // A weak pointer, because the stack can vanish along with the kit; the waits below test it
        // before using it.
        QPointer<NavigationController> navigation = loadingScreen()->navigationController();
        // The request must have arrived before first() is called, which is not allowed on an empty
        // list.
        QVERIFY(waitUntil([this] { return !fixture.endpoints->requests(Endpoint::ApiRoot).isEmpty(); }));
        const QJsonObject creation = fixture.bodies(Endpoint::ApiRoot).first();
        QCOMPARE(creation.value("reference").toString(), QString("e2e-reference"));
        QCOMPARE(creation.value("show_feedback_form").toString(), QString("0"));
        QCOMPARE(creation.value("initiated_source").toString(), QString("ios_ruzido"));

        // Set-up parsed, first step routed over the loading screen.
        QVERIFY(waitUntil([&] { return navigation && navigation->viewControllers().size() == 2; }));
        QCOMPARE(fixture.endpoints->requests(Endpoint::VerificationData).first().target,
            QByteArray("/api/v2/verify/data/enc-flow-0001?version=sdk"));
        // The current reference is now flow-start-reference and no longer the e2e-reference that
        // the host passed. The cancelled payload at the end carries this one.
        QCOMPARE(requestReference, QString("flow-start-reference"));
        QCOMPARE(ServicesConfiguration::shared().currentService->key, QString("email_verify"));
        QVERIFY(selectedLanguage && selectedLanguage->isoCode == "en");
        auto *firstStep = qobject_cast<PhoneEmailInputViewController *>(navigation->topViewController());
        QVERIFY(firstStep);
        // Whatever its name suggests, the label shows the same id that stands in the path of the
        // set-up request.
        QCOMPARE(loadingScreen()->secretKeyLabel->text(), QString("enc-flow-0001"));

        // The first step asks for consent over itself and takes no touches meanwhile.
        QVERIFY(waitUntil([&] {
            return qobject_cast<UserConsentTakingViewController *>(navigation->presentedViewController()) != nullptr;
        }));
        // Watches for the deletion of the consent screen. The plain pointer below is valid only
        // while this one is not null.
        QPointer<ViewController> shown = navigation->presentedViewController();
        auto *consent = qobject_cast<UserConsentTakingViewController *>(shown.data());
        QVERIFY(!isUserInteractionEnabled(firstStep));
        QVERIFY(waitUntil([&] { return consent->appearanceState() == ViewController::AppearanceState::Appeared; }));
        // Continue stays disabled until the box is ticked, so the click further down depends on
        // toggleCheckBox().
        QVERIFY(!consent->continueBtn->isEnabled());
        consent->toggleCheckBox();
        QVERIFY(consent->isCheckBoxTicked());
        QTest::mouseClick(consent->continueBtn, Qt::LeftButton);

        // Touches on the first step come back once the consent is through, which is why the
        // request can be read straight afterwards.
        QVERIFY(waitUntil([&] { return isUserInteractionEnabled(firstStep); }));
        const QList<QJsonObject> consentBodies = fixture.bodies(Endpoint::UserConsent);
        QCOMPARE(consentBodies.size(), 1);
        QCOMPARE(consentBodies.first(),
            QJsonObject({ { "request_id", "enc-flow-0001" }, { "consent_status", "1" }, { "source", "user" } }));
        QVERIFY(isConsentGiven);
        // The consent screen has to be deleted, not just hidden, and giving consent alone must not
        // report anything to the host.
        QVERIFY(waitUntil([&] { return !shown; }));
        QCOMPARE(navigation->topViewController(), firstStep);
        QVERIFY(completions->isEmpty());

        // Out through the first step's cancel: the loading screen ends the kit once.
        firstStep->frame()->cancelVerification();
        // Moves the virtual time past the delays of closing; the wait after it covers what the
        // event loop still has to do.
        clock->advance(1);
        QVERIFY(waitUntil([] { return ViewController::kitWindowRootViewController() == nullptr; }));
        QCOMPARE(*completions, QList<QVariantMap> { cancelledPayload("flow-start-reference") });
        // Cancelling sends a second consent call, with status 0 after the earlier 1. It is waited
        // for separately, because the window may close before it arrives.
        QVERIFY(waitUntil([this] { return fixture.bodies(Endpoint::UserConsent).size() == 2; }));
        QCOMPARE(fixture.bodies(Endpoint::UserConsent).last(),
            QJsonObject({ { "request_id", "enc-flow-0001" }, { "consent_status", "0" }, { "source", "user" } }));
        // Five more seconds would bring out a second completion if one were still pending.
        clock->advance(5);
        QCOMPARE(completions->size(), 1);
    }

    // Cancels from the consent screen while the first step lies beneath it. Both belong to one
    // flow, so the host must still get a single cancelled payload.
    void cancellingInTheConsentOverTheFirstStepEndsTheKitOnce()
    {
        auto completions = std::make_shared<QList<QVariantMap>>();
        Nimbra nimbra;
        QWidget host;
        nimbra.nimbraProVerification(
            { { "reference", "e2e-reference" }, { "country", "GB" }, { "document", QVariantMap {} } },
            { { "auth_type", "basic_auth" }, { "client_id", "client-e2e" }, { "secret_key", "secret-e2e" } }, &host,
            std::nullopt, [completions](const QVariantMap &payload) { completions->append(payload); });
        QVERIFY(waitUntil([] { return loadingScreen() != nullptr; }));
        QPointer<NavigationController> navigation = loadingScreen()->navigationController();
        // The first step presents the consent by itself, so the test only waits for it; the
        // pointer is tested first in case the stack has gone.
        QVERIFY(waitUntil([&] {
            return navigation
                && qobject_cast<UserConsentTakingViewController *>(navigation->presentedViewController()) != nullptr;
        }));
        auto *consent = qobject_cast<UserConsentTakingViewController *>(navigation->presentedViewController());
        // The buttons are used only after the screen has fully appeared, not in the middle of its
        // transition.
        QVERIFY(waitUntil([&] { return consent->appearanceState() == ViewController::AppearanceState::Appeared; }));

        consent->cancelAction(); // first press: the warning
        // The warning alone must not end the flow or report anything.
        QVERIFY(completions->isEmpty());
        consent->cancelAction(); // second press: the verification ends
        clock->advance(1);
        QVERIFY(waitUntil([] { return ViewController::kitWindowRootViewController() == nullptr; }));
        clock->advance(5);
        // Compared after the extra 5 s, so a late duplicate would make the list longer and fail
        // here.
        QCOMPARE(*completions, QList<QVariantMap> { cancelledPayload("flow-start-reference") });
    }
};

QTEST_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
