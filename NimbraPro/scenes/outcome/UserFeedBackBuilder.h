#pragma once

namespace NimbraPro {

class NavigationController;
class ViewController;

// Builds the user-feedback scene. Openers set nothing more: the controller is presented over
// the current context, without animation (see presentUserFeedBack).
class UserFeedBackBuilder
{
public:
    static ViewController *build(NavigationController *navigationController);
};

// What every opener does: the scene over the navigation controller's current screen, after an
// alert on show is dismissed, not animated.
void presentUserFeedBack(NavigationController *navigationController);

} // namespace NimbraPro
