/*
 * Resolves what a list hangs from to a plain widget, and picks a window when none is named. Views
 * and items are held through weak pointers, so callers must expect a null widget or window.
 */
#include "DropDownAnchor.h"

#include <QApplication>

namespace NimbraPro {

BarButtonItem::BarButtonItem(QObject *parent)
    : QObject(parent)
{ }

BarButtonItem::~BarButtonItem() = default;

QWidget *BarButtonItem::plainView() const
{
    if (m_view)
        return m_view;
    // Made on first need and reused, so repeated calls return the same widget, which this item
    // owns. Having no parent, it gets no frame in the window in DropDown::computePlacement().
    if (!m_placeholder)
        m_placeholder = std::make_unique<QWidget>();
    return m_placeholder.get();
}

AnchorView::AnchorView(QWidget *view)
    : m_view(view)
{ }

AnchorView::AnchorView(BarButtonItem *item)
    : m_item(item)
{ }

QWidget *AnchorView::plainView() const
{
    if (m_item)
        return m_item->plainView();
    return m_view;
}

bool isNormalLevelWindow(const QWidget *window)
{
    if (!window)
        return false;
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
        return false;
    default:
        break;
    }
    return !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

QWidget *normalLevelKeyWindow(QWidget *keyWindow, const QList<QWidget *> &windows)
{
    // The key window is taken whatever its level; the level test applies only to the fallback
    // search, where the list's order decides.
    if (keyWindow)
        return keyWindow;
    for (QWidget *window : windows) {
        if (isNormalLevelWindow(window))
            return window;
    }
    return nullptr;
}

QWidget *normalLevelKeyWindow()
{
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Qt lists every parentless widget; only shown windows can hold a list.
        if (widget->isWindow() && widget->isVisible())
            windows.append(widget);
    }
    QWidget *active = QApplication::activeWindow();
    return normalLevelKeyWindow(active ? active->window() : nullptr, windows);
}

} // namespace NimbraPro
