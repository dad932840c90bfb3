/*
 * Keeps a stack of view controllers in a content area below a bar with a title and a back button.
 * Pushes, pops and whole-stack changes follow one path: new controllers pass adopt(), a pending
 * transition is finished, m_stack is changed, and transition() shows the new top and reports
 * appearance steps to both sides. Controllers taken off the stack end in release(), which deletes
 * them later. The bar is refreshed from the stack after each change and whenever a stacked
 * controller's title changes.
 */
#include "NavigationController.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace NimbraPro {

NavigationController::NavigationController(ViewController *rootViewController, QWidget *parent)
    : ViewController(parent)
    , m_navigationBar(new QWidget(this))
    , m_backButton(new QToolButton(m_navigationBar))
    , m_titleLabel(new QLabel(m_navigationBar))
    , m_content(new QWidget(this))
{
    m_navigationBar->setObjectName(QStringLiteral("navigationBar"));
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_titleLabel->setObjectName(QStringLiteral("navigationTitle"));
    m_content->setObjectName(QStringLiteral("navigationContent"));
    m_backButton->setAutoRaise(true);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_titleLabel->font();
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    ViewLayer::of(m_navigationBar)->setBackgroundColor(QColor(0xF9, 0xF9, 0xF9));

    auto *barLayout = new QHBoxLayout(m_navigationBar);
    // The top margin keeps the bar's contents below the safe area; layoutChildren() adds the same
    // inset to the bar's height.
    barLayout->setContentsMargins(8, safeAreaInsets().top(), 8, 0);
    barLayout->addWidget(m_backButton, 0);
    barLayout->addWidget(m_titleLabel, 1);
    barLayout->addSpacing(m_backButton->sizeHint().width());
    connect(m_backButton, &QToolButton::clicked, this, [this] { popViewController(true); });

    if (rootViewController)
        pushViewController(rootViewController, false);
    // The root was pushed before the content area had its place, so it gets its final rectangle
    // here.
    layoutChildren();
    updateNavigationBar();
}

NavigationController::~NavigationController()
{
    // The children go with this widget; they no longer report back to it.
    for (ViewController *controller : std::as_const(m_stack))
        controller->setParentViewController(nullptr);
    m_stack.clear();
}

ViewController *NavigationController::visibleViewController() const
{
    // A presented controller covers the stack, so it comes before the top.
    if (ViewController *presented = presentedViewController())
        return presented;
    return topViewController();
}

void NavigationController::pushViewController(ViewController *controller, bool animated)
{
    // Adoption comes first, so a refused controller leaves the stack and any running transition
    // alone.
    if (!adopt(controller))
        return;
    // The completion of a transition compares its controller with the top of the stack, so a
    // pending one is finished before the stack changes.
    finishPendingTransition();
    ViewController *from = topViewController();
    m_stack.append(controller);
    transition(from, controller, animated, {});
}

ViewController *NavigationController::popViewController(bool animated)
{
    // The root stays: popping needs at least two controllers.
    if (m_stack.size() < 2)
        return nullptr;
    finishPendingTransition();
    ViewController *popped = m_stack.takeLast();
    transition(popped, topViewController(), animated, { popped });
    // The caller does not own the result. Off screen it is already scheduled for deletion, so it
    // must not be kept beyond the current event.
    return popped;
}

QList<ViewController *> NavigationController::popToViewController(ViewController *controller, bool animated)
{
    const qsizetype index = m_stack.indexOf(controller);
    if (index < 0 || index == m_stack.size() - 1)
        return {};
    finishPendingTransition();
    ViewController *from = topViewController();
    // With A, B, C, D stacked and B as the target, index is 1: C and D are removed, and A and B
    // stay. D is the outgoing controller, while C is released without a transition.
    const QList<ViewController *> removed = m_stack.mid(index + 1);
    m_stack.resize(index + 1);
    transition(from, controller, animated, removed);
    return removed;
}

