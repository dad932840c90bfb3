#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace NimbraPro {

// Colour from a hexadecimal text; never fails. Characters that are neither letters, marks
// nor digits are trimmed from both ends (so "#" and blanks go), the rest is read as a hex
// number up to its first non-hex character, and the trimmed length alone picks the layout:
// 8 = AARRGGBB, 6 = RRGGBB, 3 = RGB (each digit × 17); any other length gives opaque black.
QColor colorFromHex(const QString &hex);

// "#RRGGBB" in upper-case digits (alpha is not written), or nothing for an invalid colour.
std::optional<QString> toHexString(const QColor &color);

// True when the text, trimmed as colorFromHex trims it, is exactly 3, 6 or 8 hex digits.
bool isHexColorText(const QString &hex);

// Colour of a text from outside the kit: colorFromHex when isHexColorText holds, else
// nothing, so the caller's default applies instead of black.
std::optional<QColor> validHexColor(const QString &hex);

} // namespace NimbraPro
