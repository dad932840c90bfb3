#pragma once

#include "LanguageModel.h"

#include <QVariantList>
#include <vector>

namespace NimbraPro {

class LanguageManager
{
public:
    // One language per entry of the set-up's "supported_languages", in list order: fields
    // from "country_code", "float", "iso_code", "name" and "phrase_id" (non-text values and
    // entries that are no dictionary give empty texts).
    static std::vector<LanguageModelPtr> parseLanguages(const QVariantList &languages);
};

} // namespace NimbraPro
