/*
 * Finds and drops records by key in the questionnaire's lists. The finders pass a test to kept(),
 * which builds a new list and leaves the source alone, while the droppers pass one to removeIf,
 * which changes the caller's list in place. Both kinds share hasKey(), except two finders that
 * compare optional keys directly and so let a missing key equal a missing key.
 */
#include "PageListOperations.h"

namespace NimbraPro::PageListOperations {

namespace {

template<typename T, typename Keep> QList<T> kept(const QList<T> &list, Keep &&keep)
{
    QList<T> result;
    for (const T &item : list) {
        if (keep(item))
            result.append(item);
    }
    return result;
}

// A present but empty key matches an empty `wanted`; an absent key does not.
bool hasKey(const std::optional<QString> &key, const QString &wanted)
{
    return key && *key == wanted;
}

} // namespace

QList<Option> optionsWithSameHash(const QList<Option> &options, const Option &option)
{
    // Compares the optionals themselves, not through hasKey(), so an option without an id finds
    // the others without one.
    return kept(options, [&](const Option &candidate) { return candidate.optionHashID == option.optionHashID; });
}

QList<QuestionModel> questionsWithKey(const QList<QuestionModel> &questions, const QString &uniqueKey)
{
    return kept(questions, [&](const QuestionModel &question) { return hasKey(question.uniqueKey, uniqueKey); });
}

QList<QuestionMaintainListModel> hiddenQuestionsWithKey(
    const QList<QuestionMaintainListModel> &records, const QString &uniqueKey)
{
    return kept(records, [&](const QuestionMaintainListModel &record) {
        return record.question && hasKey(record.question->uniqueKey, uniqueKey);
    });
}

QList<QuestionnairePageModel> pagesWithKeyOf(
    const QList<QuestionnairePageModel> &pages, const QuestionnairePageModel &page)
{
    // Must come before the test below, which dereferences this key.
    if (!page.pageUniqueKey)
        return {};
    return kept(pages,
        [&](const QuestionnairePageModel &candidate) { return hasKey(candidate.pageUniqueKey, *page.pageUniqueKey); });
}

QList<PageSkipJumpMaintainListModel> pageRecordsWithKeyOf(
    const QList<PageSkipJumpMaintainListModel> &records, const QuestionnairePageModel &page)
{
    return kept(records, [&](const PageSkipJumpMaintainListModel &record) {
        // A missing page and a page without a key both become nullopt here. Such a record is kept
        // when `page` has no key either, and left out when the key is, say, "p1".
        const std::optional<QString> key = record.page ? record.page->pageUniqueKey : std::nullopt;
        return key == page.pageUniqueKey;
    });
}

QList<PageSkipJumpPageModel> perPageListsWithKey(
    const QList<PageSkipJumpPageModel> &lists, const QString &pageUniqueKey)
{
    return kept(lists, [&](const PageSkipJumpPageModel &entry) { return hasKey(entry.pageUniqueKey, pageUniqueKey); });
}

QList<PageHideShowListsModel> perPageListsWithKey(
    const QList<PageHideShowListsModel> &lists, const QString &pageUniqueKey)
{
    return kept(lists, [&](const PageHideShowListsModel &entry) { return hasKey(entry.pageUniqueKey, pageUniqueKey); });
}

// The key is read by reference throughout the removal, so it must not be a string held inside
// `questions`; the other drop functions need the same.
void dropQuestionsWithKey(QList<QuestionModel> &questions, const QString &uniqueKey)
{
    questions.removeIf([&](const QuestionModel &question) { return hasKey(question.uniqueKey, uniqueKey); });
}

void dropHiddenQuestionsWithKey(QList<QuestionMaintainListModel> &records, const QString &uniqueKey)
{
    records.removeIf([&](const QuestionMaintainListModel &record) {
        // The question is tested first because it is optional too; a record without one gives
        // false and stays.
        return record.question && hasKey(record.question->uniqueKey, uniqueKey);
    });
}

void dropPagesWithKey(QList<QuestionnairePageModel> &pages, const QString &pageUniqueKey)
{
    pages.removeIf([&](const QuestionnairePageModel &page) { return hasKey(page.pageUniqueKey, pageUniqueKey); });
}

void dropPageRecordsWithKey(QList<PageSkipJumpMaintainListModel> &records, const QString &pageUniqueKey)
{
    records.removeIf([&](const PageSkipJumpMaintainListModel &record) {
        return record.page && hasKey(record.page->pageUniqueKey, pageUniqueKey);
    });
}

} // namespace NimbraPro::PageListOperations
