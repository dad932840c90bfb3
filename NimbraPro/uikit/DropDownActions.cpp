/*
 * Turns touches outside the table and key presses into selection or dismissal of the list. A
 * backdrop widget receives the touches, and the dismiss mode decides whether one is swallowed,
 * closes the list, or closes it and goes on to the widget beneath. The tap, Escape and
 * pass-through paths hide the list first and run cancelAction second, checking a weak pointer in
 * between because the list may not outlive these calls.
 */
#include "DropDown.h"

#include "NimbraPro/platform/TapGestureRecognizer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

// How the open list answers the user: touches on the backdrop around it and the keys.

namespace NimbraPro {

// --- The backdrop ---------------------------------------------------------------

// Fills the list view around the table. It takes every touch it gets, so nothing beneath
// sees it, except in automatic mode, where the list closes and the touch goes on to the
// widget beneath.
class DropDown::Backdrop : public QWidget
{
public:
    explicit Backdrop(DropDown *list)
        : QWidget(list)
        , m_list(list)
    {
        setObjectName(QStringLiteral("dismissableView"));
    }

    QList<QPointer<TapGestureRecognizer>> recognizers;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && m_list->m_dismissMode == DismissMode::automatic) {
            // The call below runs cancelAction, which may delete the list and this child with it,
            // so members are touched afterwards only if the weak pointer still holds.
            QPointer<Backdrop> self(this);
            QWidget *target = m_list->passThroughTouch(event->globalPosition().toPoint());
            if (!self)
                return;
            m_forwardTarget = target;
            forward(event);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        event->accept();
        forward(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        forward(event);
        // Moves and the release follow the target chosen at the press; forgetting it here keeps
        // later moves from reaching that widget.
        m_forwardTarget = nullptr;
    }

private:
    void forward(QMouseEvent *event)
    {
        if (!m_forwardTarget)
            return;
        const QPointF global = event->globalPosition();
        // A double click goes on as a plain press, so the target gets a press before the release
        // that follows.
        const QEvent::Type type
            = event->type() == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : event->type();
        QMouseEvent copy(type, m_forwardTarget->mapFromGlobal(global), m_forwardTarget->window()->mapFromGlobal(global),
            global, event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
        copy.setTimestamp(event->timestamp());
        QCoreApplication::sendEvent(m_forwardTarget, &copy);
    }

    DropDown *m_list;
    QPointer<QWidget> m_forwardTarget;
};

QWidget *DropDown::dismissableView() const
{
    return m_dismissableView;
}

void DropDown::createBackdrop()
{
    m_dismissableView = new Backdrop(this);
}

// --- Dismissal ------------------------------------------------------------------

void DropDown::setDismissMode(DismissMode mode)
{
    auto &recognizers = m_dismissableView->recognizers;
    // Drops entries whose recogniser was destroyed elsewhere, so the emptiness tests below see
    // live ones.
    recognizers.removeAll(nullptr);
    if (mode == DismissMode::onTap) {
        // One recogniser is enough: a second would report the same tap twice.
        if (recognizers.isEmpty())
            recognizers.append(
                new TapGestureRecognizer(m_dismissableView, [this](GestureRecognizer &) { dismissableViewTapped(); }));
    } else if (!recognizers.isEmpty()) {
        delete recognizers.takeFirst().data();
    }
    m_dismissMode = mode;
}

void DropDown::dismissableViewTapped()
{
    QPointer<DropDown> self(this);
    hide();
    if (self && cancelAction) {
        // The copy keeps the callable alive while it runs, even if the action replaces
        // cancelAction or deletes the list.
        auto action = cancelAction;
        action();
    }
}

// False in manual mode tells keyPressEvent() and eventFilter() that Escape was not used here and
// may go on.
bool DropDown::accessibilityPerformEscape()
{
    if (m_dismissMode == DismissMode::manual)
        return false;
    dismissableViewTapped();
    return true;
}

QWidget *DropDown::passThroughTouch(const QPoint &globalPosition)
{
    QPointer<DropDown> self(this);
    // Found before hide() and the action run, so the result does not depend on what they do to
    // m_window; held weakly because the action may destroy the window.
    QPointer<QWidget> window = m_window ? m_window.data() : this->window();
    hide(); // the list is transparent to input from here on
    if (self && cancelAction) {
        auto action = cancelAction;
        action();
    }
    if (!window)
        return nullptr;
    QWidget *target = window->childAt(window->mapFromGlobal(globalPosition));
    return target ? target : window.data();
}

void DropDown::keyboardUpdate()
{
    setNeedsUpdateConstraints();
}

void DropDown::keyPressEvent(QKeyEvent *event)
{
    // Keypad keys carry a modifier flag of their own, so it is masked out; otherwise the keypad's
    // Enter would not choose a row.
    if (!isShown() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        NimbraExtendedUIView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down:
        moveKeyboardRow(1);
        break;
    case Qt::Key_Up:
        moveKeyboardRow(-1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const std::optional<IndexPath> row = m_tableView->indexPathForSelectedRow())
            didSelectRow(m_tableView, *row);
        break;
    case Qt::Key_Escape:
        if (!accessibilityPerformEscape()) {
            event->ignore();
            return;
        }
        break;
    default:
        NimbraExtendedUIView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DropDown::moveKeyboardRow(int step)
{
    const int rows = int(m_dataSource.size());
    // Without this return, the clamp below would get an upper bound of -1 under a lower bound of
    // 0, which is undefined.
    if (rows == 0)
        return;
    const std::optional<int> current = indexForSelectedRow();
    // The ends do not wrap: in five rows, Down on row 4 clamps 5 back to 4. With no current row,
    // Down starts at 0 and Up at 4.
    const int row = current ? std::clamp(*current + step, 0, rows - 1) : (step > 0 ? 0 : rows - 1);
    // Only the table's row moves: the list keeps what was picked until a row is chosen.
    m_tableView->selectRow({ 0, row }, true, TableView::ScrollPosition::None);
    m_tableView->scrollToRow({ 0, row }, TableView::ScrollPosition::None, false);
}

} // namespace NimbraPro
