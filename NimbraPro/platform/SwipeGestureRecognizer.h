#pragma once

#include "GestureRecognizer.h"

#include <QFlags>
#include <QList>
#include <QPointer>

class QScrollBar;

namespace NimbraPro {

// Recognises a quick stroke in one of the permitted directions (right by default).
class SwipeGestureRecognizer : public GestureRecognizer
{
    Q_OBJECT
public:
    enum class Direction { Right = 1, Left = 2, Up = 4, Down = 8 };
    Q_DECLARE_FLAGS(Directions, Direction)

    explicit SwipeGestureRecognizer(QWidget *view, Directions direction = Direction::Right, Action action = {});

    Directions direction() const { return m_direction; }
    void setDirection(Directions direction) { m_direction = direction; }

    // Recognises a swipe in the recogniser's direction, ending at `location` (the centre).
    void fire();
    void fire(const QPointF &location);

    // Shortest stroke, in points, and longest time a swipe may take.
    static constexpr double minimumDistance = 50;
    static constexpr qint64 maximumDurationMs = 500;

    void pointerPressed(const QPointF &position, qint64 timeMs, QWidget *target) override;
    void pointerMoved(const QPointF &position, qint64 timeMs) override;
    void pointerReleased(const QPointF &position, qint64 timeMs) override;

private:
    // True when the stroke so far is a swipe; sends the actions.
    bool evaluate(const QPointF &position, qint64 timeMs);

    // Whether a list under the stroke has scrolled since it began: the stroke is the list's.
    bool listScrolled() const;

    struct ScrollPosition
    {
        QPointer<QScrollBar> bar;
        int value = 0;
    };

    Directions m_direction;
    QList<ScrollPosition> m_scrollPositions;
    QPointF m_start;
    qint64 m_startMs = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SwipeGestureRecognizer::Directions)

} // namespace NimbraPro
