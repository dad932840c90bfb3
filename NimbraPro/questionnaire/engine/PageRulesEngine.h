#pragma once

#include "PageRule.h"
#include "PageSkipJumpMaintainListModel.h"
#include "QuestionMaintainListModel.h"
#include "QuestionnaireDataModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace NimbraPro {

class PageRulesManager;

// The page rules of the questionnaire page on screen: one pass applies every hide, show,
// skip and jump rule of the page to the current answers, in both directions (a rule whose
// condition no longer holds undoes its effect). The members are the questionnaire view
// model's page state; the view model owns one engine and reads them directly.
//
// Conditions are joined by our own evaluator ("&&", "||", "AND", "OR"; and before or); a
// rule with any other joiner, or with a condition that lacks its question key, operator or
// expected answer, does not hold, and the bad joiner is logged.
//
// Main thread only. A rule pass asked for while one is running (for example by a receiver
// of `output` that reacts at once) is not nested: it runs once more on the next turn of the
// main queue.
class PageRulesEngine
{
public:
    enum class Output {
        reloadTableView, // the page's visible questions changed
        pageChange, // the page on screen was assigned again
    };

    PageRulesEngine();
    ~PageRulesEngine();
    PageRulesEngine(const PageRulesEngine &) = delete;
    PageRulesEngine &operator=(const PageRulesEngine &) = delete;

    std::function<void(Output)> output;

    // The questionnaire being answered: its pages are the pages in play.
    std::optional<QuestionnaireDataModel> currentQuestionnaireObject;
    // The questionnaire as it was when it became current; the rules never change it.
    std::optional<QuestionnaireDataModel> currentQuestionnaireObjectConstant;
    int currentQuestionnaireTotalPages = 0;
    // The page on screen; assign it with setCurrentPage().
    std::optional<QuestionnairePageModel> currentQuestionnairePage;
    // The visible questions of the page on screen, in table order.
    std::optional<QList<QuestionModel>> questionsList;
    QList<QuestionMaintainListModel> removedQuestionList;
    QList<PageSkipJumpMaintainListModel> skippedPagesList;
    QList<PageSkipJumpMaintainListModel> jumpedPagesList;
    // The id of the latest rule pass.
    QString iterationID;
    // Set once the option picker has handed a choice back; selects the second way of hiding.
    bool isMultiValueSelected = false;

    // Numbers the questionnaires' questions, starts on the first page of the first one and
    // empties all bookkeeping, this engine's and the manager's: a new questionnaire scene
    // starts clean. Returns the numbered questionnaires.
    QList<QuestionnaireDataModel> loadQuestionnaires(const QList<QuestionnaireDataModel> &questionnaires);
    // Makes `questionnaire` current (a copy kept as loaded) and shows its first page.
    void startQuestionnaire(const QuestionnaireDataModel &questionnaire);
    // Assigns the page on screen: the visible questions become its questions of known types,
    // then pageChange.
    void setCurrentPage(const std::optional<QuestionnairePageModel> &page);

    // --- rules ------------------------------------------------------------------------
    void evaluatePageRules();
    bool evaluateRuleCondition(const PageRule &rule) const;
    // The answer of the visible question with that key as texts: a text answer as one text,
    // a list as it is, no answer the names of the selected options; [""] when there is none.
    QStringList answersForQuestion(const QString &uniqueKey) const;
    // The pages a jump from the page on screen to `uniqueKey` passes over, by key.
    QStringList pagesBeforeJumpTarget(const QString &uniqueKey) const;

    void skipPages(const QStringList &keys);
    // Puts back the skipped pages with the given keys (and only those) as they were in play.
    void unskipPages(const QStringList &keys);
    void addJumpedPages(const QStringList &keys);
    void removeJumpedPages(const QStringList &keys);

    void hideQuestion(const QString &uniqueKey);
    void showQuestion(const QString &uniqueKey);
    // The first way of hiding (the option picker not used yet); `position` is the last visible
    // question with the key, none when only a record of it exists.
    void removeQuestion(std::optional<qsizetype> position, const QString &uniqueKey);

    // --- bookkeeping per page ---------------------------------------------------------
    // Leaving the page on screen: files each non-empty list under its key and empties it.
    void filePageBookkeeping(PageRulesManager &manager);
    // A page became current: takes back the lists filed under its key (empty when none).
    void restorePageBookkeeping(const PageRulesManager &manager);
    // The key of the page on screen, the empty text when it has none.
    QString currentPageKey() const;

private:
    // The page's questions and hidden-question records while changes are being made: kept
    // with indexes by key, so a rule pass over a long page costs the same per rule however
    // long the page is; written back (and announced once) when the changes end.
    struct Changes;
    // Starts a run of changes, or joins the one in progress; the outermost end writes back.
    void beginChanges();
    void endChanges();
    void dropItemsWithKey(const QString &uniqueKey);
    void removeItem(std::optional<qsizetype> item, const QString &uniqueKey);
    void emitOutput(Output event);
    void takePagesOut(const QStringList &keys, QList<PageSkipJumpMaintainListModel> &records);
    void updateTotalPages();

    std::unique_ptr<Changes> m_changes;
    int m_changeDepth = 0;
    bool m_passRunning = false;
    bool m_passDeferred = false;
    std::shared_ptr<int> m_alive;
};

} // namespace NimbraPro
