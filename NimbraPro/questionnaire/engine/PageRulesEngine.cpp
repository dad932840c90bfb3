#include "PageRulesEngine.h"

#include "ConditionJoiner.h"
#include "PageListOperations.h"
#include "PageQuestionFilter.h"
#include "PageRulesManager.h"

#include "NimbraPro/platform/Scheduler.h"

#include <QDebug>
#include <QSet>

namespace NimbraPro {

using namespace PageListOperations;
using namespace PageQuestionFilter;

namespace {

bool hasKey(const QuestionairPageModel &page, const QString &key)
{
    return page.pageUniqueKey && *page.pageUniqueKey == key;
}

// A page matches the page on screen by key; a page without a key matches one without.
bool samePage(const QuestionairPageModel &page, const std::optional<QuestionairPageModel> &current)
{
    if (!current)
        return false;
    return page.pageUniqueKey == current->pageUniqueKey;
}

const QuestionairPageModel *firstWithKey(const QList<QuestionairPageModel> &pages, const QString &key)
{
    for (const QuestionairPageModel &page : pages) {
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
template<typename Restore> QList<QuestionairPageModel> rebuildPagesInPlay(
    const QList<QuestionairPageModel> &loaded, const QList<QuestionairPageModel> &inPlay, Restore &&restore)
{
    QList<QuestionairPageModel> keyless;
    for (const QuestionairPageModel &page : inPlay) {
        if (!page.pageUniqueKey)
            keyless.append(page);
    }
    QList<QuestionairPageModel> rebuilt;
    for (qsizetype index = 0; index < loaded.size(); ++index) {
        const QuestionairPageModel &page = loaded.at(index);
        if (!page.pageUniqueKey) {
            if (!keyless.isEmpty())
                rebuilt.append(keyless.takeFirst());
            continue;
        }
        if (const QuestionairPageModel *playing = firstWithKey(inPlay, *page.pageUniqueKey)) {
            rebuilt.append(*playing);
            continue;
        }
        if (const std::optional<QuestionairPageModel> back = restore(index, *page.pageUniqueKey))
            rebuilt.append(*back);
    }
    return rebuilt;
}

} // namespace

PageRulesEngine::PageRulesEngine()
    : m_alive(std::make_shared<int>(0))
{ }

PageRulesEngine::~PageRulesEngine() = default;

// --- loading -----------------------------------------------------------------------------

QList<QuestionairDataModel> PageRulesEngine::loadQuestionnaires(const QList<QuestionairDataModel> &questionnaires)
{
    PageRulesManager::shared().reset();
    removedQuestionList.clear();
    skippedPagesList.clear();
    jumpedPagesList.clear();
    const QList<QuestionairDataModel> numbered = PageRulesManager::assignQuestionIDs(questionnaires);
    if (numbered.isEmpty()) {
        currentQuestionairObject.reset();
        currentQuestionairObjectConstant.reset();
        currentQuestionairTotalpages = 0;
        setCurrentPage(std::nullopt);
    } else {
        startQuestionnaire(numbered.first());
    }
    return numbered;
}

void PageRulesEngine::startQuestionnaire(const QuestionairDataModel &questionnaire)
{
    currentQuestionairObject = questionnaire;
    currentQuestionairObjectConstant = questionnaire;
    updateTotalPages();
    const QList<QuestionairPageModel> pages = questionnaire.pages.value_or(QList<QuestionairPageModel>());
    setCurrentPage(pages.isEmpty() ? std::nullopt : std::optional<QuestionairPageModel>(pages.first()));
}

void PageRulesEngine::setCurrentPage(const std::optional<QuestionairPageModel> &page)
{
    currentQuestionairPage = page;
    if (page) {
        QList<QuestionModel> questions = filterSupportedQuestions(page->questions.value_or(QList<QuestionModel>()));
        sortByQuestionID(questions);
        questionsList = std::move(questions);
    } else {
        questionsList.reset();
    }
    emitOutput(Output::pageChange);
}

// --- the rule pass -----------------------------------------------------------------------

void PageRulesEngine::evaluatePageRules()
{
    if (!currentQuestionairPage || !currentQuestionairPage->pageRules)
        return;
    if (m_passRunning) {
        // A pass asked for from inside a pass (or a hide) runs after it, never nested.
        if (!m_passDeferred) {
            m_passDeferred = true;
            const std::weak_ptr<int> alive = m_alive;
            MainQueue::async([this, alive] {
                if (alive.expired())
                    return;
                m_passDeferred = false;
                evaluatePageRules();
            });
        }
        return;
    }

    QList<PageRule> rules;
    for (const PageRule &rule : *currentQuestionairPage->pageRules) {
        static const QSet<QString> types { QStringLiteral("hide"), QStringLiteral("show"), QStringLiteral("skip"),
            QStringLiteral("jump") };
        if (rule.ruleType && types.contains(*rule.ruleType))
            rules.append(rule);
    }
    const std::optional<QString> id = randomCharacters(IterationIDLength, iterationAlphabet());
    if (!id) {
        qWarning("Page rules not evaluated: no random source for the pass id");
        return;
    }
    iterationID = *id;

    m_passRunning = true;
    bool jumped = false;
    for (const PageRule &rule : std::as_const(rules)) {
        const QString &type = *rule.ruleType;
        if (type == QLatin1String("hide") || type == QLatin1String("show")) {
            if (!rule.showHideQuestions)
                continue;
            const bool holds = evaluateRuleCondition(rule);
            const bool hide = (type == QLatin1String("hide")) == holds;
            for (const ShowHideQuestion &entry : *rule.showHideQuestions) {
                const QString key = entry.uniqueKey.value_or(QString());
                if (hide)
                    hideQuestion(key);
                else
                    showQuestion(key);
            }
        } else if (type == QLatin1String("skip")) {
            if (!rule.skipPages || rule.skipPages->isEmpty())
                continue;
            QStringList keys;
            for (const SkipPage &page : *rule.skipPages)
                keys.append(page.pageUniqueKey.value_or(QString()));
            if (evaluateRuleCondition(rule))
                skipPages(keys);
            else
                unskipPages(keys);
        } else { // jump
            if (jumped || !rule.jumpPageUniqueKey)
                continue;
            const QStringList passed = pagesBeforeJumpTarget(*rule.jumpPageUniqueKey);
            if (evaluateRuleCondition(rule)) {
                addJumpedPages(passed);
                jumped = true;
            } else {
                removeJumpedPages(passed);
            }
        }
    }
    m_passRunning = false;
}

bool PageRulesEngine::evaluateRuleCondition(const PageRule &rule) const
{
    if (!rule.questions || rule.questions->isEmpty())
        return false;
    const QList<Question> &conditions = *rule.questions;
    QList<bool> results;
    QStringList joiners;
    results.reserve(conditions.size());
    for (qsizetype index = 0; index < conditions.size(); ++index) {
        const Question &condition = conditions.at(index);
        // A condition that names no question, operator or expected answer cannot hold.
        const bool complete = condition.uniqueKey && condition.questionOperator && condition.expectedAnswer;
        results.append(complete
            && compareAnswers(
                answersForQuestion(*condition.uniqueKey), expectedAnswers(condition), *condition.questionOperator));
        if (index + 1 < conditions.size())
            joiners.append(condition.condition.value_or(QString()));
    }
    const std::optional<bool> joined = ConditionJoiner::join(results, joiners);
    if (!joined) {
        qWarning().noquote() << "Page rule condition not understood, treated as false; joiners:"
                             << joiners.join(QLatin1Char(' '));
        return false;
    }
    return *joined;
}

QStringList PageRulesEngine::answersForQuestion(const QString &uniqueKey) const
{
    if (!questionsList)
        return { QString() };
    for (const QuestionModel &question : *questionsList) {
        if (!question.uniqueKey || *question.uniqueKey != uniqueKey)
            continue;
        if (question.answer)
            return question.answer->asList();
        QStringList names;
        for (const Option &option : question.selectedOptions.value_or(QList<Option>()))
            names.append(option.name.value_or(QString()));
        return names.isEmpty() ? QStringList { QString() } : names;
    }
    return { QString() };
}

QStringList PageRulesEngine::pagesBeforeJumpTarget(const QString &uniqueKey) const
{
    if (!currentQuestionairObjectConstant || !currentQuestionairObjectConstant->pages)
        return {};
    QStringList passed;
    bool currentMet = false;
    for (const QuestionairPageModel &page : *currentQuestionairObjectConstant->pages) {
        if (hasKey(page, uniqueKey))
            break;
        if (samePage(page, currentQuestionairPage)) {
            currentMet = true;
            passed.clear();
        } else if (currentMet) {
            passed.append(page.pageUniqueKey.value_or(QString()));
        }
    }
    return currentMet ? passed : QStringList();
}

// --- pages out of play and back ----------------------------------------------------------

void PageRulesEngine::updateTotalPages()
{
    currentQuestionairTotalpages = currentQuestionairObject && currentQuestionairObject->pages
        ? int(currentQuestionairObject->pages->size())
        : 0;
}

void PageRulesEngine::takePagesOut(const QStringList &named, QList<PageSkipJumpMaintainListModel> &records)
{
    if (!currentQuestionairObject || !currentQuestionairObjectConstant)
        return;
    // The page on screen stays in play whatever a rule names: paging goes on from it.
    QStringList keys = named;
    if (currentQuestionairPage && currentQuestionairPage->pageUniqueKey)
        keys.removeAll(*currentQuestionairPage->pageUniqueKey);
    const QList<QuestionairPageModel> loaded
        = currentQuestionairObjectConstant->pages.value_or(QList<QuestionairPageModel>());
    QList<QuestionairPageModel> inPlay = currentQuestionairObject->pages.value_or(QList<QuestionairPageModel>());
    for (const QString &key : keys) {
        if (recordWithKey(records, key))
            continue;
        for (qsizetype index = 0; index < loaded.size(); ++index) {
            if (!hasKey(loaded.at(index), key))
                continue;
            // The page as it is in play, with the answers given on it since.
            const QuestionairPageModel *playing = firstWithKey(inPlay, key);
            records.append(PageSkipJumpMaintainListModel { index, playing ? *playing : loaded.at(index) });
            break;
        }
    }
    for (const QString &key : keys)
        dropPagesWithKey(inPlay, key);
    currentQuestionairObject->pages = inPlay;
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
    if (!currentQuestionairObject || !currentQuestionairObjectConstant)
        return;
    const QSet<QString> given(keys.cbegin(), keys.cend());
    currentQuestionairObject->pages
        = rebuildPagesInPlay(currentQuestionairObjectConstant->pages.value_or(QList<QuestionairPageModel>()),
            currentQuestionairObject->pages.value_or(QList<QuestionairPageModel>()),
            [&](qsizetype, const QString &key) -> std::optional<QuestionairPageModel> {
                // Only the pages of this rule come back; another rule's skips stand.
                if (!given.contains(key))
                    return std::nullopt;
                const PageSkipJumpMaintainListModel *record = recordWithKey(skippedPagesList, key);
                return record ? record->page : std::nullopt;
            });
    updateTotalPages();
    for (const QString &key : keys)
        dropPageRecordsWithKey(skippedPagesList, key);
}

void PageRulesEngine::removeJumpedPages(const QStringList &keys)
{
    if (!currentQuestionairObject || !currentQuestionairObjectConstant)
        return;
    const QList<QuestionairPageModel> loaded
        = currentQuestionairObjectConstant->pages.value_or(QList<QuestionairPageModel>());
    // The position of the page on screen as the walk meets it (the last match so far).
    qsizetype currentPosition = 0;
    qsizetype walked = -1;
    auto positionUpTo = [&](qsizetype index) {
        for (++walked; walked <= index; ++walked) {
            if (samePage(loaded.at(walked), currentQuestionairPage))
                currentPosition = walked;
        }
        walked = index;
        return currentPosition;
    };
    currentQuestionairObject->pages
        = rebuildPagesInPlay(loaded, currentQuestionairObject->pages.value_or(QList<QuestionairPageModel>()),
            [&](qsizetype index, const QString &key) -> std::optional<QuestionairPageModel> {
                const qsizetype position = positionUpTo(index);
                const PageSkipJumpMaintainListModel *record = recordWithKey(jumpedPagesList, key);
                if (!record || record->indexx.value_or(-1) <= position)
                    return std::nullopt;
                return record->page;
            });
    updateTotalPages();
    for (const QString &key : keys)
        dropPageRecordsWithKey(jumpedPagesList, key);
}

// --- hiding and showing questions --------------------------------------------------------

void PageRulesEngine::hideQuestion(const QString &uniqueKey)
{
    if (!questionsList)
        return;
    std::optional<qsizetype> position;
    for (qsizetype index = 0; index < questionsList->size(); ++index) {
        if (questionsList->at(index).uniqueKey == uniqueKey)
            position = index;
    }
    const bool recorded = !hiddenQuestionsWithKey(removedQuestionList, uniqueKey).isEmpty();
    if (!isMultiValueSelected) {
        if (position || recorded)
            removeQuestion(position, uniqueKey);
        return;
    }
    if (!position || recorded)
        return;
    const qsizetype count = questionsList->size();
    removedQuestionList.append(QuestionMaintainListModel { *position, std::max<qint64>(0, count - 1 - *position),
        currentQuestionairPage ? currentQuestionairPage->pageUniqueKey : std::nullopt, questionsList->at(*position),
        iterationID });
    dropQuestionsWithKey(*questionsList, uniqueKey);
    refreshQuestionList();
}

void PageRulesEngine::removeQuestion(std::optional<qsizetype> position, const QString &uniqueKey)
{
    if (!questionsList)
        return;
    const bool recorded = !hiddenQuestionsWithKey(removedQuestionList, uniqueKey).isEmpty();
    if (recorded) {
        // Already hidden: confirmed for this pass, so no hidden question comes back in it.
        for (QuestionMaintainListModel &record : removedQuestionList)
            record.iterationId = iterationID;
        return;
    }
    if (!position || *position < 0 || *position >= questionsList->size())
        return;
    removedQuestionList.append(
        QuestionMaintainListModel { 0, 0, currentQuestionairPage ? currentQuestionairPage->pageUniqueKey : std::nullopt,
            questionsList->at(*position), iterationID });
    dropQuestionsWithKey(*questionsList, uniqueKey);
    refreshQuestionList();
}

void PageRulesEngine::showQuestion(const QString &uniqueKey)
{
    const auto record = std::find_if(
        removedQuestionList.cbegin(), removedQuestionList.cend(), [&](const QuestionMaintainListModel &entry) {
            return entry.question && entry.question->uniqueKey == uniqueKey;
        });
    if (record == removedQuestionList.cend())
        return;
    // Hidden (or confirmed hidden) earlier in this pass: stays hidden for the rest of it.
    if (record->iterationId == iterationID)
        return;
    if (!questionsList)
        questionsList = QList<QuestionModel>();
    questionsList->append(*record->question);
    dropHiddenQuestionsWithKey(removedQuestionList, uniqueKey);
    refreshQuestionList();
}

void PageRulesEngine::refreshQuestionList()
{
    QList<QuestionModel> refreshed;
    QSet<qint64> ids;
    for (const QuestionModel &question : *questionsList) {
        // One question per place on the page: the one already there wins.
        if (question.qID) {
            if (ids.contains(*question.qID))
                continue;
            ids.insert(*question.qID);
        }
        refreshed.append(question);
    }
    refreshed = filterSupportedQuestions(refreshed);
    sortByQuestionID(refreshed);
    questionsList = refreshed;
    // The page follows the visible list; every state change is made before anyone is told.
    if (currentQuestionairPage)
        currentQuestionairPage->questions = refreshed;
    const bool wasRunning = m_passRunning;
    m_passRunning = true;
    emitOutput(Output::reloadTableView);
    emitOutput(Output::pageChange);
    m_passRunning = wasRunning;
}

void PageRulesEngine::emitOutput(Output event)
{
    if (output)
        output(event);
}

// --- bookkeeping per page ----------------------------------------------------------------

QString PageRulesEngine::currentPageKey() const
{
    return currentQuestionairPage ? currentQuestionairPage->pageUniqueKey.value_or(QString()) : QString();
}

void PageRulesEngine::filePageBookkeeping(PageRulesManager &manager)
{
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
    skippedPagesList = manager.skippedPages(key);
    jumpedPagesList = manager.jumpedPages(key);
    removedQuestionList = manager.hiddenQuestions(key);
}

} // namespace NimbraPro
