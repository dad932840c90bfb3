/*
 * Applies the rules of the page on screen to its questions and pages. evaluatePageRules() takes
 * the rules in order, tests each against the current answers, then hides or shows questions or
 * hands page keys to the skip and jump methods. Question changes go through one working copy,
 * Changes: the outermost beginChanges() empties questionsList and removedQuestionList into it,
 * nested calls join it, and the outermost endChanges() writes both back. Each begin therefore
 * needs its end on every return path. Outputs are sent only when a question was hidden or brought
 * back. Records carry iterationID, which tells this pass's hides from older ones.
 */
#include "PageRulesEngine.h"

#include "ConditionJoiner.h"
#include "PageQuestionFilter.h"

#include "NimbraPro/platform/Scheduler.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace NimbraPro {

using namespace PageQuestionFilter;

// Entries of `items` and `records` are never erased, only marked gone in `alive` and
// `recordAlive`, so the indexes held in the two hashes stay right for the whole run. A list and
// its marks must grow together.
struct PageRulesEngine::Changes
{
    // Every question on the page when the changes began, then every one brought back since,
    // in that order; `alive` says which are on the page now.
    QList<QuestionModel> items;
    std::vector<char> alive;
    qsizetype aliveCount = 0;
    QHash<QString, QList<qsizetype>> itemsByKey;
    // The page as the refresh leaves it: one question per place, supported types only,
    // ordered by place (no place last), ties in the order they came.
    bool refreshed = false;
    // The qIDs of questions now on the page; empty until refresh() fills it.
    QSet<qint64> places;
    bool hadList = false;
    // Set by refresh(), so a run that hid and brought back nothing ends without output.
    bool announce = false;

    QList<QuestionMaintainListModel> records;
    std::vector<char> recordAlive;
    QHash<QString, QList<qsizetype>> recordsByKey;
    // Set when every record was confirmed for the pass in progress.
    bool allConfirmed = false;

    void addItem(QuestionModel question, bool isAlive)
    {
        // Key and index are taken before the append: afterwards the question is moved from and
        // size() is one too high.
        if (question.uniqueKey)
            itemsByKey[*question.uniqueKey].append(items.size());
        items.append(std::move(question));
        alive.push_back(isAlive ? 1 : 0);
        if (isAlive)
            ++aliveCount;
    }

    void addRecord(const QuestionMaintainListModel &record)
    {
        records.append(record);
        recordAlive.push_back(1);
        if (record.question && record.question->uniqueKey)
            recordsByKey[*record.question->uniqueKey].append(records.size() - 1);
    }

    // Whether item `left` comes before item `right` on the page.
    bool before(qsizetype left, qsizetype right) const
    {
        // Until the refresh, order is that of arrival. After it, qIDs 5, none, 2 at indexes 0, 1,
        // 2 put the items in the order 2, 0, 1.
        if (!refreshed)
            return left < right;
        const std::optional<qint64> &a = items.at(left).qID;
        const std::optional<qint64> &b = items.at(right).qID;
        if (a.has_value() != b.has_value())
            return a.has_value();
        if (a && *a != *b)
            return *a < *b;
        return left < right;
    }

    // The first or the last question on the page with the key.
    std::optional<qsizetype> withKey(const QString &uniqueKey, bool last) const
    {
        std::optional<qsizetype> found;
        // Keys can repeat on a page, and after a refresh the stored order need not be page order,
        // so each visible candidate is compared with the best so far.
        for (const qsizetype item : itemsByKey.value(uniqueKey)) {
            if (alive[size_t(item)] && (!found || (last ? before(*found, item) : before(item, *found))))
                found = item;
        }
        return found;
    }

    // The place of an item on the page, counted from 0.
    qsizetype positionOf(qsizetype item) const
    {
        qsizetype position = 0;
        for (qsizetype other = 0; other < items.size(); ++other) {
            if (alive[size_t(other)] && before(other, item))
                ++position;
        }
        return position;
    }

    std::optional<qsizetype> firstRecordWithKey(const QString &uniqueKey) const
    {
        for (const qsizetype record : recordsByKey.value(uniqueKey)) {
            if (recordAlive[size_t(record)])
                return record;
        }
        return std::nullopt;
    }

