/*
 * Puts the web-flow screen on a navigation stack with a fake web view and a fake URL opener, so no
 * page is fetched. Most tests build a Screen, which fills the shared settings and globals first
 * and pushes the controller afterwards; the test then plays the page through navigate() and
 * finishLoading(). The fixture's clock has to be advanced before later effects are checked.
 * Results are read from the returned policy, the loaded addresses, the scenes built and the shared
 * flow globals. The last test works with a complete loading screen instead, because it follows the
 * flow back into a new set-up request.
 */
#include "core/RoutingFixture.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/FakeWebView.h"
#include "NimbraPro/platform/UrlOpener.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/EKYCBuilder.h"
#include "NimbraPro/scenes/flowstart/EKYCViewController.h"
#include "NimbraPro/uikit/LoaderView.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QLabel>
#include <QTest>

using namespace NimbraPro;

// The web-flow screen offscreen with a fake web view: the page, the loader and what each
// navigation of the page leads to.
class EKYCScreenTest : public QObject
{
    Q_OBJECT

private:
    // Its host equals the WebAppHost setting and its last part equals the encryptedId that Screen
    // sets, so this page belongs to the current verification.
    static constexpr const char *Page = "https://web.example.com/verify/enc-7";

    // One pushed web-flow screen with its surroundings. Settings, globals and the installed opener
    // are shared state, so the constructor sets them and the destructor takes the opener and
    // settings back.
    struct Screen
    {
        RoutingFixture fixture;
        FakeWebView::Factory webViews;
        FakeUrlOpener opener;
        QPointer<EKYCViewController> screen;

        // With 2 services a face service comes before the web flow, with 1 the web flow stands
        // alone. The current index is the last one in both cases: 1 for two services, 0 for one.
        explicit Screen(int services = 2)
        {
            UrlOpener::install(&opener);
            ServiceSettings::shared().setValue(ServiceSettings::WebAppHost, "https://web.example.com");
            ServiceSettings::shared().setValue(ServiceSettings::IdentityProviderHost, "https://idp.example.org");
            std::vector<ServiceModelPtr> list;
            if (services > 1)
                list.push_back(RoutingFixture::service(ServiceType::face));
            list.push_back(RoutingFixture::service(ServiceType::EKYC));
            RoutingFixture::setServices(list, int(list.size()) - 1);
            // These globals must be in place before the push: the view model takes the page
            // address from ekycRedirect when it starts, and the other two decide which navigations
            // end the flow.
            ekycRedirect = QLatin1String(Page);
            redirectURL = QStringLiteral("https://host.example.net/back");
            encryptedId = QStringLiteral("enc-7");
            screen = static_cast<EKYCViewController *>(EKYCBuilder::build(fixture.navigation));
            fixture.navigation->pushViewController(screen, false);
            fixture.advance(0.1);
        }
        ~Screen()
        {
            // The opener is a member of this struct and dies right after this body, so the
            // installed pointer has to be cleared here.
            UrlOpener::install(nullptr);
            ServiceSettings::shared().resetToDefaults();
        }

        // Gives null once the web view has been released. The screen itself must still exist,
        // since it is dereferenced unchecked.
        FakeWebView *web() const { return qobject_cast<FakeWebView *>(screen->webView.data()); }
        // A container that is missing counts as not shown, the same as a hidden one.
        bool loaderShown() const { return screen->loaderContainerView && screen->loaderContainerView->isVisible(); }
    };

private slots:
    void showsThePageUnderTheLoader()
    {
        Screen shown;
        QVERIFY(shown.web());
        // Comparing the whole list also proves that the page was loaded once and not a second
        // time.
        QCOMPARE(shown.web()->loadedUrls(), QList<QUrl> { QUrl(Page) });
        QCOMPARE(shown.web()->url(), QUrl(Page));
        QVERIFY(shown.loaderShown());
        // The native loader and its waiting text.
        bool loader = false;
        // The tag finds the widget and the cast proves its type, so a missing tag and a tagged
        // widget of another class both leave the flag false.
        for (QWidget *child : shown.screen->loaderContainerView->findChildren<QWidget *>()) {
            if (viewTag(child) == EKYCViewController::WebLoaderTag)
                loader = qobject_cast<LoaderView *>(child) != nullptr;
        }
        QVERIFY(loader);
        shown.web()->finishLoading(false);
        QVERIFY(!shown.loaderShown());
    }

