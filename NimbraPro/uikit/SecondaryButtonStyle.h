#pragma once

class QAbstractButton;

namespace NimbraPro {

// The kit's outlined secondary button: a 1-point border and the title in the palette's
// secondary-button colours, the background on the button's layer, and corners rounded by the
// corner-radius setting (20 % with `smallCorners`) from the button's bounds at the call.
// The title colour is set for the normal (enabled) state only; the colour is also recorded
// as the button's "tintColor" property. A push button is made flat so the layer's look shows.
void applySecondaryButtonStyle(QAbstractButton *button, bool smallCorners);

} // namespace NimbraPro
