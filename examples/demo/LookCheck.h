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

// Looks over the same screen, in a walk in a language written without Latin letters, for what
// a person reads there that is still in English: a label's or a button's text, a field's text
// or, while it is empty, its placeholder. A text counts as English when it holds a Latin
// letter, unless it is data: an e-mail address, or one of `data` (the values the person typed
// or the document gave, the service's own phrases; any case). Each finding is one line naming
// the widget and its text ("QLineEdit#inputTextField shows \"Write here\""). Empty when all is
// well.
QStringList englishTexts(QWidget *window, QWidget *screen, const QStringList &data);

} // namespace Demo
