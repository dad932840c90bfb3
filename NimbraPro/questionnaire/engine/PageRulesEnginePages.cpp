/*
 * Decides which pages of the questionnaire are in play and which one is on screen.
 * currentQuestionnaireObject holds the pages in play, while currentQuestionnaireObjectConstant
 * keeps the loaded ones as the reference for order and position. Skipping and jumping both take
 * pages out through takePagesOut(), each with its own record list; undoing either rebuilds the
 * pages in play from the loaded order and those records. When the user moves between pages,
 * filePageBookkeeping() has to run before setCurrentPage() and restorePageBookkeeping() after it,
 * since both use the key of the page on screen.
 */
#include "PageRulesEngine.h"

#include "PageListOperations.h"
#include "PageQuestionFilter.h"
#include "PageRulesManager.h"

#include <QSet>

#include <utility>

// The pages in play: loading a questionnaire, the page on screen, pages skipped or jumped
// over and back, and the lists filed per page.

namespace NimbraPro {

using namespace PageListOperations;
using namespace PageQuestionFilter;

namespace {

// A page without a key matches no text, not even an empty one.
bool hasKey(const QuestionnairePageModel &page, const QString &key)
{
    return page.pageUniqueKey && *page.pageUniqueKey == key;
}

// A page matches the page on screen by key; a page without a key matches one without.
bool samePage(const QuestionnairePageModel &page, const std::optional<QuestionnairePageModel> &current)
{
    if (!current)
        return false;
    return page.pageUniqueKey == current->pageUniqueKey;
}

// The result points into `pages`, so it must not be used after that list changes; null when no
// page has the key.
const QuestionnairePageModel *firstWithKey(const QList<QuestionnairePageModel> &pages, const QString &key)
{
    for (const QuestionnairePageModel &page : pages) {
        if (hasKey(page, key))
            return &page;
    }
    return nullptr;
}

const PageSkipJumpMaintainListModel *recordWithKey(
    const QList<PageSkipJumpMaintainListModel> &records, const QString &key)
{
    for (const PageSkipJumpMaintainListModel &record : records) {
        if (record.page && hasKey(*record.page, key))
            return &record;
    }
    return nullptr;
}

// The pages in play rebuilt in questionnaire order: a page still in play stays as it is
// (answers included); a page out of play comes back when `restore` gives it. Pages without a
// key are matched with the pages in play without a key in their order.
template<typename Restore> QList<QuestionnairePageModel> rebuildPagesInPlay(
    const QList<QuestionnairePageModel> &loaded, const QList<QuestionnairePageModel> &inPlay, Restore &&restore)
{
    QList<QuestionnairePageModel> keyless;
    for (const QuestionnairePageModel &page : inPlay) {
        if (!page.pageUniqueKey)
            keyless.append(page);
    }
    QList<QuestionnairePageModel> rebuilt;
    // With A, B, C, D loaded, A and D in play and `restore` giving C, the result is A, C, D. A
    // page in play that is not among the loaded ones would be left out.
    for (qsizetype index = 0; index < loaded.size(); ++index) {
        const QuestionnairePageModel &page = loaded.at(index);
        if (!page.pageUniqueKey) {
            if (!keyless.isEmpty())
                rebuilt.append(keyless.takeFirst());
            continue;
        }
        if (const QuestionnairePageModel *playing = firstWithKey(inPlay, *page.pageUniqueKey)) {
            rebuilt.append(*playing);
            continue;
        }
        // `restore` is asked only about keyed pages out of play, in rising index order; the
        // position walk in removeJumpedPages() relies on that order.
        if (const std::optional<QuestionnairePageModel> back = restore(index, *page.pageUniqueKey))
            rebuilt.append(*back);
    }
    return rebuilt;
}

} // namespace

// --- loading -----------------------------------------------------------------------------

QList<QuestionnaireDataModel> PageRulesEngine::loadQuestionnaires(const QList<QuestionnaireDataModel> &questionnaires)
{
    PageRulesManager::shared().reset();
    removedQuestionList.clear();
    skippedPagesList.clear();
    jumpedPagesList.clear();
    // Numbering comes before the first page is shown, because setCurrentPage() sorts the questions
    // by these ids.
    const QList<QuestionnaireDataModel> numbered = PageRulesManager::assignQuestionIDs(questionnaires);
    if (numbered.isEmpty()) {
        currentQuestionnaireObject.reset();
        currentQuestionnaireObjectConstant.reset();
        currentQuestionnaireTotalPages = 0;
        setCurrentPage(std::nullopt);
    } else {
        startQuestionnaire(numbered.first());
    }
    return numbered;
}

void PageRulesEngine::startQuestionnaire(const QuestionnaireDataModel &questionnaire)
{
    // The first copy loses and regains pages as rules run; the second stays as loaded. The
    // skipped, jumped and hidden lists are not emptied here, which loadQuestionnaires() does
    // beforehand.
    currentQuestionnaireObject = questionnaire;
    currentQuestionnaireObjectConstant = questionnaire;
    updateTotalPages();
    const QList<QuestionnairePageModel> pages = questionnaire.pages.value_or(QList<QuestionnairePageModel>());
    setCurrentPage(pages.isEmpty() ? std::nullopt : std::optional<QuestionnairePageModel>(pages.first()));
}

void PageRulesEngine::setCurrentPage(const std::optional<QuestionnairePageModel> &page)
{
    currentQuestionnairePage = page;
    if (page) {
        // Only questionsList is filtered and sorted; the page keeps its full list until a hide or
        // show replaces it with the visible one.
        QList<QuestionModel> questions = filterSupportedQuestions(page->questions.value_or(QList<QuestionModel>()));
        sortByQuestionID(questions);
        questionsList = std::move(questions);
    } else {
        questionsList.reset();
    }
    // Sent once the state is in place; a receiver that asks for a rule pass here gets it at once
    // unless one is already running.
    emitOutput(Output::pageChange);
}

// --- pages out of play and back ----------------------------------------------------------

QStringList PageRulesEngine::pagesBeforeJumpTarget(const QString &uniqueKey) const
{
    if (!currentQuestionnaireObjectConstant || !currentQuestionnaireObjectConstant->pages)
        return {};
    QStringList passed;
    bool currentMet = false;
    for (const QuestionnairePageModel &page : *currentQuestionnaireObjectConstant->pages) {
        // Tested first, so a jump to the page on screen or an earlier one passes nothing. In A, B,
        // C, D, E a jump from B to E passes C and D.
        if (hasKey(page, uniqueKey))
            break;
        if (samePage(page, currentQuestionnairePage)) {
            currentMet = true;
            passed.clear();
        } else if (currentMet) {
            passed.append(page.pageUniqueKey.value_or(QString()));
        }
    }
    return currentMet ? passed : QStringList();
}

void PageRulesEngine::updateTotalPages()
{
    currentQuestionnaireTotalPages = currentQuestionnaireObject && currentQuestionnaireObject->pages
        ? int(currentQuestionnaireObject->pages->size())
        : 0;
}

void PageRulesEngine::takePagesOut(const QStringList &named, QList<PageSkipJumpMaintainListModel> &records)
{
    if (!currentQuestionnaireObject || !currentQuestionnaireObjectConstant)
        return;
    // The page on screen stays in play whatever a rule names: paging goes on from it.
    QStringList keys = named;
    if (currentQuestionnairePage && currentQuestionnairePage->pageUniqueKey)
        keys.removeAll(*currentQuestionnairePage->pageUniqueKey);
    const QList<QuestionnairePageModel> loaded
        = currentQuestionnaireObjectConstant->pages.value_or(QList<QuestionnairePageModel>());
    QList<QuestionnairePageModel> inPlay = currentQuestionnaireObject->pages.value_or(QList<QuestionnairePageModel>());
    for (const QString &key : keys) {
        // A key recorded earlier keeps its record: the page may have left play since, and a new
        // record would then hold it as loaded, without its answers.
        if (recordWithKey(records, key))
            continue;
        for (qsizetype index = 0; index < loaded.size(); ++index) {
            if (!hasKey(loaded.at(index), key))
                continue;
            // The page as it is in play, with the answers given on it since.
            const QuestionnairePageModel *playing = firstWithKey(inPlay, key);
            // `index` is the place among the loaded pages, which does not shift as pages leave
            // play; removeJumpedPages() compares it with the place of the page on screen.
            records.append(PageSkipJumpMaintainListModel { index, playing ? *playing : loaded.at(index) });
            break;
        }
    }
    // Pages leave only after the records have copied them out of `inPlay`.
    for (const QString &key : keys)
        dropPagesWithKey(inPlay, key);
    currentQuestionnaireObject->pages = inPlay;
    updateTotalPages();
}

void PageRulesEngine::skipPages(const QStringList &keys)
{
    takePagesOut(keys, skippedPagesList);
}

void PageRulesEngine::addJumpedPages(const QStringList &keys)
{
    takePagesOut(keys, jumpedPagesList);
}

void PageRulesEngine::unskipPages(const QStringList &keys)
{
    if (!currentQuestionnaireObject || !currentQuestionnaireObjectConstant)
        return;
    const QSet<QString> given(keys.cbegin(), keys.cend());
    currentQuestionnaireObject->pages
        = rebuildPagesInPlay(currentQuestionnaireObjectConstant->pages.value_or(QList<QuestionnairePageModel>()),
            currentQuestionnaireObject->pages.value_or(QList<QuestionnairePageModel>()),
            [&](qsizetype, const QString &key) -> std::optional<QuestionnairePageModel> {
                // Only the pages of this rule come back; another rule's skips stand.
                if (!given.contains(key))
                    return std::nullopt;
                const PageSkipJumpMaintainListModel *record = recordWithKey(skippedPagesList, key);
                return record ? record->page : std::nullopt;
            });
    updateTotalPages();
    // Records go last, as the rebuild above reads the pages from them.
    for (const QString &key : keys)
        dropPageRecordsWithKey(skippedPagesList, key);
}

void PageRulesEngine::removeJumpedPages(const QStringList &keys)
{
    if (!currentQuestionnaireObject || !currentQuestionnaireObjectConstant)
        return;
    const QList<QuestionnairePageModel> loaded
        = currentQuestionnaireObjectConstant->pages.value_or(QList<QuestionnairePageModel>());
    // The position of the page on screen as the walk meets it (the last match so far).
    qsizetype currentPosition = 0;
    // Index of the last loaded page looked at, so the next call walks on from there instead of
    // starting over.
    qsizetype walked = -1;
    auto positionUpTo = [&](qsizetype index) {
        for (++walked; walked <= index; ++walked) {
            if (samePage(loaded.at(walked), currentQuestionnairePage))
                currentPosition = walked;
        }
        walked = index;
        return currentPosition;
    };
    currentQuestionnaireObject->pages
        = rebuildPagesInPlay(loaded, currentQuestionnaireObject->pages.value_or(QList<QuestionnairePageModel>()),
            [&](qsizetype index, const QString &key) -> std::optional<QuestionnairePageModel> {
                const qsizetype position = positionUpTo(index);
                // Looks at the whole jumped list, not just `keys`; those decide only which records
                // are dropped below.
                const PageSkipJumpMaintainListModel *record = recordWithKey(jumpedPagesList, key);
                // Only pages after the one on screen come back. With B on screen in A, B, C, D, a
                // jumped C has index 2 against position 1 and returns, while A with index 0 stays
                // out. A missing index counts as -1 and never qualifies.
                if (!record || record->index.value_or(-1) <= position)
                    return std::nullopt;
                return record->page;
            });
    updateTotalPages();
    for (const QString &key : keys)
        dropPageRecordsWithKey(jumpedPagesList, key);
}

// --- bookkeeping per page ----------------------------------------------------------------

QString PageRulesEngine::currentPageKey() const
{
    return currentQuestionnairePage ? currentQuestionnairePage->pageUniqueKey.value_or(QString()) : QString();
}

void PageRulesEngine::filePageBookkeeping(PageRulesManager &manager)
{
    // Pages without a key share the empty text, and so share one entry.
    const QString key = currentPageKey();
    if (!skippedPagesList.isEmpty())
        manager.addSkippedPages(key, std::exchange(skippedPagesList, {}));
    if (!jumpedPagesList.isEmpty())
        manager.addJumpedPages(key, std::exchange(jumpedPagesList, {}));
    if (!removedQuestionList.isEmpty())
        manager.addHiddenQuestions(key, std::exchange(removedQuestionList, {}));
}

void PageRulesEngine::restorePageBookkeeping(const PageRulesManager &manager)
{
    const QString key = currentPageKey();
    // Overwrites whatever the lists hold, so anything not filed for the previous page is lost
    // here.
    skippedPagesList = manager.skippedPages(key);
    jumpedPagesList = manager.jumpedPages(key);
    removedQuestionList = manager.hiddenQuestions(key);
}
} // namespace NimbraPro
