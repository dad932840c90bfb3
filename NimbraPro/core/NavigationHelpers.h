#pragma once

#include <QMetaObject>
#include <QPointer>

class QWidget;

namespace NimbraPro {

class NavigationController;
class ViewController;

struct NavigationState
{
    // The screen that registered itself last when its view loaded; the return to the
    // data-loading screen covers it first.
    QPointer<ViewController> currentViewController;
};
extern NavigationState navigationState;

inline QPointer<ViewController> &currentViewController = navigationState.currentViewController;

// Adopted by the data-loading screen: the return to it pops to the upper-most screen that
// adopts this, so the navigation helpers need not know the screen itself.
class DataLoadingReturnPoint
{
public:
    virtual ~DataLoadingReturnPoint() = default;
};

// Moves between the kit's screens. Main thread.
class NavigationManager
{
public:
    // How long the return waits before it pops, so the covering view is drawn first.
    static constexpr double ReturnDelaySeconds = 0.02;
    // Name of the views that cover the screens being left.
    static constexpr const char *CoverViewName = "dataLoadingReturnCover";

    static NavigationManager &shared();

    // Covers currentViewController's view with a plain view in the base background colour,
    // then, 0.02 s later, covers the top-most screen of the kit the same way and pops its
    // navigation stack back to the data-loading screen (the upper-most DataLoadingReturnPoint,
    // animated). Nothing happens where a
    // screen or a navigation controller is missing.
    void returnToDataLoadingScreen();

private:
    NavigationManager() = default;
};

// Pops to the upper-most controller on the stack that is an instance of `viewControllerClass`
// (or of a subclass); nothing when none is, or when `navigationController` is null.
void popToViewController(
    NavigationController *navigationController, const QMetaObject &viewControllerClass, bool animated);
template<typename Controller> void popToViewController(NavigationController *navigationController, bool animated)
{
    popToViewController(navigationController, Controller::staticMetaObject, animated);
}

// Presents `controller` from `presenter`. When `presenter` shows an alert, the alert is
// dismissed first (without animation) and the controller presented once it is gone; when it
// shows another screen, the controller waits for that screen to go. A null presenter presents
// nothing and deletes the controller.
void presentAfterDismissingAlert(ViewController *presenter, ViewController *controller, bool animated);

// Stack look-ups; neither ever gives the root.
// The top controller when the stack holds at least two.
ViewController *topNonRootViewController(const NavigationController *navigationController);
// The controller just below the top when the stack holds at least three.
ViewController *belowTopNonRootViewController(const NavigationController *navigationController);
// The controller just below the top when the stack holds at least two (it may be the root).
ViewController *previousViewController(const NavigationController *navigationController);

// The controller on top of everything reached from `controller`: the visible controller of a
// navigation controller, else the controller it presents, followed down; `controller` itself
// when neither applies; null for null.
ViewController *topMostViewController(ViewController *controller);

// Where the kit presents from when it starts on its own: the top-most controller of the
// active kit window, else the application's active window, else the newest kit window's
// top-most controller, else the first visible top-level window. Null when there is none
// (the kit then opens a window of its own).
QWidget *keyWindowPresenter();

} // namespace NimbraPro