QList<ViewController *> NavigationController::popToRootViewController(bool animated)
{
    if (m_stack.isEmpty())
        return {};
    return popToViewController(m_stack.first(), animated);
}

void NavigationController::setViewControllers(const QList<ViewController *> &controllers, bool animated)
{
    // The new stack is built before the old one is touched, leaving out nulls, duplicates and
    // refused controllers. Setting A, C, A over A, B gives A, C and removes B.
    QList<ViewController *> stack;
    for (ViewController *controller : controllers) {
        if (!controller || stack.contains(controller))
            continue;
        // A controller already in the stack has this one as its parent and adopt() would refuse
        // it, so only newcomers go through it.
        if (!m_stack.contains(controller) && !adopt(controller))
            continue;
        stack.append(controller);
    }
    finishPendingTransition();
    QList<ViewController *> removed;
    for (ViewController *controller : std::as_const(m_stack)) {
        if (!stack.contains(controller))
            removed.append(controller);
    }
    // Taken before the stack is replaced, as it is the old top that leaves.
    ViewController *from = topViewController();
    m_stack = stack;
    transition(from, topViewController(), animated, removed);
}

bool NavigationController::adopt(ViewController *controller)
{
    if (!controller || controller == this) {
        qWarning("NavigationController: nothing to push");
        return false;
    }
    // One controller can be in only one place, so one that has a parent or is presented elsewhere
    // is refused.
    if (controller->parentViewController() || controller->presentingViewController() || m_stack.contains(controller)) {
        qWarning("NavigationController: %s is already shown; not pushed", controller->metaObject()->className());
        return false;
    }
    controller->setParentViewController(this);
    // The content widget now owns the controller and deletes it with itself.
    controller->setParent(m_content);
    controller->setGeometry(m_content->rect());
    // Hidden explicitly, so that it does not appear together with the content area before
    // transition() shows it.
    controller->hide();
    connect(controller, &ViewController::titleChanged, this, &NavigationController::updateNavigationBar);
    return true;
}

void NavigationController::release(ViewController *controller)
{
    // From here on its title no longer reaches the bar, and with the parent cleared its
    // destruction is not reported back.
    disconnect(controller, nullptr, this, nullptr);
    controller->setParentViewController(nullptr);
    controller->hide();
    // Deferred, because a pop may come from a signal of this very controller, whose code is still
    // running.
    controller->deleteLater();
}

// Expects m_stack to be in its new state already, because the bar and the completion below both
// read the top from it. Either side may be null, for an empty stack before or after the change.
void NavigationController::transition(
    ViewController *from, ViewController *to, bool animated, const QList<ViewController *> &removed)
{
    if (to) {
        to->loadViewIfNeeded();
        to->setGeometry(m_content->rect());
        to->show();
        // The outgoing controller stays visible underneath until finishOutgoing() hides or
        // releases it.
        to->raise();
    }
    updateNavigationBar();
    for (ViewController *controller : removed) {
        if (controller != from)
            release(controller); // never shown: goes at once
    }
    // The top did not change, as when only controllers below it were replaced, so no appearance
    // steps are due.
    if (from == to)
        return;
    // Either controller may be destroyed by an appearance handler or while the animation runs, so
    // the completion holds guarded pointers.
    QPointer<ViewController> fromGuard(from);
    QPointer<ViewController> toGuard(to);
    const bool fromRemoved = from && removed.contains(from);
    // A popped controller is released, while one covered by a push is only hidden, as it stays in
    // the stack. One that is the top again by now stays visible.
    auto finishOutgoing = [this, fromGuard, fromRemoved] {
        if (!fromGuard)
            return;
        if (fromRemoved)
            release(fromGuard);
        else if (fromGuard != topViewController())
            fromGuard->hide();
    };

    // On screen, both sides are told of the start before the transition runs. Its completion
    // reports Disappeared, hides or releases the outgoing controller and only then reports
    // Appeared.
    if (appearanceState() == AppearanceState::Appeared) {
        if (from)
            from->moveAppearance(AppearanceState::Disappearing, animated);
        if (to)
            to->moveAppearance(AppearanceState::Appearing, animated);
        runTransition(animated, [fromGuard, toGuard, animated, finishOutgoing] {
            if (fromGuard)
                fromGuard->moveAppearance(AppearanceState::Disappeared, animated);
            finishOutgoing();
            if (toGuard)
                toGuard->moveAppearance(AppearanceState::Appeared, animated);
        });
        return;
    }
    // Not on screen: the outgoing controller leaves at once and the incoming one follows
    // this controller's own appearance.
    if (from)
        from->moveAppearance(AppearanceState::Disappeared, false);
    finishOutgoing();
    // While this controller is itself appearing, the new top is brought to the same step; the
    // Appeared case has returned above.
    if (to && appearanceState() == AppearanceState::Appearing)
        to->moveAppearance(AppearanceState::Appearing, false);
}

