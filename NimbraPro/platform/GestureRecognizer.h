#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace NimbraPro {

// Base of the gesture recognisers. A recogniser is attached to one view (it becomes a child
// of the view) and sees the pointer input aimed at the view or at any of its descendants,
// before they handle it, whether or not they accept it; it does not consume the input.
// Touches reach it as the mouse events Qt makes from them for widgets that do not take touch
// events themselves (none of the kit's do). Only the left button (the primary touch) is followed.
//
// Every recogniser can also be fired from tests with `fire…`, which sends its actions as a
// recognised gesture would (nothing happens while it is disabled).
class GestureRecognizer : public QObject
{
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    // A discrete gesture (tap, swipe) reports itself recognised with the Ended state.
    static constexpr State Recognized = State::Ended;
    using Action = std::function<void(GestureRecognizer &)>;

    ~GestureRecognizer() override;

    QWidget *view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    State state() const { return m_state; }
    // Where the gesture is, in the coordinates of the view (or of `other`).
    QPointF location() const { return m_location; }
    QPointF location(const QWidget *other) const;

    void addTarget(Action action);

    // Pointer input, in view coordinates, with the event time in milliseconds and the
    // widget the input is aimed at. Called by the input router.
    virtual void pointerPressed(const QPointF &position, qint64 timeMs, QWidget *target) = 0;
    virtual void pointerMoved(const QPointF &position, qint64 timeMs) = 0;
    virtual void pointerReleased(const QPointF &position, qint64 timeMs) = 0;
    virtual void pointerCancelled();

protected:
    explicit GestureRecognizer(QWidget *view);
    void setState(State state) { m_state = state; }
    void setLocation(const QPointF &location) { m_location = location; }
    // Sends the actions with the current state. False when an action deleted this recogniser
    // (with its view): the caller must not touch it any more.
    [[nodiscard]] bool sendActions();
    // Back to Possible, ready for the next gesture.
    virtual void reset();
    bool isTracking() const { return m_tracking; }
    void setTracking(bool tracking) { m_tracking = tracking; }

private:
    QPointer<QWidget> m_view;
    bool m_enabled = true;
    bool m_tracking = false;
    State m_state = State::Possible;
    QPointF m_location;
    std::vector<Action> m_actions;
};

} // namespace NimbraPro
