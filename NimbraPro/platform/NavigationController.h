#pragma once

#include "ViewController.h"

class QLabel;
class QToolButton;

namespace NimbraPro {

// A stack of controllers of which the top one is shown, under an optional navigation bar
// (title and back button). Pushing and popping make the appearance calls for the outgoing
// and the incoming controller; controllers taken off the stack are deleted after their
// viewDidDisappear (at once when they were never shown).
class NavigationController : public ViewController
{
    Q_OBJECT
public:
    explicit NavigationController(ViewController *rootViewController = nullptr, QWidget *parent = nullptr);
    ~NavigationController() override;

    void pushViewController(ViewController *controller, bool animated);
    // Pops the top controller unless it is the root; returns it (deleted on a later turn).
    ViewController *popViewController(bool animated);
    // Pops every controller above `controller`; returns them, bottom first. Nothing happens
    // when `controller` is not on the stack.
    QList<ViewController *> popToViewController(ViewController *controller, bool animated);
    QList<ViewController *> popToRootViewController(bool animated);
    // Replaces the stack; controllers that are not kept are deleted.
    void setViewControllers(const QList<ViewController *> &controllers, bool animated);

    QList<ViewController *> viewControllers() const { return m_stack; }
    ViewController *topViewController() const { return m_stack.isEmpty() ? nullptr : m_stack.last(); }
    // The controller presented over the stack, or else the top one.
    ViewController *visibleViewController() const;

    bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    QWidget *navigationBar() const { return m_navigationBar; }

    static constexpr int navigationBarHeight = 44;

protected:
    QList<ViewController *> appearanceChildren() const override;
    void childViewControllerDestroyed(ViewController *child) override;
    void hostWindowCloseRequested() override;
    void hostApplicationQuitting() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool adopt(ViewController *controller);
    void release(ViewController *controller);
    void transition(ViewController *from, ViewController *to, bool animated, const QList<ViewController *> &removed);
    void layoutChildren();
    void updateNavigationBar();

    QList<ViewController *> m_stack;
    QWidget *m_navigationBar;
    QToolButton *m_backButton;
    QLabel *m_titleLabel;
    QWidget *m_content;
    bool m_navigationBarHidden = false;
};

} // namespace NimbraPro
