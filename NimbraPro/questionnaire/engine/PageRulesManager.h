#pragma once

#include "PageHideShowListsModel.h"
#include "PageSkipJumpPageModel.h"
#include "QuestionairDataModel.h"

#include <QList>
#include <QString>

namespace NimbraPro {

// The page-rule bookkeeping of the questionnaire on screen: the hidden questions, skipped
// pages and jumped pages of every page already left, filed under the page's key, so that
// going back to a page brings its rule state back; and the validation flag that the question
// cells read.
//
// The lists belong to one questionnaire scene: the scene's loading empties them, and so does
// the verification teardown, so nothing of one questionnaire or verification reaches the
// next. Main thread only.
class PageRulesManager
{
public:
    static PageRulesManager &shared();

    QList<PageSkipJumpPageModel> skipPagesList;
    QList<PageSkipJumpPageModel> jumpedPagesList;
    QList<PageHideShowListsModel> pageHideShowLists;
    // True while the page on screen has failed validation: the cells show their error texts.
    bool isValidationCheck = false;

    // Files a page's list under its key: every entry with the same key goes, the new entry is
    // appended at the end.
    void addSkippedPages(const QString &pageUniqueKey, const QList<PageSkipJumpMaintainListModel> &list);
    void addJumpedPages(const QString &pageUniqueKey, const QList<PageSkipJumpMaintainListModel> &list);
    void addHiddenQuestions(const QString &pageUniqueKey, const QList<QuestionMaintainListModel> &list);

    // The list filed under a key (the first entry with it), empty when there is none.
    QList<PageSkipJumpMaintainListModel> skippedPages(const QString &pageUniqueKey) const;
    QList<PageSkipJumpMaintainListModel> jumpedPages(const QString &pageUniqueKey) const;
    QList<QuestionMaintainListModel> hiddenQuestions(const QString &pageUniqueKey) const;

    // Empties the three lists and clears the validation flag.
    void reset();

    // Numbers the questions of every page 1, 2, 3... in list order when the page's first
    // question has no "q_id"; a page whose first question has one keeps its questions as
    // they are. Pages without questions and questionnaires without pages pass unchanged.
    static QList<QuestionairDataModel> assignQuestionIDs(const QList<QuestionairDataModel> &questionnaires);
    static QuestionairDataModel assignQuestionIDs(const QuestionairDataModel &questionnaire);
};

} // namespace NimbraPro
