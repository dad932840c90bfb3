#pragma once

class QWidget;

namespace Demo {

// What a person at the screen could press, and pressing it as they do: a click at the
// control's centre, handed to its window, which gives it to whatever is on top there.

// Shown, enabled, inside its window, and on top at its centre (not under an overlay, another
// control or a modal window).
bool pressable(QWidget *control);

// A press and release of the left button at the control's centre, through its window; false,
// with nothing sent, when a person could not press it now.
bool press(QWidget *control);

} // namespace Demo
