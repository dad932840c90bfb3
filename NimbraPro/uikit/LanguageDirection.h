#pragma once

#include "NimbraPro/platform/Appearance.h"

#include <QString>

namespace NimbraPro {

// The direction the selected language asks for: forced right-to-left when a language is
// selected and its direction is exactly "right", forced left-to-right otherwise.
SemanticContentAttribute languageSemanticContentAttribute();

// Sets that direction on the class-wide appearance of views, table views, table view cells,
// labels and search bars, in this order. ViewController::applyLanguageDirection does this and
// then lays its view out.
void applyLanguageDirectionAppearance();

// The message tagged with the kind of capture service in progress ("UI: Face ", "UI: Document ",
// "UI: Doc2 ", "UI: Consent ", "UI: Address "); the empty text for any other service kind, a
// service without a kind, or no current service.
QString captureModeLogMessage(const QString &message);

} // namespace NimbraPro
