/*
 * Presses Escape, Enter, Backspace and the arrow keys on real windows of many screens and checks
 * what each key sets off. Every test starts from a fresh routing fixture, whose virtual clock
 * moves only as settle, settleUntil or the idle callback run it. Small delegate classes count the
 * calls that screens make back, so a test can also show that nothing was called. The usual order
 * is to set language and globals, build and show the screen, wait until it has appeared, activate
 * the window, and only then send keys.
 */
#include "core/RoutingFixture.h"
#include "windowed/ContactRequests.h"
#include "windowed/WindowedTest.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/SelectedProofModel.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/core/VerificationStatusModel.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/MediaPlayer.h"
#include "NimbraPro/platform/SearchBar.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/questionnaire/screen/SelectCountryQuestionBuilder.h"
#include "NimbraPro/scenes/contact/VerifyCodeBuilder.h"
#include "NimbraPro/scenes/contact/VerifyCodeViewController.h"
#include "NimbraPro/scenes/flowstart/LanguageClickDelegate.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingBuilder.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/scenes/flowstart/VerificationRequirementsBuilder.h"
#include "NimbraPro/scenes/flowstart/VerificationRequirementsViewController.h"
#include "NimbraPro/scenes/ocr/OCRDataInputBuilder.h"
#include "NimbraPro/scenes/ocr/OCRDataInputViewController.h"
#include "NimbraPro/scenes/outcome/ResultBuilder.h"
#include "NimbraPro/scenes/outcome/ResultViewController.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/scenes/outcome/UserFeedBackViewController.h"
#include "NimbraPro/scenes/review/ProofPreviewBuilder.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/scenes/review/RetakeProofDelegate.h"
#include "NimbraPro/scenes/selection/CountryPickerViewController.h"
#include "NimbraPro/scenes/selection/CountrySelectionDelegate.h"
#include "NimbraPro/scenes/selection/KYBCountryBuilder.h"
#include "NimbraPro/scenes/selection/SelectCountryBuilder.h"
#include "NimbraPro/scenes/selection/SelectCountryWithCodeBuilder.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/DropDown.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"
#include "simulator/FlowScenarios.h"
#include "support/X11Session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// Takes both kinds of choice into one counter, so a single caller serves all three lists and a
// count of 0 means that Escape chose nothing.
class ListCaller : public QObject, public CountrySelectionDelegate, public CountryCodeSelectionDelegate
{
public:
    int chosen = 0;
    void countrySelected(const CountryModel &) override { ++chosen; }
    void countryCodeSelected(const CountryCodeModel &) override { ++chosen; }
};

// Counts cancellations only. The other two answers are ignored, since the tests see acceptance in
// the request that is sent.
class ConsentAnswers : public QObject, public LanguageClickDelegate
{
public:
    int cancelled = 0;
    void languageButtonClicked() override { }
    void consentCancelled() override { ++cancelled; }
    void consentAccepted() override { }
};

// Counts how often the preview asks for the back side, which is how the front row of the Enter
// test sees its button pressed.
class PreviewOpener : public QObject, public RetakeProofDelegate
{
public:
    int backSides = 0;
    void retakeProof() override { }
    void proceedToBackSide() override { ++backSides; }
};

CountryModel listCountry(const QString &code, const QString &name)
{
    CountryModel country;
    country.isoCode = code;
    country.name = name;
    return country;
}

// Sets the type alone and leaves the rest of the model at its defaults.
OCRFieldModelPtr ocrField(InputTypeOCR type)
{
    auto model = std::make_shared<OCRFieldModel>();
    model->type = type;
    return model;
}

// Compares the end of the path, so user_consent matches whatever base URL is set, for example
// /api/v2/user_consent. It searches all requests the client has recorded, not just the latest.
bool sentTo(const FakeHttpClient &http, const QString &pathEnd)
{
    for (const HttpRequest &request : http.requests()) {
        if (request.url.path().endsWith(pathEnd))
            return true;
    }
    return false;
}

} // namespace

