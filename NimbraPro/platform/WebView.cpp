/*
 * Chooses the web view implementation and holds the navigation rules that implementations share.
 * They pass each pending navigation to decide() and the end of a load to reportLoadFinished(),
 * which forwards it to the delegate if there is one.
 */
#include "WebView.h"

#include "QtWebView.h"

namespace NimbraPro {

namespace {
WebView::Factory &installedWebViewFactory()
{
    static WebView::Factory factory;
    return factory;
}
} // namespace

WebView::WebView(QWidget *parent)
    : QWidget(parent)
{ }

WebView::~WebView() = default;

bool WebView::isLocalScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("qrc") || scheme == QLatin1String("filesystem");
}

WebView *WebView::create(QWidget *parent)
{
    if (installedWebViewFactory())
        return installedWebViewFactory()(parent);
    return new QtWebView(parent);
}

void WebView::installFactory(Factory factory)
{
    installedWebViewFactory() = std::move(factory);
}

WebNavigationPolicy WebView::decide(const WebNavigationAction &action)
{
    // Must stay ahead of the delegate call, so that no delegate can allow a local address.
    if (isLocalScheme(action.url))
        return WebNavigationPolicy::Cancel;
    if (WebViewNavigationDelegate *delegate = m_delegate.get())
        return delegate->decidePolicy(this, action);
    // With no delegate, a link that has no target frame is cancelled.
    return action.targetsFrame ? WebNavigationPolicy::Allow : WebNavigationPolicy::Cancel;
}

void WebView::reportLoadFinished(bool ok)
{
    WebViewNavigationDelegate *delegate = m_delegate.get();
    if (!delegate)
        return;
    if (ok)
        delegate->didFinish(this);
    else
        delegate->didFail(this);
}

} // namespace NimbraPro
