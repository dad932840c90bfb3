#include "LanguageModel.h"

namespace NimbraPro {

std::vector<LanguageModelPtr> supportedLanguages;
LanguageModelPtr selectedLanguage;

bool isRightToLeftLanguageSelected()
{
    return selectedLanguage && selectedLanguage->float_ == QLatin1String("right");
}

} // namespace NimbraPro
