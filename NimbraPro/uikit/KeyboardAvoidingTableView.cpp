/*
 * Gives a table extra space at the bottom while the on-screen keyboard covers it. The constructor
 * subscribes to the keyboard's show and hide notifications and the destructor unsubscribes.
 * Showing converts the keyboard's frame to table coordinates, and keyboardOverlap turns it into
 * the inset; hiding sets it back to 0.
 */
#include "KeyboardAvoidingTableView.h"

#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/NotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace NimbraPro {

double keyboardOverlap(const QRectF &tableBounds, const QRectF &keyboardFrameInTable)
{
    // For a table 500 high and a keyboard starting at 300 this gives 500 - 300 + 8 = 208; one
    // starting at 700 gives -192.
    return tableBounds.bottom() - keyboardFrameInTable.top() + KeyboardAvoidingTableView::keyboardPadding;
}

KeyboardAvoidingTableView::KeyboardAvoidingTableView(QWidget *parent)
    : TableView(parent)
{
    KeyboardSource::ensureStarted();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(keyboardWillShowNotification, this,
        [this](const Notification &notification) { keyboardWillShowWithNotification(notification); });
    center.addObserver(keyboardWillHideNotification, this,
        [this](const Notification &notification) { keyboardWillHideWithNotification(notification); });
}

KeyboardAvoidingTableView::~KeyboardAvoidingTableView()
{
    // The observers hold a plain pointer to the table and have to go before it does.
    NotificationCenter::defaultCenter().removeObservers(this);
}

void KeyboardAvoidingTableView::keyboardWillShowWithNotification(const Notification &notification)
{
    const std::optional<QRectF> endFrame = keyboardEndFrame(notification.userInfo);
    if (!endFrame)
        return;
    // From the window's coordinates into the table's.
    const QWidget *reference = window();
    // A table that is itself the window already shares its coordinates, so no shift is needed.
    const QPointF offset = reference == this ? QPointF() : QPointF(mapFrom(reference, QPoint(0, 0)));
    const QRectF keyboard = endFrame->translated(offset);
    const double overlap = keyboardOverlap(QRectF(rect()), keyboard);

    // A keyboard well below the table gives a negative overlap. On the phone that only
    // shortens the scroll range; here the content area would shrink and cut rows off.
    QMargins inset = contentInset();
    inset.setBottom(int(std::lround(std::max(0.0, overlap))));
    setContentInset(inset);
    // Keeps the overlap unclamped, so -192 stays -192 here while the content inset is 0.
    m_scrollIndicatorInsets = QMarginsF(0, 0, 0, overlap);
}

void KeyboardAvoidingTableView::keyboardWillHideWithNotification(const Notification &)
{
    QMargins inset = contentInset();
    inset.setBottom(0);
    setContentInset(inset);
    m_scrollIndicatorInsets = QMarginsF();
}

} // namespace NimbraPro
