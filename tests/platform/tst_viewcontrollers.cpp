/*
 * Checks the order of lifecycle calls and the lifetime of controllers while they are pushed,
 * popped, presented and dismissed. Recording controllers append their calls to one shared journal;
 * a test usually clears it after its setup and then compares it with an exact list, so an extra,
 * missing or swapped call fails. Animated transitions end when the test advances the virtual
 * clock, not by real waiting. Controllers are deleted through deferred delete events, so a test
 * flushes these before it expects a QPointer to be null. A fresh clock, an empty journal and
 * closed kit windows separate one test from the next.
 */
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ViewController.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace NimbraPro;

namespace {

// Writes every lifecycle call into a shared journal as "<name>.<call>".
class RecordingController : public ViewController
{
public:
    // The name is also set as the title, which is what the navigation bar test reads back.
    // Controllers given the same journal pointer interleave their entries, so the journal shows
    // the order between controllers too.
    RecordingController(const QString &name, QStringList *journal)
        : m_name(name)
        , m_journal(journal)
    {
        setTitle(name);
    }

protected:
    void viewDidLoad() override { m_journal->append(m_name + ".load"); }
    // The animated flag is left out of the entry, so one expected list serves animated and
    // immediate transitions alike.
    void viewWillAppear(bool) override { m_journal->append(m_name + ".willAppear"); }
    void viewDidAppear(bool) override { m_journal->append(m_name + ".didAppear"); }
    void viewWillDisappear(bool) override { m_journal->append(m_name + ".willDisappear"); }
    void viewDidDisappear(bool) override { m_journal->append(m_name + ".didDisappear"); }

private:
    QString m_name;
    // Not owned; the journal has to outlive the controller, which still writes to it while its
    // window is being closed.
    QStringList *m_journal;
};

// Objects passed to deleteLater() normally go when control returns to the event loop, which does
// not happen in the middle of a test. A null receiver delivers the pending deletions of all
// objects.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class ViewControllersTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so rows do not see one
    // another's journal entries.
    void init()
    {
        m_clock = std::make_unique<Testing::VirtualClock>();
        m_journal.clear();
    }

    void cleanup()
    {
        // Close what a test left open so that the next one starts without a kit window.
        Testing::closeKitWindows();
        // Dropped after the windows are closed, so that closing them still happens under virtual
        // time.
        m_clock.reset();
    }

    void viewDidLoadRunsOnce()
    {
        RecordingController controller("A", &m_journal);
        QVERIFY(!controller.isViewLoaded());
        controller.loadViewIfNeeded();
        controller.loadViewIfNeeded();
        // Neither the second load request nor show() may load again. Showing the widget directly
        // also gives no appear calls, since those come from being pushed or presented.
        controller.show();
        QVERIFY(controller.isViewLoaded());
        QCOMPARE(m_journal, QStringList { "A.load" });
    }

