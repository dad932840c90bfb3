#pragma once

#include "MultipleSelectionRouter.h"
#include "MultipleSelectionViewModel.h"

#include "NimbraPro/platform/Scene.h"

#include <memory>

namespace NimbraPro {

enum class MultipleSelectionOutput { reloadTableView, selfDismiss };

// The option picker of a "select" (drop-down mode: one option, then the picker closes) or
// "multi_select" question (each tap adds or removes an option). Every tap hands the updated
// question to the delegate at once; the picker writes only `selected_options` and
// `is_valid_answer`.
class MultipleSelectionViewModelImpl : public SceneViewModel<MultipleSelectionOutput>, public MultipleSelectionViewModel
{
public:
    // The close in drop-down mode comes this long after the choice.
    static constexpr double DropDownCloseDelay = 0.2;

    MultipleSelectionViewModelImpl(std::unique_ptr<MultipleSelectionRouter> router,
        MultiSelectionViewDelegate *delegate, std::optional<QuestionModel> question, bool isDropdownSelection);

    const std::unique_ptr<MultipleSelectionRouter> router;

    void start() override;
    void selectOption(int row) override;
    void search(const QString &text) override;

    const std::optional<QuestionModel> &question() const override { return m_question; }
    const QList<Option> &questionOptions() const { return m_questionOptions; }
    const QList<Option> &filteredQuestionOptions() const override { return m_filteredQuestionOptions; }
    bool isDropdownSelection() const override { return m_isDropdownSelection; }
    bool isChosen(const Option &option) const override;

    // Options whose name holds `text`, ignoring letter case only (both compared canonically
    // composed); an option without a name never matches. Empty text keeps them all.
    static QList<Option> matchingOptions(const QList<Option> &options, const QString &text);

private:
    WeakDelegate<MultiSelectionViewDelegate> m_delegate;
    std::optional<QuestionModel> m_question;
    QList<Option> m_questionOptions;
    QList<Option> m_filteredQuestionOptions;
    bool m_isDropdownSelection;
};

} // namespace NimbraPro
