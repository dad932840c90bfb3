/*
 * Checks who has the keyboard while a consent sheet, an alert or a help sheet lies over a contact
 * screen. Two helpers open the code screen or the email screen on a fresh window, and each test
 * then types through X11 as a person would. The pattern is the same in most tests: type while the
 * screen is covered, see that its fields did not change, dismiss the cover, and see where the keys
 * go next. Global flow settings such as consent and language must be set before a helper is
 * called, since the screen is built inside it.
 */
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/scenes/contact/MFAHelpViewController.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputBuilder.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewController.h"
#include "NimbraPro/scenes/contact/VerifyCodeBuilder.h"
#include "NimbraPro/scenes/contact/VerifyCodeViewController.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceURLs.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"
#include "support/KitScreenTest.h"
#include "support/X11Session.h"
#include "windowed/ContactRequests.h"
#include "windowed/WindowedTest.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

// What covers a screen (consent, alerts, sheets) takes the keyboard from it and hands it back.
class OverlayKeysTest : public KitScreenTest
{
    Q_OBJECT

private:
    bool showWindow() { return showActive(window->navigation()->window()); }

    // Opens the code screen for a phone service with a four-digit code. The result is null when
    // the window did not become active, because X11 keys would then go elsewhere; callers check
    // for that first.
    VerifyCodeViewController *openCodeScreen()
    {
        auto service = makeService(ServiceType::phone, 4);
        ServicesConfiguration::shared().allServices = { service };
        ServicesConfiguration::shared().currentService = service;
        // Queued before the screen is built, so an answer is already waiting for the first request
        // it makes.
        http.enqueue(json(R"({"error": false})"));
        window = std::make_unique<KitWindow>();
        auto *screen = static_cast<VerifyCodeViewController *>(
            VerifyCodeBuilder::build(window->navigation(), QStringLiteral("+15550001111"), nullptr));
        window->navigation()->pushViewController(screen, false);
        settle();
        return showWindow() ? screen : nullptr;
    }

    // The email counterpart of openCodeScreen, for a six-digit service. It queues no answer, as
    // the tests that use it only edit the field and do not submit it.
    PhoneEmailInputViewController *openEmailScreen()
    {
        auto service = makeService(ServiceType::emailVerify, 6);
        ServicesConfiguration::shared().allServices = { service };
        ServicesConfiguration::shared().currentService = service;
        window = std::make_unique<KitWindow>();
        auto *screen
            = static_cast<PhoneEmailInputViewController *>(PhoneEmailInputBuilder::build(window->navigation()));
        window->navigation()->pushViewController(screen, false);
        settle();
        return showWindow() ? screen : nullptr;
    }

private slots:
    void init()
    {
        setUpKit();
        X11Input::setIdle([this] { clock->runDue(); });
        // Replaces the log's transport with one that drops each entry, so a test sends no log
        // traffic.
        RequestLog::shared().setTransport([](const QJsonObject &) {});
        encryptedId = QStringLiteral("enc-1");
        // Keeps the consent sheet out of the way by default. The one test about consent switches
        // it back on before it opens its screen.
        removeConsentScreenEnabled = true;
    }

    void cleanup()
    {
        X11Input::setIdle(nullptr);
        tearDownKit();
    }

