/*
 * Drives the code-entry screen in a window against a scripted HTTP client and a virtual clock.
 * open() makes a service current, queues the reply to the send that the new screen makes at once,
 * and pushes the screen. The tests then type into the boxes through type(), move the clock, and
 * look at the widgets or at the recorded requests. A reply has to be queued before the action that
 * asks for it; a request without one stays open, which some tests use to look at the screen while
 * it waits.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/scenes/contact/MFAHelpViewController.h"
#include "NimbraPro/scenes/contact/VerifyCodeBuilder.h"
#include "NimbraPro/scenes/contact/VerifyCodeViewController.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ViewHelpers.h"
#include "support/KitScreenTest.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// The status is 200 for refusals too, since the service tells success from failure by the "error"
// field in the body and not by the HTTP status.
HttpResponse codeReply(const QByteArray &body)
{
    return HttpResponse::reply(200, body, { { "Content-Type", "application/json" } });
}

// The length is what the set-up asks for, not always what the screen shows: 12 for a phone gives
// 10 boxes. An empty dataToShow leaves the contact to the input data handed to the screen.
ServiceModelPtr makeService(ServiceType type, const QString &dataToShow, int length)
{
    auto service = std::make_shared<ServiceModel>();
    service->service = type;
    service->key = serviceKey(type);
    service->dataToShow = dataToShow;
    service->length = length;
    return service;
}

} // namespace

// The code screen: boxes, paste, backspace, countdown, reuse for the next service, help sheet.
class VerifyCodeScreenTest : public KitScreenTest
{
    Q_OBJECT

private:
    // Becomes null by itself once the screen is deleted, so QVERIFY(screen) also proves that the
    // screen is still alive after a navigation step.
    QPointer<VerifyCodeViewController> screen;

    // Leaves the screen with its first code sent and the countdown running. Phrases, colours,
    // language and other globals a test depends on are set before this call, so that the screen is
    // built with them.
    void open(const ServiceModelPtr &service, const QString &inputData = QStringLiteral("+15550001111"))
    {
        ServicesConfiguration::shared().allServices.push_back(service);
        ServicesConfiguration::shared().currentService = service;
        // Has to be waiting before the push, because the screen asks for a code as soon as it
        // starts.
        http.enqueue(codeReply(R"({"error": false})"));
        window = std::make_unique<KitWindow>();
        screen = static_cast<VerifyCodeViewController *>(
            VerifyCodeBuilder::build(window->navigation(), inputData, nullptr));
        window->navigation()->pushViewController(screen, false);
        settle();
        QVERIFY(screen);
    }

    // Picks the code checks out of all the requests by the field only they carry, so sends and
    // resends drop out. A body that is not a JSON object gives an empty map and is passed over. An
    // empty result means that no check has been sent.
    QStringList checkedCodes() const
    {
        QStringList codes;
        for (const HttpRequest &request : http.requests()) {
            const QVariantMap body = QJsonDocument::fromJson(request.body).object().toVariantMap();
            if (body.contains("verification_code"))
                codes << body.value("verification_code").toString();
        }
        return codes;
    }

    // Replaces the whole content of box k, counted from 1, the way a user's edit would, so the
    // screen's own rules may still turn it down. A text of several characters stands for a paste.
    void type(int k, const QString &text)
    {
        CodeField *field = screen->box(k);
        field->replaceAsUser({ 0, int(field->text().size()) }, text);
    }

private slots:
    void init()
    {
        setUpKit();
        // Log records are dropped here; these tests look only at the screen and at its requests.
        RequestLog::shared().setTransport([](const QJsonObject &) {});
        encryptedId = QStringLiteral("enc-1");
        removeConsentScreenEnabled = true;
    }

    void cleanup() { tearDownKit(); }

    // A phone's length is followed up to 10, so 12 shows 10 boxes. An e-mail code has 6 boxes
    // whatever the service says, here 8. The second row is needed only past 6 boxes.
    void boxesFollowLength_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("secondRow");
        QTest::newRow("phone 4") << int(ServiceType::phone) << 4 << 4 << false;
        QTest::newRow("phone 8") << int(ServiceType::phone) << 8 << 8 << true;
        QTest::newRow("phone 12") << int(ServiceType::phone) << 12 << 10 << true;
        QTest::newRow("e-mail") << int(ServiceType::emailVerify) << 8 << 6 << false;
    }

    // Goes through all the boxes and not just the shown ones, so a box left over beyond the length
    // fails too. isHidden() tells whether the box itself was hidden, without depending on the
    // window being on screen.
    void boxesFollowLength()
    {
        QFETCH(int, kind);
        QFETCH(int, length);
        QFETCH(int, shown);
        QFETCH(bool, secondRow);
        open(makeService(ServiceType(kind), QString(), length));
        QCOMPARE(screen->codeLength(), shown);
        for (int k = 1; k <= VerifyCodeViewController::BoxCount; ++k)
            QCOMPARE(!screen->boxView(k)->isHidden(), k <= shown);
        QCOMPARE(!screen->bottomCodesView()->isHidden(), secondRow);
        QVERIFY(findSubview(screen, PoweredByNimbraProView::footerTag));
    }

    // Box 1 is where the reader starts: leftmost, or rightmost in a right-to-left language.
    void firstBoxWhereReadingStarts_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::newRow("left to right") << "left";
        QTest::newRow("right to left") << "right";
    }

    // Compares the boxes' places in the screen's own coordinates, so the result holds whatever
    // view a box sits in.
    void firstBoxWhereReadingStarts()
    {
        QFETCH(QString, direction);
        auto language = std::make_shared<LanguageModel>();
        // The reading direction comes from the chosen language, not from the Qt layout direction,
        // and is set before the screen is built.
        language->float_ = direction;
        selectedLanguage = language;
        open(makeService(ServiceType::phone, QString(), 8));
        // Before the first layout the boxes have no final places, so the comparison waits until
        // box 1 is visible.
        QVERIFY(waitUntil([&] { return screen->box(1)->isVisible(); }));
        const auto x = [&](int k) { return screen->box(k)->mapTo(screen, QPoint()).x(); };
        const bool rightToLeft = direction == QLatin1String("right");
        // Compares neighbours within the first row, boxes 1 to 6. The pair 6 and 7 is left out
        // because box 7 begins the second row; 7 and 8 are compared on their own below.
        for (int k = 1; k < 6; ++k)
            QCOMPARE(x(k) > x(k + 1), rightToLeft);
        QCOMPARE(x(7) > x(8), rightToLeft);
    }

    // Each digit hands the focus to the next box, and the last one starts the check, after a short
    // delay and once only.
    void typingMovesOnAndChecks()
    {
        open(makeService(ServiceType::phone, QString(), 4));
        for (int k = 1; k <= 4; ++k) {
            type(k, QString::number(k));
            if (k < 4)
                QCOMPARE(screen->focusWidget(), screen->box(k + 1));
        }
        // A fourth digit in a full last box changes nothing.
        type(4, QStringLiteral("9"));
        QCOMPARE(screen->box(4)->text(), QStringLiteral("4"));
        // The check is put off for a moment after the last digit: nothing has gone out yet, and
        // the settle(0.15) below lets it go. The refused "9" must not add a second check.
        QVERIFY(checkedCodes().isEmpty());
        settle(0.15);
        QCOMPARE(checkedCodes(), QStringList { QStringLiteral("1234") });
        // No reply was queued for the check, so it is still open, and the screen takes no input
        // while it waits.
        QVERIFY(!screen->isEnabled());
    }

    // A full code pasted into box 1 stays there as a whole instead of being spread over the boxes,
    // and is checked without touching another box.
    void pasteIntoFirstBox()
    {
        open(makeService(ServiceType::emailVerify, QStringLiteral("j***@x.io"), 6));
        type(1, QStringLiteral("482913"));
        settle(0.15);
        QCOMPARE(screen->box(1)->text(), QStringLiteral("482913"));
        QCOMPARE(checkedCodes(), QStringList { QStringLiteral("482913") });
    }

    // Box 4 is never filled, so the code is never complete. deleteBackward() is called on a box
    // directly, as the backspace key would do, also when the box is empty.
    void backspace()
    {
        open(makeService(ServiceType::phone, QString(), 4));
        type(1, "1");
        type(2, "2");
        type(3, "3");
        // Filled box 3: emptied, focus to box 2.
        screen->box(3)->deleteBackward();
        QCOMPARE(screen->box(3)->text(), QString());
        QCOMPARE(screen->focusWidget(), screen->box(2));
        QCOMPARE(screen->box(2)->text(), QStringLiteral("2"));
        // Empty box 3: focus to box 2, whose digit stays.
        screen->box(3)->becomeFirstResponder();
        screen->box(3)->deleteBackward();
        QCOMPARE(screen->focusWidget(), screen->box(2));
        QCOMPARE(screen->box(2)->text(), QStringLiteral("2"));
        QCOMPARE(screen->box(1)->text(), QStringLiteral("1"));
        // A second backspace empties box 2 and steps back to box 1.
        screen->box(2)->deleteBackward();
        QCOMPARE(screen->box(2)->text(), QString());
        QCOMPARE(screen->focusWidget(), screen->box(1));
        QCOMPARE(screen->box(1)->text(), QStringLiteral("1"));
        // Waits longer than the delay before a check, so that a check started by mistake would
        // have been sent by now.
        settle(0.15);
        QVERIFY(checkedCodes().isEmpty());
    }

    void wrongCodeResetsEntry()
    {
        // Loaded before the screen is built, as the warning mark is checked for a picture below.
        AppAssetsConfiguration::loadDefaultImages();
        open(makeService(ServiceType::phone, QString(), 4));
        // The reply queued by open() has been used for the first send, so this refusal answers the
        // check.
        http.enqueue(codeReply(R"({"error": true})"));
        type(1, QStringLiteral("1111"));
        type(4, QStringLiteral("1"));
        settle(0.15);
        // The first wait gets past the delay before the check; this one lets the refusal arrive
        // and be shown.
        settle();
        QVERIFY(screen->isEnabled());
        QVERIFY(!screen->warningView()->isHidden());
        // The warning mark is a picture: the bundle fonts have no glyph for an info sign.
        QVERIFY(!screen->warningLabel()->text().contains(QChar(0x24D8)));
        QVERIFY(!screen->warningIcon()->image().isNull());
        // The refused digits are cleared and the focus goes back to box 1, so the next try can be
        // typed straight away.
        for (int k = 1; k <= 4; ++k)
            QCOMPARE(screen->box(k)->text(), QString());
        QCOMPARE(screen->focusWidget(), screen->box(1));
    }

    // The first value appears one second after the start and is 60, so 0 is reached after 61
    // seconds: one here, then sixty more.
    void countdownAndResend()
    {
        // The label is put together from two phrases with the seconds between them, so both are
        // given before the screen is built.
        PhraseManager::shared().phrasesArray.push_back({ "1467", "Resend the code in" });
        PhraseManager::shared().phrasesArray.push_back({ "1332", "seconds" });
        open(makeService(ServiceType::phone, QString(), 4));
        QVERIFY(screen->countdown().isRunning());
        clock->advance(1.0);
        QCOMPARE(screen->countDownLabel()->text(), QStringLiteral("Resend the code in 60 seconds"));
        clock->advance(60.0);
        QCOMPARE(screen->countDownLabel()->text(), QStringLiteral("Resend the code in 0 seconds"));
        QVERIFY(!screen->countdown().isRunning());
        QVERIFY(!screen->notReceivedView()->isHidden());
        QVERIFY(screen->resendTappable());
        // The attempts value is the text "3", which makes the screen report the phone as declined
        // after the refused resend.
        http.enqueue(codeReply(R"({"error": true, "attempts": "3"})"));
        screen->tapCodeSend();
        // Checked before any reply can arrive: the link is switched off by the tap itself, so a
        // second tap cannot ask for another code meanwhile.
        QVERIFY(!screen->resendTappable());
        settle();
        QCOMPARE(http.lastRequest().url.path(), QStringLiteral("/api/v2/phone_decline/"));
        // Unlike after an ordinary failed send, the link stays off once the attempts are used up.
        QVERIFY(!screen->resendTappable());
    }

    // While a new code is on its way a small black indicator turns beside the resend link; it
    // shows only then, also when the link stays on screen after a failed send.
    void resendLoaderTurnsWhileTheCodeIsSent_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("countsDown");
        QTest::newRow("sent") << QByteArray(R"({"error": false})") << true;
        QTest::newRow("not sent") << QByteArray(R"({"error": true})") << false;
    }

    // No reply is queued for the resend, so the request stays open and the turning indicator can
    // be looked at before respond() answers it.
    void resendLoaderTurnsWhileTheCodeIsSent()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, countsDown);
        open(makeService(ServiceType::phone, QString(), 4));
        // Past the 61 seconds that the countdown takes, so the resend link is offered.
        clock->advance(62.0);
        ActivityIndicatorView *loader = screen->loaderView();
        QVERIFY(loader && loader->isHidden());
        screen->tapCodeSend();
        settle();
        QCOMPARE(http.pendingCount(), 1);
        QVERIFY(!loader->isHidden());
        QVERIFY(loader->isAnimating());
        QCOMPARE(loader->color(), QColor(Qt::black));
        QCOMPARE(loader->width(), 20);
        QVERIFY(http.respond(codeReply(reply)));
        settle();
        QVERIFY(loader->isHidden());
        QVERIFY(!loader->isAnimating());
        // Its width shrinks from 20 to 0 as well, so the hidden indicator leaves no gap beside the
        // link.
        QCOMPARE(loader->maximumWidth(), 0);
        // A second later the countdown runs again, or the link is still there to try again.
        clock->advance(1.0);
        // Just one of the two views shows: the countdown after a code was sent, the resend link
        // after a failure.
        QCOMPARE(screen->countDownView()->isHidden(), !countsDown);
        QCOMPARE(screen->notReceivedView()->isHidden(), countsDown);
        QVERIFY(loader->isHidden());
    }

    // The tapped texts read as buttons named by the words they show, not by their markup.
    void tappedTextsReadAsButtons()
    {
        PhraseManager::shared().phrasesArray.push_back({ "267", "Resend code" });
        PhraseManager::shared().phrasesArray.push_back({ "2338", "Need help?" });
        open(makeService(ServiceType::phone, QString(), 4));
        clock->advance(62.0);
        QVERIFY(!screen->notReceivedView()->isHidden());
        // Both labels hold markup, so a screen reader left to the raw text would read out tags.
        for (QLabel *label : { screen->resendLabel(), screen->helpLabel() }) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(label);
            QVERIFY(face);
            QCOMPARE(face->role(), QAccessible::Button);
            const QString name = face->text(QAccessible::Name);
            QVERIFY(!name.isEmpty());
            QVERIFY2(!name.contains(QLatin1Char('<')), qPrintable(name));
            // The label's text is markup and the name is plain, so the name is escaped before the
            // search: a phrase with "&" stands in the label as "&amp;".
            QVERIFY(label->text().contains(name.toHtmlEscaped()));
        }
    }

    // A screen reader presses the tapped texts as a tap would.
    void tappedTextsPressLikeATap_data()
    {
        QTest::addColumn<bool>("help");
        QTest::newRow("resend") << false;
        QTest::newRow("help") << true;
    }

    // Goes through the accessibility action and not through the screen's methods, so the link
    // between the two is tested as well.
    void tappedTextsPressLikeATap()
    {
        QFETCH(bool, help);
        open(makeService(ServiceType::phone, QString(), 4));
        clock->advance(62.0);
        QVERIFY(screen->resendTappable());
        QLabel *label = help ? screen->helpLabel() : screen->resendLabel();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(label);
        QVERIFY(face && face->actionInterface());
        QAccessibleActionInterface *actions = face->actionInterface();
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Counted after the screen has opened, so the first send is already in it and only what
        // the press causes is measured.
        const qsizetype requestsBefore = http.requests().size();
        // Used only by the resend row; help sends nothing, and the unchanged request count proves
        // it.
        http.enqueue(codeReply(R"({"error": false})"));
        actions->doAction(QAccessibleActionInterface::pressAction());
        settle();
        if (help) {
            QVERIFY(qobject_cast<MFAHelpViewController *>(window->navigation()->presentedViewController()));
            QVERIFY(screen->resendTappable());
            QCOMPARE(http.requests().size(), requestsBefore);
        } else {
            QVERIFY(!window->navigation()->presentedViewController());
            // The code is sent again.
            QCOMPARE(http.requests().size(), requestsBefore + 1);
            // A resend goes to the same address as the first send.
            QCOMPARE(http.lastRequest().url.path(), QStringLiteral("/api/v2/sms/"));
        }
    }

    // A phone service followed by an e-mail service whose address the set-up carries: the
    // same screen, six boxes, the address shown.
    void serviceIconTinted_data()
    {
        QTest::addColumn<bool>("tinted");
        QTest::newRow("icon colour") << true;
        QTest::newRow("none") << false;
    }

    // With an icon colour the picture is a template drawn in that colour; without one it is shown
    // as it is. The picture itself is the same in both cases, because the tint is kept apart from
    // it.
    void serviceIconTinted()
    {
        QFETCH(bool, tinted);
        AppAssetsConfiguration::loadDefaultImages();
        iconColor = tinted ? std::optional<QColor>(QColor(0x10, 0x20, 0x30)) : std::nullopt;
        open(makeService(ServiceType::emailVerify, QString(), 6), QStringLiteral("jane@example.io"));
        // Checked first because two null images compare equal, so the next line would pass without
        // any picture.
        QVERIFY(!otpIconImage.value_or(QImage()).isNull());
        QCOMPARE(screen->serviceIcon()->image(), otpIconImage.value_or(QImage()));
        QCOMPARE(screen->serviceIcon()->isTemplate(), tinted);
        if (tinted)
            QCOMPARE(screen->serviceIcon()->tintColor(), QColor(0x10, 0x20, 0x30));
    }

    // Set up by hand and not through open(), because both services have to be in the list before
    // the first code is accepted.
    void reusedForEmail()
    {
        auto phone = makeService(ServiceType::phone, QString(), 4);
        // The length of 0 is on purpose: an e-mail code still gets its six boxes.
        auto email = makeService(ServiceType::emailVerify, QStringLiteral("j***@x.io"), 0);
        ServicesConfiguration::shared().allServices = { phone, email };
        ServicesConfiguration::shared().currentService = phone;
        http.enqueue(codeReply(R"({"error": false})"));
        window = std::make_unique<KitWindow>();
        screen = static_cast<VerifyCodeViewController *>(
            VerifyCodeBuilder::build(window->navigation(), "+1555000", nullptr));
        window->navigation()->pushViewController(screen, false);
        settle();
        QCOMPARE(screen->codeLength(), 4);
        // Two replies in the order they are used: the first accepts the phone code, the second
        // answers the send to the e-mail address that follows at once.
        http.enqueue(codeReply(R"({"error": false})"));
        http.enqueue(codeReply(R"({"error": false})"));
        type(1, QStringLiteral("1234"));
        type(4, QStringLiteral("4"));
        settle(0.15);
        settle();
        // The screen must neither be deleted nor replaced on the way to the next service.
        QVERIFY(screen);
        QCOMPARE(window->navigation()->topViewController(), screen.data());
        QCOMPARE(ServicesConfiguration::shared().currentService, email);
        QCOMPARE(screen->codeLength(), 6);
        QVERIFY(!screen->boxView(6)->isHidden());
        QCOMPARE(screen->phoneEmailLabel()->text(), QStringLiteral("j***@x.io"));
        // The change-number button offered for the phone stays.
        QVERIFY(!screen->cancelButton()->isHidden());
        QVERIFY(screen->isEnabled());
        // The last request is the send for the second service, so the check of the phone code came
        // before it.
        QCOMPARE(http.lastRequest().url.path(), QStringLiteral("/api/v2/email"));
    }

    // The service carries no contact, so the sheet has to take the one typed earlier and mask it.
    void helpSheetNamesContact()
    {
        open(makeService(ServiceType::emailVerify, QString(), 6), QStringLiteral("janedoe@example.org"));
        screen->showHelp();
        settle();
        auto *sheet = qobject_cast<MFAHelpViewController *>(window->navigation()->presentedViewController());
        QVERIFY(sheet);
        QVERIFY(sheet->postSendCode());
        QVERIFY(sheet->optionTwoText().endsWith(QStringLiteral(" jan***@example.org")));
        QVERIFY(sheet->optionView(3)->isHidden());
        QVERIFY(!sheet->subHeaderLabel()->isHidden());
        sheet->crossButtonClickAction();
        settle();
        QVERIFY(!window->navigation()->presentedViewController());
    }

    // Without a close picture from the set-up the help sheet's close button shows the kit's own.
    void helpSheetCloseButtonIsSeen()
    {
        // Unset before the screen opens, so the sheet has no picture to take from the set-up.
        removeImage.reset();
        open(makeService(ServiceType::phone, QString(), 4));
        screen->showHelp();
        settle();
        auto *sheet = qobject_cast<MFAHelpViewController *>(window->navigation()->presentedViewController());
        QVERIFY(sheet);
        QVERIFY(!sheet->crossImage()->image().isNull());
    }

    // The change-number button has the corners the app's setting asks for, as the other
    // secondary buttons beside a primary one, not the small corners of the questionnaire's.
    void changeNumberButtonHasTheAppsCorners()
    {
        // The setting is a percentage of the button's shorter side, not a number of pixels: at 30,
        // a button of 200 by 40 gets a radius of 40 * 30 / 100 = 12.
        appCornerRadius = 30.0;
        open(makeService(ServiceType::phone, QString(), 4));
        QPushButton *button = screen->cancelButton();
        QVERIFY(!button->isHidden());
        // The radius depends on the button's size, so the test waits until the layout has given it
        // one.
        QVERIFY(settleUntil([&] { return button->isVisible() && button->height() > 0; }));
        const double shorterSide = std::min(button->width(), button->height());
        QCOMPARE(ViewLayer::of(button)->cornerRadius(), shorterSide * appCornerRadius / 100);
    }

    // Using the button leaves the code screen and sets changeNumberUsed, which records that the
    // change has been made.
    void changeNumberOnce()
    {
        PhraseManager::shared().phrasesArray.push_back({ "2519", "Change number" });
        open(makeService(ServiceType::phone, QString(), 4));
        QVERIFY(!screen->cancelButton()->isHidden());
        QCOMPARE(screen->cancelButton()->text(), QStringLiteral("Change number"));
        QVERIFY(static_cast<QPushButton *>(screen->cancelButton())->isFlat());
        screen->cancelButtonAction();
        settle();
        QVERIFY(changeNumberUsed);
        // If leaving has deleted the screen, data() is null, and the check still holds as long as
        // another controller is on top.
        QVERIFY(window->navigation()->topViewController() != screen.data());
    }
};

// The test class with its Q_OBJECT is declared in a .cpp, so the moc output has to be included
// after it for the program to link.
QTEST_MAIN(VerifyCodeScreenTest)
#include "tst_verifycodescreen.moc"
