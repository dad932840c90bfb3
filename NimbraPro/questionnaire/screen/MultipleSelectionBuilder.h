#pragma once

#include "NimbraPro/questionnaire/engine/QuestionModel.h"

namespace NimbraPro {

class MultiSelectionViewDelegate;
class NavigationController;
class ViewController;

// Builds the option picker of a question; the caller presents it over the questionnaire.
class MultipleSelectionBuilder
{
public:
    static ViewController *build(NavigationController *navigationController, const QuestionModel &question,
        MultiSelectionViewDelegate *delegate, bool isDropdownSelection);
};

} // namespace NimbraPro
