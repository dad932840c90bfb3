/*
 * Keeps the picker's own copy of a question and changes its chosen options tap by tap. start()
 * fills two lists, all options and those shown; search() rebuilds the second from the first, and
 * selectOption() reads its row from the second. Until start() has run both lists are empty, so
 * searches find nothing and taps are ignored. Changes reach the screen as outputs and the
 * questionnaire through the delegate.
 */
#include "MultipleSelectionViewModelImpl.h"

#include "NimbraPro/core/CountryList.h"
#include "NimbraPro/platform/Scheduler.h"

namespace NimbraPro {

// The question is taken by value, so the caller's own question stays as it was and learns of a
// choice only through the delegate.
MultipleSelectionViewModelImpl::MultipleSelectionViewModelImpl(std::unique_ptr<MultipleSelectionRouter> router,
    MultiSelectionViewDelegate *delegate, std::optional<QuestionModel> question, bool isDropdownSelection)
    : router(std::move(router))
    , m_delegate(delegate)
    , m_question(std::move(question))
    , m_isDropdownSelection(isDropdownSelection)
{ }

void MultipleSelectionViewModelImpl::start()
{
    // No question, or one without options, gives an empty list instead of a failure.
    m_questionOptions = m_question ? m_question->options.value_or(QList<Option>()) : QList<Option>();
    m_filteredQuestionOptions = m_questionOptions;
    emitOutput(MultipleSelectionOutput::reloadTableView);
}

QList<Option> MultipleSelectionViewModelImpl::matchingOptions(const QList<Option> &options, const QString &text)
{
    if (text.isEmpty())
        return options;
    QList<Option> hits;
    for (const Option &option : options) {
        if (option.name && CountryListText::containsIgnoringCase(*option.name, text))
            hits.append(option);
    }
    return hits;
}

void MultipleSelectionViewModelImpl::search(const QString &text)
{
    // Filters the full list, not the last hits, so deleting a letter brings options back.
    m_filteredQuestionOptions = matchingOptions(m_questionOptions, text);
    emitOutput(MultipleSelectionOutput::reloadTableView);
}

bool MultipleSelectionViewModelImpl::isChosen(const Option &option) const
{
    if (!m_question || !m_question->selectedOptions)
        return false;
    return std::any_of(m_question->selectedOptions->cbegin(), m_question->selectedOptions->cend(),
        [&option](const Option &chosen) { return chosen.optionHashID == option.optionHashID; });
}

void MultipleSelectionViewModelImpl::selectOption(int row)
{
    if (!m_question || row < 0 || row >= m_filteredQuestionOptions.size())
        return;
    // The row counts within the filtered list: if a search leaves only the third option, row 0 is
    // that option.
    const Option option = m_filteredQuestionOptions.at(row);
    QuestionModel &question = *m_question;
    if (m_isDropdownSelection) {
        // Replaces the earlier choice, so tapping the chosen option again keeps it chosen.
        question.selectedOptions = QList<Option> { option };
    } else {
        // isChosen() is true only when selectedOptions holds a list, which is why the line below
        // can use it unchecked.
        if (isChosen(option)) {
            // Every chosen option with that name goes, whichever of them carries the id.
            question.selectedOptions->removeIf([&option](const Option &chosen) { return chosen.name == option.name; });
        } else if (question.selectedOptions) {
            question.selectedOptions->append(option);
        } else {
            question.selectedOptions = QList<Option> { option };
        }
        emitOutput(MultipleSelectionOutput::reloadTableView);
    }

    // Taking off the last choice leaves an empty list, not an absent one: a required question then
    // becomes invalid, an optional one valid.
    const bool required = question.isRequired.value_or(false);
    if (question.selectedOptions && !question.selectedOptions->isEmpty())
        question.isValidAnswer = true;
    else if (question.selectedOptions)
        question.isValidAnswer = !required;
    else if (required)
        question.isValidAnswer = false;

    // Without a delegate the choice stays in this copy. The delegate must not destroy the view
    // model inside these calls, as its members are read afterwards.
    if (MultiSelectionViewDelegate *delegate = m_delegate.get()) {
        delegate->setMultiValueSelected();
        delegate->didSelectOptions(question);
    }
    if (m_isDropdownSelection)
        MainQueue::asyncAfter(DropDownCloseDelay, this, [this] { emitOutput(MultipleSelectionOutput::selfDismiss); });
}

} // namespace NimbraPro
