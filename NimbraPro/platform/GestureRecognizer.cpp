/*
 * Feeds left-button mouse input to gesture recognisers through one event filter on the
 * application. GestureRouter fixes the list of recognisers at the press, from the target widget up
 * to its window, and sends the moves and the release to that same list. A recogniser registers
 * itself in its constructor and leaves in its destructor. Its state and location are kept in the
 * base class, and sendActions() passes the recogniser to its actions, any of which may delete it.
 */
#include "GestureRecognizer.h"

#include <QApplication>
#include <QHash>
#include <QMouseEvent>

namespace NimbraPro {

namespace {

// Follows pointer input application-wide and hands it to the recognisers attached to the
// widget the input is aimed at or to any of its ancestors.
class GestureRouter : public QObject
{
public:
    static GestureRouter &instance()
    {
        // Never deleted, so a recogniser destroyed late during exit can still call remove().
        static GestureRouter *router = new GestureRouter;
        return *router;
    }

    void add(QWidget *view, GestureRecognizer *recognizer)
    {
        // Without an application object the filter cannot be installed; each later add() tries
        // again until it is.
        if (!m_installed) {
            if (auto *app = QCoreApplication::instance()) {
                app->installEventFilter(this);
                m_installed = true;
            }
        }
        m_byView[view].append(recognizer);
    }

    void remove(GestureRecognizer *recognizer)
    {
        // Looks through every view, because a recogniser destroyed along with its view may no
        // longer have a view pointer to look up. Emptied entries go too, so that no key is left
        // for a deleted widget.
        for (auto it = m_byView.begin(); it != m_byView.end();) {
            it->removeAll(recognizer);
            it = it->isEmpty() ? m_byView.erase(it) : std::next(it);
        }
        m_tracking.removeAll(recognizer);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: // widgets get the second press of a double click so
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            if (!m_byView.isEmpty() && watched->isWidgetType()) {
                QPointer<QObject> receiver(watched);
                handleMouse(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event));
                // An action deleted the widget the event is for: it must not be delivered.
                if (!receiver)
                    return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    enum class Phase { Press, Move, Release };

    struct Seen
    {
        QEvent::Type type = QEvent::None;
        quint64 timestamp = 0;
        QPointF global;
        bool operator==(const Seen &) const = default;
    };

    void handleMouse(QWidget *widget, QMouseEvent *event)
    {
        if (event->type() == QEvent::MouseMove) {
            if (!(event->buttons() & Qt::LeftButton))
                return;
        } else if (event->button() != Qt::LeftButton) {
            return;
        }
        // A mouse event that a widget does not accept goes on to its parent as a copy; the
        // copy is the same event and is taken once.
        const Seen seen { event->type(), event->timestamp(), event->globalPosition() };
        // Say a label ignores a press and its parent panel gets it next: type, time and position
        // are equal and the last receiver lies inside the panel, so the panel's copy is skipped.
        // The receiver is updated even then, which lets the check work again at the next ancestor.
        const bool propagated = seen == m_lastSeen && m_lastReceiver && widget->isAncestorOf(m_lastReceiver);
        m_lastSeen = seen;
        m_lastReceiver = widget;
        if (propagated)
            return;
        const Phase phase = event->type() == QEvent::MouseMove ? Phase::Move
            : event->type() == QEvent::MouseButtonRelease      ? Phase::Release
                                                               : Phase::Press;
        dispatch(widget, phase, event->globalPosition(), qint64(event->timestamp()));
    }

    void dispatch(QWidget *target, Phase phase, const QPointF &global, qint64 timeMs)
    {
        if (phase == Phase::Press) {
            m_tracking.clear();
            // Recognisers of inner views come before those of the views around them. The walk ends
            // at the window, so a dialog's input does not reach the widget that is its parent.
            for (QWidget *widget = target; widget; widget = widget->parentWidget()) {
                const auto found = m_byView.constFind(widget);
                if (found != m_byView.constEnd()) {
                    for (GestureRecognizer *recognizer : *found)
                        m_tracking.append(recognizer);
                }
                if (widget->isWindow())
                    break;
            }
        }
        // Works on a copy because an action may delete recognisers, and remove() then changes
        // m_tracking. Deleted ones turn null in the copy and are skipped.
        const QList<QPointer<GestureRecognizer>> recognizers = m_tracking;
        for (const QPointer<GestureRecognizer> &recognizer : recognizers) {
            if (!recognizer || !recognizer->view() || !recognizer->isEnabled())
                continue;
            const QPointF local = recognizer->view()->mapFromGlobal(global);
            switch (phase) {
            case Phase::Press:
                recognizer->pointerPressed(local, timeMs, target);
                break;
            case Phase::Move:
                recognizer->pointerMoved(local, timeMs);
                break;
            case Phase::Release:
                recognizer->pointerReleased(local, timeMs);
                break;
            }
        }
        if (phase == Phase::Release)
            m_tracking.clear();
    }

    QHash<QWidget *, QList<GestureRecognizer *>> m_byView;
    QList<QPointer<GestureRecognizer>> m_tracking;
    Seen m_lastSeen;
    QPointer<QWidget> m_lastReceiver;
    bool m_installed = false;
};

} // namespace

GestureRecognizer::GestureRecognizer(QWidget *view)
    : QObject(view)
    , m_view(view)
{
    if (view)
        GestureRouter::instance().add(view, this);
}

GestureRecognizer::~GestureRecognizer()
{
    GestureRouter::instance().remove(this);
}

void GestureRecognizer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Comes last on purpose: an action told of the cancellation may delete this recogniser.
    if (!enabled)
        pointerCancelled();
}

QPointF GestureRecognizer::location(const QWidget *other) const
{
    if (!other || !m_view)
        return m_location;
    return other->mapFromGlobal(m_view->mapToGlobal(m_location));
}

void GestureRecognizer::addTarget(Action action)
{
    if (action)
        m_actions.push_back(std::move(action));
}

void GestureRecognizer::pointerCancelled()
{
    // Only a gesture that has reported its beginning is reported as cancelled; one still Possible
    // is reset silently.
    if (m_state == State::Began || m_state == State::Changed) {
        m_state = State::Cancelled;
        if (!sendActions())
            return;
    }
    reset();
}

bool GestureRecognizer::sendActions()
{
    // An action may delete the view and with it this recogniser.
    QPointer<GestureRecognizer> self(this);
    // Copied so that an action may call addTarget() during the loop; what it adds first runs at
    // the next send.
    const std::vector<Action> actions = m_actions;
    for (const Action &action : actions) {
        action(*this);
        if (!self)
            return false;
    }
    return true;
}

void GestureRecognizer::reset()
{
    m_state = State::Possible;
    m_tracking = false;
}

} // namespace NimbraPro
