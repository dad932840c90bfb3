/*
 * Shows one controller over another, in the widget tree or in a window of the kit's own over a
 * host's window, and runs the appearance callbacks around the change. A presentation puts the
 * controller in a covering container on the caller's outermost container, the context, and the two
 * keep pointers to each other until the dismissal ends. An animated step leaves a finish function
 * with its controller, which runs when the timer fires or sooner if another step needs it done.
 * Controllers that have to wait queue in the context and follow once it is free.
 */
#include "ViewController.h"

#include "Accessibility.h"
#include "Appearance.h"
#include "DeviceProfile.h"
#include "KeyboardCover.h"
#include "NavigationController.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>
#include <utility>

#include <algorithm>

namespace NimbraPro {

namespace {

// Holds a presented controller over its presenter and keeps the input that the controller
// lets through (a transparent or non-interactive controller) from reaching the presenter.
class PresentationContainer : public QWidget
{
public:
    explicit PresentationContainer(QWidget *parent)
        : QWidget(parent)
    {
        // Stops mouse events at this widget. Without it, one that nothing here accepts would be
        // offered to the parent, which is the presenter.
        setAttribute(Qt::WA_NoMousePropagation);
        setObjectName(QStringLiteral("presentationContainer"));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        for (QObject *child : children()) {
            if (child->isWidgetType())
                static_cast<QWidget *>(child)->setGeometry(rect());
        }
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    // Keys the presented controller leaves go no further either: not to the covered presenter.
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
    void keyReleaseEvent(QKeyEvent *event) override { event->accept(); }
};

// Whether QCoreApplication::quit() is closing the windows right now. Qt sends the windows
// their close events from inside its handling of the quit event; a refused close ends the quit.
bool &applicationQuitting()
{
    static bool quitting = false;
    return quitting;
}

class QuitWatcher : public QObject
{
public:
    // Called for each new window and does nothing while a watcher exists. The watcher is a child
    // of the application and goes with it; the QPointer then reads null, so a later application
    // gets its own.
    static void ensureInstalled()
    {
        QPointer<QuitWatcher> &watcher = installed();
        if (watcher || !QCoreApplication::instance())
            return;
        watcher = new QuitWatcher(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watcher);
    }

    static void uninstall() { delete installed().data(); }

protected:
    using QObject::QObject;

