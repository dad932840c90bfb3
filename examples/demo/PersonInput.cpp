#include "PersonInput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace Demo {

namespace {

// Input's own clock, as the platform stamps a person's events: a gesture tells one event from
// another, and a tap from a long press, by it.
quint64 now()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return quint64(clock.elapsed());
}

QPoint centreInWindow(QWidget *control)
{
    return control->mapTo(control->window(), control->rect().center());
}

} // namespace

bool pressable(QWidget *control)
{
    if (!control || !control->isVisible() || !control->isEnabled())
        return false;
    QWidget *window = control->window();
    if (!window->windowHandle() || !window->isVisible())
        return false;
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != window)
        return false;
    const QPoint centre = centreInWindow(control);
    if (!window->rect().contains(centre))
        return false;
    // What a click there reaches: widgets that let clicks through do not cover.
    QWidget *hit = window->childAt(centre);
    return hit == control || control->isAncestorOf(hit);
}

bool press(QWidget *control)
{
    if (!pressable(control))
        return false;
    QWidget *window = control->window();
    const QPointer<QWindow> handle = window->windowHandle();
    const QPointF local = centreInWindow(control);
    const QPointF global = window->mapToGlobal(local);
    // The pointer comes over the control first, as a hand's does; each event may close the
    // window, and then nothing more goes to it.
    QMouseEvent move(QEvent::MouseMove, local, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    move.setTimestamp(now());
    QCoreApplication::sendEvent(handle, &move);
    QMouseEvent down(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    down.setTimestamp(now());
    if (handle)
        QCoreApplication::sendEvent(handle, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    up.setTimestamp(now());
    if (handle)
        QCoreApplication::sendEvent(handle, &up);
    return true;
}

} // namespace Demo
