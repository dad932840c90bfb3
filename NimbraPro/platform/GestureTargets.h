#pragma once

class QWidget;

namespace NimbraPro {

// Whether input aimed at `target` lands on a control between it and `view` (a button, a
// slider, a text input): such controls keep their own pointer input, as on the phone
// platform, so a recogniser of a view around them does not start on it.
bool isOnControl(const QWidget *target, const QWidget *view);

} // namespace NimbraPro