    // Two kinds of address end the flow: the process path with the current reference, enc-7, and
    // an address below redirectURL, here /back/done under /back.
    void endOfTheWebVerification_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("process, this verification") << "https://web.example.com/verification/process/enc-7";
        QTest::newRow("redirect address") << "https://host.example.net/back/done";
    }

    void endOfTheWebVerification()
    {
        QFETCH(QString, url);
        Screen shown;
        shown.web()->finishLoading();
        // The page is not allowed to go there itself; the address is only the signal that the web
        // part is over.
        QCOMPARE(shown.web()->navigate(QUrl(url)), WebNavigationPolicy::Cancel);
        // Held weakly because the web view may be deleted while the clock advances. The checks
        // below accept either outcome: a deleted view counts as stopped, a living one must have
        // been stopped once and have lost its delegate.
        QPointer<FakeWebView> web = shown.web();
        shown.fixture.advance(0.1);
        QCOMPARE(web ? web->stopCount() : 1, 1);
        QVERIFY(!web || !web->navigationDelegate());
        // The web flow was the last of two: the result scene waits for the status.
        QCOMPARE(shown.fixture.builders.scenes(), QStringList { "Result" });
        QVERIFY(ServicesConfiguration::shared().allServices.back()->isVerificationComplete);
    }

    void newWindowLoadsInPlace()
    {
        Screen shown;
        const QUrl help("https://web.example.com/help");
        // The request for a new window is cancelled, and the same view then loads the address
        // itself, which makes it the last entry in the list.
        QCOMPARE(shown.web()->navigate(help, false), WebNavigationPolicy::Cancel);
        QCOMPARE(shown.web()->loadedUrls().last(), help);
        QCOMPARE(shown.web()->url(), help);
    }

    // Each row must leave page and flow untouched. The second row has the host of the web app, so
    // only its scheme is wrong; the third has the process path with nothing after it, which must
    // not empty encryptedId.
    void refusals_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("local file") << "file:///etc/passwd";
        QTest::newRow("plain http elsewhere") << "http://web.example.com/page";
        QTest::newRow("empty reference") << "https://web.example.com/verification/process/";
    }

    void refusals()
    {
        QFETCH(QString, url);
        Screen shown;
        QCOMPARE(shown.web()->navigate(QUrl(url)), WebNavigationPolicy::Cancel);
        // Half a second gives delayed routing time to happen, so that the empty list of scenes
        // below means something.
        shown.fixture.advance(0.5);
        QCOMPARE(shown.web()->url(), QUrl(Page));
        QVERIFY(shown.fixture.builders.built.isEmpty());
        QCOMPARE(encryptedId, QString("enc-7"));
    }

    void identityProviderLeavesTheKit()
    {
        Screen shown;
        const QUrl signIn("https://idp.example.org/authorize?state=1");
        // The navigation is allowed, yet the full address, query included, also goes to the URL
        // opener and the verification counts as finished.
        QCOMPARE(shown.web()->navigate(signIn), WebNavigationPolicy::Allow);
        shown.fixture.advance(0.1);
        QCOMPARE(shown.opener.openedUrls, QList<QUrl> { signIn });
        QVERIFY(isVerificationFinished);
    }

    void failureGivesTheScreenBack()
    {
        Screen shown;
        // The screen has already started with a good address. Starting it again with plain http
        // takes it down the failure path while it is on display.
        ekycRedirect = QStringLiteral("http://web.example.com/plain");
        shown.screen->viewModel()->start();
        shown.fixture.advance(0.5);
        AlertController *alert = AlertController::find(shown.fixture.root);
        QVERIFY(alert);
        QCOMPARE(alert->messageLabel()->text(), QString(SomethingWentWrongMessage));
        QVERIFY(!shown.loaderShown());
        QVERIFY(isUserInteractionEnabled(shown.screen));
    }

    void swipeRight_data()
    {
        QTest::addColumn<bool>("dravenk");
        QTest::addColumn<bool>("alert");
        QTest::newRow("cancel offered") << false << true;
        QTest::newRow("host keeps the user in") << true << false;
    }

    void swipeRight()
    {
        QFETCH(bool, dravenk);
        QFETCH(bool, alert);
        Screen shown(1);
        CompletionConfiguration::shared().setCancelled();
        // Snapshot of the cancelled result stored before the swipe, compared at the end to show
        // that leaving did not overwrite it.
        const QVariantMap stored = CompletionConfiguration::shared().completionDictionaryData;
        isDravenkGlobal = dravenk;
        shown.screen->swipe()->fire();
        shown.fixture.advance(0.3);
        AlertController *shownAlert = AlertController::find(shown.fixture.root);
        QCOMPARE(shownAlert != nullptr, alert);
        if (!shownAlert)
            return;
        QVERIFY(shownAlert->actionTitles().size() == 2);
        // The last of the two actions is the one that leaves; the size check above keeps last()
        // off an empty list.
        shownAlert->triggerAction(shownAlert->actionTitles().last());
        shown.fixture.advance(0.5);
        QVERIFY(isVerificationFinished);
        // Leaving stores nothing new.
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, stored);
    }

    void webViewReleasedWhenCovered()
    {
        Screen shown;
        QPointer<FakeWebView> web = shown.web();
        auto *next = new ViewController;
        shown.fixture.navigation->pushViewController(next, false);
        shown.fixture.advance(0.1);
        // The weak pointer becoming null proves that the view was deleted, not merely taken out of
        // the layout.
        QVERIFY(!web);
        QVERIFY(!shown.screen->webView);
        shown.fixture.navigation->popViewController(false);
        shown.fixture.advance(0.1);
        // Coming back to the screen does not create a new web view.
        QVERIFY(!shown.screen->webView);
    }

    // A move to another verification: its reference becomes current, and the data-loading
    // screen fetches that verification's set-up.
    void anotherVerification()
    {
        // This fixture carries the loading screen's own traffic, which the test needs in order to
        // see the new set-up request.
        EntryFixture fixture;
        FakeWebView::Factory webViews;
        ServiceSettings::shared().setValue(ServiceSettings::WebAppHost, "https://web.example.com");
        encryptedId = QStringLiteral("enc-7");
        requestReference = QStringLiteral("host-ref");
        ekycRedirect = QLatin1String(Page);
        QWidget host;
        DataLoadingScreenViewController *loading = DataLoadingScreenBuilder::build(&host, [](const QVariantMap &) {});
        QVERIFY(loading);
        fixture.advance(0.5);
        auto ekyc = RoutingFixture::service(ServiceType::EKYC);
        RoutingFixture::setServices({ ekyc }, 0);
        QPointer<ViewController> screen = EKYCBuilder::build(loading->navigationController());
        loading->navigationController()->pushViewController(screen, false);
        fixture.advance(0.5);
        FakeWebView *web = webViews.last();
        QVERIFY(web);
        // Marks where the earlier requests end, so that the search below looks only at what the
        // navigation caused.
        const int before = fixture.http.requestCount();

        // Same path as the one that ends the flow, but with enc-other in place of enc-7, so it is
        // taken as a move and not as an end.
        QCOMPARE(
            web->navigate(QUrl("https://web.example.com/verification/process/enc-other")), WebNavigationPolicy::Cancel);
        QCOMPARE(encryptedId, QString("enc-other"));
        fixture.advance(1.0);
        // The web-flow screen has been removed and deleted, which leaves the loading screen on
        // top.
        QVERIFY(!screen);
        QCOMPARE(loading->navigationController()->topViewController(), loading);
        // The flag must not stay raised once the loading screen is back on top.
        QVERIFY(!loading->refetchVerificationDetails);
        bool fetched = false;
        const QList<HttpRequest> requests = fixture.http.requests();
        for (int index = before; index < requests.size(); ++index)
            fetched = fetched || requests.at(index).url.path() == "/api/v2/verify/data/enc-other";
        QVERIFY(fetched);
        ServiceSettings::shared().resetToDefaults();
    }
};

QTEST_MAIN(EKYCScreenTest)
#include "tst_ekycscreen.moc"
