#pragma once

namespace NimbraPro {

class LanguageClickDelegate;
class NavigationController;
class ViewController;

// Builds the consent scene. The scenes that need consent present it over themselves and
// hear back through their LanguageClickDelegate.
class UserConsentTakingBuilder
{
public:
    // The consent screen with its view model (holding `delegate`, not owned) and its router
    // (holding `navigationController` weakly). The caller presents it over its current context.
    static ViewController *build(NavigationController *navigationController, LanguageClickDelegate *delegate);

    // What every presenter does when consent may be due: nothing while the set-up removes the
    // consent screen or consent was given; otherwise builds the scene and presents it, not
    // animated and over the current context, on `navigationController` (after dismissing an
    // alert it shows). Returns the consent screen shown or about to be shown, if any; the one
    // already presented there when there is one.
    static ViewController *presentIfDue(NavigationController *navigationController, LanguageClickDelegate *delegate);
};

} // namespace NimbraPro
