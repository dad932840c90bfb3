#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace NimbraPro {

// An item of a bar (a navigation or tool bar button). The bar makes the item's view when it
// shows the item, so the view may be absent.
class BarButtonItem : public QObject
{
    Q_OBJECT
public:
    explicit BarButtonItem(QObject *parent = nullptr);
    ~BarButtonItem() override;

    QWidget *view() const { return m_view; }
    void setView(QWidget *view) { m_view = view; }

    // The view to align with: the item's view, or an empty view without a superview while
    // the item has none.
    QWidget *plainView() const;

private:
    QPointer<QWidget> m_view;
    mutable std::unique_ptr<QWidget> m_placeholder;
};

// What a drop-down list hangs from: any view, or a bar button item. Held weakly: an anchor
// whose view or item is destroyed becomes absent.
class AnchorView
{
public:
    AnchorView() = default;
    AnchorView(QWidget *view); // NOLINT: a view is an anchor
    AnchorView(BarButtonItem *item); // NOLINT: so is a bar button item

    // False when no anchor was given or it is gone.
    bool isPresent() const { return m_view || m_item; }
    explicit operator bool() const { return isPresent(); }
    bool isBarButtonItem() const { return m_item != nullptr; }
    BarButtonItem *barButtonItem() const { return m_item; }
    // The view whose frame anchors the list; nullptr when absent.
    QWidget *plainView() const;

    friend bool operator==(const AnchorView &a, const AnchorView &b)
    {
        return a.m_view == b.m_view && a.m_item == b.m_item;
    }

private:
    QPointer<QWidget> m_view;
    QPointer<BarButtonItem> m_item;
};

// The window a drop-down list attaches to when its caller names none: the active window when
// there is one, otherwise the first visible window of normal level among the application's
// top-level widgets; nullptr when there is neither.
QWidget *normalLevelKeyWindow();
// The same choice over given windows (in their order), for tests.
QWidget *normalLevelKeyWindow(QWidget *keyWindow, const QList<QWidget *> &windows);
// Pop-ups, tool tips, splash screens and windows that stay on top are above the normal level.
bool isNormalLevelWindow(const QWidget *window);

} // namespace NimbraPro
