#pragma once

#include "GestureRecognizer.h"

namespace NimbraPro {

// Follows a drag: Began once the pointer has moved past a small threshold, Changed on every
// further move, Ended on release (Cancelled when the input is taken away).
class PanGestureRecognizer : public GestureRecognizer
{
    Q_OBJECT
public:
    explicit PanGestureRecognizer(QWidget *view, Action action = {});

    // Movement since the pointer went down, in view coordinates.
    QPointF translation() const { return m_translation; }
    void setTranslation(const QPointF &translation);

    // Sends the actions with `state` and `translation`, as a real drag would.
    void fire(State state, const QPointF &translation);

    static constexpr double minimumDistance = 10;

    void pointerPressed(const QPointF &position, qint64 timeMs, QWidget *target) override;
    void pointerMoved(const QPointF &position, qint64 timeMs) override;
    void pointerReleased(const QPointF &position, qint64 timeMs) override;

protected:
    void reset() override;

private:
    QPointF m_start;
    QPointF m_translation;
};

} // namespace NimbraPro
