#pragma once

#include "SceneDelegate.h"

#include <QUrl>
#include <QWidget>
#include <functional>

namespace NimbraPro {

class WebView;

// One navigation a page is about to make.
struct WebNavigationAction
{
    QUrl url;
    // False for a link that would open a new window: the engine asks about it with no frame
    // to show it in.
    bool targetsFrame = true;
    // True for the page itself, false for one of its frames.
    bool mainFrame = true;
};

enum class WebNavigationPolicy { Allow, Cancel };

// Decides each navigation of a web view and hears when a page has loaded. Called on the main
// thread; the decision is given at once.
class WebViewNavigationDelegate
{
public:
    virtual ~WebViewNavigationDelegate() = default;
    virtual WebNavigationPolicy decidePolicy(WebView *webView, const WebNavigationAction &action) = 0;
    virtual void didFinish(WebView *webView) { Q_UNUSED(webView) }
    virtual void didFail(WebView *webView) { Q_UNUSED(webView) }
};

// A view that shows web pages from the network. Pages never reach local files: `file:` and
// other local schemes are refused before the delegate is asked. Without a delegate every
// other navigation is allowed, and a link that would open a new window opens nothing.
//
// WebView::create makes the Qt WebEngine view; tests install a factory for a fake.
class WebView : public QWidget
{
    Q_OBJECT
public:
    using Factory = std::function<WebView *(QWidget *parent)>;

    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    // Starts loading `url` in the view (a navigation the delegate is asked about too).
    virtual void load(const QUrl &url) = 0;
    virtual void stopLoading() = 0;
    // The address of the page shown or loading.
    virtual QUrl url() const = 0;

    WebViewNavigationDelegate *navigationDelegate() const { return m_delegate.get(); }
    void setNavigationDelegate(WebViewNavigationDelegate *delegate) { m_delegate = delegate; }

    // Schemes a page may never navigate to.
    static bool isLocalScheme(const QUrl &url);

    // A new web view: the installed factory's, else the Qt WebEngine view.
    static WebView *create(QWidget *parent = nullptr);
    // Installs a factory (tests); an empty one restores the Qt WebEngine view.
    static void installFactory(Factory factory);

protected:
    // What implementations call: the decision for a navigation (local schemes refused, the
    // delegate asked), and the end of a page's load.
    WebNavigationPolicy decide(const WebNavigationAction &action);
    void reportLoadFinished(bool ok);

private:
    SceneDelegate<WebViewNavigationDelegate> m_delegate;
};

} // namespace NimbraPro
