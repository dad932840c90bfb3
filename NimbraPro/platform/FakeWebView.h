#pragma once

#include "WebView.h"

#include <QList>

namespace NimbraPro {

// A web view for tests: it loads nothing. Tests play the page's navigations through the same
// decision a real view makes and see what the view was asked to load and stop.
class FakeWebView : public WebView
{
    Q_OBJECT
public:
    explicit FakeWebView(QWidget *parent = nullptr);

    void load(const QUrl &url) override;
    void stopLoading() override;
    QUrl url() const override { return m_url; }

    // A navigation the page starts; the view's decision. An allowed one becomes the address.
    WebNavigationPolicy navigate(const QUrl &url, bool targetsFrame = true);
    // The page finished or failed loading.
    void finishLoading(bool ok = true) { reportLoadFinished(ok); }

    QList<QUrl> loadedUrls() const { return m_loaded; }
    int stopCount() const { return m_stops; }

    // Makes every WebView::create a FakeWebView while the object lives; `created` lists them.
    class Factory
    {
    public:
        Factory();
        ~Factory();
        QList<FakeWebView *> created() const;
        FakeWebView *last() const;

    private:
        QList<QPointer<FakeWebView>> m_created;
    };

private:
    QUrl m_url;
    QList<QUrl> m_loaded;
    int m_stops = 0;
};

} // namespace NimbraPro
