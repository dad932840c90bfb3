#pragma once

#include "NimbraPro/core/LanguageModel.h"

namespace NimbraPro {

// How the language scene answers the scene that opened it. A language chosen anywhere is
// passed along this chain back to the data-loading scene, which fetches the set-up again.
class LanguageSelectionDelegate
{
public:
    virtual ~LanguageSelectionDelegate() = default;
    virtual void languageSelected(const LanguageModelPtr &language) = 0;
    virtual void languageScreenClosed() = 0;
};

} // namespace NimbraPro
