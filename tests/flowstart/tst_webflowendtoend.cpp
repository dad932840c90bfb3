/*
 * Drives a verification from the host's call to the payload its callback gets, with a local
 * simulator as the server and a fake web view as the browser. The web flow tests pick a setup
 * variant through start(), then steer the fake page by navigating it. finish() moves the virtual
 * clock until the callback has filled the list of completions. Replies and setups are placed on
 * the simulator before the kit starts, so its first requests already meet them.
 */
#include "FlowFixture.h"

#include "NimbraPro/Nimbra.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/FakeWebView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/scenes/flowstart/EKYCViewController.h"
#include "NimbraPro/scenes/flowstart/VerificationRequirementsViewController.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"
#include "simulator/WebFlowScenarios.h"

#include <QLabel>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;
using StatusReply = Sim::WebFlowScenarios::StatusReply;
using WebSetup = Sim::WebFlowScenarios::WebSetup;

// A verification whose only service is the web flow, against the simulator: the page shown,
// its end, the request status and the payload the host gets.
class WebFlowEndToEndTest : public QObject
{
    Q_OBJECT

private:
    FlowFixture fixture;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<TemporaryDefaults> defaults;
    std::unique_ptr<FakeWebView::Factory> webViews;
    // Shared because the callback given to the kit holds its own reference. A late call then still
    // writes to a living list, even after a test has put a new list here.
    std::shared_ptr<QList<QVariantMap>> completions;
    std::unique_ptr<Nimbra> nimbra;
    std::unique_ptr<QWidget> host;

    // The path has no trailing slash, which matters when a relative path is resolved against it:
    // the last segment is replaced, not extended.
    static QUrl redirect() { return QUrl("https://host.example.net/back"); }

    // Starts the verification and waits for the web flow's page.
    EKYCViewController *start(WebSetup variant)
    {
        fixture.endpoints->setSetup(
            Sim::WebFlowScenarios::webOnlySetup(fixture.simulator.baseUrl(), redirect(), variant));
        // Points the kit's web app at the simulator, so the page address checked later is one of
        // the simulator's own.
        ServiceSettings::shared().setValue(
            ServiceSettings::WebAppHost, fixture.simulator.baseUrl().toString(QUrl::StripTrailingSlash));
        completions = std::make_shared<QList<QVariantMap>>();
        nimbra = std::make_unique<Nimbra>();
        host = std::make_unique<QWidget>();
        nimbra->nimbraProVerification({ { "reference", "web-reference" }, { "country", "GB" } },
            { { "auth_type", "basic_auth" }, { "client_id", "client-web" }, { "secret_key", "secret-web" } },
            host.get(), std::nullopt,
            [completions = completions](const QVariantMap &payload) { completions->append(payload); });
        EKYCViewController *screen = nullptr;
        // The result of the wait is dropped: on a timeout the pointer stays null and start()
        // returns that. The callers check it, since QVERIFY cannot be used in a function that
        // returns a value.
        waitUntil([&] {
            NavigationController *navigation = kitNavigation();
            screen = navigation ? qobject_cast<EKYCViewController *>(navigation->topViewController()) : nullptr;
            return screen != nullptr;
        });
        return screen;
    }

    // Gives the kit up to 20 steps of 0.25 s, 5 s of virtual time, and stops at the first payload.
    // The quiet wait after each step lets replies arrive before the clock moves again. Running out
    // of steps is no failure in itself; the tests check the list afterwards.
    void finish()
    {
        for (int step = 0; step < 20 && completions->isEmpty(); ++step) {
            clock->advance(0.25);
            waitForQuiet(200);
        }
    }

private slots:
    // A failure in initTestCase() makes Qt Test skip the test functions, so a simulator that did
    // not start is reported once with its own error.
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init()
    {
        clock = std::make_unique<VirtualClock>();
        defaults = std::make_unique<TemporaryDefaults>();
        fixture.setUp();
        QVERIFY2(fixture.setupLoaded, qPrintable(fixture.setupError));
        fixture.endpoints->setCredentials(QString(), QString(), QString());
        webViews = std::make_unique<FakeWebView::Factory>();
    }

    void cleanup()
    {
        // The windows go first, while the kit and the host widget they belong to still exist. The
        // rest is released in the reverse of the order in which init() and the test made it, the
        // clock last.
        closeKitWindows();
        nimbra.reset();
        host.reset();
        webViews.reset();
        defaults.reset();
        clock.reset();
    }

    // Replies are served in the listed order. A list or a body that is no JSON costs one more
    // question, so "list, then dictionary" expects two requests and a lone dictionary one.
    void requestStatusEndsTheKit_data()
    {
        QTest::addColumn<QList<StatusReply>>("replies");
        QTest::addColumn<int>("asked");
        QTest::newRow("dictionary") << QList<StatusReply> { StatusReply::Dictionary } << 1;
        QTest::newRow("list, then dictionary")
            << QList<StatusReply> { StatusReply::List, StatusReply::Dictionary } << 2;
        QTest::newRow("no JSON, then dictionary")
            << QList<StatusReply> { StatusReply::NotJson, StatusReply::Dictionary } << 2;
    }

