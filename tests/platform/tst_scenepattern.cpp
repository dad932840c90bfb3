/*
 * Builds a small counter scene and checks how its parts are wired, told of changes and torn down.
 * The controller owns the view model, which owns the router; outputs run from the view model to
 * the controller through bindSceneOutput, steps to other screens run through the router, and the
 * delegate hears of the limit. Binding has to come before start(), because an output without a
 * handler is lost. The tests then take parts away in different orders, or emit from another
 * thread, and expect late calls to reach nobody.
 */
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/platform/SceneDelegate.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QTest>
#include <QThread>
#include <memory>
#include <thread>
#include <variant>

using namespace NimbraPro;

// A small scene built the way the kit's scenes are: builder, router, view model, controller.
namespace {

// The outputs are plain values in a variant, so they can be carried over to the main thread
// without pointing back into the view model.
struct CounterChanged
{
    int value;
};
struct CounterFinished
{ };
using CounterOutput = std::variant<CounterChanged, CounterFinished>;

class CounterDelegate
{
public:
    virtual ~CounterDelegate() = default;
    virtual void counterReachedLimit() = 0;
};

// One method per step the scene opens, named after that step.
class CounterRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // The result is that of navigate(): false once the navigation controller has gone, in which
    // case the step is not run.
    bool showNextCounter()
    {
        return navigate(
            [](NavigationController &navigation) { navigation.pushViewController(new ViewController, false); });
    }
};

class CounterViewModelImpl : public SceneViewModel<CounterOutput>
{
public:
    // The parameter has the member's name: in the initializer the outer router is the member and
    // the one inside the parentheses the parameter. In the constructor's body the plain name would
    // mean the moved-from parameter.
    CounterViewModelImpl(std::unique_ptr<CounterRouter> router, CounterDelegate *delegate)
        : router(std::move(router))
        , m_delegate(delegate)
    { }

    const std::unique_ptr<CounterRouter> router;

    // Sends the current value without changing it, so a freshly bound controller gets something to
    // show.
    void start() { emitOutput(CounterChanged { m_value }); }
    void increment()
    {
        ++m_value;
        emitOutput(CounterChanged { m_value });
        // Compared with == so that the delegate is told once, as the count passes 3, and not again
        // at 4. The output goes out first, so the controller already shows 3 by then. A missing
        // delegate converts to false and is skipped.
        if (m_value == 3 && m_delegate)
            m_delegate->counterReachedLimit();
    }
    // Sends a value of the test's choosing and leaves m_value alone; the worker thread calls this
    // one and so does not touch the counter.
    void report(int value) { emitOutput(CounterChanged { value }); }
    void finish() { emitOutput(CounterFinished {}); }
    // Opens the next screen; reports whether the navigation happened.
    bool showNext() { return router->showNextCounter(); }

private:
    // Becomes empty when a delegate that is a QObject is destroyed; a plain delegate has to
    // outlive the view model or be cleared.
    SceneDelegate<CounterDelegate> m_delegate;
    int m_value = 0;
};

class CounterViewController : public ViewController
{
public:
    explicit CounterViewController(std::unique_ptr<CounterViewModelImpl> viewModel)
        : viewModel(std::move(viewModel))
        , valueLabel(new QLabel(this))
    { }

    // Held by the controller, so destroying the controller ends the view model and its router too.
    std::unique_ptr<CounterViewModelImpl> viewModel;
    QLabel *valueLabel;
    // One entry per output received, so it serves as a count as well as a record of threads.
    QList<QThread *> outputThreads;
    bool finished = false;

protected:
    void viewDidLoad() override
    {
        // The handler gets the controller as an argument instead of capturing this; the binding is
        // tied to the controller and ends with it.
        bindSceneOutput(*viewModel, this, [](CounterViewController &controller, const CounterOutput &output) {
            controller.outputThreads.append(QThread::currentThread());
            // get_if returns null for the other alternative, and with two alternatives the else
            // branch can only be CounterFinished.
            if (const auto *changed = std::get_if<CounterChanged>(&output))
                controller.valueLabel->setText(QString::number(changed->value));
            else
                controller.finished = true;
        });
        // Must follow the binding: the other way round the first value would be lost and the label
        // would stay empty.
        viewModel->start();
    }
};

class CounterBuilder
{
public:
    // Returns a controller that nobody owns yet: the caller pushes it onto a navigation controller
    // or deletes it. Nothing is emitted here, as the view has not loaded.
    static CounterViewController *build(NavigationController *navigationController, CounterDelegate *delegate)
    {
        auto router = std::make_unique<CounterRouter>(navigationController);
        auto viewModel = std::make_unique<CounterViewModelImpl>(std::move(router), delegate);
        return new CounterViewController(std::move(viewModel));
    }
};

class LimitRecorder : public CounterDelegate
{
public:
    void counterReachedLimit() override { ++reached; }
    int reached = 0;
};

} // namespace

class ScenePatternTest : public QObject
{
    Q_OBJECT

private slots:
    // The clock is put in place before the window, so what the window schedules while opening
    // lands on virtual time.
    void init()
    {
        m_clock = std::make_unique<Testing::VirtualClock>();
        m_kit = std::make_unique<Testing::KitWindow>();
        QVERIFY(m_kit->isShown());
        m_navigation = m_kit->navigation();
    }

    void cleanup()
    {
        // Reverse order of init(): the window closes while the clock it scheduled on still exists.
        m_kit.reset();
        m_clock.reset();
    }

