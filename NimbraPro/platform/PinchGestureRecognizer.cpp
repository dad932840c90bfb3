/*
 * Turns three kinds of input on a view into one pinch: Qt's touch gesture, the touchpad's native
 * zoom and the wheel with Control held. The event filter picks out each kind and works out a
 * state, a scale and a centre in the view's coordinates. All of them go through fire(), which
 * stores the values, runs the actions and resets once the pinch is over. Between events m_scale
 * holds the running scale, which the native zoom builds on.
 */
#include "PinchGestureRecognizer.h"

#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QWheelEvent>

namespace NimbraPro {

PinchGestureRecognizer::PinchGestureRecognizer(QWidget *view, Action action)
    : GestureRecognizer(view)
{
    if (action)
        addTarget(std::move(action));
    if (view) {
        view->grabGesture(Qt::PinchGesture);
        view->installEventFilter(this);
    }
}

PinchGestureRecognizer::~PinchGestureRecognizer() = default;

void PinchGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_scale = 1.0;
}

void PinchGestureRecognizer::fire(State state, double scale, const QPointF &location)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (!isEnabled() || !(scale > 0))
        return;
    m_scale = scale;
    setLocation(location);
    setState(state);
    // On false the call ends here, without touching the object again or resetting it.
    if (!sendActions())
        return;
    if (state == State::Ended || state == State::Cancelled)
        reset();
}

bool PinchGestureRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets the view handle the event as usual; true keeps it from the view.
    if (watched != view() || !isEnabled())
        return false;
    switch (event->type()) {
    case QEvent::Gesture: {
        auto *gestures = static_cast<QGestureEvent *>(event);
        auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture));
        if (!pinch)
            return false;
        const QPointF centre = view()->mapFromGlobal(pinch->centerPoint());
        const State state = pinch->state() == Qt::GestureStarted ? State::Began
            : pinch->state() == Qt::GestureFinished              ? State::Ended
            : pinch->state() == Qt::GestureCanceled              ? State::Cancelled
                                                                 : State::Changed;
        fire(state, pinch->totalScaleFactor(), centre);
        gestures->accept(pinch);
        return true;
    }
    case QEvent::NativeGesture: {
        auto *native = static_cast<QNativeGestureEvent *>(event);
        const QPointF centre = native->position();
        switch (native->gestureType()) {
        case Qt::BeginNativeGesture:
            fire(State::Began, 1.0, centre);
            return true;
        case Qt::ZoomNativeGesture:
            // Each event carries only a change, so it multiplies the scale so far: two events of
            // 0.1 give 1.1, then 1.21.
            fire(State::Changed, m_scale * (1.0 + native->value()), centre);
            return true;
        case Qt::EndNativeGesture:
            fire(State::Ended, m_scale, centre);
            return true;
        default:
            return false;
        }
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier) || wheel->angleDelta().y() == 0)
            return false;
        // The steps are reciprocal, so one turn up and one down cancel out when the action
        // multiplies them.
        const double step = wheel->angleDelta().y() > 0 ? 1.1 : 1.0 / 1.1;
        const QPointF centre = wheel->position();
        // A wheel event has no begin or end of its own, so each one is sent as a whole pinch
        // starting from 1.0.
        fire(State::Began, 1.0, centre);
        fire(State::Ended, step, centre);
        return true;
    }
    default:
        return false;
    }
}

} // namespace NimbraPro
