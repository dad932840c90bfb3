#pragma once

#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/platform/Scene.h"

#include <QString>
#include <vector>

namespace NimbraPro {

class LanguageSelectionDelegate;

// What the language view model reports to its screen.
enum class SelectLanguageScreenOutput {
    reloadData, // the rows changed
    dismissSelf, // the scene is done
};

// The inputs of the language view model, and what the screen reads from it.
class SelectLanguageScreenViewModelInput
{
public:
    virtual ~SelectLanguageScreenViewModelInput() = default;
    // Takes the supported languages, sorted by name, and shows them all.
    virtual void loadLanguages() = 0;
    // Shows the languages whose name contains `text` (ignoring case); all of them for "".
    virtual void searchLanguages(const QString &text) = 0;
    // Hands the language of that row of the shown list to the delegate and closes the scene.
    virtual void selectLanguage(int row) = 0;

    // The rows on screen.
    virtual const std::vector<LanguageModelPtr> &filteredLanguagesList() const = 0;
    // The opener; none when it is gone.
    virtual LanguageSelectionDelegate *delegate() const = 0;
};

class SelectLanguageScreenViewModel :
    public SceneViewModel<SelectLanguageScreenOutput>,
    public SelectLanguageScreenViewModelInput
{ };

} // namespace NimbraPro