// The keys a person reaches for do on every screen what its looks promise: Escape closes the
// lists, the sheets and the drop-down, Enter presses a screen's one primary button, the arrow
// keys move in an open drop-down, Backspace in an empty code box steps back to the box before.
class ScreenKeysTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<RoutingFixture> fixture;

    // Moves the clock in ten equal steps, 0.05 seconds each by default, rather than in one jump.
    // Work that is scheduled during one step can so come due in a later one.
    void settle(double seconds = 0.5)
    {
        for (int step = 0; step < 10; ++step)
            fixture->advance(seconds / 10);
    }

    // Lets the virtual clock run until `condition` holds, at most `seconds` of it.
    bool settleUntil(const std::function<bool()> &condition, double seconds = 3)
    {
        // The condition is tried before the clock moves, so one that already holds costs no time.
        // With the defaults there are about sixty turns, each of which also handles window events.
        // The last call after the loop catches a condition that the final turn made true.
        for (double passed = 0; passed < seconds; passed += 0.05) {
            if (condition())
                return true;
            fixture->advance(0.05);
            X11Input::pump(5);
        }
        return condition();
    }

    // Whether `widget` stays where it is from one turn of the clock to the next: the screen has
    // finished laying itself out, so a click lands where it was aimed.
    bool laidOut(QWidget *widget)
    {
        QPoint last(-1, -1);
        return settleUntil([&] {
            const QPoint now = widget->mapTo(widget->window(), QPoint());
            // exchange stores the new position and hands back the old one, so the test passes only
            // when two turns in a row agree. For positions (24,300), (24,280), (24,280) that is
            // the third turn. A widget that is still but hidden keeps the wait going.
            return std::exchange(last, now) == now && widget->isVisible();
        });
    }

    NavigationController *navigation() const { return fixture->navigation; }

    // The language of the direction, with the simulated service's texts in it.
    static void useDirection(const QString &direction)
    {
        // Comes first because it selects the language whose code the next statement reads.
        useLanguageOfDirection(direction);
        PhraseManager::shared().loadPhrases(
            Sim::FlowScenarios::translations(selectedLanguage->isoCode).toVariantList());
    }
    bool showWindow() { return showActive(navigation()->window()); }

    // A plain step with one text field, which has the keyboard.
    TextField *stepWithField()
    {
        // The field is a child of the fixture's root, which deletes it. The caller gets null when
        // the window is not active, the click fails or the focus does not arrive, so a returned
        // field is known to have the keyboard.
        auto *field = new TextField(fixture->root);
        field->setObjectName(QStringLiteral("stepField"));
        field->setGeometry(24, 200, 300, 44);
        field->show();
        if (!showWindow() || !X11Input::click(field))
            return nullptr;
        return field->hasFocus() ? field : nullptr;
    }

    static void loadCountries()
    {
        // Fills separate globals for the document, dialling code and business lists. The pickers
        // take no countries as arguments, so this has to run before one is built.
        allowedCountries
            = { listCountry("gb", "United Kingdom"), listCountry("pk", "Pakistan"), listCountry("at", "Austria") };
        CountryCodeModel dial;
        dial.iso = "gb";
        dial.nicename = "United Kingdom";
        dial.phonecode = 44;
        dialCodeCountries = { dial };
        kybCountries = { { QStringLiteral("gb"), QStringLiteral("United Kingdom") } };
    }

