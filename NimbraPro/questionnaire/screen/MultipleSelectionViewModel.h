#pragma once

#include "NimbraPro/platform/WeakDelegate.h"
#include "NimbraPro/questionnaire/engine/Option.h"
#include "NimbraPro/questionnaire/engine/QuestionModel.h"

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

// How the option picker hands every choice back at once, in this order.
class MultiSelectionViewDelegate : public DelegateLifetime
{
public:
    virtual ~MultiSelectionViewDelegate() = default;
    virtual void setMultiValueSelected() = 0;
    virtual void didSelectOptions(const QuestionModel &question) = 0;
};

// What the option picker's screen asks of its view model.
class MultipleSelectionViewModelInput
{
public:
    virtual ~MultipleSelectionViewModelInput() = default;
    virtual void start() = 0;
    // A tap on row `row` of the options shown.
    virtual void selectOption(int row) = 0;
    virtual void search(const QString &text) = 0;
};

class MultipleSelectionViewModel : public MultipleSelectionViewModelInput
{
public:
    virtual const std::optional<QuestionModel> &question() const = 0;
    virtual const QList<Option> &filteredQuestionOptions() const = 0;
    virtual bool isDropdownSelection() const = 0;
    // Whether the option counts as chosen: a chosen option carries its "option_hash_id" (two
    // absent ids count as equal).
    virtual bool isChosen(const Option &option) const = 0;
};

} // namespace NimbraPro
