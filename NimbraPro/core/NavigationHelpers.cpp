/*
 * Moves between the kit's screens and finds the controller or window to present from. Both ways of
 * popping go through popToMatching, which searches a stack from the top down, and the searches for
 * the top-most screen go through topMost, which follows visible and presented controllers. The
 * return to the data-loading screen has two stages: it covers the registered screen at once, then
 * looks up what is on show after a short delay and pops from there, since the screens may have
 * changed in between.
 */
#include "NavigationHelpers.h"

#include "AppConfigAppearance.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ViewController.h"

#include <QApplication>
#include <QWidget>
#include <functional>
#include <memory>

namespace NimbraPro {

NavigationState navigationState;

namespace {

// A chain of presentations never gets this deep; the bound only guards against a cycle.
constexpr int MaximumTopMostDepth = 64;

void coverView(QWidget *view)
{
    if (!view)
        return;
    // The cover is a child of the view, so it goes when the view is destroyed. It takes the size
    // the view has at this moment.
    auto *cover = new QWidget(view);
    cover->setObjectName(QLatin1String(NavigationManager::CoverViewName));
    cover->setGeometry(view->rect());
    cover->setAutoFillBackground(true);
    QPalette palette = cover->palette();
    palette.setColor(QPalette::Window, baseBackgroundColor.value_or(QColor(Qt::white)));
    cover->setPalette(palette);
    // A child added to a view that is already visible stays hidden until it is shown; raising it
    // puts it above the view's other children.
    cover->show();
    cover->raise();
}

void popToMatching(
    NavigationController *navigationController, const std::function<bool(ViewController *)> &matches, bool animated)
{
    if (!navigationController)
        return;
    const QList<ViewController *> stack = navigationController->viewControllers();
    // The search runs from the top, so the upper-most match wins: on a stack [A, B, A, C] a search
    // for A pops to the third entry, not to the first. Without a match the stack stays as it is.
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        if (*it && matches(*it)) {
            navigationController->popToViewController(*it, animated);
            return;
        }
    }
}

bool isKitWindow(const QWidget *widget)
{
    return widget && widget->objectName() == QLatin1String("nimbraKitWindow");
}

// For a navigation controller the visible controller comes before a presented one. The comparisons
// with the controller itself and the depth bound end a cycle: calls at depth 0 to 64 look further,
// and a call at depth 65 gives back the controller it was handed.
ViewController *topMost(ViewController *controller, int depth)
{
    if (!controller || depth > MaximumTopMostDepth)
        return controller;
    if (auto *navigation = qobject_cast<NavigationController *>(controller)) {
        ViewController *visible = navigation->visibleViewController();
        if (visible && visible != navigation)
            return topMost(visible, depth + 1);
    }
    ViewController *presented = controller->presentedViewController();
    if (presented && presented != controller)
        return topMost(presented, depth + 1);
    return controller;
}

} // namespace

NavigationManager &NavigationManager::shared()
{
    static NavigationManager manager;
    return manager;
}

void NavigationManager::returnToDataLoadingScreen()
{
    if (currentViewController)
        coverView(currentViewController);
    MainQueue::asyncAfter(ReturnDelaySeconds, [] {
        ViewController *top = topMostViewController(ViewController::kitWindowRootViewController());
        if (!top)
            return;
        coverView(top);
        // The stack under what is on show; a step presented over it (with a question or sheet
        // of its own) goes first and whole, or it would stay over the stack with nothing to do.
        ViewController *presented = top;
        NavigationController *navigation = top->navigationController();
        // Climbs from presenter to presenter until one is a navigation controller or sits in one.
        // For an alert over a step S that a stacked screen presented, the first round finds S
        // without a stack and the second finds that screen's navigation controller. When the
        // presenters run out first, nothing is popped.
        for (int depth = 0; !navigation && depth < MaximumTopMostDepth; ++depth) {
            ViewController *presenter = presented->presentingViewController();
            if (!presenter)
                return;
            navigation = qobject_cast<NavigationController *>(presenter);
            if (!navigation)
                navigation = presenter->navigationController();
            if (!navigation)
                presented = presenter;
        }
        if (!navigation)
            return;
        // The pop may run only after a dismissal, so the navigation controller is held by a
        // guarded pointer; if it is gone by then, popToMatching gets null and does nothing.
        const auto popToReturnPoint = [navigation = QPointer<NavigationController>(navigation)] {
            popToMatching(
                navigation,
                [](ViewController *controller) {
                    // DataLoadingReturnPoint is a plain class without Qt meta-object data, so
                    // qobject_cast cannot find it and dynamic_cast is needed.
                    return dynamic_cast<DataLoadingReturnPoint *>(controller) != nullptr;
                },
                true);
        };
        // When the top screen belongs to this stack, or nothing is presented over the stack, the
        // pop can run at once. Otherwise it is the completion of the dismissal below.
        if (top->navigationController() == navigation || !navigation->presentedViewController()) {
            popToReturnPoint();
            return;
        }
        navigation->dropWaitingPresentations();
        navigation->dismiss(false, popToReturnPoint);
    });
}