QList<ViewController *> NavigationController::appearanceChildren() const
{
    // Covered controllers are left out, so only the top is offered for appearance changes.
    if (ViewController *top = topViewController())
        return { top };
    return {};
}

// Handles a stacked controller deleted from outside; released ones have lost their parent by then.
// The child is being destroyed, so only its address is used.
void NavigationController::childViewControllerDestroyed(ViewController *child)
{
    // Has to be read before the removal, which changes the top.
    const bool wasTop = child == topViewController();
    m_stack.removeAll(child);
    if (wasTop) {
        if (ViewController *top = topViewController()) {
            top->setGeometry(m_content->rect());
            top->show();
            // The uncovered controller catches up with this one's state, without animation.
            if (appearanceState() == AppearanceState::Appeared || appearanceState() == AppearanceState::Appearing)
                top->moveAppearance(appearanceState(), false);
        }
    }
    updateNavigationBar();
}

void NavigationController::hostWindowCloseRequested()
{
    // The root owns the flow the stack shows, and asks over whatever covers it.
    const QList<ViewController *> stack = viewControllers();
    if (!stack.isEmpty())
        stack.first()->hostWindowCloseRequested();
}

void NavigationController::hostApplicationQuitting()
{
    // The root owns the flow the stack shows.
    const QList<ViewController *> stack = viewControllers();
    if (!stack.isEmpty())
        stack.first()->hostApplicationQuitting();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    Q_UNUSED(animated)
    if (hidden == m_navigationBarHidden)
        return;
    m_navigationBarHidden = hidden;
    // The animated flag has no effect: the bar and the content move at once.
    layoutChildren();
}

void NavigationController::resizeEvent(QResizeEvent *event)
{
    layoutChildren();
    ViewController::resizeEvent(event);
}

void NavigationController::layoutChildren()
{
    // A hidden bar gives up the safe area inset too, so the content then starts at the top edge.
    const int barHeight = m_navigationBarHidden ? 0 : safeAreaInsets().top() + navigationBarHeight;
    m_navigationBar->setVisible(!m_navigationBarHidden);
    m_navigationBar->setGeometry(0, 0, width(), barHeight);
    // Keeps the height from going negative when the widget is lower than the bar.
    m_content->setGeometry(0, barHeight, width(), std::max(0, height() - barHeight));
    // Covered controllers are resized as well, so each already fits when a pop uncovers it.
    for (ViewController *controller : std::as_const(m_stack))
        controller->setGeometry(m_content->rect());
}

void NavigationController::updateNavigationBar()
{
    ViewController *top = topViewController();
    m_titleLabel->setText(top ? top->title() : QString());
    const bool canGoBack = m_stack.size() > 1;
    m_backButton->setVisible(canGoBack);
    if (canGoBack) {
        // The button names the controller a pop would return to: with A, B, C stacked, index 1
        // gives B. An empty title falls back to the translated word.
        const QString previous = m_stack.at(m_stack.size() - 2)->title();
        m_backButton->setText(QStringLiteral("\u2039 ")
            + (previous.isEmpty() ? QCoreApplication::translate("Nimbra", "Back") : previous));
    }
}

} // namespace NimbraPro
