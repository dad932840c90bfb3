#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace Demo {

// Looks over the screen on top of the kit's window as a person would and lists what looks unfinished: a label or button
// whose text does not fit its rectangle, a shown label or button without text, a picture view
// without a picture, a control cut off by the window or by its parent, and a control lying
// under a sibling button. Each finding is one line naming the widget ("clipped text:
// QLabel#titleLabel \"Your documents\" needs 18 px, has 12"). Empty when all is well.
// `window` is the kit's window, `screen` the screen on top in it (what it covers is not seen).
QStringList lookProblems(QWidget *window, QWidget *screen);

} // namespace Demo
