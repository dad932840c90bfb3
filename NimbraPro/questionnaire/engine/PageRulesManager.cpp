/*
 * Keeps the rule results of questionnaire pages in one shared object and numbers questions that
 * arrive without an order. The three add methods go through replaceOrAppend and the three getters
 * through storedList, so skipped pages, jumped pages and hidden questions follow the same key
 * rules. What was filed stays until the same key is filed again or reset() runs. The numbering is
 * separate: it works on copies and touches none of the shared lists.
 */
#include "PageRulesManager.h"

namespace NimbraPro {

namespace {

template<typename Entry, typename Item>
void replaceOrAppend(QList<Entry> &entries, const QString &pageUniqueKey, const QList<Item> &list)
{
    // Removing before appending keeps one entry per key at most, which matters because storedList
    // stops at the first match. An entry without a key equals no string, not even an empty one, so
    // it stays.
    entries.removeIf([&](const Entry &entry) { return entry.pageUniqueKey == pageUniqueKey; });
    entries.append(Entry { pageUniqueKey, list });
}

template<typename Entry> auto storedList(const QList<Entry> &entries, const QString &pageUniqueKey)
{
    for (const Entry &entry : entries) {
        if (entry.pageUniqueKey == pageUniqueKey)
            return entry.pageList.value_or(typename decltype(entry.pageList)::value_type());
    }
    // An unknown key and an entry without a list give the same empty result, so callers cannot
    // tell them apart.
    return typename decltype(Entry::pageList)::value_type();
}

} // namespace

PageRulesManager &PageRulesManager::shared()
{
    static PageRulesManager manager;
    return manager;
}

void PageRulesManager::addSkippedPages(const QString &pageUniqueKey, const QList<PageSkipJumpMaintainListModel> &list)
{
    replaceOrAppend(skipPagesList, pageUniqueKey, list);
}

void PageRulesManager::addJumpedPages(const QString &pageUniqueKey, const QList<PageSkipJumpMaintainListModel> &list)
{
    replaceOrAppend(jumpedPagesList, pageUniqueKey, list);
}

void PageRulesManager::addHiddenQuestions(const QString &pageUniqueKey, const QList<QuestionMaintainListModel> &list)
{
    replaceOrAppend(pageHideShowLists, pageUniqueKey, list);
}

QList<PageSkipJumpMaintainListModel> PageRulesManager::skippedPages(const QString &pageUniqueKey) const
{
    return storedList(skipPagesList, pageUniqueKey);
}

QList<PageSkipJumpMaintainListModel> PageRulesManager::jumpedPages(const QString &pageUniqueKey) const
{
    return storedList(jumpedPagesList, pageUniqueKey);
}

QList<QuestionMaintainListModel> PageRulesManager::hiddenQuestions(const QString &pageUniqueKey) const
{
    return storedList(pageHideShowLists, pageUniqueKey);
}

void PageRulesManager::reset()
{
    skipPagesList.clear();
    jumpedPagesList.clear();
    pageHideShowLists.clear();
    isValidationCheck = false;
}

QList<QuestionnaireDataModel> PageRulesManager::assignQuestionIDs(const QList<QuestionnaireDataModel> &questionnaires)
{
    QList<QuestionnaireDataModel> numbered;
    numbered.reserve(questionnaires.size());
    for (const QuestionnaireDataModel &questionnaire : questionnaires)
        numbered.append(assignQuestionIDs(questionnaire));
    return numbered;
}

QuestionnaireDataModel PageRulesManager::assignQuestionIDs(const QuestionnaireDataModel &questionnaire)
{
    // The loops below write through this copy; QList detaches on that write, so the caller's
    // questionnaire keeps its own numbers.
    QuestionnaireDataModel numbered = questionnaire;
    if (!numbered.pages)
        return numbered;
    for (QuestionnairePageModel &page : *numbered.pages) {
        // The first question alone decides for the page: numbers (none, 7, 9) become 1, 2, 3,
        // while (4, none) stays as it is.
        if (!page.questions || page.questions->isEmpty() || page.questions->first().qID)
            continue;
        qint64 position = 1;
        for (QuestionModel &question : *page.questions)
            question.qID = position++;
    }
    return numbered;
}

} // namespace NimbraPro
