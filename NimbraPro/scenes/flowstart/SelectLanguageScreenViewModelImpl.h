#pragma once

#include "LanguageSelectionDelegate.h"
#include "SelectLanguageScreenRouter.h"
#include "SelectLanguageScreenViewModel.h"

#include "NimbraPro/platform/SceneDelegate.h"

#include <memory>

namespace NimbraPro {

// The language scene's logic: the supported languages sorted by name, the search over them,
// and the choice handed to the opener. The scene itself stores nothing; the opener (its
// LanguageSelectionDelegate) applies the choice.
//
// The delegate is not owned. When it is a QObject it is followed weakly: calls stop once it
// is destroyed.
class SelectLanguageScreenViewModelImpl : public SelectLanguageScreenViewModel
{
public:
    SelectLanguageScreenViewModelImpl(
        std::unique_ptr<SelectLanguageScreenRouter> router, LanguageSelectionDelegate *delegate);
    ~SelectLanguageScreenViewModelImpl() override;

    const std::unique_ptr<SelectLanguageScreenRouter> router;

    // Inputs.
    void loadLanguages() override;
    void searchLanguages(const QString &text) override;
    void selectLanguage(int row) override;

    const std::vector<LanguageModelPtr> &languagesList() const { return m_languagesList; }
    const std::vector<LanguageModelPtr> &filteredLanguagesList() const override { return m_filteredLanguagesList; }
    LanguageSelectionDelegate *delegate() const override;
    void setDelegate(LanguageSelectionDelegate *delegate);

    // Languages sorted by name character by character in code-point order (upper-case
    // initials before lower-case ones); equal names keep their order.
    static std::vector<LanguageModelPtr> sortedByName(std::vector<LanguageModelPtr> languages);
    // The languages, in their order, whose lower-cased name contains the lower-cased text.
    static std::vector<LanguageModelPtr> matching(const std::vector<LanguageModelPtr> &languages, const QString &text);

private:
    std::vector<LanguageModelPtr> m_languagesList;
    std::vector<LanguageModelPtr> m_filteredLanguagesList;
    SceneDelegate<LanguageSelectionDelegate> m_delegate;
};

} // namespace NimbraPro
