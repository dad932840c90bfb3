/*
 * Turns one number into a fixed widget size or a handler call, then brings the affected layouts up
 * to date before returning. The factories choose what the number drives; the setters ignore
 * unchanged values and otherwise go through apply(), which ends in relayout(). The view is the
 * QObject parent, so a constraint lives no longer than its view.
 */
#include "LayoutConstraint.h"

#include <QLayout>
#include <QList>
#include <cmath>

namespace NimbraPro {

LayoutConstraint::LayoutConstraint(
    QWidget *view, Kind kind, double constant, const QString &name, ChangeHandler onChange)
    : QObject(view)
    , m_view(view)
    , m_kind(kind)
    , m_constant(constant)
    , m_onChange(std::move(onChange))
{
    setObjectName(name);
    // A generic handler therefore runs before the factory has returned the pointer to its caller.
    apply();
}

LayoutConstraint *LayoutConstraint::height(QWidget *view, double constant, const QString &name)
{
    return view ? new LayoutConstraint(view, Kind::Height, constant, name, {}) : nullptr;
}

LayoutConstraint *LayoutConstraint::width(QWidget *view, double constant, const QString &name)
{
    return view ? new LayoutConstraint(view, Kind::Width, constant, name, {}) : nullptr;
}

LayoutConstraint *LayoutConstraint::generic(QWidget *view, double constant, const QString &name, ChangeHandler onChange)
{
    return view ? new LayoutConstraint(view, Kind::Generic, constant, name, std::move(onChange)) : nullptr;
}

void LayoutConstraint::setConstant(double constant)
{
    if (constant == m_constant)
        return;
    m_constant = constant;
    apply();
    // Sent after the layouts ran, so a slot can read the new geometry.
    emit constantChanged(m_constant);
}

void LayoutConstraint::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    apply();
}

void LayoutConstraint::apply()
{
    if (!m_view)
        return;
    // Negative constants count as zero and halves round up: 10.5 gives 11, -3 gives 0. The handler
    // of a generic constraint gets the raw constant instead.
    const int size = int(std::lround(std::max(0.0, m_constant)));
    switch (m_kind) {
    case Kind::Height:
        if (m_active) {
            m_view->setFixedHeight(size);
        } else {
            // A fixed height sets both limits, so both have to be released.
            m_view->setMinimumHeight(0);
            m_view->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        break;
    case Kind::Width:
        if (m_active) {
            m_view->setFixedWidth(size);
        } else {
            m_view->setMinimumWidth(0);
            m_view->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        break;
    case Kind::Generic:
        // Deactivating does not undo what the handler did; activating again calls it with the
        // current constant.
        if (m_active && m_onChange)
            m_onChange(m_constant);
        break;
    }
    m_view->updateGeometry();
    relayout(m_view);
}

void LayoutConstraint::relayout(QWidget *view)
{
    if (!view)
        return;
    QList<QLayout *> layouts;
    if (view->layout())
        layouts.append(view->layout());
    for (QWidget *ancestor = view->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (ancestor->layout())
            layouts.append(ancestor->layout());
        if (ancestor->isWindow())
            break;
    }
    // activate() does nothing on a layout still marked as activated, so all of them are
    // invalidated first.
    for (QLayout *layout : layouts)
        layout->invalidate();
    // From the window down, so each layout works with its parent's new geometry.
    for (auto it = layouts.rbegin(); it != layouts.rend(); ++it)
        (*it)->activate();
}

} // namespace NimbraPro
