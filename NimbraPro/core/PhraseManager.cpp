/*
 * Keeps the set-up's phrases in a list and turns a key into display text. A lookup takes the first
 * entry with the key and converts its translation from HTML to plain text; phrase() then also
 * fills the placeholders and converts the result again. Until the store is filled, phraseText
 * gives the caller's built-in text.
 */
#include "PhraseManager.h"

#include "DictionaryValues.h"
#include "TextHelpers.h"

namespace NimbraPro {

namespace {

void replaceFirst(QString &text, QLatin1String placeholder, const QString &argument)
{
    const qsizetype index = text.indexOf(placeholder);
    if (index >= 0)
        text.replace(index, placeholder.size(), argument);
}

// Steps shared by phrase() and fillPhrasePlaceholders(), before the final conversion.
QString replacePlaceholders(QString text, const QString &argument0, const QString &argument1, const QString &argument2)
{
    // Each step works on the result of the one before: "{0} of {1}" with "2" and "5" becomes "2 of
    // {1}" and then "2 of 5".
    replaceFirst(text, QLatin1String("{0}"), argument0);
    replaceFirst(text, QLatin1String("{1}"), argument1);
    replaceFirst(text, QLatin1String("{2}"), argument2);
    // The space before the placeholder is removed with it, so "Total {3}" becomes "Total"; a "{3}"
    // without a space before it stays.
    replaceFirst(text, QLatin1String(" {3}"), QString());
    return text;
}

// The result points into the vector, so it must not be kept across a change to it, such as a new
// loadPhrases().
const PhraseModel *firstPhrase(const std::vector<PhraseModel> &phrases, const QString &id)
{
    for (const PhraseModel &phrase : phrases) {
        if (phrase.phraseId == id)
            return &phrase;
    }
    return nullptr;
}

} // namespace

PhraseManager &PhraseManager::shared()
{
    static PhraseManager manager;
    return manager;
}

void PhraseManager::loadPhrases(const QVariantList &translations)
{
    phrasesArray.clear();
    phrasesArray.reserve(translations.size());
    for (const QVariant &item : translations) {
        const QVariantMap entry = DictionaryValues::dictionary(item).value_or(QVariantMap());
        PhraseModel phrase;
        phrase.phraseId = DictionaryValues::text(entry.value(QStringLiteral("phrase_id")));
        phrase.translation = DictionaryValues::text(entry.value(QStringLiteral("translation")));
        phrasesArray.push_back(phrase);
    }
}

QString PhraseManager::phrase(
    const QString &id, const QString &argument0, const QString &argument1, const QString &argument2) const
{
    const PhraseModel *entry = firstPhrase(phrasesArray, id);
    const QString text = entry ? htmlToString(entry->translation) : QString();
    // The arguments are already in the text here, so they go through the HTML conversion as well.
    return htmlToString(replacePlaceholders(text, argument0, argument1, argument2));
}

std::vector<PhraseModel> filterPhrases(const std::vector<PhraseModel> &phrases, const QString &id)
{
    std::vector<PhraseModel> matches;
    for (const PhraseModel &phrase : phrases) {
        if (phrase.phraseId == id)
            matches.push_back(phrase);
    }
    return matches;
}

QString phraseText(const QString &id, const QString &builtInText)
{
    const PhraseModel *entry = firstPhrase(PhraseManager::shared().phrasesArray, id);
    const QString text = entry ? htmlToString(entry->translation) : QString();
    // A key that is present but whose translation is empty after conversion falls back too, just
    // like an unknown key.
    return text.isEmpty() ? builtInText : text;
}

QString fillPhrasePlaceholders(
    const QString &text, const QString &argument0, const QString &argument1, const QString &argument2)
{
    return htmlToString(replacePlaceholders(text, argument0, argument1, argument2));
}

} // namespace NimbraPro
