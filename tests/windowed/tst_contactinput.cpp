/*
 * Plays a person who enters an e-mail address, types codes, asks for a code again and goes back to
 * change the number, while the test plays the service. Replies are either queued ahead with
 * http.enqueue, or given later with http.respond so that the state in between can be looked at.
 * Time is the kit's clock, which moves when a test advances it, and its due work runs while X11
 * input is idle. Each test chooses its service and creates the window before it builds a screen
 * for it.
 */
#include "NimbraPro/SceneBuilders.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputBuilder.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewController.h"
#include "NimbraPro/scenes/contact/VerifyCodeBuilder.h"
#include "NimbraPro/scenes/contact/VerifyCodeViewController.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "support/KitScreenTest.h"
#include "support/X11Session.h"
#include "windowed/ContactRequests.h"
#include "windowed/WindowedTest.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

// The contact screens in a real window, with a person's mouse and keyboard.
class ContactInputTest : public KitScreenTest
{
    Q_OBJECT

private:
    // Needs the window to exist. Pushes without animation and returns null when the window could
    // not be made active or the scene is of another class, so callers verify the result before
    // using it.
    template<typename Screen> Screen *show(ViewController *scene)
    {
        window->navigation()->pushViewController(scene, false);
        settle();
        // Typed keys are sent to whatever has the focus, so the window has to be active before any
        // input.
        if (!showActive(window->navigation()->window()))
            return nullptr;
        return qobject_cast<Screen *>(scene);
    }

    // Replaces the whole shared configuration with one service that is also the current one, so
    // nothing stays from an earlier test.
    void useService(const ServiceModelPtr &service)
    {
        ServicesConfiguration::shared().allServices = { service };
        ServicesConfiguration::shared().currentService = service;
    }

private slots:
    void init()
    {
        setUpKit();
        X11Input::setIdle([this] { clock->runDue(); });
        // A transport that does nothing: log entries are dropped and do not leave the test.
        RequestLog::shared().setTransport([](const QJsonObject &) {});
        // These are process-wide values, set before each test so that the outcome does not depend
        // on the test that ran before.
        encryptedId = QStringLiteral("enc-1");
        removeConsentScreenEnabled = true;
    }

    void cleanup()
    {
        // The callback uses the kit's clock, so it goes before the kit is torn down.
        X11Input::setIdle(nullptr);
        tearDownKit();
    }

    void emailClickTypeAndEnter_data() { addDirectionRows(); }

    void emailClickTypeAndEnter()
    {
        QFETCH(QString, direction);
        useLanguageOfDirection(direction);
        SceneBuilders::installAsDefaults();
        // The number fits the code typed later: 6 here with 123456, and 4 with 1234 in
        // codeByClickingTheFirstBox.
        useService(makeService(ServiceType::emailVerify, 6));
        window = std::make_unique<KitWindow>();
        QPointer<PhoneEmailInputViewController> screen
            = show<PhoneEmailInputViewController>(PhoneEmailInputBuilder::build(window->navigation()));
        QVERIFY(screen);
        X11Input::picture(screen, QStringLiteral("contact-email-") + direction);
        QVERIFY2(X11Input::click(screen->inputField()), qPrintable(X11Input::lastError()));
        // The typing below names no widget, so the click must really have moved the focus into the
        // field.
        QVERIFY(screen->inputField()->hasFocus());
        QVERIFY(X11Input::type(QStringLiteral("jane@example.io")));
        QCOMPARE(screen->inputField()->text(), QStringLiteral("jane@example.io"));
        QVERIFY(screen->continueButton()->isEnabled());
        X11Input::picture(screen, QStringLiteral("contact-email-typed-") + direction);

        // Queued before Return is pressed, so the requests that follow are answered without a call
        // to respond.
        http.enqueue(json(R"({"error": false})"));
        http.enqueue(json(R"({"error": false})"));
        QVERIFY(X11Input::key(QStringLiteral("Return")));
        // Searches the bodies of all requests so far, so it does not matter how many others were
        // sent or in which order.
        QVERIFY(settleUntil([this] {
            for (const HttpRequest &request : http.requests()) {
                if (request.body.contains("jane@example.io"))
                    return true;
            }
            return false;
        }));

        // The code screen follows with box 1 ready for the code.
        QPointer<VerifyCodeViewController> code;
        // The cast gives null while the input screen is still on top, so the pointer is taken
        // again on each turn. Boxes are counted from 1.
        QVERIFY(settleUntil([&] {
            code = qobject_cast<VerifyCodeViewController *>(window->navigation()->topViewController());
            return code && code->box(1)->hasFocus();
        }));
        QVERIFY(!window->navigation()->presentedViewController());
        X11Input::picture(code, QStringLiteral("contact-email-code-") + direction);
        // Typed without a click, which works because box 1 already has the focus. No key or button
        // follows: the sixth digit completes the code and that sends it.
        QVERIFY(X11Input::type(QStringLiteral("123456")));
        QVERIFY(settleUntil([this] { return !checkedCodes(http).isEmpty(); }));
        // Compares the whole list, so a code that was cut short or already sent twice fails as
        // well.
        QCOMPARE(checkedCodes(http), QStringList { QStringLiteral("123456") });
    }

