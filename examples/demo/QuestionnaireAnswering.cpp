/*
 * Fills in a questionnaire page in timed steps: one answer is entered, then the rest of the list
 * is scheduled for after a pause. Once the list is empty, the same function presses the next
 * button and tries again until the press goes through. The row is looked up afresh at each step,
 * and the screen is held by a guarded pointer, so the chain ends when the screen is gone.
 */
#include "QuestionnaireAnswering.h"

#include "PersonInput.h"

#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/questionnaire/screen/ChoiceTableViewCells.h"
#include "NimbraPro/questionnaire/screen/DateSelectTableViewCell.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewController.h"
#include "NimbraPro/questionnaire/screen/QuestionnaireTableViewCell.h"
#include "NimbraPro/questionnaire/screen/TextViewInputTableViewCell.h"
#include "NimbraPro/uikit/LoadingButton.h"

#include <QDate>
#include <QPlainTextEdit>
#include <QPointer>

using namespace NimbraPro;

namespace Demo {

namespace {

// Long enough for a radio choice to commit and the rules' reload to pass.
constexpr double PauseSeconds = 0.4;

// Searches section 0 only and gives null when no row there has the key. The result is for
// immediate use, as a reload may replace the cells.
QuestionTableViewCell *rowOf(EDDServiceViewController *screen, const QString &key)
{
    TableView *table = screen->questionnaireTableView;
    for (int row = 0; row < table->numberOfRows(0); ++row) {
        auto *cell = qobject_cast<QuestionTableViewCell *>(table->cellForRow({ 0, row }));
        if (cell && cell->questionObjc && cell->questionObjc->uniqueKey == key)
            return cell;
    }
    return nullptr;
}

// The cell's class decides how the value is read; a cell of another class is left as it is.
void answer(QuestionTableViewCell *cell, const QString &value)
{
    if (auto *field = qobject_cast<QuestionnaireTableViewCell *>(cell)) {
        // The range covers all of the present text, so the value replaces it and is not appended.
        field->inputTextField->replaceAsUser({ 0, int(field->inputTextField->text().size()) }, value);
    } else if (auto *area = qobject_cast<TextViewInputTableViewCell *>(cell)) {
        area->textViewShouldBeginEditing();
        area->inputTextView->setPlainText(value);
    } else if (auto *radio = qobject_cast<RadioButtonsTableViewCell *>(cell)) {
        // A question without options gives an empty list, and an id that matches none selects
        // nothing.
        const QList<Option> options = radio->questionObjc->options.value_or(QList<Option>());
        for (int index = 0; index < options.size(); ++index) {
            if (options.at(index).optionHashID == value)
                radio->selectRow(index);
        }
    } else if (auto *range = qobject_cast<RangeSelectTableViewCell *>(cell)) {
        range->sliderChange(value.toDouble());
    } else if (auto *date = qobject_cast<DateSelectTableViewCell *>(cell)) {
        // "2015-09-01" is read as 1 September 2015; a text that is no such date is passed on as an
        // invalid QDate.
        date->incorporationDatePickerDoneButtonTapped(QDate::fromString(value, Qt::ISODate));
    }
}

// The list is taken by value: each step shortens its own copy and hands that to the next.
void answerFrom(QPointer<EDDServiceViewController> screen, QuestionnaireAnswers remaining)
{
    if (!screen)
        return;
    if (remaining.isEmpty()) {
        // Once a person could press it (the last answer may still be settling).
        if (!press(screen->nextButton))
            MainQueue::asyncAfter(PauseSeconds, screen, [screen] { answerFrom(screen, {}); });
        return;
    }
    const auto [key, value] = remaining.takeFirst();
    // A key is looked up only when its turn comes, and once. A question that appears through an
    // earlier answer must therefore stand after it in the list.
    if (QuestionTableViewCell *cell = rowOf(screen, key))
        answer(cell, value);
    // The pause also follows a key that has no row here, so a list of 8 answers takes 8 pauses
    // before the next button is tried.
    MainQueue::asyncAfter(PauseSeconds, screen, [screen, remaining] { answerFrom(screen, remaining); });
}

} // namespace

QuestionnaireAnswers realisticQuestionnaireAnswers()
{
    // Options by their ids: the walk answers the same in every language.
    return { { "email", "jane@example.io" }, { "age", "16" }, { "income", "41000.50" }, { "employment", "opt-emp-3" },
        { "confirm", "opt-yes" }, { "is_pep", "opt-pep-y" }, { "pep_since", "2015-09-01" },
        { "relatives", "None that I know of." } };
}

// Returns after the first answer; the others and the press follow later, so the caller must not
// expect a finished page.
void answerQuestionnairePage(EDDServiceViewController *screen, const QuestionnaireAnswers &answers)
{
    answerFrom(screen, answers);
}

} // namespace Demo