    // With consent due, nothing typed reaches the code boxes (nor the service) until the user
    // has consented; then box 1 has the keyboard.
    void codeWaitsForConsent()
    {
        // Both flags have to be false for consent to be due, and they are set before the screen
        // opens because the sheet is looked for straight afterwards.
        removeConsentScreenEnabled = false;
        isConsentGiven = false;
        appApiV2BaseURL = QStringLiteral("https://app.example.test/api/v2/");
        QPointer<VerifyCodeViewController> screen = openCodeScreen();
        QVERIFY(screen);
        QPointer<UserConsentTakingViewController> consent
            = qobject_cast<UserConsentTakingViewController *>(window->navigation()->presentedViewController());
        QVERIFY(consent);
        X11Input::picture(screen, QStringLiteral("code-under-consent"));
        QVERIFY(!screen->box(1)->hasFocus());
        // The click aims at the covered box on purpose: neither the click, nor the digits, nor Tab
        // may carry the focus through the sheet.
        QVERIFY(X11Input::click(screen->box(1)));
        QVERIFY(X11Input::type(QStringLiteral("1234")));
        QVERIFY(X11Input::key(QStringLiteral("Tab")));
        QVERIFY(X11Input::type(QStringLiteral("5678")));
        // Gives a delayed code check time to go out, so the empty list below means that none was
        // sent and not that it was looked at too early.
        settle(0.5);
        QVERIFY(checkedCodes(http).isEmpty());
        for (int k = 1; k <= 4; ++k)
            QVERIFY(screen->box(k)->text().isEmpty());

        // The answer is queued before the button that leads to the request is clicked.
        http.enqueue(json(R"({"error": false})"));
        // The privacy box is ticked first, then Continue is clicked; the sheet must be gone and
        // box 1 focused before typing starts.
        QVERIFY(X11Input::click(consent->privacyPolicyClickButton));
        QVERIFY(X11Input::click(consent->continueBtn));
        QVERIFY(settleUntil(
            [&] { return !window->navigation()->presentedViewController() && screen->box(1)->hasFocus(); }));
        QVERIFY(X11Input::type(QStringLiteral("1234")));
        QVERIFY(settleUntil([this] { return !checkedCodes(http).isEmpty(); }));
        // Comparing the whole list also shows that the digits typed under the sheet were not kept
        // and sent later: exactly one code, 1234, has gone out.
        QCOMPARE(checkedCodes(http), QStringList { QStringLiteral("1234") });
    }

    void alertTakesTheKeysAndHandsThemBack_data()
    {
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancel question") << false << "Cancel";
        QTest::newRow("network alert") << true << "Retry";
    }

    // An alert over a field takes the keys; when it goes the field has them back.
    void alertTakesTheKeysAndHandsThemBack()
    {
        QFETCH(bool, network);
        QFETCH(QString, answer);
        QPointer<PhoneEmailInputViewController> screen = openEmailScreen();
        QVERIFY(screen);
        QVERIFY(X11Input::click(screen->inputField()));
        QVERIFY(X11Input::type(QStringLiteral("jane")));
        QCOMPARE(screen->inputField()->text(), QStringLiteral("jane"));

        // The two rows raise their alert by different routes. The network alert follows from a
        // posted notification alone, while the cancel question is asked for directly with the
        // screen as its presenter.
        if (network)
            NotificationCenter::defaultCenter().post(QLatin1String(InternetNotConnectedNotification));
        else
            showCancelVerificationAlert(screen, {}, [] {});
        QVERIFY(settleUntil([] { return AlertController::topmost() != nullptr; }));
        X11Input::picture(screen, QStringLiteral("email-under-") + (network ? "network-alert" : "cancel-question"));
        QVERIFY(X11Input::type(QStringLiteral("xyz")));
        // Tab between the two bursts of typing checks that focus cannot be moved from the alert
        // back into the field.
        QVERIFY(X11Input::key(QStringLiteral("Tab")));
        QVERIFY(X11Input::type(QStringLiteral("xyz")));
        QCOMPARE(screen->inputField()->text(), QStringLiteral("jane"));

        // The row's answer is the text of the button to click, Cancel or Retry; both must lead
        // back to the same field.
        QVERIFY(X11Input::click(AlertController::topmost()->button(answer)));
        QVERIFY(settleUntil([&] { return !AlertController::topmost() && screen->inputField()->hasFocus(); }));
        QVERIFY(X11Input::type(QStringLiteral("@example.io")));
        QCOMPARE(screen->inputField()->text(), QStringLiteral("jane@example.io"));
    }

    // The swipe's cancel question answers Escape with its Cancel: the question goes, the screen
    // stays and its field has the keyboard again.
    void escapeAnswersTheCancelQuestion_data() { addDirectionRows(); }

