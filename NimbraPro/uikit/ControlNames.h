#pragma once

#include <QString>

namespace NimbraPro::ControlNames {

// Names, for assistive technology, of the controls that show a picture or a sign instead of
// words: a phrase of the screen's language where one says what the control does, else a fixed
// text the host may translate (context "Nimbra"), as the kit's other fixed texts.

// The back chevron of a header.
QString back();
// A cross that closes a sheet or a list without acting: the kit's "Cancel".
QString close();
// A cross that takes an item (a picked file, a chosen option) away.
QString remove();

} // namespace NimbraPro::ControlNames
