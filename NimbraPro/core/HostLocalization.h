#pragma once

#include <QString>

namespace NimbraPro {

// A host-facing text looked up in the host application's translations (context "Nimbra"),
// the text itself when the host has none.
QString hostLocalizedString(const QString &text);

} // namespace NimbraPro
