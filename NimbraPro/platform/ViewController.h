#pragma once

#include "LayerBacked.h"
#include "Scheduler.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace NimbraPro {

class NavigationController;

// One screen of the kit. The controller is its own view: a QWidget whose content a subclass
// builds in viewDidLoad (or its constructor), with the appearance callbacks of the phone
// platform around it.
//
// Lifecycle: viewDidLoad runs once, before the first appearance. viewWillAppear/viewDidAppear
// and viewWillDisappear/viewDidDisappear come in balanced pairs when the controller is
// pushed, popped, presented, dismissed or covered by a full-screen presentation; containers
// pass them on to the child that is shown. Non-animated transitions complete before the call
// returns; animated ones complete `transitionDuration` seconds later on the main queue.
//
// Ownership: a controller that is pushed or presented becomes part of the kit's widget tree.
// Popped and dismissed controllers are deleted (deleteLater) after their viewDidDisappear.
class ViewController : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    enum class ModalPresentationStyle {
        // Covers the presenter, which disappears while covered.
        FullScreen,
        // Laid over the presenter, which stays visible and gets no appearance calls.
        OverCurrentContext,
    };
    enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

    static constexpr double transitionDuration = 0.3;

    explicit ViewController(QWidget *parent = nullptr);
    ~ViewController() override;

    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_viewLoaded; }

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    // The container that holds this controller as a child (a navigation controller).
    ViewController *parentViewController() const { return m_parentViewController; }
    // The nearest navigation controller among the containers that hold this controller.
    NavigationController *navigationController() const;

    ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_modalPresentationStyle = style; }

    // Presents `controller` over the context of this controller (the outermost container
    // holding it). While the controller that context presents is being dismissed, `controller`
    // waits and is presented once that one has gone. Refused, with a warning and without
    // calling `completion`, while that context presents a controller that stays, or when
    // `controller` is already shown somewhere.
    // `completion` runs after the presented controller's viewDidAppear.
    void present(ViewController *controller, bool animated, std::function<void()> completion = {});
    // Presents `controller` as `present` does, at once while the context presents nothing,
    // else once what it presents has gone (in the order asked). A controller still waiting
    // when the context goes is deleted with it.
    void presentWhenFree(ViewController *controller, bool animated);
    // Called on a controller that presents another: dismisses that one (and whatever it
    // presents). Called on a presented controller (or a child of one): dismisses it.
    // `completion` runs after the dismissed controller's viewDidDisappear; at once when there
    // is nothing to dismiss.
    void dismiss(bool animated, std::function<void()> completion = {});
    // Forgets the controllers waiting (presentWhenFree) for this controller's context to be
    // free; those it held meanwhile are deleted.
    void dropWaitingPresentations();
    // The controller presented by this controller's context, if any.
    ViewController *presentedViewController() const;
    // Its dismissal has started and not yet ended.
    bool isBeingDismissed() const { return m_dismissing; }
    // The controller that presented this controller or the nearest container holding it.
    ViewController *presentingViewController() const;

    // Presents `controller` full screen in a phone-shaped window (the size of the current
    // DeviceProfile) that the kit owns, modal to `host`'s window (no host: a free window).
    // The window goes away when the controller is dismissed. Refused, with a warning, while
    // the kit already shows a window for that host window. Returns whether it presented.
    static bool presentFromHost(
        QWidget *host, ViewController *controller, bool animated, std::function<void()> completion = {});
    // The root controller of the newest kit window that is still open, if any.
    static ViewController *kitWindowRootViewController();

    AppearanceState appearanceState() const { return m_appearanceState; }

    // The safe-area insets of the device the kit lays out for.
    QMargins safeAreaInsets() const;
    // Brings the layout of the view up to date at once, then viewDidLayoutSubviews.
    void layoutIfNeeded();

    // Sets the reading direction of the selected language on the class-wide appearance of
    // views, table views, cells, labels and search bars, then lays the view out at once.
    void applyLanguageDirection();
    // The same on a later turn of the main queue; callable from any thread.
    void applyLanguageDirectionOnMain();

    // Completes the transition in progress at once (used before the next one starts).
    void finishPendingTransition();

signals:
    void titleChanged(const QString &title);

protected:
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool animated) { Q_UNUSED(animated) }
    virtual void viewDidAppear(bool animated) { Q_UNUSED(animated) }
    virtual void viewWillDisappear(bool animated) { Q_UNUSED(animated) }
    virtual void viewDidDisappear(bool animated) { Q_UNUSED(animated) }
    virtual void viewDidLayoutSubviews() { }
    // The user asked to close the kit's window while this controller is presented in it. The
    // window stays; a controller that offers a way out (a cancel confirmation) shows it here.
    virtual void hostWindowCloseRequested() { }
    // The application is quitting (QCoreApplication::quit()) while this controller is presented
    // in a kit window: the window closes right after, whatever is on show. A controller that
    // owns the flow ends it here.
    virtual void hostApplicationQuitting() { }

    // Containers: the children that appear and disappear with this controller.
    virtual QList<ViewController *> appearanceChildren() const { return {}; }
    // Containers: a child was destroyed while still held.
    virtual void childViewControllerDestroyed(ViewController *child) { Q_UNUSED(child) }
    // The controller this one presented has been dismissed and is about to be deleted.
    virtual void presentedViewControllerDismissed() { }

    void setParentViewController(ViewController *parent) { m_parentViewController = parent; }
    // Moves this controller (and its shown children) towards `target`, making the calls the
    // platform makes on the way. Calls already made are not repeated.
    void moveAppearance(AppearanceState target, bool animated);
    // Runs `finish` now (not animated) or after the transition duration; `finish` is dropped
    // when this controller is destroyed first.
    void runTransition(bool animated, std::function<void()> finish);

    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class NavigationController;
    friend class PresentationWindow;

    ViewController *presentationContext();
    void dismissPresented(bool animated, std::function<void()> completion);
    // Keeps `controller` to present once this context is free.
    void wait(ViewController *controller, bool animated, std::function<void()> completion);
    // Presents the controllers waiting for this context while it is free.
    void presentWaiting();

    QString m_title;
    bool m_viewLoaded = false;
    AppearanceState m_appearanceState = AppearanceState::Disappeared;
    ModalPresentationStyle m_modalPresentationStyle = ModalPresentationStyle::FullScreen;
    ViewController *m_parentViewController = nullptr;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenting;
    QPointer<QWidget> m_presentationContainer;
    bool m_coveredPresenter = false;
    bool m_dismissing = false;
    TaskId m_pendingTask = 0;
    std::function<void()> m_pendingFinish;
    // Controllers to present once this context presents nothing, in the order asked; those
    // that had no parent are held hidden as its children meanwhile (`adopted`).
    struct Waiting
    {
        QPointer<ViewController> controller;
        bool animated = false;
        bool adopted = false;
        std::function<void()> completion;
    };
    QList<Waiting> m_waiting;
};

} // namespace NimbraPro
