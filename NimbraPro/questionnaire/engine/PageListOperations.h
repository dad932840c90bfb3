#pragma once

#include "Option.h"
#include "PageHideShowListsModel.h"
#include "PageSkipJumpMaintainListModel.h"
#include "PageSkipJumpPageModel.h"
#include "QuestionMaintainListModel.h"
#include "QuestionModel.h"
#include "QuestionnairePageModel.h"

#include <QList>
#include <QString>

// The questionnaire's small list operations: finding and dropping records by key. Each keeps
// the order of what it keeps; keys are compared exactly, and a missing key matches no key
// unless an operation says otherwise.
namespace NimbraPro::PageListOperations {

// The options with the same "option_hash_id" as `option` (two missing ids count as equal).
QList<Option> optionsWithSameHash(const QList<Option> &options, const Option &option);
QList<QuestionModel> questionsWithKey(const QList<QuestionModel> &questions, const QString &uniqueKey);
// Records whose question has the key.
QList<QuestionMaintainListModel> hiddenQuestionsWithKey(
    const QList<QuestionMaintainListModel> &records, const QString &uniqueKey);
// Pages with the key of `page`; a page without a key finds nothing.
QList<QuestionnairePageModel> pagesWithKeyOf(
    const QList<QuestionnairePageModel> &pages, const QuestionnairePageModel &page);
// Records whose page has the key of `page`; a record without a page or page key matches only a
// page without a key.
QList<PageSkipJumpMaintainListModel> pageRecordsWithKeyOf(
    const QList<PageSkipJumpMaintainListModel> &records, const QuestionnairePageModel &page);
QList<PageSkipJumpPageModel> perPageListsWithKey(
    const QList<PageSkipJumpPageModel> &lists, const QString &pageUniqueKey);
QList<PageHideShowListsModel> perPageListsWithKey(
    const QList<PageHideShowListsModel> &lists, const QString &pageUniqueKey);

void dropQuestionsWithKey(QList<QuestionModel> &questions, const QString &uniqueKey);
// Records without a question are kept.
void dropHiddenQuestionsWithKey(QList<QuestionMaintainListModel> &records, const QString &uniqueKey);
void dropPagesWithKey(QList<QuestionnairePageModel> &pages, const QString &pageUniqueKey);
// Records without a page are kept.
void dropPageRecordsWithKey(QList<PageSkipJumpMaintainListModel> &records, const QString &pageUniqueKey);

} // namespace NimbraPro::PageListOperations