void popToViewController(
    NavigationController *navigationController, const QMetaObject &viewControllerClass, bool animated)
{
    // Capturing the class by reference is enough, because popToMatching calls the matcher only
    // before it returns.
    popToMatching(
        navigationController,
        [&viewControllerClass](
            ViewController *controller) { return controller->metaObject()->inherits(&viewControllerClass); },
        animated);
}

void presentAfterDismissingAlert(ViewController *presenter, ViewController *controller, bool animated)
{
    if (!controller)
        return;
    if (!presenter) {
        controller->deleteLater();
        return;
    }
    if (auto *alert = qobject_cast<AlertController *>(presenter->presentedViewController())) {
        // The controller waits for the alert to go. If that never comes (the alert is already on
        // its way out and drops a second completion), it is deleted with the waiting completion.
        struct Waiting
        {
            // Shared by this function and the completion. When the last copy goes, the destructor
            // deletes the controller unless it was handed to the presenter; the guarded pointer
            // covers a controller that was destroyed earlier.
            QPointer<ViewController> controller;
            bool handedOn = false;
            ~Waiting()
            {
                if (!handedOn && controller)
                    controller->deleteLater();
            }
        };
        auto waiting = std::make_shared<Waiting>();
        waiting->controller = controller;
        QPointer<ViewController> guardedPresenter = presenter;
        alert->dismiss(false, [guardedPresenter, waiting, animated] {
            // If only the presenter is gone, handedOn stays false, so the controller is deleted
            // along with the waiting object.
            if (!waiting->controller || !guardedPresenter)
                return;
            // Marked before presenting, so that the end of the waiting object no longer deletes a
            // controller that is now the presenter's concern.
            waiting->handedOn = true;
            guardedPresenter->presentWhenFree(waiting->controller, animated);
        });
        return;
    }
    // Over another screen (the consent), it waits for that one to go.
    presenter->presentWhenFree(controller, animated);
}

ViewController *topNonRootViewController(const NavigationController *navigationController)
{
    if (!navigationController)
        return nullptr;
    const QList<ViewController *> stack = navigationController->viewControllers();
    return stack.size() >= 2 ? stack.last() : nullptr;
}

ViewController *belowTopNonRootViewController(const NavigationController *navigationController)
{
    if (!navigationController)
        return nullptr;
    const QList<ViewController *> stack = navigationController->viewControllers();
    // With [root, A, B] this gives A. With [root, A] the entry below the top is the root, so this
    // gives null, while previousViewController gives the root.
    return stack.size() >= 3 ? stack.at(stack.size() - 2) : nullptr;
}

ViewController *previousViewController(const NavigationController *navigationController)
{
    if (!navigationController)
        return nullptr;
    const QList<ViewController *> stack = navigationController->viewControllers();
    return stack.size() >= 2 ? stack.at(stack.size() - 2) : nullptr;
}

ViewController *topMostViewController(ViewController *controller)
{
    return topMost(controller, 0);
}

QWidget *keyWindowPresenter()
{
    QWidget *active = QApplication::activeWindow();
    // An active kit window is followed up to its top-most controller, so that a new screen goes
    // over what it already presents. Another active window is used as it is.
    if (auto *kitWindow = qobject_cast<ViewController *>(active); kitWindow && isKitWindow(kitWindow))
        return topMostViewController(kitWindow);
    if (active)
        return active;
    if (ViewController *root = ViewController::kitWindowRootViewController())
        return topMostViewController(root);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // An open menu is a top-level widget too, but it closes soon and is no window to present
        // from.
        if (window->isVisible() && window->isWindow() && !window->inherits("QMenu"))
            return window;
    }
    return nullptr;
}

} // namespace NimbraPro
