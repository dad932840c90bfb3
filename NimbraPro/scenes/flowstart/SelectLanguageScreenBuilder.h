#pragma once

namespace NimbraPro {

class LanguageSelectionDelegate;
class NavigationController;
class ViewController;

// Builds the language scene. The opener presents it (animated) from its navigation controller
// and hears the outcome through its LanguageSelectionDelegate.
class SelectLanguageScreenBuilder
{
public:
    // The language screen with its view model (holding `delegate`, not owned) and its router
    // (holding `navigationController` weakly).
    static ViewController *build(NavigationController *navigationController, LanguageSelectionDelegate *delegate);
};

} // namespace NimbraPro
