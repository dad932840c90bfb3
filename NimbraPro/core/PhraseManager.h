#pragma once

#include "PhraseModel.h"

#include <QString>
#include <QVariantList>
#include <vector>

namespace NimbraPro {

// The phrase store of the current set-up, in the service's order; keys are not made unique
// and lookups take the first entry with a key.
class PhraseManager
{
public:
    static PhraseManager &shared();

    std::vector<PhraseModel> phrasesArray;

    // Replaces the store with the set-up's "translations" (a list of dictionaries with text
    // "phrase_id" and "translation"; other values give empty fields, an entry that is no
    // dictionary gives an empty phrase).
    void loadPhrases(const QVariantList &translations);
    // The phrase's text with "{0}", "{1}" and "{2}" (first occurrence each) replaced by the
    // arguments and the first " {3}" removed; "" for an unknown key.
    QString phrase(const QString &id, const QString &argument0 = QString(), const QString &argument1 = QString(),
        const QString &argument2 = QString()) const;
};

// Every entry whose key equals `id` exactly, in list order.
std::vector<PhraseModel> filterPhrases(const std::vector<PhraseModel> &phrases, const QString &id);

// The text every screen shows for a phrase key: the first translation of the shared store
// as plain text; `builtInText` when the store has no text for the key.
QString phraseText(const QString &id, const QString &builtInText = QString());

// Fills the placeholders of an already fetched translation, as PhraseManager::phrase does.
QString fillPhrasePlaceholders(
    const QString &text, const QString &argument0, const QString &argument1, const QString &argument2);

} // namespace NimbraPro
