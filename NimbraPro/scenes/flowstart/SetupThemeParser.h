#pragma once

#include <QVariantMap>

namespace NimbraPro::SetupThemeParser {

// Applies the client's theme of the set-up ("data"."allowed_theme") over the configured
// palette colours and the custom logo, then recomputes the palette. Entries override the
// host's configs one by one; a missing group or entry, and a colour text that is no hex
// colour, leave the value as it was. In dark mode the theme is ignored whole.
void applyServerTheme(const QVariantMap &theme);

} // namespace NimbraPro::SetupThemeParser
