/*
 * Defines the shared language state and derives the text direction from it.
 */
#include "LanguageModel.h"

namespace NimbraPro {

LanguageState languageState;

bool isRightToLeftLanguageSelected()
{
    return selectedLanguage && selectedLanguage->float_ == QLatin1String("right");
}

} // namespace NimbraPro
