#pragma once

#include "NimbraPro/questionnaire/engine/Option.h"
#include "NimbraPro/questionnaire/engine/QuestionModel.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace NimbraPro {

struct IndexPath;

// What the questionnaire screen and its question cells ask of the view model.
class EDDServiceViewModel
{
public:
    virtual ~EDDServiceViewModel() = default;

    // Once, when the screen has loaded and set the output.
    virtual void loadQuestionnaire() = 0;
    // A cell hands back its whole edited question. `isValueChange`: the cell already shows the
    // change (no table reload); `keepEditedID`: the keyboard stays with the question.
    virtual void updateAnswer(const QuestionModel &question, bool isValueChange, bool keepEditedID) = 0;
    // The option picker's choice for a "select" or "multi_select" question.
    virtual void applySelectedOptions(const QuestionModel &question) = 0;
    // A chosen option's tag deleted from a multiple-choice question.
    virtual void removeSelectedOption(const Option &option, const QuestionModel &question) = 0;
    // A picked file's delete button: a question whose answer is one text, or one of a list.
    virtual void removePickedFile(const IndexPath &indexPath, const QuestionModel &question) = 0;
    virtual void removePickedFile(const IndexPath &indexPath, const QuestionModel &question, const QStringList &files)
        = 0;
    // The option picker of a "multi_select" question (several options) or a "select" question
    // (one option).
    virtual void showMultipleSelection(const QuestionModel &question) = 0;
    virtual void showDropDownSelection(const QuestionModel &question) = 0;
    // A country question tapped: its country picker opens.
    virtual void selectCountryQuestion(const QuestionModel &question) = 0;
    // A row changed its own height: the table lays its rows out again.
    virtual void reloadTableView() = 0;
    virtual void goToNextPage() = 0;
    virtual void goToPreviousPage() = 0;

    // The visible questions of the page on screen, in row order.
    virtual QList<QuestionModel> visibleQuestions() const = 0;
    // The key of the question last answered by typing, if the keyboard stays with it.
    virtual std::optional<QString> editedQuestionKey() const = 0;
};

} // namespace NimbraPro