    void pushAndPop_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("not animated") << false;
        QTest::newRow("animated") << true;
    }

    void pushAndPop()
    {
        QFETCH(bool, animated);
        auto *navigation = new NavigationController(new RecordingController("A", &m_journal));
        QVERIFY(ViewController::presentFromHost(nullptr, navigation, false));
        QCOMPARE(m_journal, (QStringList { "A.load", "A.willAppear", "A.didAppear" }));
        m_journal.clear();

        // The QPointer turns null when the controller is deleted, which lets the test observe the
        // deletion without touching freed memory.
        QPointer<ViewController> pushed = new RecordingController("B", &m_journal);
        navigation->pushViewController(pushed, animated);
        // A push falls into two halves: the leaving controller is told first in each, and both
        // "will" calls come before either "did" call. An immediate push makes all of them before
        // returning, while an animated one keeps the second half for the end of the transition.
        const QStringList beginPush { "B.load", "A.willDisappear", "B.willAppear" };
        const QStringList endPush { "A.didDisappear", "B.didAppear" };
        if (animated) {
            QCOMPARE(m_journal, beginPush);
            // Half a duration must add nothing to the journal. The full duration that follows
            // brings the total to one and a half, which is safely past the end.
            m_clock->advance(ViewController::transitionDuration / 2);
            QCOMPARE(m_journal, beginPush);
            m_clock->advance(ViewController::transitionDuration);
        }
        QCOMPARE(m_journal, beginPush + endPush);
        QCOMPARE(navigation->topViewController(), pushed.data());
        QCOMPARE(pushed->navigationController(), navigation);
        QVERIFY(pushed->isVisible());
        m_journal.clear();

        // The returned pointer stays usable for now: in the animated case the controller lives
        // through the transition, and in both cases until the deferred deletion is flushed.
        QCOMPARE(navigation->popViewController(animated), pushed.data());
        if (animated) {
            QCOMPARE(m_journal, (QStringList { "B.willDisappear", "A.willAppear" }));
            QVERIFY(pushed);
            m_clock->advance(ViewController::transitionDuration);
        }
        QCOMPARE(m_journal, (QStringList { "B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear" }));
        flushDeletes();
        QVERIFY(!pushed); // a popped controller is deleted after it disappeared
        QCOMPARE(navigation->viewControllers().size(), 1);
        // With one controller left there is nothing to return to, so the call gives null and
        // changes nothing.
        QVERIFY(!navigation->popViewController(false)); // the root stays
    }

    void popToRootCallsOnlyTheVisibleControllers()
    {
        auto *navigation = new NavigationController(new RecordingController("A", &m_journal));
        ViewController::presentFromHost(nullptr, navigation, false);
        QPointer<ViewController> second = new RecordingController("B", &m_journal);
        QPointer<ViewController> third = new RecordingController("C", &m_journal);
        navigation->pushViewController(second, false);
        navigation->pushViewController(third, false);
        m_journal.clear();

        const QList<ViewController *> popped = navigation->popToRootViewController(false);
        // Popped controllers are listed from the bottom of the stack upwards. Comparing the
        // pointers has to come before the flush below, which deletes both.
        QCOMPARE(popped, (QList<ViewController *> { second, third }));
        // B was covered by C and goes without being uncovered, so it gets no calls: the transition
        // runs straight from C to A.
        QCOMPARE(m_journal, (QStringList { "C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear" }));
        flushDeletes();
        QVERIFY(!second);
        QVERIFY(!third);
    }

    void setViewControllersReplacesTheStack()
    {
        auto *root = new RecordingController("A", &m_journal);
        auto *navigation = new NavigationController(root);
        ViewController::presentFromHost(nullptr, navigation, false);
        QPointer<ViewController> dropped = new RecordingController("B", &m_journal);
        navigation->pushViewController(dropped, false);
        auto *kept = new RecordingController("C", &m_journal);
        m_journal.clear();

        // A stays in the stack but was covered before and is covered after, so it gets no calls.
        // B, on top until now, disappears in favour of C, whose view is loaded before the
        // transition begins.
        navigation->setViewControllers({ root, kept }, false);
        QCOMPARE(navigation->viewControllers(), (QList<ViewController *> { root, kept }));
        QCOMPARE(
            m_journal, (QStringList { "C.load", "B.willDisappear", "C.willAppear", "B.didDisappear", "C.didAppear" }));
        flushDeletes();
        QVERIFY(!dropped);
        QCOMPARE(kept->navigationController(), navigation);
    }

    void pushBeforeTheNavigationAppearsMakesNoCallsUntilItDoes()
    {
        auto *navigation = new NavigationController(new RecordingController("A", &m_journal));
        navigation->pushViewController(new RecordingController("B", &m_journal), false);
        // Both views are loaded as the stack is built, but with the navigation off screen nothing
        // has appeared yet.
        QCOMPARE(m_journal, (QStringList { "A.load", "B.load" }));
        ViewController::presentFromHost(nullptr, navigation, false);
        // Once on screen, the top controller alone is told. A lies under B and is never announced
        // as visible.
        QCOMPARE(m_journal, (QStringList { "A.load", "B.load", "B.willAppear", "B.didAppear" }));
    }

    void navigationBar()
    {
        auto *navigation = new NavigationController(new RecordingController("Start", &m_journal));
        ViewController::presentFromHost(nullptr, navigation, false);
        // The parts are found by object name and read through the "text" property, so the test
        // does not depend on their classes.
        auto *title = navigation->navigationBar()->findChild<QWidget *>("navigationTitle");
        auto *back = navigation->navigationBar()->findChild<QWidget *>("backButton");
        QVERIFY(navigation->navigationBar()->isVisible());
        QVERIFY(!back->isVisible());
        auto *next = new RecordingController("Next", &m_journal);
        navigation->pushViewController(next, false);
        QCOMPARE(title->property("text").toString(), QString("Next"));
        QVERIFY(back->isVisible());
        // The back button carries the title of the controller below the top one, here "Start".
        QVERIFY(back->property("text").toString().contains("Start"));
        // The position of a child is relative to its parent, so the two y values are added to get
        // the offset from the grandparent. Content must start at or below the lower edge of the
        // bar.
        QVERIFY(next->y() + next->parentWidget()->y() >= NavigationController::navigationBarHeight);

        navigation->setNavigationBarHidden(true);
        QVERIFY(!navigation->navigationBar()->isVisible());
        // With the bar gone the content has to take over its space and fill the whole height.
        QCOMPARE(next->height(), navigation->height());
    }

    void present_data()
    {
        QTest::addColumn<ViewController::ModalPresentationStyle>("style");
        QTest::addColumn<bool>("animated");
        QTest::addColumn<bool>("dismissFromPresenter");
        QTest::addColumn<QStringList>("presentCalls");
        QTest::addColumn<QStringList>("dismissCalls");
        // Full screen covers the presenter, so A gets disappear calls on the way in and appear
        // calls on the way out. Over the current context A remains in view and gets none.
        const QStringList fullScreenPresent { "P.load", "A.willDisappear", "P.willAppear", "A.didDisappear",
            "P.didAppear" };
        const QStringList fullScreenDismiss { "P.willDisappear", "A.willAppear", "P.didDisappear", "A.didAppear" };
        const QStringList overPresent { "P.load", "P.willAppear", "P.didAppear" };
        const QStringList overDismiss { "P.willDisappear", "P.didDisappear" };
        for (bool animated : { false, true }) {
            for (bool fromPresenter : { false, true }) {
                // Gives eight distinct row names from two styles, two timings and two ways to
                // dismiss. For example, animated with fromPresenter false gives "full screen
                // animated by itself".
                const QByteArray suffix
                    = QByteArray(animated ? " animated" : "") + (fromPresenter ? " by presenter" : " by itself");
                QTest::newRow("full screen" + suffix) << ViewController::ModalPresentationStyle::FullScreen << animated
                                                      << fromPresenter << fullScreenPresent << fullScreenDismiss;
                QTest::newRow("over context" + suffix) << ViewController::ModalPresentationStyle::OverCurrentContext
                                                       << animated << fromPresenter << overPresent << overDismiss;
            }
        }
    }

    void present()
    {
        QFETCH(ViewController::ModalPresentationStyle, style);
        QFETCH(bool, animated);
        QFETCH(bool, dismissFromPresenter);
        QFETCH(QStringList, presentCalls);
        QFETCH(QStringList, dismissCalls);

        auto *navigation = new NavigationController(new RecordingController("A", &m_journal));
        ViewController::presentFromHost(nullptr, navigation, false);
        ViewController *presenter = navigation->topViewController();
        m_journal.clear();

        QPointer<ViewController> presented = new RecordingController("P", &m_journal);
        presented->setModalPresentationStyle(style);
        int completions = 0;
        // The completion writes into the same journal as the lifecycle calls, so the comparison
        // below also proves that it comes after didAppear.
        presenter->present(presented, animated, [&] {
            m_journal.append("completion");
            ++completions;
        });
        if (animated) {
            QCOMPARE(completions, 0);
            m_clock->advance(ViewController::transitionDuration);
        }
        QCOMPARE(m_journal, presentCalls + QStringList { "completion" });
        QCOMPARE(presenter->presentedViewController(), presented.data());
        // The presentation is asked of the controller inside the navigation, but the navigation
        // carries it out: both report the presented controller, while presentingViewController()
        // names the navigation. This is also why the presented view takes the size of the whole
        // navigation, bar included.
        QCOMPARE(navigation->presentedViewController(), presented.data());
        QCOMPARE(presented->presentingViewController(), navigation);
        QVERIFY(presented->isVisible());
        QCOMPARE(presented->size(), navigation->size());
        QVERIFY(presenter->isVisible()); // laid over, not taken away
        m_journal.clear();

        // Calling dismiss() on the presenter or on the presented controller must lead to the same
        // calls and the same end state.
        ViewController *dismisser = dismissFromPresenter ? presenter : presented.data();
        dismisser->dismiss(animated, [&] { m_journal.append("completion"); });
        if (animated) {
            QVERIFY(!m_journal.contains("completion"));
            m_clock->advance(ViewController::transitionDuration);
        }
        QCOMPARE(m_journal, dismissCalls + QStringList { "completion" });
        QVERIFY(!presenter->presentedViewController());
        flushDeletes();
        QVERIFY(!presented);
        // The container widget made for the presentation has to go as well, or it would stay over
        // the navigation.
        QVERIFY(!navigation->findChild<QWidget *>("presentationContainer"));
    }

    void presentingTwiceIsRefused()
    {
        auto *root = new RecordingController("A", &m_journal);
        ViewController::presentFromHost(nullptr, root, false);
        auto *first = new RecordingController("P", &m_journal);
        root->present(first, false);
        QPointer<RecordingController> second = new RecordingController("Q", &m_journal);
        bool completed = false;
        // The expected warning must be registered before the call that causes it. Qt Test fails
        // the test if the message never comes, so the refusal has to be reported as well as made.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already presents"));
        root->present(second, false, [&] { completed = true; });
        // A refused presentation does not run its completion, so callers cannot count on it for
        // cleanup.
        QVERIFY(!completed);
        QCOMPARE(root->presentedViewController(), first);
        QVERIFY(!m_journal.contains("Q.willAppear"));
        // Refused and owned by nobody, it goes rather than leak.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!second);

        // A controller already on screen cannot be presented a second time either.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already shown"));
        // The roles are turned around here: the root is already the content of the kit window, so
        // its own presented controller may not present it again.
        first->present(root, false);
        QVERIFY(!first->presentedViewController());
    }

    void aControllerWaitingToBePresentedComesUnlessDropped_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("kept") << false;
        QTest::newRow("dropped") << true;
    }

    void aControllerWaitingToBePresentedComesUnlessDropped()
    {
        QFETCH(bool, dropped);
        auto *root = new RecordingController("A", &m_journal);
        ViewController::presentFromHost(nullptr, root, false);
        auto *first = new RecordingController("P", &m_journal);
        root->present(first, false);
        QPointer<RecordingController> waiting = new RecordingController("Q", &m_journal);
        // Unlike present(), this accepts a controller while another is up. P stays in place and Q
        // waits for its turn.
        root->presentWhenFree(waiting, false);
        QCOMPARE(root->presentedViewController(), first);
        // The waiting list is reached through the controller that carries out the presentation of
        // P, and it has to be emptied before P is dismissed.
        if (dropped)
            first->presentingViewController()->dropWaitingPresentations();

        bool completed = false;
        // The completion belongs to the dismissal of P, so it runs in both rows, whether or not Q
        // follows.
        first->dismiss(false, [&] { completed = true; });
        QVERIFY(completed);
        flushDeletes();
        QCOMPARE(m_journal.contains("Q.didAppear"), !dropped);
        QCOMPARE(root->presentedViewController(), dropped ? nullptr : waiting.data());
        QCOMPARE(waiting.isNull(), dropped); // held by nobody once dropped, it goes
    }

    void dismissingAPresenterTakesDownWhatItPresents()
    {
        auto *navigation = new NavigationController(new RecordingController("A", &m_journal));
        ViewController::presentFromHost(nullptr, navigation, false);
        QPointer<ViewController> over = new RecordingController("O", &m_journal);
        over->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverCurrentContext);
        navigation->topViewController()->present(over, false);
        m_journal.clear();

        QPointer<ViewController> window = ViewController::kitWindowRootViewController();
        QVERIFY(window);
        // The root controller of the kit window presents the navigation, so dismissing from there
        // takes down the whole chain and ends the window.
        navigation->presentingViewController()->dismiss(false);
        // The chain comes down from the top: O finishes disappearing before A begins. A gets its
        // calls although O was on top, because O left it in view.
        QCOMPARE(m_journal, (QStringList { "O.willDisappear", "O.didDisappear", "A.willDisappear", "A.didDisappear" }));
        flushDeletes();
        QVERIFY(!over);
        QVERIFY(!window); // the kit's window goes with its controller
    }

    void dismissWithNothingPresentedStillCompletes()
    {
        RecordingController alone("A", &m_journal);
        bool completed = false;
        // This controller was never shown and presents nothing, yet the completion has to run
        // before the call returns, or a caller waiting on it would hang.
        alone.dismiss(false, [&] { completed = true; });
        QVERIFY(completed);
    }

    void presentFromHost()
    {
        // The profile decides the size of the window: 390 by 844 is expected below, not the 800 by
        // 600 of the host.
        DeviceProfile::setCurrent(DeviceProfile::phone());
        QWidget host;
        host.resize(800, 600);
        host.show();
        auto *controller = new RecordingController("K", &m_journal);
        // Animated, so that the window can be examined before the transition ends. It must exist
        // with its final size and modality as soon as the call returns.
        QVERIFY(ViewController::presentFromHost(&host, controller, true));
        QPointer<ViewController> window = ViewController::kitWindowRootViewController();
        QVERIFY(window);
        QVERIFY(window->isWindow());
        QCOMPARE(window->size(), QSize(390, 844));
        QCOMPARE(window->windowModality(), Qt::WindowModal);
        QCOMPARE(window->parentWidget(), &host);
        QCOMPARE(controller->window(), window.data());

        // One kit window per host window at a time.
        auto another = std::make_unique<RecordingController>("L", &m_journal);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already shows a window"));
        // A refusal here leaves the controller with the caller, unlike a refused present(), which
        // deletes it. Hence get() now, and release() for the later call that succeeds and takes it
        // over.
        QVERIFY(!ViewController::presentFromHost(&host, another.get(), false));

        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(m_journal, (QStringList { "K.load", "K.willAppear", "K.didAppear" }));
        // Closing the window by hand does not end the kit behind its back.
        window->close();
        // A close request is ignored; the window ends when its content is dismissed through the
        // kit.
        QVERIFY(window->isVisible());

        controller->dismiss(false);
        flushDeletes();
        QVERIFY(!window);
        QVERIFY(!ViewController::kitWindowRootViewController());
        // With the first window deleted the host is free again, so the same controller that was
        // refused before is now accepted.
        QVERIFY(ViewController::presentFromHost(&host, another.release(), false));
    }

    void theKitsApplicationHooksGoWithItsLastWindow()
    {
        // A view given a role answers with it while a kit window is open, and with Qt's own
        // interface once none is: the kit leaves no accessibility factory in the host's process.
        const auto roleOfANewTapArea = [] {
            // A new label is needed for each query, because Qt caches the accessible interface of
            // an object and an older label could answer with the one made earlier.
            QLabel area(QStringLiteral("Tap"));
            Accessibility::setRole(&area, QAccessible::CheckBox);
            QAccessibleInterface *made = QAccessible::queryAccessibleInterface(&area);
            return made ? made->role() : QAccessible::NoRole;
        };
        DeviceProfile::setCurrent(DeviceProfile::phone());
        QWidget host;
        host.show();
        // The second round shows that the hooks are installed again after they have been removed
        // once.
        for (int round = 0; round < 2; ++round) {
            auto *controller = new RecordingController("K", &m_journal);
            QVERIFY(ViewController::presentFromHost(&host, controller, false));
            QCOMPARE(roleOfANewTapArea(), QAccessible::CheckBox);
            controller->dismiss(false);
            flushDeletes();
            QVERIFY(!ViewController::kitWindowRootViewController());
            // StaticText is the role Qt itself gives a plain label, so the role set on this one no
            // longer has an effect.
            QCOMPARE(roleOfANewTapArea(), QAccessible::StaticText);
        }
    }

    void userInteractionSwitchBlocksInput()
    {
        auto *root = new RecordingController("A", &m_journal);
        auto *button = new QPushButton("Go", root);
        button->setGeometry(10, 10, 100, 40);
        ViewController::presentFromHost(nullptr, root, false);
        QVERIFY(QTest::qWaitForWindowExposed(root->window()));
        QSignalSpy clicks(button, &QPushButton::clicked);
        // Clicks are sent to the native window, not to the button, so they pass through Qt's
        // normal delivery to the widget under the point. The handle is valid because the window
        // has been exposed.
        QWindow *window = root->window()->windowHandle();
        // The centre of the 100 by 40 button is (49, 19) in its own coordinates and (59, 29) in
        // the root after the offset of 10, and it is then mapped on to the window.
        const QPoint centre = button->mapTo(root->window(), button->rect().center());

        root->setUserInteractionEnabled(false);
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        QCOMPARE(clicks.count(), 0);
        root->setUserInteractionEnabled(true);
        // The same click at the same point now arrives, which proves that the earlier one was
        // blocked and had not simply missed the button.
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        QCOMPARE(clicks.count(), 1);
    }

    void deletingAPresentedControllerUncoversItsPresenter()
    {
        auto *root = new RecordingController("A", &m_journal);
        ViewController::presentFromHost(nullptr, root, false);
        auto *presented = new RecordingController("P", &m_journal);
        presented->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverCurrentContext);
        root->present(presented, false);
        // Deletes the controller directly, without dismiss(), so the presenter has to notice the
        // destruction by itself.
        delete presented;
        flushDeletes();
        QVERIFY(!root->presentedViewController());
        QVERIFY(!root->findChild<QWidget *>("presentationContainer"));
        auto *next = new RecordingController("Q", &m_journal);
        // Were the deleted controller still counted, this call would be refused as a second
        // presentation.
        root->present(next, false);
        QCOMPARE(root->presentedViewController(), next);
    }

private:
    // Held by pointer so that init() and cleanup() can begin and end virtual time around each
    // test.
    std::unique_ptr<Testing::VirtualClock> m_clock;
    QStringList m_journal;
};

// Runs with a full widget application, since these tests open real windows and send mouse clicks
// to them.
QTEST_MAIN(ViewControllersTest)
#include "tst_viewcontrollers.moc"
