#pragma once

namespace NimbraPro {

class LanguageSelectionDelegate;
class NavigationController;
class ViewController;

// Builds the questionnaire scene on the kit's navigation controller; the caller pushes the
// controller it returns. `delegate` is told about a language chosen from the scene.
class EDDServiceBuilder
{
public:
    static ViewController *build(
        NavigationController *navigationController, LanguageSelectionDelegate *delegate = nullptr);
};

} // namespace NimbraPro
