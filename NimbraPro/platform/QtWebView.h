#pragma once

#include "WebView.h"

#include <QPointer>
#include <QWebEnginePage>

class QWebEngineProfile;
class QWebEngineView;

namespace NimbraPro {

class QtWebView;

// The page of a QtWebView: every navigation goes through the view's decision, and a link
// that would open a new window is handed to the same decision as a navigation that targets
// no frame (the new window itself is never shown).
class WebEnginePage : public QWebEnginePage
{
    Q_OBJECT
public:
    WebEnginePage(QWebEngineProfile *profile, QtWebView *view);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QPointer<QtWebView> m_view;
};

// The web view on Qt WebEngine: an off-the-record profile (nothing kept on disk), local
// content kept from files and from remote addresses.
class QtWebView : public WebView
{
    Q_OBJECT
public:
    explicit QtWebView(QWidget *parent = nullptr);
    ~QtWebView() override;

    void load(const QUrl &url) override;
    void stopLoading() override;
    QUrl url() const override;

    QWebEngineView *engineView() const { return m_view; }
    WebEnginePage *page() const { return m_page; }

private:
    friend class WebEnginePage;
    friend class NewWindowPage;

    WebNavigationPolicy decideFromPage(const WebNavigationAction &action) { return decide(action); }

    QWebEngineProfile *m_profile;
    WebEnginePage *m_page;
    QWebEngineView *m_view;
};

} // namespace NimbraPro
