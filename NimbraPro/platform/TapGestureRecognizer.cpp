/*
 * Counts taps from press, move and release events and fires once enough of them have followed one
 * another. A press decides whether it continues the series, too much movement cancels it, and a
 * release counts it. Firing sets the location and the state before the actions run.
 */
#include "TapGestureRecognizer.h"

#include "GestureTargets.h"

#include <QLineF>

namespace NimbraPro {

TapGestureRecognizer::TapGestureRecognizer(QWidget *view, Action action)
    : GestureRecognizer(view)
{
    addTarget(std::move(action));
}

void TapGestureRecognizer::setNumberOfTapsRequired(int taps)
{
    // Anything below 1 becomes 1. Taps counted so far are dropped, as they were made under the old
    // number.
    m_tapsRequired = std::max(1, taps);
    reset();
}

void TapGestureRecognizer::fire()
{
    fire(view() ? QPointF(view()->rect().center()) : QPointF());
}

void TapGestureRecognizer::fire(const QPointF &location)
{
    if (!isEnabled())
        return;
    setLocation(location);
    setState(Recognized);
    if (sendActions())
        reset();
}

void TapGestureRecognizer::pointerPressed(const QPointF &position, qint64 timeMs, QWidget *target)
{
    // Controls keep their own taps: a click into a text field focuses it rather than ending
    // the editing that a tap around it ends.
    if (isOnControl(target, view())) {
        reset();
        return;
    }
    // A press 350 ms after the last release can still continue the series; at 351 ms it starts a
    // new one.
    const bool continues = m_taps > 0 && timeMs - m_lastReleaseMs <= maximumTapIntervalMs
        && QLineF(position, m_firstPress).length() <= allowableMovement * 2;
    if (!continues) {
        m_taps = 0;
        m_firstPress = position;
    }
    setTracking(true);
}

void TapGestureRecognizer::pointerMoved(const QPointF &position, qint64)
{
    if (isTracking() && QLineF(position, m_firstPress).length() > allowableMovement)
        reset();
}

void TapGestureRecognizer::pointerReleased(const QPointF &position, qint64 timeMs)
{
    if (!isTracking())
        return;
    setTracking(false);
    if (QLineF(position, m_firstPress).length() > allowableMovement) {
        reset();
        return;
    }
    ++m_taps;
    m_lastReleaseMs = timeMs;
    // With two taps required, the first release leaves the count at 1 and waits; the second makes
    // it 2 and fires.
    if (m_taps >= m_tapsRequired)
        fire(position);
}

void TapGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_taps = 0;
}

} // namespace NimbraPro
