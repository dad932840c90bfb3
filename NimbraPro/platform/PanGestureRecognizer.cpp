/*
 * Turns presses, moves and releases into the states of a drag, measured from a start point, and
 * sends the actions after a state change. A press starts tracking; moves and releases without it
 * are ignored. A finished drag is reset after its last actions, unless sendActions returns false,
 * upon which the methods return without touching the recognizer again.
 */
#include "PanGestureRecognizer.h"

#include <QLineF>

namespace NimbraPro {

PanGestureRecognizer::PanGestureRecognizer(QWidget *view, Action action)
    : GestureRecognizer(view)
{
    addTarget(std::move(action));
}

void PanGestureRecognizer::setTranslation(const QPointF &translation)
{
    // Moves the reference point so that later moves count from this translation.
    m_start = location() - translation;
    m_translation = translation;
}

void PanGestureRecognizer::fire(State state, const QPointF &translation)
{
    if (!isEnabled())
        return;
    m_translation = translation;
    setLocation(m_start + translation);
    setState(state);
    if (!sendActions())
        return;
    if (state == State::Ended || state == State::Cancelled || state == State::Failed)
        reset();
}

void PanGestureRecognizer::pointerPressed(const QPointF &position, qint64, QWidget *)
{
    reset();
    m_start = position;
    setLocation(position);
    setTracking(true);
}

void PanGestureRecognizer::pointerMoved(const QPointF &position, qint64)
{
    if (!isTracking())
        return;
    setLocation(position);
    m_translation = position - m_start;
    if (state() == State::Possible) {
        // A move by (6, 7), about 9.2 long, leaves the state Possible and sends nothing; (6, 8) is
        // exactly 10 long and begins the drag.
        if (QLineF(m_start, position).length() < minimumDistance)
            return;
        setState(State::Began);
    } else {
        setState(State::Changed);
    }
    (void)sendActions();
}

void PanGestureRecognizer::pointerReleased(const QPointF &position, qint64)
{
    if (!isTracking())
        return;
    // A press released below the threshold did not begin a drag, so it is reset without sending
    // Ended.
    const bool began = state() == State::Began || state() == State::Changed;
    if (began) {
        setLocation(position);
        m_translation = position - m_start;
        setState(State::Ended);
        if (!sendActions())
            return;
    }
    reset();
}

void PanGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_translation = QPointF();
}

} // namespace NimbraPro