private slots:
    void init()
    {
        // The fixture comes first, since the idle callback set next uses its clock.
        fixture = std::make_unique<RoutingFixture>();
        X11Input::setIdle([this] { fixture->clock.runDue(); });
        RequestLog::shared().setTransport([](const QJsonObject &) {});
        encryptedId = QStringLiteral("enc-1");
        removeConsentScreenEnabled = true;
        isConsentGiven = true;
        // Screens that ask for a media player get a fake one, so no test depends on real playback.
        MediaPlayer::installFactory([] { return std::make_unique<FakeMediaPlayer>(); });
    }

    void cleanup()
    {
        // The callback dereferences the fixture, so it is removed before the fixture is destroyed.
        X11Input::setIdle(nullptr);
        fixture.reset();
        selectedLanguage.reset();
        MediaPlayer::installFactory({});
    }

    void escapeClosesACountryList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("direction");
        // Three lists in two directions make six rows.
        for (const char *list : { "document country", "dialling code", "questionnaire country" }) {
            QTest::newRow(qPrintable(QStringLiteral("%1, left to right").arg(list))) << list << "left";
            QTest::newRow(qPrintable(QStringLiteral("%1, right to left").arg(list))) << list << "right";
        }
    }

    // A list presented over a step closes with Escape, also while its search has the keyboard;
    // the step's field has the keyboard back.
    void escapeClosesACountryList()
    {
        QFETCH(QString, list);
        QFETCH(QString, direction);
        useDirection(direction);
        loadCountries();
        QPointer<TextField> field = stepWithField();
        QVERIFY(field);
        ListCaller caller;
        ViewController *picker = nullptr;
        if (list == QLatin1String("document country"))
            picker = SelectCountryBuilder::build(navigation(), &caller, std::nullopt, nullptr, false);
        else if (list == QLatin1String("dialling code"))
            picker = SelectCountryWithCodeBuilder::build(navigation(), &caller, std::nullopt, false);
        else
            picker = SelectCountryQuestionBuilder::build(navigation(), &caller, std::nullopt);
        // A guarded pointer, because the picker is expected to be deleted when it closes and the
        // wait below relies on the pointer turning null.
        QPointer<CountryPickerViewController> shown = qobject_cast<CountryPickerViewController *>(picker);
        QVERIFY(shown);
        navigation()->present(picker, true);
        QVERIFY(settleUntil([&] { return shown->appearanceState() == ViewController::AppearanceState::Appeared; }));
        // The search field gets the focus and some text first, so Escape has to work from inside a
        // text field and not merely from the bare list.
        QVERIFY(X11Input::click(shown->searchTextField));
        QVERIFY(X11Input::type(QStringLiteral("a")));
        QCOMPARE(shown->searchTextField->text(), QStringLiteral("a"));
        // Only the first word of the list's name goes into the picture's name: document country,
        // left, gives escape-document-left.
        X11Input::picture(shown, QStringLiteral("escape-%1-%2").arg(list.section(QLatin1Char(' '), 0, 0), direction));

        QVERIFY(X11Input::key(QStringLiteral("Escape")));
        // Asks for more than a hidden list: the picker must be deleted and the navigation must
        // present nothing.
        QVERIFY(settleUntil([&] { return !shown && !navigation()->presentedViewController(); }));
        QCOMPARE(caller.chosen, 0);
        QVERIFY(settleUntil([&] { return field->hasFocus(); }));
        // A typed letter shows that keys really arrive in the step's field, which the focus flag
        // alone would not prove.
        QVERIFY(X11Input::type(QStringLiteral("x")));
        QCOMPARE(field->text(), QStringLiteral("x"));
    }

    void escapeOnAListStepIsItsBack_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("direction");
        for (const char *list : { "document country", "business country" }) {
            QTest::newRow(qPrintable(QStringLiteral("%1, left to right").arg(list))) << list << "left";
            QTest::newRow(qPrintable(QStringLiteral("%1, right to left").arg(list))) << list << "right";
        }
    }

    // A list that is a step of the flow has no close of its own: Escape does what the step
    // header's back does, here the cancel question, and a second Escape answers it with Cancel.
    void escapeOnAListStepIsItsBack()
    {
        QFETCH(QString, list);
        QFETCH(QString, direction);
        useDirection(direction);
        loadCountries();
        const bool business = list == QLatin1String("business country");
        // The service has to suit the list under test, KYB for the business one and document for
        // the other, and is set before the step is built.
        RoutingFixture::setServices(
            { RoutingFixture::service(business ? ServiceType::KYB : ServiceType::document) }, 0);
        // As a step the document list gets the flow's delegate and no caller, the reverse of how
        // escapeClosesACountryList builds it.
        ViewController *step = business
            ? KYBCountryBuilder::build(navigation())
            : SelectCountryBuilder::build(navigation(), nullptr, std::nullopt, &fixture->delegate, false);
        QPointer<CountryPickerViewController> shown = qobject_cast<CountryPickerViewController *>(step);
        QVERIFY(shown);
        navigation()->pushViewController(step, false);
        QVERIFY(settleUntil([&] { return shown->appearanceState() == ViewController::AppearanceState::Appeared; }));
        QVERIFY(showWindow());
        // With the close button hidden, Escape cannot be working through it and must take the way
        // of the header's back.
        QVERIFY(!shown->crossButton->isVisible());

        QVERIFY(X11Input::key(QStringLiteral("Escape")));
        QVERIFY(settleUntil([] { return AlertController::topmost(); }));
        QCOMPARE(AlertController::topmost()->title(),
            phraseText(QStringLiteral("3160"), QStringLiteral("Cancel Verification")));
        X11Input::picture(
            shown, QStringLiteral("escape-%1-step-%2").arg(business ? "business" : "document", direction));
        // The second Escape goes to the question, not to the list. The checks below confirm that
        // the step is still on top and the flow goes on.
        QVERIFY(X11Input::key(QStringLiteral("Escape")));
        QVERIFY(settleUntil([] { return !AlertController::topmost(); }));
        QCOMPARE(navigation()->topViewController(), shown.data());
        QVERIFY(!isVerificationFinished);
    }

    void escapeOnTheConsentIsItsCancel_data() { addDirectionRows(); }

    // Escape on the consent sheet is its Cancel: the first asks again in its warning, the
    // second cancels.
    void escapeOnTheConsentIsItsCancel()
    {
        QFETCH(QString, direction);
        useDirection(direction);
        // init switched consent off for the other tests; both flags must be false before
        // presentIfDue is asked, or there is no sheet to test.
        removeConsentScreenEnabled = false;
        isConsentGiven = false;
        ConsentAnswers answers;
        QPointer<UserConsentTakingViewController> consent = qobject_cast<UserConsentTakingViewController *>(
            UserConsentTakingBuilder::presentIfDue(navigation(), &answers));
        QVERIFY(consent);
        QVERIFY(settleUntil([&] { return consent->appearanceState() == ViewController::AppearanceState::Appeared; }));
        QVERIFY(showWindow());
        QVERIFY(X11Input::key(QStringLiteral("Escape")));
        QVERIFY(settleUntil([&] { return consent->isCancelPressed && consent->cancelWarningTopView->isVisible(); }));
        X11Input::picture(consent, QStringLiteral("escape-consent-warning-") + direction);
        // The first Escape may only raise the warning. Checking for 0 here ties the single
        // cancellation below to the second key press.
        QCOMPARE(answers.cancelled, 0);
        QVERIFY(X11Input::key(QStringLiteral("Escape")));
        // Waits for the sheet to be deleted before the count is read, so the cancellation has run
        // its course.
        QVERIFY(settleUntil([&] { return !consent; }));
        QCOMPARE(answers.cancelled, 1);
    }

    void dropDownTakesTheKeys_data() { addDirectionRows(); }

    // The OCR form's gender list: opened from the keyboard, the arrow keys move through its
    // rows, Return picks one and Escape closes it; while it is open the keys go nowhere else.
    void dropDownTakesTheKeys()
    {
        QFETCH(QString, direction);
        useDirection(direction);
        // The first name stands before the gender field, which lets the test reach the gender
        // field with one Tab.
        const std::vector<OCRFieldModelPtr> fields { ocrField(InputTypeOCR::firstName),
            ocrField(InputTypeOCR::gender) };
        ServiceModelPtr service = RoutingFixture::service(ServiceType::document);
        service->OCRFields = fields;
        RoutingFixture::setServices({ service }, 0);
        QPointer<OCRDataInputViewController> screen = static_cast<OCRDataInputViewController *>(
            OCRDataInputBuilder::build(navigation(), fields, nullptr, false));
        navigation()->pushViewController(screen, false);
        // Three things must hold before input makes sense: the screen has appeared, the form
        // accepts input, and part of the gender field is really exposed. An isVisible check would
        // also accept a field that is scrolled or clipped out of sight.
        QVERIFY(settleUntil([&] {
            // The form takes input a moment after it shows.
            return screen->appearanceState() == ViewController::AppearanceState::Appeared
                && isUserInteractionEnabled(screen) && !screen->genderTxt->visibleRegion().isEmpty();
        }));
        QVERIFY(laidOut(screen->genderTxt));
        QVERIFY(showWindow());
        QPointer<DropDown> list = screen->genderDropdown;
        // The test picks the row at index 1, so the list needs at least two rows.
        QVERIFY(list && list->dataSource().size() >= 2);

        QVERIFY(X11Input::click(screen->firstNameTxt));
        QVERIFY(X11Input::key(QStringLiteral("Tab")));
        QCOMPARE(QApplication::focusWidget(), screen->genderTxt);
        QVERIFY(X11Input::key(QStringLiteral("space")));
        QVERIFY(settleUntil([&] { return list->isShown(); }));
        // The letters must not end up in the field that had the focus before; an empty first name
        // shows that the open list kept them.
        QVERIFY(X11Input::type(QStringLiteral("zz")));
        QVERIFY(screen->firstNameTxt->text().isEmpty());
        QVERIFY(X11Input::key(QStringLiteral("Down")));
        QVERIFY(X11Input::key(QStringLiteral("Down")));
        // The list fades in, so the picture waits until it is fully opaque.
        QVERIFY(settleUntil([&] { return list->alpha() >= 1; }));
        X11Input::picture(screen, QStringLiteral("dropdown-second-row-") + direction);
        // Two Downs have marked the second row. Up and Down leave it and come back, so Return
        // should pick index 1, which is compared below.
        QVERIFY(X11Input::key(QStringLiteral("Up")));
        QVERIFY(X11Input::key(QStringLiteral("Down")));
        QVERIFY(X11Input::key(QStringLiteral("Return")));
        QVERIFY(settleUntil([&] { return !list->isVisible(); }));
        QCOMPARE(screen->genderTxt->text(), list->dataSource().at(1));
        // After a choice the keyboard must be back on the gender field, not left with the closed
        // list.
        QVERIFY(settleUntil([&] { return screen->genderTxt->hasFocus(); }));

        // Opened again with a click; Escape closes it and keeps the choice.
        QVERIFY(X11Input::click(screen->genderBtn));
        QVERIFY(settleUntil([&] { return list->isShown(); }));
        // Moves the mark off the chosen row before Escape. The text must still be that of index 1,
        // which shows that moving the mark does not change the choice by itself.
        QVERIFY(X11Input::key(QStringLiteral("Up")));
        QVERIFY(X11Input::key(QStringLiteral("Escape")));
        QVERIFY(settleUntil([&] { return !list->isVisible(); }));
        QCOMPARE(screen->genderTxt->text(), list->dataSource().at(1));
    }

    void enterPressesThePrimaryButton_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("consent, box ticked") << "consent";
        QTest::newRow("requirements") << "requirements";
        QTest::newRow("preview, front") << "preview front";
        QTest::newRow("preview, back") << "preview back";
        QTest::newRow("result") << "result";
        QTest::newRow("help, reason chosen") << "help";
    }

    // Enter on a screen with one enabled primary button presses it; before it is enabled (the
    // consent's box, the help's reason) Enter does nothing.
    void enterPressesThePrimaryButton()
    {
        QFETCH(QString, screen);
        useDirection(QStringLiteral("left"));
        auto document = RoutingFixture::service(ServiceType::document);
        RoutingFixture::setSupportedTypes(*document, 1);
        document->isOnline = true;
        RoutingFixture::setServices({ document }, 0);
        selectedCountryCode = QStringLiteral("GB");
        appApiV2BaseURL = QStringLiteral("https://app.example.test/api/v2/");
        PreviewOpener opener;
        ConsentAnswers answers;
        QPointer<QAbstractButton> primary;
        // Each branch below fills in the button and a test for the effect of pressing it. The
        // enable step is set only for the consent and the help, whose button starts disabled, and
        // its presence steers the common part at the end.
        std::function<bool()> pressed;
        std::function<void()> enable;

        if (screen == QLatin1String("consent")) {
            removeConsentScreenEnabled = false;
            isConsentGiven = false;
            QPointer<UserConsentTakingViewController> consent = qobject_cast<UserConsentTakingViewController *>(
                UserConsentTakingBuilder::presentIfDue(navigation(), &answers));
            QVERIFY(consent);
            primary = consent->continueBtn.data();
            // The sheet is captured as a guarded pointer, by value, because the local one goes out
            // of scope before this runs. A QVERIFY in a lambda leaves only the lambda; the failure
            // is still recorded, and the wait for an enabled button follows.
            enable = [consent] { QVERIFY(consent && X11Input::click(consent->privacyPolicyClickButton)); };
            pressed = [this] { return sentTo(fixture->http, QStringLiteral("user_consent")); };
        } else if (screen == QLatin1String("requirements")) {
            auto *requirements = static_cast<VerificationRequirementsViewController *>(
                VerificationRequirementsBuilder::build(navigation(), &fixture->delegate));
            navigation()->pushViewController(requirements, false);
            primary = requirements->proceedBtn.data();
            pressed = [this] { return !fixture->builders.built.isEmpty(); }; // the service's first scene
        } else if (screen.startsWith(QLatin1String("preview"))) {
            auto proof = std::make_shared<SelectedProofModel>();
            proof->takenFromCamera = true;
            proof->selectedMode = VerificationModeType::imageOnly;
            QImage image(300, 200, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            proof->selectedImage = image;
            const bool back = screen.endsWith(QLatin1String("back"));
            // Both preview rows need a back side. What differs is whether the service already
            // holds a proof: without one, Continue must ask for the back side; with one, it must
            // go on to the result screen.
            document->isBacksideRequire = true;
            if (back)
                document->rawDataObject = QVariantMap { { "proof", QByteArray("data:image/png;base64,AAAA") } };
            auto *preview = qobject_cast<ProofPreviewViewController *>(
                ProofPreviewBuilder::build(navigation(), proof, &opener, true, QString()));
            navigation()->pushViewController(preview, false);
            primary = preview->continueButton();
            if (back)
                pressed = [this] {
                    // The result screen is recognised by its object name among what is presented,
                    // so nothing presented yet simply means not pressed yet.
                    ViewController *shown = navigation()->presentedViewController();
                    return shown && shown->objectName() == QLatin1String("ResultViewController");
                };
            else
                pressed = [&opener] { return opener.backSides == 1; };
        } else if (screen == QLatin1String("result")) {
            showResults = false;
            auto status = std::make_shared<VerificationStatusModel>();
            status->status = QStringLiteral("verification.accepted");
            auto *result = qobject_cast<ResultViewController *>(
                ResultBuilder::build(navigation(), QString(), status, false, std::nullopt, nullptr, nullptr));
            presentAfterDismissingAlert(navigation(), result, false);
            primary = result->proceedButton();
            // The effect is read from the global flow flag, which must turn true once the result's
            // button has been pressed.
            pressed = [] { return isVerificationFinished; };
        } else {
            // Presented through the flow's own helper, which returns nothing here, so the screen
            // is fetched from the navigation afterwards.
            presentUserFeedBack(navigation());
            QPointer<UserFeedBackViewController> help
                = qobject_cast<UserFeedBackViewController *>(navigation()->presentedViewController());
            QVERIFY(help);
            primary = help->submitButton();
            enable = [help] { QVERIFY(help && X11Input::click(help->radioImage(1))); };
            pressed = [this] { return sentTo(fixture->http, QStringLiteral("save/timeout/reasons")); };
        }
        QVERIFY(primary);
        // A screen with an enable step is ready as soon as its button is visible. On the others
        // the button must be enabled too, or Return would come too early.
        QVERIFY(settleUntil([&] { return primary && primary->isVisible() && (enable || primary->isEnabled()); }));
        QVERIFY(showWindow());
        if (enable) {
            // Return is tried on the disabled button first. Only then is the box ticked or a
            // reason chosen, so the later effect can be put down to the second Return.
            QVERIFY(!primary->isEnabled());
            QVERIFY(X11Input::key(QStringLiteral("Return")));
            // Nothing comes of it, however long one waits.
            settle();
            QVERIFY(!pressed());
            enable();
            QVERIFY(settleUntil([&] { return primary && primary->isEnabled(); }));
        }
        X11Input::picture(navigation(), QStringLiteral("enter-") + screen.section(QLatin1Char(' '), 0, 0));
        QVERIFY(X11Input::key(QStringLiteral("Return")));
        // The effect may come after an animation or a request, so it is polled for; the message
        // names the row's screen.
        QVERIFY2(settleUntil(pressed), qPrintable(screen));
    }

    void backspaceStepsBackToTheDigitBefore_data() { addDirectionRows(); }

    // Backspace in an empty box steps back to the box before, whose digit stays; a backspace
    // there empties it and steps back again; typing goes on from there.
    void backspaceStepsBackToTheDigitBefore()
    {
        QFETCH(QString, direction);
        useDirection(direction);
        RoutingFixture::setServices({ makeService(ServiceType::phone, 4) }, 0);
        // An answer must be waiting before the code screen is built and makes its first request.
        fixture->http.enqueue(json(R"({"error": false})"));
        QPointer<VerifyCodeViewController> screen = static_cast<VerifyCodeViewController *>(
            VerifyCodeBuilder::build(navigation(), QStringLiteral("+15550001111"), nullptr));
        navigation()->pushViewController(screen, false);
        QVERIFY(settleUntil([&] { return screen->appearanceState() == ViewController::AppearanceState::Appeared; }));
        QVERIFY(showWindow());
        QVERIFY(X11Input::click(screen->box(1)));
        // Three digits fill boxes 1 to 3 and leave the focus in box 4, which is empty. That is the
        // starting point the first Backspace needs.
        QVERIFY(X11Input::type(QStringLiteral("123")));
        QVERIFY(screen->box(4)->hasFocus());
        // From the empty box 4 the focus moves to box 3 and the 3 stays. The next Backspace finds
        // a digit, empties box 3 and moves on to box 2, leaving 1 and 2 in place.
        QVERIFY(X11Input::key(QStringLiteral("BackSpace")));
        QVERIFY(screen->box(3)->hasFocus());
        QCOMPARE(screen->box(3)->text(), QStringLiteral("3"));
        QVERIFY(X11Input::key(QStringLiteral("BackSpace")));
        QVERIFY(screen->box(2)->hasFocus());
        QVERIFY(screen->box(3)->text().isEmpty());
        QCOMPARE(screen->box(2)->text(), QStringLiteral("2"));
        QCOMPARE(screen->box(1)->text(), QStringLiteral("1"));
        X11Input::picture(screen, QStringLiteral("code-backspace-") + direction);
        // Typing starts in box 2, which still holds its 2. The 9 replaces it, 8 and 7 fill boxes 3
        // and 4, and with the untouched 1 the code reads 1987.
        QVERIFY(X11Input::type(QStringLiteral("987")));
        // No button is pressed: filling the last box is enough to have the code checked. The list
        // must hold that one code, so no half-edited code was sent on the way.
        QVERIFY(settleUntil([&] { return !checkedCodes(fixture->http).isEmpty(); }));
        QCOMPARE(checkedCodes(fixture->http), QStringList { QStringLiteral("1987") });
    }
};

NIMBRA_WINDOWED_TEST_MAIN(ScreenKeysTest)
#include "tst_screenkeys.moc"
