#pragma once

#include "GestureRecognizer.h"

namespace NimbraPro {

// Recognises a number of taps (1 by default, 2 for a double tap) close to one another in
// place and time. Taps that start on a button inside the view are left to the button.
class TapGestureRecognizer : public GestureRecognizer
{
    Q_OBJECT
public:
    explicit TapGestureRecognizer(QWidget *view, Action action = {});

    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps);

    // Recognises the gesture at `location` (the view's centre when not given).
    void fire();
    void fire(const QPointF &location);

    // Movement a tap tolerates, in points, and the longest pause between the taps of one gesture.
    static constexpr double allowableMovement = 10;
    static constexpr qint64 maximumTapIntervalMs = 350;

    void pointerPressed(const QPointF &position, qint64 timeMs, QWidget *target) override;
    void pointerMoved(const QPointF &position, qint64 timeMs) override;
    void pointerReleased(const QPointF &position, qint64 timeMs) override;

protected:
    void reset() override;

private:
    int m_tapsRequired = 1;
    int m_taps = 0;
    QPointF m_firstPress;
    qint64 m_lastReleaseMs = 0;
};

} // namespace NimbraPro
