#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace NimbraPro {

// One language the user may choose; `float_` is the text direction ("right" for a
// right-to-left language; the trailing underscore only avoids the C++ keyword).
class LanguageModel
{
public:
    QString countryCode;
    QString float_;
    QString isoCode;
    QString name;
    QString phraseID;
};

using LanguageModelPtr = std::shared_ptr<LanguageModel>;

struct LanguageState
{
    // Languages offered by the current set-up, and the one in use (none at start). The ISO code
    // of the language in use, `languageCode`, is kept with the request settings.
    std::vector<LanguageModelPtr> supportedLanguages;
    LanguageModelPtr selectedLanguage;
};
extern LanguageState languageState;

inline std::vector<LanguageModelPtr> &supportedLanguages = languageState.supportedLanguages;
inline LanguageModelPtr &selectedLanguage = languageState.selectedLanguage;

// True exactly when a language is selected and its direction is "right" (case-sensitive).
bool isRightToLeftLanguageSelected();

} // namespace NimbraPro
