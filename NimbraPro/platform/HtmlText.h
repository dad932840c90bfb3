#pragma once

#include <QString>

namespace NimbraPro {

// The plain text that labels show for a piece of server HTML: tags dropped, character
// references decoded, text content kept, line breaks for paragraphs, list items and <br>.
// Nothing the HTML references (images, style sheets, backgrounds) is ever loaded. Text
// without markup comes back with the same characters (runs of white space collapse as in
// HTML); leading and trailing line breaks are dropped. Main thread.
QString htmlToPlainText(const QString &html);

} // namespace NimbraPro