    static QPointer<QuitWatcher> &installed()
    {
        static QPointer<QuitWatcher> watcher;
        return watcher;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            // The reset is queued on the application rather than on this watcher, which is deleted
            // with the last window. Being queued, it runs once control is back in an event loop,
            // not in the middle of the quit handling.
            applicationQuitting() = true;
            // Over once the application has handled it (a refused quit goes on running).
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { applicationQuitting() = false; }, Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

// The root of a kit window opened over a host's window.
class PresentationWindow : public ViewController
{
public:
    explicit PresentationWindow(QWidget *hostWindow)
        : ViewController(hostWindow)
        , m_hostWindow(hostWindow)
    {
        // Over a host's window it belongs to that window, as a dialog does: a desktop's window
        // manager keeps it transient for the host's (X11 marks only dialogs so).
        setWindowFlags(hostWindow ? Qt::Dialog : Qt::Window);
        if (hostWindow)
            setWindowModality(Qt::WindowModal);
        setFixedSize(DeviceProfile::current().size());
        setObjectName(QStringLiteral("nimbraKitWindow"));
        KeyboardCover::install();
        Accessibility::install();
        // The root counts as on show from the start, without callbacks. A full-screen controller
        // presented on it therefore takes it through disappearing and, on dismissal, back again.
        m_appearanceState = AppearanceState::Appeared;
        windows().append(this);
        QuitWatcher::ensureInstalled();
    }

    ~PresentationWindow() override
    {
        windows().removeAll(this);
        // The application-wide hooks the kit's windows need go with the last of them.
        const bool anyLeft
            = std::any_of(windows().cbegin(), windows().cend(), [](const auto &w) { return !w.isNull(); });
        if (!anyLeft) {
            KeyboardCover::uninstall();
            Accessibility::uninstall();
            QuitWatcher::uninstall();
        }
    }

    static QList<QPointer<PresentationWindow>> &windows()
    {
        static QList<QPointer<PresentationWindow>> list;
        return list;
    }

    // A closing window no longer counts, although it lives until its deferred deletion, so the
    // host can open the next one straight away.
    bool isOpenFor(const QWidget *hostWindow) const { return !m_closing && m_hostWindow == hostWindow; }

    // Centred on the host's window, on its screen.
    void placeOverHost()
    {
        if (!m_hostWindow)
            return;
        QRect frame(QPoint(), size());
        frame.moveCenter(m_hostWindow->geometry().center());
        if (const QScreen *screen = m_hostWindow->screen()) {
            const QRect area = screen->availableGeometry();
            // Keeps the frame on the screen. With an area from 0 to 1919 and a frame 390 wide,
            // left stays between 0 and 1919 - 390 = 1529, so 1700 becomes 1529 and -200 becomes 0.
            // For a frame larger than the area, qMax keeps the upper bound from falling below the
            // lower one, and the frame lines up with the left edge.
            frame.moveLeft(qBound(area.left(), frame.left(), qMax(area.left(), area.right() - frame.width())));
            frame.moveTop(qBound(area.top(), frame.top(), qMax(area.top(), area.bottom() - frame.height())));
        }
        move(frame.topLeft());
    }
    bool isClosing() const { return m_closing; }

protected:
    // Reached from the end of a dismissal or from the destructor of a controller deleted while
    // presented. m_closing is set first, so a completion that runs next can already present for
    // the same host. Deletion is deferred because the dismissal still uses this window as
    // presenter after the call.
    void presentedViewControllerDismissed() override
    {
        m_closing = true;
        hide();
        deleteLater();
    }

    void closeEvent(QCloseEvent *event) override
    {
        if (applicationQuitting()) {
            // A quitting application is not asked: the flow ends now and the window goes.
            m_closing = true;
            if (QPointer<ViewController> presented = m_presented)
                presented->hostApplicationQuitting();
            event->accept();
            return;
        }
        // The kit ends through its own screens, which report the outcome to the host.
        event->ignore();
        if (m_presented)
            m_presented->hostWindowCloseRequested();
    }

private:
    QPointer<QWidget> m_hostWindow;
    bool m_closing = false;
};

ViewController::ViewController(QWidget *parent)
    : LayerBacked<QWidget>(parent)
{
    layer()->setBackgroundColor(DeviceProfile::current().darkMode ? QColor(Qt::black) : QColor(Qt::white));
}

ViewController::~ViewController()
{
    MainQueue::cancel(m_pendingTask);
    // The presented controller sits in a container that is this widget's child, destroyed after
    // this body by the QWidget destructor. With the link cut, its own destructor does not call
    // back into a half-destroyed presenter.
    if (m_presented)
        m_presented->m_presenting = nullptr;
    // A finished dismissal has already cleared m_presenting, so this branch is for a controller
    // deleted without one, and the presenter is told once.
    if (m_presenting && m_presenting->m_presented == this) {
        // Deleted while presented: the presenter is uncovered as after a dismissal.
        m_presenting->m_presented = nullptr;
        m_presenting->presentedViewControllerDismissed();
        if (!m_presenting->m_waiting.isEmpty()) {
            QPointer<ViewController> presenter(m_presenting);
            MainQueue::async(presenter, [presenter] { presenter->presentWaiting(); });
        }
    }
    if (m_presentationContainer)
        m_presentationContainer->deleteLater(); // no empty cover is left over the presenter
    if (m_parentViewController)
        m_parentViewController->childViewControllerDestroyed(this);
}

void ViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    // Set before the calls below, so a loadViewIfNeeded from within viewDidLoad returns at once.
    // The class-wide appearance goes on first, which lets viewDidLoad override it.
    m_viewLoaded = true;
    Appearance::apply(this, Appearance::ViewClass::View);
    viewDidLoad();
}

void ViewController::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged(title);
}

NavigationController *ViewController::navigationController() const
{
    for (ViewController *container = m_parentViewController; container; container = container->m_parentViewController) {
        if (auto *navigation = qobject_cast<NavigationController *>(container))
            return navigation;
    }
    return nullptr;
}

ViewController *ViewController::presentationContext()
{
    ViewController *context = this;
    while (context->m_parentViewController)
        context = context->m_parentViewController;
    return context;
}

ViewController *ViewController::presentedViewController() const
{
    return const_cast<ViewController *>(this)->presentationContext()->m_presented.data();
}

ViewController *ViewController::presentingViewController() const
{
    for (const ViewController *controller = this; controller; controller = controller->m_parentViewController) {
        if (controller->m_presenting)
            return controller->m_presenting.data();
    }
    return nullptr;
}

void ViewController::present(ViewController *controller, bool animated, std::function<void()> completion)
{
    if (!controller || controller == this) {
        qWarning("ViewController::present: nothing to present");
        return;
    }
    if (controller->m_presenting || controller->m_parentViewController || controller->m_presentationContainer) {
        qWarning(
            "ViewController::present: %s is already shown; not presented again", controller->metaObject()->className());
        return;
    }
    ViewController *context = presentationContext();
    if (context->m_presented && context->m_presented->m_dismissing && context->m_presented != controller) {
        // What shows is on its way out (a sheet closing): this one follows once it has gone.
        context->wait(controller, animated, std::move(completion));
        return;
    }
    if (context->m_presented) {
        qWarning("ViewController::present: %s already presents %s; %s is not presented",
            context->metaObject()->className(), context->m_presented->metaObject()->className(),
            controller->metaObject()->className());
        // Handed over to be presented and owned by nobody: nobody else would free it.
        if (!controller->parent())
            controller->deleteLater();
        return;
    }
    context->finishPendingTransition();

    auto *container = new PresentationContainer(context);
    container->setGeometry(context->rect());
    // setParent hides a widget, which is why the controller is shown explicitly below, after it is
    // loaded and the container is up.
    controller->setParent(container);
    controller->setGeometry(container->rect());
    controller->m_presentationContainer = container;
    controller->m_presenting = context;
    controller->m_dismissing = false;
    context->m_presented = controller;
    // Remembered for the dismissal, which must bring back only a presenter that this presentation
    // made disappear. With OverCurrentContext, or a presenter not on show, it is false and the
    // presenter gets no calls.
    controller->m_coveredPresenter = controller->m_modalPresentationStyle == ModalPresentationStyle::FullScreen
        && (context->m_appearanceState == AppearanceState::Appeared
            || context->m_appearanceState == AppearanceState::Appearing);

    controller->loadViewIfNeeded();
    container->show();
    container->raise();
    controller->show();
    KeyboardCover::coverShown(container);
    Accessibility::coverChanged(container, true);

    // For a full-screen controller the order is the presenter's viewWillDisappear, the
    // controller's viewWillAppear, the presenter's viewDidDisappear, the controller's
    // viewDidAppear, then completion.
    if (controller->m_coveredPresenter)
        context->moveAppearance(AppearanceState::Disappearing, animated);
    controller->moveAppearance(AppearanceState::Appearing, animated);
    QPointer<ViewController> presenter(context);
    // The raw controller pointer holds because the controller itself stores this function and
    // drops it when destroyed. The presenter is held weakly and checked.
    controller->runTransition(animated, [controller, presenter, animated, completion = std::move(completion)] {
        if (controller->m_coveredPresenter && presenter)
            presenter->moveAppearance(AppearanceState::Disappeared, animated);
        controller->moveAppearance(AppearanceState::Appeared, animated);
        if (completion)
            completion();
    });
}

void ViewController::dismiss(bool animated, std::function<void()> completion)
{
    ViewController *context = presentationContext();
    // What the context presents goes first; failing that, the context itself if it is presented.
    // With A presenting B and B presenting C, dismiss on A removes B and C, while dismiss on B or
    // C removes C alone.
    ViewController *target = context->m_presented ? context->m_presented.data()
        : context->m_presenting                   ? context
                                                  : nullptr;
    if (!target) {
        if (completion)
            completion();
        return;
    }
    target->dismissPresented(animated, std::move(completion));
}

void ViewController::dismissPresented(bool animated, std::function<void()> completion)
{
    if (m_dismissing) {
        qWarning("ViewController::dismiss: %s is already being dismissed", metaObject()->className());
        return;
    }
    // Ends an appearance still under way, so its viewDidAppear comes before viewWillDisappear and
    // the callbacks stay paired.
    finishPendingTransition();
    // What this controller presents goes first, at once.
    if (m_presented)
        m_presented->dismissPresented(false, {});
    m_dismissing = true;
    QPointer<ViewController> presenter(m_presenting);
    const bool restore = m_coveredPresenter;
    moveAppearance(AppearanceState::Disappearing, animated);
    if (restore && presenter)
        presenter->moveAppearance(AppearanceState::Appearing, animated);
    // The order counts. The appearance calls end first, then the links are cut, so the presenter
    // already reads as free in presentedViewControllerDismissed and in completion. Waiting
    // controllers come last: if completion has presented something itself, presentWaiting finds
    // the context taken and leaves them queued.
    runTransition(animated, [this, presenter, restore, animated, completion = std::move(completion)] {
        moveAppearance(AppearanceState::Disappeared, animated);
        if (restore && presenter)
            presenter->moveAppearance(AppearanceState::Appeared, animated);
        if (presenter && presenter->m_presented == this)
            presenter->m_presented = nullptr;
        // Cleared so that the destructor does not take this for a controller deleted while
        // presented and tell the presenter again.
        m_presenting = nullptr;
        if (m_presentationContainer) {
            KeyboardCover::coverGoing(m_presentationContainer);
            m_presentationContainer->hide();
            KeyboardCover::coverGone(m_presentationContainer);
            Accessibility::coverChanged(m_presentationContainer, false);
            m_presentationContainer->deleteLater();
        }
        // Deferred, since without animation this still runs inside dismissPresented of the same
        // object.
        deleteLater();
        if (presenter)
            presenter->presentedViewControllerDismissed();
        if (completion)
            completion();
        if (presenter)
            presenter->presentWaiting();
    });
}

void ViewController::presentWhenFree(ViewController *controller, bool animated)
{
    if (!controller)
        return;
    ViewController *context = presentationContext();
    if (!context->m_presented) {
        present(controller, animated);
        return;
    }
    // A presentation refused now would leave the flow waiting for a screen that never comes.
    context->wait(controller, animated, {});
}

void ViewController::wait(ViewController *controller, bool animated, std::function<void()> completion)
{
    // Kept hidden as a child meanwhile, so it goes with this controller if that goes first.
    const bool adopted = !controller->parent();
    // A controller that has a parent stays with it. The flag records the ones taken over here,
    // which presentWaiting must release and dropWaitingPresentations must delete.
    if (adopted) {
        controller->hide();
        controller->setParent(this);
    }
    m_waiting.append({ controller, animated, adopted, std::move(completion) });
}

void ViewController::dropWaitingPresentations()
{
    // The queue is emptied in one step before the loop. Controllers that had a parent of their own
    // are merely forgotten, and the completions are discarded uncalled.
    const QList<Waiting> waiting = std::exchange(presentationContext()->m_waiting, {});
    for (const Waiting &entry : waiting) {
        if (entry.adopted && entry.controller)
            entry.controller->deleteLater();
    }
}

void ViewController::presentWaiting()
{
    // A successful present fills m_presented and ends the loop. An entry whose controller has been
    // destroyed, or which present refuses, is passed over and the next one is tried.
    while (!m_presented && !m_waiting.isEmpty()) {
        const Waiting next = m_waiting.takeFirst();
        if (!next.controller)
            continue;
        if (next.adopted)
            next.controller->setParent(nullptr);
        present(next.controller, next.animated, next.completion);
    }
}

bool ViewController::presentFromHost(
    QWidget *host, ViewController *controller, bool animated, std::function<void()> completion)
{
    if (!controller) {
        qWarning("ViewController::presentFromHost: nothing to present");
        return false;
    }
    QWidget *hostWindow = host ? host->window() : nullptr;
    // One open window per host window. Without a host both sides of the comparison are null, so
    // there is one free window at a time.
    for (const QPointer<PresentationWindow> &window : PresentationWindow::windows()) {
        if (window && window->isOpenFor(hostWindow)) {
            qWarning(
                "ViewController::presentFromHost: the kit already shows a window for this host; %s is not presented",
                controller->metaObject()->className());
            return false;
        }
    }
    if (controller->m_presenting || controller->m_parentViewController || controller->m_presentationContainer) {
        qWarning("ViewController::presentFromHost: %s is already shown", controller->metaObject()->className());
        return false;
    }
    auto *window = new PresentationWindow(hostWindow);
    window->placeOverHost();
    window->show();
    window->present(controller, animated, std::move(completion));
    return true;
}

ViewController *ViewController::kitWindowRootViewController()
{
    const auto &windows = PresentationWindow::windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (*it && !(*it)->isClosing())
            return it->data();
    }
    return nullptr;
}

QMargins ViewController::safeAreaInsets() const
{
    const DeviceProfile &profile = DeviceProfile::current();
    return QMargins(0, profile.topInset, 0, profile.bottomInset);
}

void ViewController::layoutIfNeeded()
{
    loadViewIfNeeded();
    if (layout())
        layout()->activate();
    // A null receiver delivers the posted layout requests of all widgets, so nested layouts settle
    // too before viewDidLayoutSubviews reads their geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    viewDidLayoutSubviews();
}

// Moves through the states step by step and calls back on a real change only, so a repeated target
// does nothing. From Disappeared, a target of Appeared first goes to Appearing, which gives
// viewWillAppear and then viewDidAppear. Appearing can also turn straight to Disappearing, without
// a viewDidAppear.
void ViewController::moveAppearance(AppearanceState target, bool animated)
{
    using State = AppearanceState;
    loadViewIfNeeded();
    // Steps left by an animated transition come before new ones. Called from within a finish, this
    // finds nothing pending, since the finish was taken out before it ran.
    finishPendingTransition();
    auto forward = [this, animated](State state) {
        const QList<ViewController *> children = appearanceChildren();
        for (ViewController *child : children) {
            if (child)
                child->moveAppearance(state, animated);
        }
    };
    switch (target) {
    case State::Appearing:
        if (m_appearanceState == State::Disappeared || m_appearanceState == State::Disappearing) {
            // The state changes before the callback, so a call that comes back in from
            // viewWillAppear does not repeat the step.
            m_appearanceState = State::Appearing;
            viewWillAppear(animated);
            forward(State::Appearing);
        }
        break;
    case State::Appeared:
        moveAppearance(State::Appearing, animated);
        // Checked again because viewWillAppear may have moved the controller on, for example by
        // dismissing it.
        if (m_appearanceState == State::Appearing) {
            m_appearanceState = State::Appeared;
            viewDidAppear(animated);
            Accessibility::nameControls(this);
            forward(State::Appeared);
        }
        break;
    case State::Disappearing:
        if (m_appearanceState == State::Appeared || m_appearanceState == State::Appearing) {
            m_appearanceState = State::Disappearing;
            viewWillDisappear(animated);
            forward(State::Disappearing);
        }
        break;
    case State::Disappeared:
        moveAppearance(State::Disappearing, animated);
        if (m_appearanceState == State::Disappearing) {
            m_appearanceState = State::Disappeared;
            viewDidDisappear(animated);
            forward(State::Disappeared);
        }
        break;
    }
}

void ViewController::runTransition(bool animated, std::function<void()> finish)
{
    finishPendingTransition();
    if (!animated) {
        finish();
        return;
    }
    m_pendingFinish = std::move(finish);
    m_pendingTask = MainQueue::asyncAfter(transitionDuration, this, [this] {
        m_pendingTask = 0;
        finishPendingTransition();
    });
}

void ViewController::finishPendingTransition()
{
    if (!m_pendingFinish)
        return;
    MainQueue::cancel(m_pendingTask);
    m_pendingTask = 0;
    // Moved out and cleared before the call: finish goes through moveAppearance, which comes back
    // to this function and would otherwise run it again.
    auto finish = std::move(m_pendingFinish);
    m_pendingFinish = nullptr;
    finish();
}

void ViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The container is in no layout, so it follows the presenter's size here and passes it on to
    // the controller in its own resizeEvent.
    if (m_presented && m_presented->m_presentationContainer)
        m_presented->m_presentationContainer->setGeometry(rect());
    viewDidLayoutSubviews();
}

void ViewController::showEvent(QShowEvent *event)
{
    loadViewIfNeeded();
    QWidget::showEvent(event);
}

} // namespace NimbraPro