    void requestStatusEndsTheKit()
    {
        QFETCH(QList<StatusReply>, replies);
        QFETCH(int, asked);
        // All replies are queued before the kit starts, so a repeated question finds the next one
        // waiting.
        for (StatusReply reply : replies)
            Sim::WebFlowScenarios::scriptRequestStatus(*fixture.endpoints, reply);

        EKYCViewController *screen = start(WebSetup::ShowResults);
        QVERIFY(screen);
        FakeWebView *web = webViews->last();
        QVERIFY(web);
        QCOMPARE(web->loadedUrls().first(), fixture.simulator.url("/verify/enc-flow-0001"));

        // The page ends the web verification on its process path.
        QCOMPARE(
            web->navigate(fixture.simulator.url("/verification/process/enc-flow-0001")), WebNavigationPolicy::Cancel);
        // The navigation was cancelled, so the page itself goes no further; what follows comes
        // from the kit asking for the status as the clock moves.
        finish();
        QCOMPARE(fixture.endpoints->requests(Endpoint::RequestStatus).size(), asked);
        // The reference asked for, the one in the payload and the one the host passed to start()
        // are three different strings, so mixing them up fails the test.
        QCOMPARE(
            fixture.bodies(Endpoint::RequestStatus).first(), QJsonObject({ { "reference", "flow-start-reference" } }));
        QVERIFY(waitUntil([this] { return !completions->isEmpty(); }));
        QCOMPARE(completions->size(), 1);
        QCOMPARE(completions->first().value("event").toString(), QString("verification.accepted"));
        QCOMPARE(completions->first().value("reference").toString(), QString("web-flow-reference"));
    }

    void withoutResultsTheRequestIsReceived()
    {
        EKYCViewController *screen = start(WebSetup::NoResults);
        QVERIFY(screen);
        // Resolving "back/finished" against the path /back gives /back/finished, an address below
        // the redirect and not the redirect itself.
        webViews->last()->navigate(redirect().resolved(QUrl("back/finished")));
        finish();
        QVERIFY(waitUntil([this] { return !completions->isEmpty(); }));
        QCOMPARE(completions->first().value("event").toString(), QString("request.received"));
        // Checked after the payload has come, when a status request would already have been made.
        QVERIFY(fixture.endpoints->requests(Endpoint::RequestStatus).isEmpty());
    }

    // The screen still opens, but the fake view is given no address to load, the person gets the
    // general error message and the host's callback is not called.
    void pageOverPlainHttpIsRefused()
    {
        EKYCViewController *screen = start(WebSetup::PlainHttpPage);
        QVERIFY(screen);
        QVERIFY(webViews->last()->loadedUrls().isEmpty());
        QVERIFY(waitUntil([&] { return AlertController::find(screen) != nullptr; }));
        QCOMPARE(AlertController::find(screen)->messageLabel()->text(), QString(SomethingWentWrongMessage));
        QVERIFY(completions->isEmpty());
    }

    // The requirements overview over the loading screen when the host asks for it.
    void requirementsPageFromTheSetup()
    {
        fixture.endpoints->setSetup(Sim::WebFlowScenarios::requirementsSetup());
        completions = std::make_shared<QList<QVariantMap>>();
        nimbra = std::make_unique<Nimbra>();
        host = std::make_unique<QWidget>();
        // Started by hand because start() passes no options and waits for the web flow's screen,
        // which is not the one expected on top.
        nimbra->nimbraProVerification({ { "reference", "req-reference" }, { "country", "GB" } },
            { { "auth_type", "basic_auth" }, { "client_id", "client-web" }, { "secret_key", "secret-web" } },
            host.get(), QVariantMap { { "show_requirement_page", true } },
            [completions = completions](const QVariantMap &payload) { completions->append(payload); });
        VerificationRequirementsViewController *screen = nullptr;
        QVERIFY(waitUntil([&] {
            NavigationController *navigation = kitNavigation();
            screen = navigation
                ? qobject_cast<VerificationRequirementsViewController *>(navigation->topViewController())
                : nullptr;
            return screen != nullptr;
        }));
        const auto &sections = screen->viewModel()->proofsSections();
        QCOMPARE(int(sections.size()), int(ServicesConfiguration::shared().allServices.size()));
        QVERIFY(sections.size() >= 5);
        int withTypes = 0;
        for (const auto &section : sections)
            withTypes += section.verificationTypes.empty() ? 0 : 1;
        QCOMPARE(withTypes, 2);
        // The search has no bound of its own: the count of two checked just before guarantees that
        // it stops inside the list.
        int firstWithTypes = 0;
        while (sections[size_t(firstWithTypes)].verificationTypes.empty())
            ++firstWithTypes;
        screen->viewModel()->toggleSection(firstWithTypes);
        QCOMPARE(screen->viewModel()->expandedSection(), std::optional(firstWithTypes));
        // Reads the sections again after the toggle and counts the open ones, so a second section
        // left expanded would show.
        int open = 0;
        for (const auto &section : screen->viewModel()->proofsSections())
            open += section.expanded ? 1 : 0;
        QCOMPARE(open, 1);
    }
};

QTEST_MAIN(WebFlowEndToEndTest)
#include "tst_webflowendtoend.moc"
