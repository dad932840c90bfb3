/*
 * Drives the Qt WebEngine view against pages served by the simulator and checks which navigations
 * reach the navigation delegate and what the view does with the answer. For each test, init()
 * makes a new view, sets the recording delegate on it and waits until the start page has loaded;
 * cleanup() destroys the view again. Scripts and loads run asynchronously, so the tests trigger
 * something and then wait for the delegate's records, the view's address or the page's text. The
 * simulator is started once and shared by the tests.
 */
#include "NimbraPro/platform/QtWebView.h"
#include "simulator/Simulator.h"
#include "simulator/WebFlowScenarios.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <unistd.h>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

// Records every question and answers from a rule.
class RecordingNavigationDelegate : public WebViewNavigationDelegate
{
public:
    QList<WebNavigationAction> actions;
    // Counts failed loads as well, so a wait on it ends either way; init() tells the two apart by
    // the page's text.
    int finished = 0;
    std::function<WebNavigationPolicy(const WebNavigationAction &)> rule;

    WebNavigationPolicy decidePolicy(WebView *, const WebNavigationAction &action) override
    {
        actions.append(action);
        return rule ? rule(action) : WebNavigationPolicy::Allow;
    }
    void didFinish(WebView *) override { ++finished; }
    void didFail(WebView *) override { ++finished; }

    bool asked(const QString &path, bool targetsFrame) const
    {
        for (const WebNavigationAction &action : actions) {
            if (action.url.path() == path && action.targetsFrame == targetsFrame)
                return true;
        }
        return false;
    }
};

// The Qt WebEngine view against the simulator's web application: every navigation and every
// new-window link reaches the decision; local files never load.
class WebEngineViewTest : public QObject
{
    Q_OBJECT

private:
    Sim::Simulator simulator;
    // Reset in cleanup() while delegate still exists: members are destroyed in reverse order, so
    // delegate would otherwise go first and leave the view with its address.
    std::unique_ptr<QtWebView> view;
    RecordingNavigationDelegate delegate;

    void click(const QString &id)
    {
        view->page()->runJavaScript(QStringLiteral("document.getElementById('%1').click();").arg(id));
    }

    // Makes the asynchronous toPlainText() look like a plain call: waitUntil() runs until the
    // callback has stored the text and set done.
    QString pageText()
    {
        QString text;
        bool done = false;
        view->page()->toPlainText([&](const QString &result) {
            text = result;
            done = true;
        });
        waitUntil([&] { return done; }, 10000);
        return text;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(simulator.start());
        Sim::WebFlowScenarios::installWebApplication(
            simulator, "enc-web-1", QUrl("https://host.example.net/back"), QUrl("https://idp.example.org"));
    }

    void init()
    {
        delegate.actions.clear();
        delegate.finished = 0;
        delegate.rule = {};
        view = std::make_unique<QtWebView>();
        view->resize(390, 700);
        // Set before load(), so that the first navigation is recorded too;
        // settingsKeepPagesFromLocalFiles() looks for it.
        view->setNavigationDelegate(&delegate);
        view->load(simulator.url("/verify/enc-web-1"));
        QVERIFY(waitUntil([this] { return delegate.finished > 0; }, 30000));
        QVERIFY(pageText().contains("Web verification"));
    }

    void cleanup() { view.reset(); }

    void settingsKeepPagesFromLocalFiles()
    {
        QWebEngineSettings *settings = view->page()->settings();
        QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
        QVERIFY(view->page()->profile()->isOffTheRecord());
        QVERIFY(delegate.asked("/verify/enc-web-1", true));
    }

    void refusedNavigationStays()
    {
        delegate.rule = [](const WebNavigationAction &action) {
            return action.url.path().startsWith("/verification/process/") ? WebNavigationPolicy::Cancel
                                                                          : WebNavigationPolicy::Allow;
        };
        click("process");
        QVERIFY(waitUntil([this] { return delegate.asked("/verification/process/enc-web-1", true); }, 10000));
        // Gives a load that went ahead despite the refusal time to show in the address and in the
        // simulator's request list.
        QVERIFY(drainEvents(500));
        QCOMPARE(view->url().path(), QString("/verify/enc-web-1"));
        QVERIFY(simulator.requests("GET", "/verification/process/enc-web-1").isEmpty());
    }

    void newWindowReachesTheDecision()
    {
        // The decision loads the link in the same view, as the web flow does.
        delegate.rule = [this](const WebNavigationAction &action) {
            if (action.targetsFrame)
                return WebNavigationPolicy::Allow;
            // This load asks the delegate again, now with targetsFrame true, which the rule allows
            // at once; that keeps it from going round in circles.
            view->load(action.url);
            return WebNavigationPolicy::Cancel;
        };
        click("popup");
        QVERIFY(waitUntil([this] { return delegate.asked("/help", false); }, 10000));
        QVERIFY(waitUntil([this] { return view->url().path() == "/help"; }, 10000));
        QVERIFY(waitUntil([this] { return pageText().contains("Help"); }, 10000));
    }

    void localFilesNeverLoad()
    {
        const int asked = delegate.actions.size();
        view->page()->runJavaScript("window.location.href = 'file:///etc/hostname';");
        QVERIFY(drainEvents(1500));
        QCOMPARE(view->url().path(), QString("/verify/enc-web-1"));
        // No rule is set, so the delegate would have allowed the load. Among the questions added
        // since the script was started none may be for a file address: the refusal has to come
        // before the delegate is asked.
        for (int index = asked; index < delegate.actions.size(); ++index)
            QVERIFY(delegate.actions.at(index).url.scheme() != "file");
    }
};

// The initializer registers the lambda before main() runs. Inside it, test is declared after app,
// so the test object is gone before the application object is.
static const bool webEngineTestRegistered = NimbraTestRunner::add(__FILE__, [](int argc, char *argv[]) -> int {
    // What the kit's README asks of hosts, before the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium refuses its sandbox as root (containers, CI); no GPU offscreen.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Replaces any flags already in the environment. Like the sandbox setting, it has to be in
    // place before the web engine starts.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage");
    QApplication app(argc, argv);
    WebEngineViewTest test;
    return QTest::qExec(&test, argc, argv);
});

#include "tst_webengineview.moc"
