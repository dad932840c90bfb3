#pragma once

#include <QAccessible>

class QWidget;

namespace NimbraPro::Accessibility {

// Gives `view`, which acts as a control without being one (a tapped label or picture), that
// role for assistive technology; its name is its accessible name, else the text it shows.
// Its press action does what a tap on it does.
void setRole(QWidget *view, QAccessible::Role role);

// Names the controls of `root` that have no name of their own from what they show: a text
// field by its placeholder. Names set by hand stay.
void nameControls(QWidget *root);

} // namespace NimbraPro::Accessibility
