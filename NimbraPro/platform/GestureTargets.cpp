/*
 * Climbs from the widget the input is aimed at towards the given view and stops at the first
 * control that wants the pointer for itself.
 */
#include "GestureTargets.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace NimbraPro {

bool isOnControl(const QWidget *target, const QWidget *view)
{
    // The view itself is not tested, so a recogniser attached to a button can still start on it. A
    // null target gives false.
    for (const QWidget *widget = target; widget && widget != view; widget = widget->parentWidget()) {
        if (qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QAbstractSlider *>(widget)
            || qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
            || qobject_cast<const QComboBox *>(widget))
            return true;
        // A text view's input lands on its viewport; read-only text is no control.
        if (auto *text = qobject_cast<const QTextEdit *>(widget); text && !text->isReadOnly())
            return true;
        // QPlainTextEdit does not derive from QTextEdit, so it needs its own test.
        if (auto *text = qobject_cast<const QPlainTextEdit *>(widget); text && !text->isReadOnly())
            return true;
        if (widget->isWindow())
            break;
    }
    return false;
}

} // namespace NimbraPro
