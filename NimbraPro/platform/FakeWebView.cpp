/*
 * Stands in for a web view in tests: loads and stops are only recorded, and each navigation gets
 * its policy from the inherited decide(). The nested factory routes view creation here while it
 * lives.
 */
#include "FakeWebView.h"

namespace NimbraPro {

FakeWebView::FakeWebView(QWidget *parent)
    : WebView(parent)
{
    setObjectName(QStringLiteral("FakeWebView"));
}

void FakeWebView::load(const QUrl &url)
{
    m_loaded.append(url);
    // A load is a navigation of the main frame like any other.
    navigate(url, true);
}

void FakeWebView::stopLoading()
{
    ++m_stops;
}

WebNavigationPolicy FakeWebView::navigate(const QUrl &url, bool targetsFrame)
{
    const WebNavigationPolicy policy = decide({ url, targetsFrame });
    if (policy == WebNavigationPolicy::Allow && targetsFrame)
        m_url = url;
    return policy;
}

FakeWebView::Factory::Factory()
{
    // The installed function captures this factory and appends to its list, so the destructor has
    // to uninstall it before the list goes.
    WebView::installFactory([this](QWidget *parent) {
        auto *view = new FakeWebView(parent);
        m_created.append(view);
        return view;
    });
}

FakeWebView::Factory::~Factory()
{
    WebView::installFactory({});
}

QList<FakeWebView *> FakeWebView::Factory::created() const
{
    QList<FakeWebView *> views;
    // A view deleted since shows up as a null entry.
    for (const QPointer<FakeWebView> &view : m_created)
        views.append(view.data());
    return views;
}

FakeWebView *FakeWebView::Factory::last() const
{
    return m_created.isEmpty() ? nullptr : m_created.last().data();
}

} // namespace NimbraPro
