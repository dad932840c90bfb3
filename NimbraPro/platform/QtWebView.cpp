#include "QtWebView.h"

#include "Scheduler.h"

#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace NimbraPro {

// Stands in for the window a page asked to open: it learns the address of its first
// navigation, hands it to the view's decision as a navigation with no frame, never loads it
// and goes away.
class NewWindowPage : public QWebEnginePage
{
public:
    NewWindowPage(QWebEngineProfile *profile, QtWebView *view)
        : QWebEnginePage(profile, view)
        , m_view(view)
    { }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (!m_handled && m_view) {
            m_handled = true;
            // The decision may load the address in the view; not from inside this callback.
            MainQueue::async(m_view, [view = m_view, url] {
                if (view)
                    view->decideFromPage({ url, false });
            });
        }
        deleteLater();
        return false;
    }

private:
    QPointer<QtWebView> m_view;
    bool m_handled = false;
};

WebEnginePage::WebEnginePage(QWebEngineProfile *profile, QtWebView *view)
    : QWebEnginePage(profile, view)
    , m_view(view)
{ }

bool WebEnginePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type)
    if (!m_view)
        return false;
    return m_view->decideFromPage({ url, true, isMainFrame }) == WebNavigationPolicy::Allow;
}

QWebEnginePage *WebEnginePage::createWindow(WebWindowType type)
{
    Q_UNUSED(type)
    if (!m_view)
        return nullptr;
    return new NewWindowPage(profile(), m_view);
}

QtWebView::QtWebView(QWidget *parent)
    : WebView(parent)
    , m_profile(new QWebEngineProfile(this))
    , m_page(new WebEnginePage(m_profile, this))
    , m_view(new QWebEngineView(this))
{
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    m_view->setPage(m_page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) { reportLoadFinished(ok); });
}

QtWebView::~QtWebView()
{
    // Pages go before their profile (a new-window stand-in may still be waiting).
    m_view->setPage(nullptr);
    delete m_page;
    m_page = nullptr;
    qDeleteAll(findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly));
}

void QtWebView::load(const QUrl &url)
{
    m_page->load(url);
}

void QtWebView::stopLoading()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

QUrl QtWebView::url() const
{
    return m_page->url();
}

} // namespace NimbraPro