    // What the refresh does to the page the first time: a place taken twice keeps its first
    // question, and unsupported types go.
    void refresh()
    {
        announce = true;
        if (refreshed)
            return;
        refreshed = true;
        const QStringList &types = supportedQuestionTypes();
        for (qsizetype item = 0; item < items.size(); ++item) {
            if (!alive[size_t(item)])
                continue;
            const QuestionModel &question = items.at(item);
            bool keep = true;
            if (question.qID) {
                // The place is judged before the type and claimed either way: of two questions
                // with qID 4, the second goes even when the first is then refused for its type.
                keep = !places.contains(*question.qID);
                places.insert(*question.qID);
            }
            if (keep && !(question.questionType && types.contains(*question.questionType)))
                keep = false;
            if (!keep) {
                alive[size_t(item)] = 0;
                --aliveCount;
            }
        }
        // Only the places of the questions still on the page stay taken.
        places.clear();
        for (qsizetype item = 0; item < items.size(); ++item) {
            if (alive[size_t(item)] && items.at(item).qID)
                places.insert(*items.at(item).qID);
        }
    }

    // A question brought back joins the page unless its place is taken or its type unsupported.
    void bringBack(const QuestionModel &question)
    {
        // Comes first so that `places` is filled before the question's own place is looked up.
        refresh();
        const bool taken = question.qID && places.contains(*question.qID);
        const bool supported = question.questionType && supportedQuestionTypes().contains(*question.questionType);
        addItem(question, !taken && supported);
        if (!taken && supported && question.qID)
            places.insert(*question.qID);
    }
};

// The token lives as long as the engine; a deferred pass holds it weakly and so notices a
// destroyed engine before touching any member.
PageRulesEngine::PageRulesEngine()
    : m_alive(std::make_shared<int>(0))
{ }

// Defined here, where Changes is a complete type, because unique_ptr needs that to delete it.
PageRulesEngine::~PageRulesEngine() = default;

// --- the rule pass -----------------------------------------------------------------------

void PageRulesEngine::evaluatePageRules()
{
    if (!currentQuestionnairePage || !currentQuestionnairePage->pageRules)
        return;
    if (m_passRunning) {
        // A pass asked for from inside a pass (or a hide) runs after it, never nested.
        if (!m_passDeferred) {
            m_passDeferred = true;
            const std::weak_ptr<int> alive = m_alive;
            MainQueue::async([this, alive] {
                if (alive.expired())
                    return;
                // Cleared before the pass runs, so a request made during it can be deferred in
                // turn.
                m_passDeferred = false;
                evaluatePageRules();
            });
        }
        return;
    }

    // Unknown types are dropped here, which is why the last branch of the loop below can take jump
    // for granted.
    QList<PageRule> rules;
    for (const PageRule &rule : *currentQuestionnairePage->pageRules) {
        static const QSet<QString> types { QStringLiteral("hide"), QStringLiteral("show"), QStringLiteral("skip"),
            QStringLiteral("jump") };
        if (rule.ruleType && types.contains(*rule.ruleType))
            rules.append(rule);
    }
    // Drawn before anything is touched: without an id the page, the records and the previous id
    // stay as they were.
    const std::optional<QString> id = randomCharacters(IterationIDLength, iterationAlphabet());
    if (!id) {
        qWarning("Page rules not evaluated: no random source for the pass id");
        return;
    }
    iterationID = *id;

    m_passRunning = true;
    // One run spans the whole pass: hides and shows join it, later rules see the page as earlier
    // ones left it, and receivers hear of it once.
    beginChanges();
    bool jumped = false;
    for (const PageRule &rule : std::as_const(rules)) {
        const QString &type = *rule.ruleType;
        if (type == QLatin1String("hide") || type == QLatin1String("show")) {
            if (!rule.showHideQuestions)
                continue;
            const bool holds = evaluateRuleCondition(rule);
            // A hide rule that holds and a show rule that fails both hide; the other two cases
            // show. For the failing show rule this reads false == false, which is true.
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
            // The first jump rule that holds wins: later ones are neither applied nor undone in
            // this pass. Failing ones before it still put their passed pages back.
            if (jumped || !rule.jumpPageUniqueKey)
                continue;
            // Worked out from the questionnaire as loaded, so the result does not depend on which
            // pages are in play.
            const QStringList passed = pagesBeforeJumpTarget(*rule.jumpPageUniqueKey);
            if (evaluateRuleCondition(rule)) {
                addJumpedPages(passed);
                jumped = true;
            } else {
                removeJumpedPages(passed);
            }
        }
    }
    endChanges();
    m_passRunning = false;
}

