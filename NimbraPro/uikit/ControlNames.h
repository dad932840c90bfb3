#pragma once

#include <QString>

namespace NimbraPro::ControlNames {

// Names, for assistive technology, of the controls that show a picture or a sign instead of
// words: a phrase of the screen's language where one says what the control does, else a fixed
// text in the language the screen shows. The host's translators speak the language it asked
// for, and a person may pick another on the consent or language screen: these names come from
// the kit's own translation of the language shown (English: the texts themselves), and from
// the host's translators only for a language the kit has no translation of.

// The back chevron of a header.
QString back();
// A cross that closes a sheet or a list without acting: the kit's "Cancel".
QString close();
// A cross that takes an item (a picked file, a chosen option) away.
QString remove();
// The button that empties a search field.
QString clear();
// The camera's button that ends a recording, and its torch.
QString stop();
QString flash();

// A fixed text (marked with QT_TRANSLATE_NOOP("Nimbra", ...)) in the language shown, as above.
QString inShownLanguage(const char *text);

} // namespace NimbraPro::ControlNames
