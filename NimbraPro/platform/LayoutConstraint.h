#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace NimbraPro {

// A named constant of a view's layout (a height, a width or any other measure) that lays the
// view out again at once when it changes. Screens keep one per constraint outlet, named as
// the outlet (the name is also the object name), so tests can read and change it.
//
// Height and width constraints fix that size of the view; a generic constraint hands the
// constant to its change handler, which applies it (a spacing, a margin, a position).
// After a change the layouts from the view's parent up to its window are brought up to date.
class LayoutConstraint : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Height, Width, Generic };
    using ChangeHandler = std::function<void(double constant)>;

    static LayoutConstraint *height(QWidget *view, double constant, const QString &name = {});
    static LayoutConstraint *width(QWidget *view, double constant, const QString &name = {});
    // The handler runs at once with the initial constant and then on every change.
    static LayoutConstraint *generic(QWidget *view, double constant, const QString &name, ChangeHandler onChange);

    Kind kind() const { return m_kind; }
    QWidget *view() const { return m_view; }
    double constant() const { return m_constant; }
    void setConstant(double constant);

    // An inactive height or width constraint leaves that size of the view free.
    bool isActive() const { return m_active; }
    void setActive(bool active);

    // Lays out the layouts from `view`'s parent up to its window at once.
    static void relayout(QWidget *view);

signals:
    void constantChanged(double constant);

private:
    LayoutConstraint(QWidget *view, Kind kind, double constant, const QString &name, ChangeHandler onChange);
    void apply();

    QPointer<QWidget> m_view;
    Kind m_kind;
    double m_constant;
    bool m_active = true;
    ChangeHandler m_onChange;
};

} // namespace NimbraPro