bool PageRulesEngine::evaluateRuleCondition(const PageRule &rule) const
{
    // No conditions counts as false: a hide rule without any shows its questions, and a show rule
    // without any hides them.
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
        // An incomplete condition still takes its slot as false, which keeps results and joiners
        // aligned; the && stops before an empty optional is read.
        results.append(complete
            && compareAnswers(
                answersForQuestion(*condition.uniqueKey), expectedAnswers(condition), *condition.questionOperator));
        // Each condition carries the joiner to the next, so three conditions give two joiners and
        // the last one's is ignored.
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
    const QuestionModel *found = nullptr;
    // During a run questionsList has been emptied into the working copy, so answers must come from
    // there. A question hidden by an earlier rule is no longer found and counts as unanswered.
    if (m_changes) {
        if (const std::optional<qsizetype> item = m_changes->withKey(uniqueKey, false))
            found = &m_changes->items.at(*item);
    } else if (questionsList) {
        for (const QuestionModel &question : *questionsList) {
            if (question.uniqueKey && *question.uniqueKey == uniqueKey) {
                found = &question;
                break;
            }
        }
    }
    if (!found)
        return { QString() };
    if (found->answer)
        return found->answer->asList();
    QStringList names;
    for (const Option &option : found->selectedOptions.value_or(QList<Option>()))
        names.append(option.name.value_or(QString()));
    return names.isEmpty() ? QStringList { QString() } : names;
}

// --- hiding and showing questions --------------------------------------------------------

void PageRulesEngine::beginChanges()
{
    if (m_changeDepth++ > 0)
        return;
    auto changes = std::make_unique<Changes>();
    changes->hadList = questionsList.has_value();
    if (questionsList) {
        QList<QuestionModel> questions = std::exchange(*questionsList, {});
        changes->items.reserve(questions.size());
        changes->alive.reserve(size_t(questions.size()));
        for (QuestionModel &question : questions)
            changes->addItem(std::move(question), true);
    }
    const QList<QuestionMaintainListModel> records = std::exchange(removedQuestionList, {});
    changes->records.reserve(records.size());
    for (const QuestionMaintainListModel &record : records)
        changes->addRecord(record);
    m_changes = std::move(changes);
}

void PageRulesEngine::endChanges()
{
    if (--m_changeDepth > 0)
        return;
    // Taken out of the member before anything is written or emitted, so a receiver that hides or
    // shows a question starts a fresh run.
    const std::unique_ptr<Changes> changes = std::move(m_changes);
    for (qsizetype record = 0; record < changes->records.size(); ++record) {
        if (!changes->recordAlive[size_t(record)])
            continue;
        removedQuestionList.append(changes->records.at(record));
        // With the pass id on all of them, a later showQuestion() under the same id refuses them,
        // as `allConfirmed` did during the run.
        if (changes->allConfirmed)
            removedQuestionList.last().iterationId = iterationID;
    }
    if (!changes->hadList && changes->items.isEmpty() && !changes->announce) {
        questionsList.reset();
        return;
    }
    // Nothing was hidden or brought back, so the items are all still on the page in their old
    // order.
    if (!changes->announce) {
        questionsList = std::move(changes->items);
        return;
    }
    std::vector<qsizetype> order;
    order.reserve(size_t(changes->aliveCount));
    for (qsizetype item = 0; item < changes->items.size(); ++item) {
        if (changes->alive[size_t(item)])
            order.push_back(item);
    }
    std::stable_sort(order.begin(), order.end(),
        [&changes](qsizetype left, qsizetype right) { return changes->before(left, right); });
    QList<QuestionModel> refreshed;
    refreshed.reserve(qsizetype(order.size()));
    for (const qsizetype item : order)
        refreshed.append(std::move(changes->items[item]));
    questionsList = refreshed;
    // The page follows the visible list; every state change is made before anyone is told.
    if (currentQuestionnairePage)
        currentQuestionnairePage->questions = std::move(refreshed);
    const bool wasRunning = m_passRunning;
    // Makes a pass requested by a receiver wait for the main queue even when this run came from a
    // direct hide or show; the saved value is put back for an enclosing pass.
    m_passRunning = true;
    emitOutput(Output::reloadTableView);
    emitOutput(Output::pageChange);
    m_passRunning = wasRunning;
}

