/*
 * Keeps two lists, the full one sorted by name and the filtered one that the screen shows.
 * loadLanguages fills both and has to run before a search can find anything, since searches start
 * from the full list and not from the last result. Each change of the rows is followed by
 * reloadData.
 */
#include "SelectLanguageScreenViewModelImpl.h"

#include <algorithm>

namespace NimbraPro {

SelectLanguageScreenViewModelImpl::SelectLanguageScreenViewModelImpl(
    std::unique_ptr<SelectLanguageScreenRouter> router, LanguageSelectionDelegate *delegate)
    : router(std::move(router))
{
    setDelegate(delegate);
}

SelectLanguageScreenViewModelImpl::~SelectLanguageScreenViewModelImpl() = default;

LanguageSelectionDelegate *SelectLanguageScreenViewModelImpl::delegate() const
{
    return m_delegate.get();
}

void SelectLanguageScreenViewModelImpl::setDelegate(LanguageSelectionDelegate *delegate)
{
    m_delegate = delegate;
}

std::vector<LanguageModelPtr> SelectLanguageScreenViewModelImpl::sortedByName(std::vector<LanguageModelPtr> languages)
{
    // Comparing whole code points makes the order independent of the locale: "Zulu" comes before
    // "deutsch" because Z is 90 and d is 100. A null entry counts as an empty name and sorts to
    // the front.
    auto name = [](const LanguageModelPtr &language) { return language ? language->name.toUcs4() : QList<uint>(); };
    std::stable_sort(languages.begin(), languages.end(), [&name](const LanguageModelPtr &a, const LanguageModelPtr &b) {
        const QList<uint> left = name(a);
        const QList<uint> right = name(b);
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
    });
    return languages;
}

std::vector<LanguageModelPtr> SelectLanguageScreenViewModelImpl::matching(
    const std::vector<LanguageModelPtr> &languages, const QString &text)
{
    const QString needle = text.toLower();
    std::vector<LanguageModelPtr> found;
    for (const LanguageModelPtr &language : languages) {
        // Matches anywhere in the name, so "LI" finds both "English" and "Italiano". Null entries
        // are dropped.
        if (language && language->name.toLower().contains(needle))
            found.push_back(language);
    }
    return found;
}

void SelectLanguageScreenViewModelImpl::loadLanguages()
{
    // Works on a copy, so later changes to supportedLanguages show only after another load.
    m_languagesList = sortedByName(supportedLanguages);
    m_filteredLanguagesList = m_languagesList;
    emitOutput(SelectLanguageScreenOutput::reloadData);
}

void SelectLanguageScreenViewModelImpl::searchLanguages(const QString &text)
{
    m_filteredLanguagesList = text.isEmpty() ? m_languagesList : matching(m_languagesList, text);
    emitOutput(SelectLanguageScreenOutput::reloadData);
}

void SelectLanguageScreenViewModelImpl::selectLanguage(int row)
{
    if (row < 0 || row >= int(m_filteredLanguagesList.size()))
        return; // a row that is no longer shown chooses nothing
    // Held by copy, so it stays valid even if the opener's callback changes the list.
    const LanguageModelPtr language = m_filteredLanguagesList.at(size_t(row));
    if (LanguageSelectionDelegate *opener = delegate())
        opener->languageSelected(language);
    emitOutput(SelectLanguageScreenOutput::dismissSelf);
}

} // namespace NimbraPro