    void escapeAnswersTheCancelQuestion()
    {
        QFETCH(QString, direction);
        useLanguageOfDirection(direction);
        QPointer<PhoneEmailInputViewController> screen = openEmailScreen();
        QVERIFY(screen);
        QVERIFY(X11Input::click(screen->inputField()));
        QVERIFY(X11Input::type(QStringLiteral("jane")));
        // A height, despite its name: the drag runs level at three quarters of the screen, so a
        // screen 800 high is swiped at y = 600. It goes from 20 pixels inside the left edge to 20
        // inside the right, in both reading directions.
        const int across = screen->height() * 3 / 4;
        QVERIFY(X11Input::drag(screen, QPoint(20, across), QPoint(screen->width() - 20, across), 6, 15));
        QVERIFY(settleUntil([] { return AlertController::topmost() != nullptr; }));
        QPointer<AlertController> alert = AlertController::topmost();
        QCOMPARE(alert->title(), QStringLiteral("Cancel Verification"));
        X11Input::picture(screen, QStringLiteral("email-cancel-question-") + direction);

        QVERIFY(X11Input::key(QStringLiteral("Escape")));
        QVERIFY(settleUntil([&] { return !AlertController::topmost() && screen->inputField()->hasFocus(); }));
        // Escape must dismiss only the question. The same screen is still on top and the
        // verification has not been ended.
        QCOMPARE(window->navigation()->topViewController(), screen.data());
        QVERIFY(!isVerificationFinished);
        QVERIFY(X11Input::type(QStringLiteral("@example.io")));
        QCOMPARE(screen->inputField()->text(), QStringLiteral("jane@example.io"));
    }

    void escapeClosesTheHelpSheet()
    {
        QPointer<VerifyCodeViewController> screen = openCodeScreen();
        QVERIFY(screen);
        screen->showHelp();
        QVERIFY(settleUntil(
            [&] { return qobject_cast<MFAHelpViewController *>(window->navigation()->presentedViewController()); }));
        X11Input::picture(screen, QStringLiteral("code-help-sheet"));
        // Typing under the sheet changes no box.
        QVERIFY(X11Input::type(QStringLiteral("12")));
        // The sheet is still open here, so an empty box 1 means the digits did not pass through
        // it.
        QVERIFY(screen->box(1)->text().isEmpty());
        QVERIFY(X11Input::key(QStringLiteral("Escape")));
        QVERIFY(settleUntil([&] { return !window->navigation()->presentedViewController(); }));
    }

    // Without a close picture from the set-up the help sheet's close button can still be seen
    // and clicked, in either reading direction.
    void helpSheetClosesWithItsKitCloseButton_data() { addDirectionRows(); }

    void helpSheetClosesWithItsKitCloseButton()
    {
        QFETCH(QString, direction);
        useLanguageOfDirection(direction);
        // Cleared before the screen is built, so the picture found on the close button below
        // cannot come from this setting.
        removeImage.reset();
        QPointer<VerifyCodeViewController> screen = openCodeScreen();
        QVERIFY(screen);
        screen->showHelp();
        QPointer<MFAHelpViewController> sheet;
        QVERIFY(settleUntil([&] {
            sheet = qobject_cast<MFAHelpViewController *>(window->navigation()->presentedViewController());
            // The sheet alone is not enough: its close button must be visible before the test
            // looks at its picture and clicks it.
            return sheet && sheet->crossImage()->isVisible();
        }));
        QVERIFY(!sheet->crossImage()->image().isNull());
        X11Input::picture(screen, QStringLiteral("code-help-sheet-close-") + direction);
        QVERIFY(X11Input::click(sheet->crossImage()));
        QVERIFY(settleUntil([&] { return !window->navigation()->presentedViewController(); }));
    }
};

NIMBRA_WINDOWED_TEST_MAIN(OverlayKeysTest)
#include "tst_overlaykeys.moc"
