#pragma once

#include "GestureRecognizer.h"

namespace NimbraPro {

// Follows a pinch: Began, Changed with the scale since the pinch started, Ended. Pinches
// come from touch screens and trackpads (Qt's zoom gestures) and, on a mouse, from the wheel
// with Ctrl held (each notch a step of 10 %). Tests fire it with a scale and a centre.
class PinchGestureRecognizer : public GestureRecognizer
{
    Q_OBJECT
public:
    explicit PinchGestureRecognizer(QWidget *view, Action action = {});
    ~PinchGestureRecognizer() override;

    // Scale since the pinch began (1.0 at its start).
    double scale() const { return m_scale; }

    // Sends the actions with `state`, `scale` and the pinch's centre (view coordinates), as a
    // real pinch would.
    void fire(State state, double scale, const QPointF &location);

    void pointerPressed(const QPointF &, qint64, QWidget *) override { }
    void pointerMoved(const QPointF &, qint64) override { }
    void pointerReleased(const QPointF &, qint64) override { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reset() override;

private:
    double m_scale = 1.0;
};

} // namespace NimbraPro