    // A click on the resend link turns the small indicator beside it until the service has
    // answered; a click on the change-number button goes back to the number.
    void resendAndChangeNumber_data() { addDirectionRows(); }

    void resendAndChangeNumber()
    {
        QFETCH(QString, direction);
        useLanguageOfDirection(direction);
        const bool arabic = direction == QLatin1String("right");
        // Set before the screens are built, so that their labels find these texts. Arabic is used
        // in the row whose direction is "right".
        PhraseManager::shared().phrasesArray = { { "267", arabic ? "إعادة إرسال الرمز" : "Resend the code" },
            { "2338", arabic ? "لم يصلك الرمز؟" : "No code?" },
            { "2519", arabic ? "تغيير الرقم" : "Change the number" } };
        SceneBuilders::installAsDefaults();
        useService(makeService(ServiceType::phone, 4));
        // One reply for what is sent before the first resend. The resends find the queue empty and
        // stay pending, which keeps the indicator turning long enough to be checked.
        http.enqueue(json(R"({"error": false})"));
        window = std::make_unique<KitWindow>();
        // Pushed first so that it lies beneath the code screen: the change-number button has to
        // lead back to this very object.
        QPointer<PhoneEmailInputViewController> input
            = show<PhoneEmailInputViewController>(PhoneEmailInputBuilder::build(window->navigation()));
        QVERIFY(input);
        QPointer<VerifyCodeViewController> code = show<VerifyCodeViewController>(
            VerifyCodeBuilder::build(window->navigation(), QStringLiteral("+15550001111"), nullptr));
        QVERIFY(code);
        // Moves the test clock past the wait before the link is offered, without 62 seconds
        // passing in reality.
        clock->advance(62.0);
        QTRY_VERIFY(code->resendLabel()->isVisible());

        QVERIFY2(X11Input::click(code->resendLabel()), qPrintable(X11Input::lastError()));
        // The click has sent its request and nobody has answered yet. The checks up to respond
        // look at this state.
        QTRY_COMPARE(http.pendingCount(), 1);
        QPointer<ActivityIndicatorView> loader = code->loaderView();
        QTRY_VERIFY(loader && loader->isVisible() && loader->isAnimating());
        QCOMPARE(loader->width(), 20);
        X11Input::picture(code, QStringLiteral("contact-code-resending-") + direction);
        QVERIFY(http.respond(json(R"({"error": false})")));
        QTRY_VERIFY(loader->isHidden());

        // A send that fails leaves the link on screen for another try, without the indicator.
        clock->advance(62.0);
        QTRY_VERIFY(code->resendLabel()->isVisible());
        QVERIFY2(X11Input::click(code->resendLabel()), qPrintable(X11Input::lastError()));
        QTRY_COMPARE(http.pendingCount(), 1);
        QTRY_VERIFY(loader->isVisible());
        // The service answers, but with an error in the body, so this covers a refused send and
        // not a lost connection.
        QVERIFY(http.respond(json(R"({"error": true})")));
        QTRY_VERIFY(code->warningView()->isVisible());
        // The clock is not advanced after the failure, so the link has to be there at once and not
        // after another wait.
        QVERIFY(code->resendLabel()->isVisible());
        QVERIFY(loader->isHidden());
        X11Input::picture(code, QStringLiteral("contact-code-resend-failed-") + direction);

        QVERIFY(code->cancelButton()->isVisible());
        X11Input::picture(code, QStringLiteral("contact-code-change-number-") + direction);
        QVERIFY2(X11Input::click(code->cancelButton()), qPrintable(X11Input::lastError()));
        // QTRY_COMPARE wants both sides to be of one type, hence the cast to the base class.
        QTRY_COMPARE(window->navigation()->topViewController(), static_cast<ViewController *>(input.data()));
        // Going back must also set this global flag, so returning to the right screen is not
        // enough.
        QVERIFY(changeNumberUsed);
    }

    void codeByClickingTheFirstBox()
    {
        // This test stays on one screen and starts directly at the code, so it neither installs
        // the scene builders nor shows the input screen.
        useService(makeService(ServiceType::phone, 4));
        http.enqueue(json(R"({"error": false})"));
        window = std::make_unique<KitWindow>();
        QPointer<VerifyCodeViewController> screen = show<VerifyCodeViewController>(
            VerifyCodeBuilder::build(window->navigation(), QStringLiteral("+15550001111"), nullptr));
        QVERIFY(screen);
        // The focus starts elsewhere: only the click may bring it to box 1.
        screen->setFocus();
        QVERIFY2(X11Input::click(screen->box(1)), qPrintable(X11Input::lastError()));
        QVERIFY(screen->box(1)->hasFocus());
        // Four digits for a service made with 4. One click is enough, as the focus has to move
        // from box to box while typing.
        QVERIFY(X11Input::type(QStringLiteral("1234")));
        QVERIFY(settleUntil([this] { return !checkedCodes(http).isEmpty(); }));
        QCOMPARE(checkedCodes(http), QStringList { QStringLiteral("1234") });
    }
};

NIMBRA_WINDOWED_TEST_MAIN(ContactInputTest)
#include "tst_contactinput.moc"