// Callers copy the question to remember into a record first and call refresh() afterwards; without
// the refresh, endChanges() would hand the dropped items back with the rest.
void PageRulesEngine::dropItemsWithKey(const QString &uniqueKey)
{
    Changes &changes = *m_changes;
    for (const qsizetype item : changes.itemsByKey.value(uniqueKey)) {
        if (!changes.alive[size_t(item)])
            continue;
        changes.alive[size_t(item)] = 0;
        --changes.aliveCount;
        // Frees the place for a question brought back later in the run; before the refresh none
        // are held.
        if (changes.refreshed && changes.items.at(item).qID)
            changes.places.remove(*changes.items.at(item).qID);
    }
}

void PageRulesEngine::hideQuestion(const QString &uniqueKey)
{
    if (!questionsList && !m_changes)
        return;
    beginChanges();
    Changes &changes = *m_changes;
    if (!changes.hadList && changes.items.isEmpty()) {
        endChanges();
        return;
    }
    const std::optional<qsizetype> item = changes.withKey(uniqueKey, true);
    const bool recorded = changes.firstRecordWithKey(uniqueKey).has_value();
    // In the first way a key already recorded still goes to removeItem(), which confirms the
    // hidden records for this pass. In the second way such a key is left alone, with the pass id
    // it has.
    if (!isMultiValueSelected) {
        if (item || recorded)
            removeItem(item, uniqueKey);
    } else if (item && !recorded) {
        // Measured before the question is dropped. For the third of five questions the position is
        // 2, with 5 - 1 - 2 = 2 questions after it.
        const qsizetype position = changes.positionOf(*item);
        const qsizetype count = changes.aliveCount;
        changes.addRecord(QuestionMaintainListModel { position, std::max<qint64>(0, count - 1 - position),
            currentQuestionnairePage ? currentQuestionnairePage->pageUniqueKey : std::nullopt, changes.items.at(*item),
            iterationID });
        dropItemsWithKey(uniqueKey);
        changes.refresh();
    }
    endChanges();
}

void PageRulesEngine::removeQuestion(std::optional<qsizetype> position, const QString &uniqueKey)
{
    if (!questionsList && !m_changes)
        return;
    beginChanges();
    std::optional<qsizetype> item;
    // A negative place or one past the end leaves `item` empty, and removeItem() can then only
    // confirm an existing record.
    if (position && *position >= 0) {
        // The question at that place on the page as it is now.
        const Changes &changes = *m_changes;
        std::vector<qsizetype> order;
        for (qsizetype candidate = 0; candidate < changes.items.size(); ++candidate) {
            if (changes.alive[size_t(candidate)])
                order.push_back(candidate);
        }
        std::stable_sort(order.begin(), order.end(),
            [&changes](qsizetype left, qsizetype right) { return changes.before(left, right); });
        if (*position < qsizetype(order.size()))
            item = order[size_t(*position)];
    }
    removeItem(item, uniqueKey);
    endChanges();
}

void PageRulesEngine::removeItem(std::optional<qsizetype> item, const QString &uniqueKey)
{
    Changes &changes = *m_changes;
    if (!changes.hadList && changes.items.isEmpty())
        return;
    if (changes.firstRecordWithKey(uniqueKey)) {
        // Already hidden: confirmed for this pass, so no hidden question comes back in it.
        changes.allConfirmed = true;
        return;
    }
    if (!item)
        return;
    // This way of hiding records 0 for both numbers. The question is copied whole before it leaves
    // the page, so it can come back with its answer.
    changes.addRecord(QuestionMaintainListModel { 0, 0,
        currentQuestionnairePage ? currentQuestionnairePage->pageUniqueKey : std::nullopt, changes.items.at(*item),
        iterationID });
    dropItemsWithKey(uniqueKey);
    changes.refresh();
}

void PageRulesEngine::showQuestion(const QString &uniqueKey)
{
    beginChanges();
    Changes &changes = *m_changes;
    const std::optional<qsizetype> record = changes.firstRecordWithKey(uniqueKey);
    // Hidden (or confirmed hidden) earlier in this pass: stays hidden for the rest of it.
    if (!record || changes.allConfirmed || changes.records.at(*record).iterationId == iterationID) {
        endChanges();
        return;
    }
    changes.hadList = true;
    // Lookup by key finds only records that hold a question, so the optional is set here.
    changes.bringBack(*changes.records.at(*record).question);
    for (const qsizetype other : changes.recordsByKey.value(uniqueKey))
        changes.recordAlive[size_t(other)] = 0;
    endChanges();
}

void PageRulesEngine::emitOutput(Output event)
{
    if (output)
        output(event);
}

} // namespace NimbraPro
