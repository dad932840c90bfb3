#pragma once

#include <QAccessible>
#include <QStringList>

#include <functional>

class QWidget;

namespace NimbraPro::Accessibility {

// Installs the kit's accessible interfaces: the views given a role below, and the screens,
// which hide from assistive technology what a presented screen (a sheet, an alert, another
// screen) covers. The kit's windows install it while one of them is open; the last one to go
// takes it away, leaving the host's application as it found it.
void install();
void uninstall();

// Gives `view`, which acts as a control without being one (a tapped label or picture, a tap
// area over what it shows), that role for assistive technology; its name is its accessible
// name, else the words it shows. Its press action does what a tap or a click on it does.
void setRole(QWidget *view, QAccessible::Role role);

// Names `control`, laid over what it acts on (a row's tap area over the row's words), by the
// words `shown` shows, as they read at the time asked (after a language switch too), whatever
// title the control carries. It keeps the control's press.
void nameAfter(QWidget *control, QWidget *shown);

// Whether a view given the check-box or radio-button role is ticked; assistive technology is
// told when it changes.
void setChecked(QWidget *view, bool checked);

// Makes `view`, a field that shows a choice with the button that opens the choices inside it,
// one combo box for assistive technology: named by its accessible name, its value the text it
// shows, and under it one list whose items are the texts `items` gives when asked, the shown
// one selected. What lies inside the view is not reported apart; a press clicks the button.
void setComboBox(QWidget *view, std::function<QStringList()> items);

// Whether a view given the list-item role is the chosen row; assistive technology is told when
// it changes.
void setSelected(QWidget *view, bool selected);

// Names the controls of `root` that have no name of their own from what they show: a text
// field or text area by its placeholder. Names set by hand stay.
void nameControls(QWidget *root);

// A presented screen's container shows over the other children of its parent, or goes:
// assistive technology is told that those are hidden, or show again.
void coverChanged(QWidget *container, bool shown);

} // namespace NimbraPro::Accessibility