    void outputsReachTheController()
    {
        LimitRecorder delegate;
        CounterViewController *controller = CounterBuilder::build(m_navigation, &delegate);
        m_navigation->pushViewController(controller, false);
        QCOMPARE(controller->valueLabel->text(), QString("0")); // start() ran after wiring
        controller->viewModel->increment();
        controller->viewModel->increment();
        // Third call, m_value becomes 3: the label follows and the delegate is called once.
        controller->viewModel->increment();
        QCOMPARE(controller->valueLabel->text(), QString("3"));
        QCOMPARE(delegate.reached, 1);
        controller->viewModel->finish();
        QVERIFY(controller->finished);
        QCOMPARE(controller->viewModel->router->navigationController.data(), m_navigation);
    }

    void anOutputBeforeWiringIsLost()
    {
        CounterViewController *controller = CounterBuilder::build(m_navigation, nullptr);
        controller->viewModel->report(42); // the view has not loaded: no output handler yet
        controller->loadViewIfNeeded();
        QCOMPARE(controller->valueLabel->text(), QString("0"));
        // A single output, the one from start(): the early 42 was dropped, not kept for later
        // delivery.
        QCOMPARE(controller->outputThreads.size(), 1);
        // It was not pushed, so the test still owns it.
        delete controller;
    }

    void outputsFromAnotherThreadArriveOnTheMainThread()
    {
        CounterViewController *controller = CounterBuilder::build(m_navigation, nullptr);
        m_navigation->pushViewController(controller, false);
        CounterViewModelImpl *viewModel = controller->viewModel.get();
        // The join below ends the worker before the test goes on, so the raw pointer is not used
        // beyond the controller's life.
        std::thread worker([viewModel] { viewModel->report(7); });
        worker.join();
        QCOMPARE(controller->valueLabel->text(), QString("0")); // not before the main queue runs
        m_clock->runDue();
        QCOMPARE(controller->valueLabel->text(), QString("7"));
        QCOMPARE(controller->outputThreads.last(), qApp->thread());
    }

    void aPoppedControllerNoLongerReacts()
    {
        CounterViewController *controller = CounterBuilder::build(m_navigation, nullptr);
        m_navigation->pushViewController(controller, false);
        // Both guards turn null by themselves when their object is destroyed, which is how the
        // test sees the scene go.
        QPointer<CounterViewController> controllerGuard(controller);
        QPointer<QObject> viewModelGuard(controller->viewModel.get());
        CounterViewModelImpl *viewModel = controller->viewModel.get();

        // A reply from another thread is on its way when the user goes back.
        std::thread worker([viewModel] { viewModel->report(99); });
        worker.join();
        m_navigation->popViewController(false);
        // The test does not return to the event loop, so deletions put off with deleteLater() are
        // carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!controllerGuard);
        QVERIFY(!viewModelGuard); // the scene goes with its controller
        m_clock->advance(1); // the late output finds nobody, and nothing breaks
    }

    void aViewModelThatOutlivesItsControllerReachesNobody()
    {
        // Put together without the builder, since here the test has to own the view model and let
        // it outlive the controller.
        auto viewModel = std::make_unique<CounterViewModelImpl>(std::make_unique<CounterRouter>(m_navigation), nullptr);
        int handled = 0;
        auto *controller = new ViewController;
        bindSceneOutput(*viewModel, controller, [&](ViewController &, const CounterOutput &) { ++handled; });
        viewModel->report(1);
        QCOMPARE(handled, 1);
        // The handler was bound with this controller as its context, so the binding ends here and
        // the count stays at 1.
        delete controller;
        viewModel->report(2);
        QCOMPARE(handled, 1);
    }

    void aDelegateThatIsAnObjectIsFollowedUntilItGoes()
    {
        // Derives from QObject and from the delegate interface. CounterDelegate itself is no
        // QObject, so SceneDelegate has to find that side through the object it is given.
        struct ObjectRecorder : QObject, LimitRecorder
        { };
        auto *objectDelegate = new ObjectRecorder;
        SceneDelegate<CounterDelegate> followed(objectDelegate);
        QCOMPARE(followed.get(), static_cast<CounterDelegate *>(objectDelegate));
        delete objectDelegate;
        QVERIFY(!followed.get());
        QVERIFY(!followed);

        LimitRecorder plain; // not an object: taken as it is
        SceneDelegate<CounterDelegate> kept(&plain);
        QCOMPARE(kept.get(), static_cast<CounterDelegate *>(&plain));
        kept = nullptr;
        QVERIFY(!kept);
    }

    void routerWithoutItsNavigationControllerDoesNothing()
    {
        CounterViewController *controller = CounterBuilder::build(m_navigation, nullptr);
        m_navigation->pushViewController(controller, false);
        QVERIFY(controller->viewModel->showNext());
        // Two pushes give three controllers, as the window's own first one is already on the
        // stack.
        QCOMPARE(m_navigation->viewControllers().size(), 3);

        auto orphan = std::make_unique<CounterViewModelImpl>(std::make_unique<CounterRouter>(m_navigation), nullptr);
        // Leaves m_navigation dangling, so from here on the test looks at the router's guarded
        // pointer instead.
        delete ViewController::kitWindowRootViewController(); // the kit closes: the navigation controller goes
        QVERIFY(!orphan->router->navigationController);
        QVERIFY(!orphan->showNext());
    }

private:
    // Declared before the window, so it is also destroyed after it should cleanup() not have run.
    std::unique_ptr<Testing::VirtualClock> m_clock;
    std::unique_ptr<Testing::KitWindow> m_kit;
    // Belongs to the window; init() fetches it anew for each test.
    NavigationController *m_navigation = nullptr;
};

QTEST_MAIN(ScenePatternTest)
#include "tst_scenepattern.moc"
