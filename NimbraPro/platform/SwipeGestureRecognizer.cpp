/*
 * Recognizes a quick, mostly straight stroke in one of the allowed directions. A press records the
 * start point, the time and the scroll bars under the pointer; moves and the release are then
 * judged by evaluate(), which fires as soon as the stroke qualifies, without waiting for the
 * release. fire() can also be called directly, skipping the stroke tests but not the enabled
 * check.
 */
#include "SwipeGestureRecognizer.h"

#include "GestureTargets.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <cmath>

namespace NimbraPro {

SwipeGestureRecognizer::SwipeGestureRecognizer(QWidget *view, Directions direction, Action action)
    : GestureRecognizer(view)
    , m_direction(direction)
{
    addTarget(std::move(action));
}

void SwipeGestureRecognizer::fire()
{
    fire(view() ? QPointF(view()->rect().center()) : QPointF());
}

void SwipeGestureRecognizer::fire(const QPointF &location)
{
    if (!isEnabled())
        return;
    setLocation(location);
    setState(Recognized);
    if (sendActions())
        reset();
}

void SwipeGestureRecognizer::pointerPressed(const QPointF &position, qint64 timeMs, QWidget *target)
{
    // Positions from an earlier stroke must go, or listScrolled() would compare against old
    // values.
    m_scrollPositions.clear();
    // A stroke that starts on a control (a slider dragged, text selected) belongs to it.
    if (isOnControl(target, view())) {
        reset();
        return;
    }
    // Scroll areas between the pressed widget and the view are noted with their current bar
    // values; if any bar has moved by the time of evaluate(), the stroke was scrolling.
    for (QWidget *widget = target; widget && widget != view(); widget = widget->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(widget)) {
            for (QScrollBar *bar : { area->horizontalScrollBar(), area->verticalScrollBar() })
                m_scrollPositions.append({ bar, bar->value() });
        }
    }
    m_start = position;
    m_startMs = timeMs;
    setTracking(true);
}

bool SwipeGestureRecognizer::listScrolled() const
{
    for (const ScrollPosition &position : m_scrollPositions) {
        if (position.bar && position.bar->value() != position.value)
            return true;
    }
    return false;
}

void SwipeGestureRecognizer::pointerMoved(const QPointF &position, qint64 timeMs)
{
    if (isTracking())
        evaluate(position, timeMs);
}

void SwipeGestureRecognizer::pointerReleased(const QPointF &position, qint64 timeMs)
{
    if (isTracking())
        evaluate(position, timeMs);
    reset();
}

bool SwipeGestureRecognizer::evaluate(const QPointF &position, qint64 timeMs)
{
    if (timeMs - m_startMs > maximumDurationMs || listScrolled()) {
        setTracking(false); // too slow, or a list's scrolling: this stroke is no swipe
        return false;
    }
    const QPointF delta = position - m_start;
    const double horizontal = std::abs(delta.x());
    const double vertical = std::abs(delta.y());
    Direction stroke;
    // The main axis must reach the minimum distance and be at least twice the other. If 100 across
    // is far enough, 40 down still passes as horizontal, but 60 down makes it neither.
    if (horizontal >= minimumDistance && horizontal >= 2 * vertical)
        stroke = delta.x() > 0 ? Direction::Right : Direction::Left;
    else if (vertical >= minimumDistance && vertical >= 2 * horizontal)
        stroke = delta.y() > 0 ? Direction::Down : Direction::Up;
    else
        return false;
    if (!m_direction.testFlag(stroke))
        return false;
    // Tracking ends before the actions run, so later moves or the release of this stroke can't
    // fire it again.
    setTracking(false);
    fire(position);
    return true;
}

} // namespace NimbraPro
