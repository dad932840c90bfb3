#pragma once

#include <QStringList>

class QWidget;

namespace NimbraPro::Testing {

// What a screen reader would get wrong in `window`, walking the accessible tree Qt hands to
// assistive technology (its QAccessibleInterface tree, as the AT-SPI bridge does): a control
// that shows without a name, or with a glyph for a name ("?", "✕"); a screen covered by a
// presented one (a sheet, an alert, another screen) reported as showing. One line each, naming
// the control or screen. Empty when all is well.
QStringList accessibleTreeProblems(QWidget *window);

} // namespace NimbraPro::Testing
