/*
 * Turns the set-up's list of languages into shared LanguageModel objects that the caller receives
 * and keeps; nothing is stored here.
 */
#include "LanguageManager.h"

#include "DictionaryValues.h"

namespace NimbraPro {

std::vector<LanguageModelPtr> LanguageManager::parseLanguages(const QVariantList &languages)
{
    std::vector<LanguageModelPtr> parsed;
    parsed.reserve(languages.size());
    for (const QVariant &item : languages) {
        // An entry that is no dictionary becomes an empty map, so it still adds a language with
        // empty texts and the result keeps the list's length and positions.
        const QVariantMap entry = DictionaryValues::dictionary(item).value_or(QVariantMap());
        auto language = std::make_shared<LanguageModel>();
        language->countryCode = DictionaryValues::text(entry.value(QStringLiteral("country_code")));
        language->float_ = DictionaryValues::text(entry.value(QStringLiteral("float")));
        language->isoCode = DictionaryValues::text(entry.value(QStringLiteral("iso_code")));
        language->name = DictionaryValues::text(entry.value(QStringLiteral("name")));
        language->phraseID = DictionaryValues::text(entry.value(QStringLiteral("phrase_id")));
        parsed.push_back(std::move(language));
    }
    return parsed;
}

} // namespace NimbraPro
