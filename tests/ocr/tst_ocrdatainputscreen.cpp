/*
 * Works the OCR data form the way a person does and checks what it shows, what it sends and where
 * the flow goes next. A test sets the kit's globals, then open() installs the services, builds the
 * form and pushes it on the fixture's navigation. Actions are followed by settle(), which moves
 * the fixture's clock so that timers and replies take effect. HTTP replies are queued before Next
 * is pressed, and the request is then read back from the fixture. Each test gets a new fixture,
 * and cleanup() removes the form before it.
 */
#include "core/RoutingFixture.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/DatePicker.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/PickerView.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/ocr/OCRDataInputBuilder.h"
#include "NimbraPro/scenes/ocr/OCRDataInputViewController.h"
#include "NimbraPro/scenes/ocr/OCRDateField.h"
#include "NimbraPro/scenes/outcome/UserFeedBackViewController.h"
#include "NimbraPro/uikit/CustomSwitch.h"
#include "NimbraPro/uikit/DropDown.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "NimbraPro/uikit/NimbraExtendedUITextView.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/StepperView.h"

#include "support/KitTranslation.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

using namespace NimbraPro;

namespace {

// Makes a new model on each call, so a value changed by one form cannot show up in another.
OCRFieldModelPtr field(InputTypeOCR type, const QString &value = QString())
{
    auto model = std::make_shared<OCRFieldModel>();
    model->type = type;
    model->value = value;
    return model;
}

// The status is 200 even for a refusal: the form has to read the "error" value in the body to tell
// the two apart.
HttpResponse formReply(const QByteArray &body)
{
    return HttpResponse::reply(200, body, { { "Content-Type", "application/json" } });
}

// A body that is no JSON object gives an empty map, and the nested lookups in the tests then yield
// empty values instead of failing.
QVariantMap bodyOf(const HttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object().toVariantMap();
}

// Asks for the widget's own hidden flag, not whether it can be seen: a row inside a hidden parent
// still counts as shown. A null widget counts as not shown, so optional views need no check of
// their own.
bool shown(const QWidget *widget)
{
    return widget && !widget->isHidden();
}

QColor borderOf(QWidget *widget)
{
    return ViewLayer::of(widget)->borderColor();
}

} // namespace

// The OCR form on screen: rows per field list, N/A switches, typing, dates, Next and its
// replies, and consecutive checks on the same screen.
class OCRDataInputScreenTest : public QObject
{
    Q_OBJECT

private:
    std::optional<RoutingFixture> fixture;
    // Becomes null by itself when the navigation deletes the form, which is how cleanup() knows
    // whether anything is left to delete.
    QPointer<OCRDataInputViewController> screen;

    // Moves the clock in steps of 0.01 s instead of one jump, so work that a timer starts can
    // itself run within the same call. The default of 0.05 s is about five steps.
    void settle(double seconds = 0.05)
    {
        for (double passed = 0; passed < seconds; passed += 0.01)
            fixture->advance(0.01);
    }

    // Opens the form for `services` (the first is current) and waits until it takes touches.
    void open(const std::vector<ServiceModelPtr> &services, bool card = false,
        const std::vector<OCRFieldModelPtr> &fields = {})
    {
        // The services have to be in place before the form is built, since it takes its rows and
        // heading from the current one.
        RoutingFixture::setServices(services, 0);
        screen = static_cast<OCRDataInputViewController *>(
            OCRDataInputBuilder::build(fixture->navigation, fields, nullptr, card));
        fixture->navigation->pushViewController(screen, false);
        // Two seconds of virtual time, far more than the default, to let the form finish appearing
        // before it is touched.
        settle(2.0);
        QVERIFY(screen);
    }

    // Fields can come with the service, as here, or be handed to the builder through open(); the
    // tests below use this way.
    static ServiceModelPtr serviceWith(ServiceType kind, const std::vector<OCRFieldModelPtr> &fields)
    {
        ServiceModelPtr service = RoutingFixture::service(kind);
        service->OCRFields = fields;
        return service;
    }

    // Inserts at the end as a person's typing would: the range starts at the text's length and
    // replaces nothing. This way the field can refuse the input, as it does with "-Luc" after "A".
    static void type(TextField *field, const QString &text)
    {
        field->replaceAsUser({ int(field->text().size()), 0 }, text);
    }

    void pickDate(DateInputPanel *panel, const QDate &date)
    {
        // On a null panel this leaves the helper before the panel is used. It does not end the
        // calling test function, which goes on after the failure is recorded.
        QVERIFY(panel);
        panel->datePicker()->setDate(date);
        // Setting the date only moves the picker; the tap on Done is what hands it to the field.
        panel->tapDone();
        settle();
    }

    // Works through the switch's own on and off calls, so the form reacts as to a person. The tag
    // has to be one the form made a switch for, else the check fails.
    void toggle(int tag, bool on)
    {
        CustomSwitch *naSwitch = screen->naSwitch(tag);
        QVERIFY(naSwitch);
        if (on)
            naSwitch->setOn();
        else
            naSwitch->setOff();
        settle();
    }

    AlertController *presentedAlert() const
    {
        // The alert can hang on the form or on the navigation, so both are asked, the form first.
        // The form may be gone by then, hence the check for null.
        for (ViewController *presenter :
            { static_cast<ViewController *>(screen.data()), static_cast<ViewController *>(fixture->navigation) }) {
            if (!presenter)
                continue;
            if (auto *alert = qobject_cast<AlertController *>(presenter->presentedViewController()))
                return alert;
        }
        return nullptr;
    }

    // Five filled fields with no middle name, address or company, so the rows that should stay
    // hidden can be checked as well. The date and the gender are in the form the service sends:
    // "1990-01-02" and "F".
    static std::vector<OCRFieldModelPtr> documentFields()
    {
        return { field(InputTypeOCR::firstName, "Ada"), field(InputTypeOCR::lastName, "Lovelace"),
            field(InputTypeOCR::dod, "1990-01-02"), field(InputTypeOCR::docNumber, "X123"),
            field(InputTypeOCR::gender, "F") };
    }

private slots:
    void init()
    {
        // A new fixture comes first and the globals after it, so the values set here are the ones
        // the test starts with.
        fixture.emplace();
        encryptedId = QStringLiteral("enc-1");
        removeConsentScreenEnabled = true;
        // Pairs of phrase id and text. The headings and messages expected in the tests come from
        // this list, such as "Check your data" for 3757. The list is assigned whole, so phrases
        // added by one test do not reach the next.
        PhraseManager::shared().phrasesArray
            = { { "3757", "Check your data" }, { "276", "Background check" }, { "3432", "AML check" },
                  { "3321", "Company check" }, { "722", "Required" }, { "3442", "Not in the future" },
                  { "1058", "Expiry before issue" }, { "644", "Address" }, { "900", "Britain" } };
    }

    void cleanup()
    {
        // The form goes before the fixture, which owns the navigation and the HTTP side it works
        // with.
        if (screen)
            delete screen;
        fixture.reset();
    }

    void rowsFollowTheFieldList()
    {
        open({ serviceWith(ServiceType::document, documentFields()) });
        QCOMPARE(screen->headingLabel->text(), QStringLiteral("Check your data"));
        QVERIFY(shown(screen->firstNameView));
        QVERIFY(shown(screen->dobView));
        QVERIFY(shown(screen->idNumberView));
        QVERIFY(!shown(screen->middleNameView));
        QVERIFY(!shown(screen->addressView));
        QVERIFY(!shown(screen->companyNameView));
        QCOMPARE(screen->firstNameTxt->text(), QStringLiteral("Ada"));
        // value() is the text for the service, while text() is what the person reads. The two
        // differ for dates, so the tests check the one they mean.
        QCOMPARE(screen->dobTxt->value(), QStringLiteral("1990-01-02"));
        // The service's letter "F" is shown as a word; the letter is used again when the form is
        // sent.
        QCOMPARE(screen->genderTxt->text(), QStringLiteral("Female"));
        // The N/A switches exist but stay hidden unless the request allows them.
        QVERIFY(screen->naSwitch(OCRDataInputViewController::firstNameTag));
        QVERIFY(!shown(screen->switchViews[OCRDataInputViewController::firstNameTag]));
    }

    // Every field shows where it is before it has the focus: its edge is not its inside.
    void fieldsShowTheirEdge()
    {
        open({ serviceWith(ServiceType::document, documentFields()) });
        // A phone-sized form gives the fields a real width and height to be drawn in.
        screen->resize(390, 844);
        settle();
        // For the date of birth the edge is drawn by a view around the field, so that view is
        // measured instead of the field.
        for (QWidget *box : { static_cast<QWidget *>(screen->firstNameTxt), screen->dobBorderView,
                 static_cast<QWidget *>(screen->idNumberTxt) }) {
            QVERIFY(box && shown(box));
            // Takes the picture from the screen and not from the field alone, so it holds what is
            // really visible at that place, background included.
            const QImage area = screen->grab(QRect(box->mapTo(screen, QPoint()), box->size())).toImage();
            // Guards the comparisons below, which look 4 pixels in from the top and from the
            // bottom; in a very low box they would meet the text or each other.
            QVERIFY(area.height() > 20);
            // Clear of the text, which sits in the middle of the height.
            const int middle = area.width() / 2;
            const int bottom = area.height() - 1;
            // Compares the outermost row of pixels with one 4 further in. The same colour in both
            // would mean that the field has no visible edge at the top; the next check does this
            // for the bottom.
            QVERIFY2(area.pixelColor(middle, 0) != area.pixelColor(middle, 4), qPrintable(box->objectName()));
            QVERIFY2(
                area.pixelColor(middle, bottom) != area.pixelColor(middle, bottom - 4), qPrintable(box->objectName()));
        }
    }

    // Next sits wholly above the powered-by strip at the bottom of the screen.
    void nextIsClearOfTheFooter()
    {
        open({ serviceWith(ServiceType::document, documentFields()) });
        auto *footer = screen->findChild<PoweredByNimbraProView *>();
        QVERIFY(footer && footer->isVisible());
        const QRect next(screen->nextBtn->mapTo(screen, QPoint()), screen->nextBtn->size());
        // bottom() is the last row inside the rectangle: a button at 100 with a height of 50 ends
        // at 149. A footer that starts at 150 is just clear of it.
        QVERIFY2(next.bottom() < footer->y(),
            qPrintable(QStringLiteral("Next ends at %1, the footer starts at %2").arg(next.bottom()).arg(footer->y())));
    }

    // The tags are written as plain numbers to hold the numbering itself, so renumbering the
    // constants fails a row. The identifiers are compared letter for letter, including the
    // spelling "Swicth".
    void switchIdentifiers_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("identifier");
        // clang-format off
        QTest::newRow("full name") << 1 << "fullnameSwitchButton";
        QTest::newRow("first name") << 2 << "firstnameSwitchButton";
        QTest::newRow("last name") << 3 << "lastnameSwitchButton";
        QTest::newRow("middle name") << 4 << "middlenameSwitchButton";
        QTest::newRow("birth") << 5 << "dobSwitchButton";
        QTest::newRow("issue") << 6 << "issueDateSwitchButton";
        QTest::newRow("expiry") << 7 << "expiryDateSwitchButton";
        QTest::newRow("number") << 8 << "idNumberSwicthButton";
        QTest::newRow("gender") << 9 << "genderSwitchButton";
        QTest::newRow("address") << 10 << "addressSwitchButton";
        QTest::newRow("nationality") << 11 << "nationalitySwitchButton";
        // clang-format on
    }

    void switchIdentifiers()
    {
        QFETCH(int, tag);
        QFETCH(QString, identifier);
        // Set before the form opens. Without it the switches exist but their views stay hidden, as
        // rowsFollowTheFieldList() checks.
        allowNAOCRInputs = true;
        open({ serviceWith(ServiceType::document, documentFields()) });
        CustomSwitch *naSwitch = screen->naSwitch(tag);
        QVERIFY(naSwitch);
        QVERIFY(naSwitch->switchMainView);
        QCOMPARE(accessibilityIdentifier(naSwitch->switchMainView), identifier);
        QCOMPARE(naSwitch->witchTag, tag);
        // The document has no address or issue date among its fields, yet those switches are
        // expected as well: shown() looks at the switch view's own flag, not at the row around it.
        QVERIFY(shown(screen->switchViews[tag]));
    }

    // A value typed before N/A comes back when N/A is turned off; N/A is sent as empty.
    void notApplicableKeepsTheTypedValue()
    {
        allowNAOCRInputs = true;
        open({ serviceWith(ServiceType::document, documentFields()) });
        // The field starts with "Ada" from the service. Emptying it and typing "Grace" makes sure
        // that the typed text comes back and not the one received.
        screen->firstNameTxt->clear();
        type(screen->firstNameTxt, QStringLiteral("Grace"));
        toggle(OCRDataInputViewController::firstNameTag, true);
        QCOMPARE(screen->firstNameTxt->text(), QStringLiteral("N/A"));
        // A field set to N/A takes no typing, so its marker cannot be edited into a half value.
        QVERIFY(!screen->firstNameTxt->isEnabled());
        toggle(OCRDataInputViewController::firstNameTag, false);
        QCOMPARE(screen->firstNameTxt->text(), QStringLiteral("Grace"));
        QVERIFY(screen->firstNameTxt->isEnabled());
        // A date turned N/A and back shows its earlier value and no error.
        toggle(OCRDataInputViewController::dobTag, true);
        QCOMPARE(screen->dobTxt->value(), QStringLiteral("N/A"));
        toggle(OCRDataInputViewController::dobTag, false);
        QCOMPARE(screen->dobTxt->value(), QStringLiteral("1990-01-02"));
        QVERIFY(!shown(screen->dobDateError));

        // Only the gender is still N/A when Next is pressed. One request thus shows both sides:
        // the gender goes out empty, while the first name, switched back, goes out as "Grace".
        toggle(OCRDataInputViewController::genderTag, true);
        fixture->http.enqueue(formReply(R"({"error": false})"));
        screen->nextBtnPressed();
        settle();
        const QVariantMap document = bodyOf(fixture->http.lastRequest()).value("document").toMap();
        QCOMPARE(document.value("gender").toString(), QString());
        QCOMPARE(document.value("name").toMap().value("first_name").toString(), QStringLiteral("Grace"));
    }

    // The background check goes with the document only when its data was given on the press
    // that the service accepted; an offline press changes nothing.
    void automaticBackgroundCheck()
    {
        allowNAOCRInputs = true;
        autoBackgroundChecks = true;
        ServiceModelPtr document = serviceWith(ServiceType::document, documentFields());
        ServiceModelPtr background = RoutingFixture::service(ServiceType::backGroundCheck);
        ServiceModelPtr face = RoutingFixture::service(ServiceType::face);
        open({ document, background, face });

        // The offline press comes first. It must send nothing and leave all three services, so
        // that the later press starts from the same state as a first one.
        fixture->reachability.setReachable(false);
        screen->nextBtnPressed();
        settle();
        QVERIFY(fixture->http.requests().isEmpty());
        QCOMPARE(ServicesConfiguration::shared().allServices.size(), size_t(3));

        fixture->reachability.setReachable(true);
        // With the first name N/A the background check lacks its data, so the body must hold the
        // document alone.
        toggle(OCRDataInputViewController::firstNameTag, true);
        fixture->http.enqueue(formReply(R"({"error": false})"));
        screen->nextBtnPressed();
        settle();
        QCOMPARE(fixture->http.requests().size(), 1);
        const QVariantMap body = bodyOf(fixture->http.lastRequest());
        QVERIFY(body.contains("document"));
        QVERIFY(!body.contains("background_checks"));
        // Still in the flow, and now the current service.
        QCOMPARE(ServicesConfiguration::shared().allServices.size(), size_t(3));
        // Compared as a pointer: the flow has moved on to the very service object put in, not to a
        // copy or to the face check after it.
        QCOMPARE(ServicesConfiguration::shared().currentService, background);
    }

    // Once a name or the date of birth went out as N/A, the document goes without the
    // background check for as long as the screen lives, N/A turned off again or not; the
    // background check service stays in the flow.
    void notApplicableNameEndsTheAutomaticBackgroundCheck_data()
    {
        // The two fields whose N/A withholds the background check each get a row, as either one
        // alone has to be enough.
        QTest::addColumn<int>("tag");
        QTest::newRow("first name") << int(OCRDataInputViewController::firstNameTag);
        QTest::newRow("date of birth") << int(OCRDataInputViewController::dobTag);
    }
    void notApplicableNameEndsTheAutomaticBackgroundCheck()
    {
        QFETCH(int, tag);
        allowNAOCRInputs = true;
        autoBackgroundChecks = true;
        ServiceModelPtr background = RoutingFixture::service(ServiceType::backGroundCheck);
        open({ serviceWith(ServiceType::document, documentFields()), background,
            RoutingFixture::service(ServiceType::face) });
        toggle(tag, true);
        // A refusal keeps the person on the form, which makes the second press on the same screen
        // possible.
        fixture->http.enqueue(formReply(R"({"error": true})"));
        screen->nextBtnPressed();
        settle();
        QVERIFY(!bodyOf(fixture->http.lastRequest()).contains("background_checks"));

        // The field has its value again, and the next request shows it with the date "1990-01-02".
        // The background check still has to be missing, since the earlier press decided that for
        // this screen.
        toggle(tag, false);
        fixture->http.enqueue(formReply(R"({"error": false})"));
        screen->nextBtnPressed();
        settle();
        QCOMPARE(fixture->http.requests().size(), 2);
        const QVariantMap body = bodyOf(fixture->http.lastRequest());
        QCOMPARE(body.value("document").toMap().value("dob").toString(), QStringLiteral("1990-01-02"));
        QVERIFY(!body.contains("background_checks"));
        // The check was not sent along, so it must not be dropped from the flow: three services
        // remain and it is the current one.
        QCOMPARE(ServicesConfiguration::shared().allServices.size(), size_t(3));
        QCOMPARE(ServicesConfiguration::shared().currentService, background);
    }

    void automaticBackgroundCheckAccepted()
    {
        autoBackgroundChecks = true;
        ServiceModelPtr face = RoutingFixture::service(ServiceType::face);
        open({ serviceWith(ServiceType::document, documentFields()),
            RoutingFixture::service(ServiceType::backGroundCheck), face });
        // The first reply refuses the data. The services must then stay at three and Next must
        // work again, so the check is dropped on acceptance and not merely on sending.
        fixture->http.enqueue(formReply(R"({"error": true})"));
        screen->nextBtnPressed();
        settle();
        QCOMPARE(ServicesConfiguration::shared().allServices.size(), size_t(3));
        QVERIFY(screen->nextBtn->isEnabled());
        fixture->http.enqueue(formReply(R"({"error": false})"));
        screen->nextBtnPressed();
        settle();
        const QVariantMap body = bodyOf(fixture->http.lastRequest());
        // The background check takes its date of birth from the document's fields; the person is
        // not asked for it twice.
        QCOMPARE(body.value("background_checks").toMap().value("dob").toString(), QStringLiteral("1990-01-02"));
        // Document and background check were accepted together, so the check leaves the list and
        // the flow goes past it to the face check.
        QCOMPARE(ServicesConfiguration::shared().allServices.size(), size_t(2));
        QCOMPARE(ServicesConfiguration::shared().currentService, face);
    }

    // A reply that cannot be read gives the form back with the standard alert.
    void unreadableReply()
    {
        open({ serviceWith(ServiceType::document, documentFields()) });
        // The status is 200 on purpose: the form has to notice from the body that this is no
        // answer from the service.
        fixture->http.enqueue(HttpResponse::reply(200, "<html>busy</html>", { { "Content-Type", "text/html" } }));
        screen->nextBtnPressed();
        settle();
        QCOMPARE(fixture->http.requests().size(), 1);
        QVERIFY(isUserInteractionEnabled(screen));
        // The button may have made no activity indicator at all; if it has one, it must be hidden
        // once the reply is handled.
        QVERIFY(!screen->nextBtn->activityIndicator() || screen->nextBtn->activityIndicator()->isHidden());
        AlertController *alert = presentedAlert();
        QVERIFY(alert);
        QCOMPARE(alert->message(), QStringLiteral("Something went wrong, please try again."));
    }

    void requiredFieldsStopNext()
    {
        open({ serviceWith(ServiceType::document, documentFields()) });
        // Three blanks look like content but are trimmed on Next. The field ends up empty, counts
        // as missing and stops the request.
        screen->lastNameTxt->setText(QStringLiteral("   "));
        screen->nextBtnPressed();
        settle();
        QVERIFY(fixture->http.requests().isEmpty());
        QCOMPARE(screen->lastNameTxt->text(), QString());
        QVERIFY(shown(screen->lastNameError));
        QCOMPARE(borderOf(screen->lastNameTxt), QColor(Qt::red));
        // Only the field that failed is marked; the first name is filled and has to stay without a
        // message.
        QVERIFY(!shown(screen->firstNameError));
    }

    // Each row gives the state while typing and after the edit ends. Two letters are too few for a
    // company name and three are enough; a registration number may have 60 characters but not 61.
    // Blanks in the last name pass while typing and fail only once trimming has emptied the field.
    void typingChecks_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("errorWhileTyping");
        QTest::addColumn<QString>("afterEditing");
        QTest::addColumn<bool>("errorAfterEditing");
        // clang-format off
        QTest::newRow("company name, two letters") << "companyNameTxt" << "ab" << true << "ab" << true;
        QTest::newRow("company name between spaces") << "companyNameTxt" << " abc " << false << "abc" << false;
        QTest::newRow("registration, 60") << "companyRegistNoTxt" << QString(60, u'7') << false << QString(60, u'7') << false;
        QTest::newRow("registration, 61") << "companyRegistNoTxt" << QString(61, u'7') << true << QString(61, u'7') << true;
        QTest::newRow("last name, spaces") << "lastNameTxt" << "   " << false << "" << true;
        QTest::newRow("first name") << "firstNameTxt" << "Ada" << false << "Ada" << false;
        // clang-format on
    }

    // While typing a field shows whether it will pass; ending the edit trims it.
    void typingChecks()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, typed);
        QFETCH(bool, errorWhileTyping);
        QFETCH(QString, afterEditing);
        QFETCH(bool, errorAfterEditing);
        // One form with all four fields, so every row of the data can use it whichever field it
        // names.
        open({ serviceWith(ServiceType::KYB,
            { field(InputTypeOCR::companyName), field(InputTypeOCR::companyRegistrationNumber),
                field(InputTypeOCR::firstName), field(InputTypeOCR::lastName) }) });
        auto *input = screen->findChild<TextField *>(fieldName);
        QVERIFY(input);
        // The label's object name follows the field's: "companyNameTxt" gives "companyNameError".
        // A field renamed without its label would fail the check below.
        QLabel *error = screen->findChild<QLabel *>(QString(fieldName).replace("Txt", "Error"));
        QVERIFY(error);
        input->becomeFirstResponder();
        type(input, typed);
        // The text must still be as typed, outer blanks included: trimming during the edit would
        // take away the space before a next word.
        QCOMPARE(input->text(), typed);
        QCOMPARE(shown(error), errorWhileTyping);
        // Giving up the focus ends the edit. That is the moment of trimming, after which the field
        // is judged again on the trimmed text.
        input->resignFirstResponder();
        settle();
        QCOMPARE(input->text(), afterEditing);
        QCOMPARE(shown(error), errorAfterEditing);
    }

    // The live check follows the caret too: placing it in an empty field shows the field's
    // message before anything is typed.
    void caretIntoAnEmptyFieldShowsItsError()
    {
        open({ serviceWith(ServiceType::KYB,
            { field(InputTypeOCR::companyName), field(InputTypeOCR::firstName), field(InputTypeOCR::middleName) }) });
        QVERIFY(!shown(screen->firstNameError));
        QVERIFY(!shown(screen->companyNameError));
        // Visiting the middle name first shows that entering one field does not put messages on
        // the others.
        screen->middleNameTxt->becomeFirstResponder();
        screen->middleNameTxt->resignFirstResponder();
        QVERIFY(!shown(screen->firstNameError));
        screen->firstNameTxt->becomeFirstResponder();
        QVERIFY(shown(screen->firstNameError));
        screen->firstNameTxt->resignFirstResponder();
        screen->companyNameTxt->becomeFirstResponder();
        QVERIFY(shown(screen->companyNameError));
        // Four letters pass the company name's minimum of three, so the message goes away during
        // typing, without leaving the field.
        type(screen->companyNameTxt, QStringLiteral("Acme"));
        QVERIFY(!shown(screen->companyNameError));
        // Moving the caret into two letters of a company name shows the message again.
        screen->companyNameTxt->setText(QStringLiteral("Ac"));
        QVERIFY(shown(screen->companyNameError));
        screen->companyNameTxt->resignFirstResponder();
    }

    void clearingAFirstNameShowsItsError()
    {
        open({ serviceWith(ServiceType::document, documentFields()) });
        // Replaces the whole text with nothing, as selecting all and deleting would.
        screen->firstNameTxt->replaceAsUser({ 0, int(screen->firstNameTxt->text().size()) }, QString());
        QVERIFY(shown(screen->firstNameError));
        // A single letter is enough for a first name, unlike a company name, so the message
        // disappears.
        type(screen->firstNameTxt, QStringLiteral("A"));
        QVERIFY(!shown(screen->firstNameError));
        // Letters outside the name set are refused.
        type(screen->firstNameTxt, QStringLiteral("-Luc"));
        // The whole insertion is turned down because of the hyphen. Its letters are not kept
        // either, else the field would read "ALuc".
        QCOMPARE(screen->firstNameTxt->text(), QStringLiteral("A"));
    }

    // Typing a space at the end of the address keeps it; Next trims.
    void addressKeepsWhatIsTyped()
    {
        open({ serviceWith(ServiceType::address, { field(InputTypeOCR::address, "") }) });
        // A text edit and not one of the kit's text fields, so type() does not fit and the test
        // sends real key events.
        QTextEdit *address = screen->addressTxt;
        address->setFocus();
        address->moveCursor(QTextCursor::End);
        QTest::keyClicks(address, QStringLiteral("12 Main"));
        QTest::keyClick(address, Qt::Key_Space);
        QCOMPARE(screen->addressText(), QStringLiteral("12 Main "));
        QTest::keyClicks(address, QStringLiteral("St "));
        QCOMPARE(screen->addressText(), QStringLiteral("12 Main St "));
        QVERIFY(!shown(screen->addressError));
        fixture->http.enqueue(formReply(R"({"error": false})"));
        screen->nextBtnPressed();
        settle();
        // Next trims the text on screen as well as the text sent: "12 Main St " loses its last
        // blank in both.
        QCOMPARE(screen->addressText(), QStringLiteral("12 Main St"));
        QCOMPARE(bodyOf(fixture->http.lastRequest()).value("address").toMap().value("full_address").toString(),
            QStringLiteral("12 Main St"));
    }

    void datePickers()
    {
        open({ serviceWith(ServiceType::document,
            { field(InputTypeOCR::dod), field(InputTypeOCR::issueData, "2020-05-01"),
                field(InputTypeOCR::expiryDate) }) });
        QVERIFY(screen->dobDatePicker);
        // An empty date of birth opens on 1990-01-01; a filled issue date on itself.
        QCOMPARE(screen->dobDatePicker->datePicker()->date(), QDate(1990, 1, 1));
        QCOMPARE(screen->issueDatePicker->datePicker()->date(), QDate(2020, 5, 1));
        // Today comes from the kit's clock and not from the system's, so the test and the form
        // agree on the day even under virtual time.
        const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::nowMs()).date();
        QCOMPARE(screen->expiryDatePicker->datePicker()->date(), QDate(today.year() + 1, 1, 1));
        pickDate(screen->dobDatePicker, today.addDays(1));
        // A day in the future is marked as wrong but still entered: the field shows what was
        // picked together with the reason it will not pass.
        QVERIFY(shown(screen->dobDateError));
        QCOMPARE(screen->dobDateError->text(), QStringLiteral("Not in the future"));
        QCOMPARE(screen->dobTxt->value(), OCRFormRules::wireDateText(today.addDays(1)));
        // Compared with the issue date 2020-05-01 from the service: 2019-01-01 lies before it and
        // gets the message. 2030-01-01 lies after it and clears the message again.
        pickDate(screen->expiryDatePicker, QDate(2019, 1, 1));
        QVERIFY(shown(screen->expiryDateError));
        QCOMPARE(screen->expiryDateError->text(), QStringLiteral("Expiry before issue"));
        pickDate(screen->expiryDatePicker, QDate(2030, 1, 1));
        QVERIFY(!shown(screen->expiryDateError));
    }

    // Each row looks for the one part that proves the locale: the year in Arabic digits, or the
    // name of the month in Thai or English.
    void shownDatesFollowTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shownPart");
        // clang-format off
        QTest::newRow("Arabic") << "ar_EG" << u"١٩٩٥"_qs;
        QTest::newRow("Thai") << "th_TH" << u"มีนาคม"_qs;
        QTest::newRow("English") << "en_GB" << "March";
        // clang-format on
    }

    void shownDatesFollowTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, shownPart);
        open({ serviceWith(ServiceType::document, { field(InputTypeOCR::dod) }) });
        // Changed only after the form is open, so it is the formatting at the moment of picking
        // that has to follow the locale.
        QLocale::setDefault(QLocale(locale));
        pickDate(screen->dobDatePicker, QDate(1995, 3, 7));
        QVERIFY2(screen->dobTxt->text().contains(shownPart), qPrintable(screen->dobTxt->text()));
        fixture->http.enqueue(formReply(R"({"error": false})"));
        screen->nextBtnPressed();
        settle();
        // Whatever the digits or month names on screen, the request has to carry 1995-03-07 in
        // plain digits.
        QCOMPARE(bodyOf(fixture->http.lastRequest()).value("document").toMap().value("dob").toString(),
            QStringLiteral("1995-03-07"));
    }

    // The dates read in the language in use, the wire keeps ISO dates with ASCII digits.
    void shownDatesFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("English") << "en" << "Tuesday, 2 January 1990";
        QTest::newRow("Arabic") << "ar" << u"الثلاثاء، ٢ يناير ١٩٩٠"_qs;
        // clang-format on
    }

    void shownDatesFollowTheLanguage()
    {
        QFETCH(QString, language);
        // This local hides the helper function shown() inside the test, so the helper cannot be
        // called in it.
        QFETCH(QString, shown);
        auto selected = std::make_shared<LanguageModel>();
        selected->isoCode = language;
        // The language is chosen before the form opens, because the date received from the service
        // is formatted when the form fills its rows.
        selectedLanguage = selected;
        open({ serviceWith(ServiceType::document, { field(InputTypeOCR::dod, "1990-01-02") }) });
        QCOMPARE(screen->dobTxt->text(), shown);
        // Only the language is compared, not the country, as the test names none.
        QCOMPARE(screen->dobDatePicker->datePicker()->locale().language(), QLocale(language).language());
        fixture->http.enqueue(formReply(R"({"error": false})"));
        screen->nextBtnPressed();
        settle();
        // The date was not touched by the person, so this shows that displaying it in words does
        // not change the value behind it.
        QCOMPARE(bodyOf(fixture->http.lastRequest()).value("document").toMap().value("dob").toString(),
            QStringLiteral("1990-01-02"));
    }

    // With the host's Arabic translation the form shows N/A and the genders in Arabic and still
    // sends what the service reads: N/A as empty, the gender's letter.
    void notApplicableAndGendersInTheHostsLanguage()
    {
        // Made before the form opens, so its texts are built in Arabic, and kept in a local so
        // that the translation lasts for the whole test.
        Testing::KitTranslation arabic(QStringLiteral("ar"));
        QVERIFY(arabic.isInstalled());
        allowNAOCRInputs = true;
        open({ serviceWith(ServiceType::document, documentFields()) });
        toggle(OCRDataInputViewController::firstNameTag, true);
        toggle(OCRDataInputViewController::dobTag, true);
        // The switch's caption is short enough for the switch.
        QLabel *caption = screen->naSwitch(OCRDataInputViewController::firstNameTag)->NALabel;
        QCOMPARE(caption->text(), u"غ/م"_qs);
        // The width the text asks for must not exceed the width the label has, or the caption
        // would be cut off.
        QVERIFY2(caption->sizeHint().width() <= caption->width(), qPrintable(QString::number(caption->width())));
        QCOMPARE(screen->firstNameTxt->text(), u"لا ينطبق"_qs);
        QCOMPARE(screen->dobTxt->text(), u"لا ينطبق"_qs);
        // Behind the translated text the value stays the fixed "N/A". The form can thus recognise
        // it in any language and send it as empty.
        QCOMPARE(screen->dobTxt->value(), QStringLiteral("N/A"));
        QCOMPARE(screen->genderTxt->text(), u"أنثى"_qs); // the service's "F"
        // The choice goes by position and not by text: 0 is male, and elsewhere 2 is sent as "O".
        // The wire letter therefore does not depend on the translation.
        screen->chooseGender(0);
        QCOMPARE(screen->genderTxt->text(), u"ذكر"_qs);
        fixture->http.enqueue(formReply(R"({"error": false})"));
        screen->nextBtnPressed();
        settle();
        const QVariantMap document = bodyOf(fixture->http.lastRequest()).value("document").toMap();
        QCOMPARE(document.value("name").toMap().value("first_name").toString(), QString());
        QCOMPARE(document.value("dob").toString(), QString());
        QCOMPARE(document.value("gender").toString(), QStringLiteral("M"));
    }

    // The same switch that allows N/A also decides how a card number is laid out, so both layouts
    // are covered by one flag.
    void card_data()
    {
        QTest::addColumn<bool>("allowNA");
        // clang-format off
        QTest::newRow("three inputs") << false;
        QTest::newRow("one masked input") << true;
        // clang-format on
    }

    void card()
    {
        QFETCH(bool, allowNA);
        allowNAOCRInputs = allowNA;
        // The last argument opens the form as a card's. The number has 16 digits: the form shows
        // the first 4 and the last 2 and masks the 10 between them.
        open({ serviceWith(ServiceType::document,
                 { field(InputTypeOCR::docNumber, "4111222233334444"), field(InputTypeOCR::expiryDate) }) },
            true);
        // Exactly one of the two number views is on screen: the three inputs without N/A, the
        // single field with it.
        QCOMPARE(shown(screen->creditCardNumberView), !allowNA);
        QCOMPARE(shown(screen->nonCreditedView), allowNA);
        if (allowNA) {
            QCOMPARE(screen->idNumberTxt->text(), QStringLiteral("4111**********44"));
        } else {
            QCOMPARE(screen->firstFourTextField->text(), QStringLiteral("4111"));
            QCOMPARE(screen->asteriskTextField->text(), QStringLiteral("**********"));
            QCOMPARE(screen->lastTwoTextField->text(), QStringLiteral("44"));
            // One digit out of two is not enough. The message appears and only the box that is
            // short turns red, so the person sees which part to complete.
            screen->lastTwoTextField->clear();
            type(screen->lastTwoTextField, QStringLiteral("4"));
            screen->nextBtnPressed();
            QVERIFY(shown(screen->idNumberErrorCredit));
            QCOMPARE(borderOf(screen->lastTwoTextField), QColor(Qt::red));
            QVERIFY(borderOf(screen->firstFourTextField) != QColor(Qt::red));
            // The box holds two digits. After the "4" already there only the first digit of "45"
            // fits, which gives "44", and the "5" is left out.
            type(screen->lastTwoTextField, QStringLiteral("45"));
            QCOMPARE(screen->lastTwoTextField->text(), QStringLiteral("44"));
        }
        // The expiry is a month and a year.
        QVERIFY(!screen->expiryDatePicker);
        QVERIFY(screen->monthYearPicker);
        // Rows count from 0, so row 2 of the first column is March, and row 31 of the second is
        // 2031. Together they give the value 2031-03, a month without a day.
        screen->monthYearPicker->userSelectRow(2, 0);
        screen->monthYearPicker->userSelectRow(31, 1);
        QCOMPARE(screen->expiryDateTxt->value(), QStringLiteral("2031-03"));
    }

    // A card's number is titled as one, whichever way it is typed.
    void numberTitle_data()
    {
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("allowNA");
        QTest::addColumn<QString>("title");
        QTest::newRow("document") << false << false << "Document number";
        QTest::newRow("card, three inputs") << true << false << "Card number";
        QTest::newRow("card, one input") << true << true << "Card number";
    }

    void numberTitle()
    {
        QFETCH(bool, card);
        QFETCH(bool, allowNA);
        QFETCH(QString, title);
        allowNAOCRInputs = allowNA;
        // Added to the list from init(), which has neither title; without them the labels would
        // have no phrase to show.
        PhraseManager::shared().phrasesArray.push_back({ "84", "Document number" });
        PhraseManager::shared().phrasesArray.push_back({ "3505", "Card number" });
        open({ serviceWith(ServiceType::document, { field(InputTypeOCR::docNumber, "4111222233334444") }) }, card);
        auto *label = screen->findChild<QLabel *>(QStringLiteral("idNumberTitle"));
        QVERIFY(label);
        QCOMPARE(label->text(), title);
        // The placeholder is checked even in the layout with three inputs, where this field is not
        // the one on screen.
        QCOMPARE(screen->idNumberTxt->placeholderText(), title);
    }

    void genderAndNationality()
    {
        RoutingFixture::allowCountries({ "gb", "fr" });
        // Links the first allowed country to phrase 900, which init() sets to "Britain"; the name
        // on the form has to come from there.
        allowedCountries[0].phraseID = QStringLiteral("900");
        // Neither value can be taken over: "m" is not the capital letter used for a gender, and
        // "zz" is not among the allowed countries. Both fields have to start empty and not show a
        // code.
        open({ serviceWith(
            ServiceType::document, { field(InputTypeOCR::gender, "m"), field(InputTypeOCR::nationality, "zz") }) });
        QCOMPARE(screen->genderTxt->text(), QString());
        QCOMPARE(screen->nationalityTxt->text(), QString());
        screen->chooseGender(2);
        QCOMPARE(screen->genderTxt->text(), QStringLiteral("Others"));
        CountryModel britain = allowedCountries[0];
        // Handed to the view model directly, in place of going through the country list, so only
        // the form's reaction to a choice is tested.
        screen->viewModel().countrySelected(britain);
        settle();
        QCOMPARE(screen->nationalityTxt->text(), QStringLiteral("Britain"));
        fixture->http.enqueue(formReply(R"({"error": false})"));
        screen->nextBtnPressed();
        settle();
        const QVariantMap document = bodyOf(fixture->http.lastRequest()).value("document").toMap();
        // The words on screen turn back into codes: "Others" is sent as "O" and "Britain" as "gb".
        QCOMPARE(document.value("gender").toString(), QStringLiteral("O"));
        QCOMPARE(document.value("nationality").toString(), QStringLiteral("gb"));
    }

    // Screen readers use different actions for a list of this kind, so each of the two fields is
    // tried with both the menu action and the press.
    void screenReaderOpensTheChoiceLists_data()
    {
        QTest::addColumn<bool>("gender"); // else the nationality
        QTest::addColumn<QString>("action");
        QTest::newRow("gender, show menu") << true << QAccessibleActionInterface::showMenuAction();
        QTest::newRow("gender, press") << true << QAccessibleActionInterface::pressAction();
        QTest::newRow("nationality, show menu") << false << QAccessibleActionInterface::showMenuAction();
        QTest::newRow("nationality, press") << false << QAccessibleActionInterface::pressAction();
    }

    // A read-only choice field opens its list from a screen reader's action as from a click.
    void screenReaderOpensTheChoiceLists()
    {
        QFETCH(bool, gender);
        QFETCH(QString, action);
        RoutingFixture::allowCountries({ "gb", "fr" });
        open({ serviceWith(
            ServiceType::document, { field(InputTypeOCR::gender, "m"), field(InputTypeOCR::nationality, "gb") }) });
        QAccessibleInterface *combo
            = QAccessible::queryAccessibleInterface(gender ? screen->genderTxt : screen->nationalityTxt);
        QVERIFY(combo && combo->actionInterface());
        // The action has to be offered by name as well as work, since a screen reader asks for the
        // names first.
        QVERIFY(combo->actionInterface()->actionNames().contains(action));
        // The two lists open differently: the gender as a drop-down on the form, the nationality
        // as a scene of its own, which the fixture's builders record.
        const auto opened = [&] {
            return gender ? screen->genderDropdown && screen->genderDropdown->isShown()
                          : fixture->builders.scenes().contains(QStringLiteral("SelectCountry"));
        };
        // Checked before the action too, so a list that was already open cannot pass for the
        // action's work.
        QVERIFY(!opened());
        combo->actionInterface()->doAction(action);
        settle(0.5);
        QVERIFY(opened());
    }

    // Background check, AML and KYB follow on this same screen, each with its own rows and
    // heading.
    void consecutiveChecksOnTheSameScreen()
    {
        ServiceModelPtr kyb = serviceWith(ServiceType::KYB,
            { field(InputTypeOCR::companyName, "Acme Ltd"), field(InputTypeOCR::companyRegistrationNumber, "12345") });
        kyb->rawDataObject = QVariantMap { { "kyb_country", "gb" } };
        kybCountryCode = QStringLiteral("gb");
        open({ serviceWith(
                   ServiceType::backGroundCheck, { field(InputTypeOCR::firstName, "Ada"), field(InputTypeOCR::dod) }),
            serviceWith(ServiceType::amlForBusiness, { field(InputTypeOCR::businessName, "Acme") }), kyb });
        // Remembers the form itself, so the later comparisons can tell a form that was filled anew
        // from a second one pushed on top.
        QPointer<OCRDataInputViewController> first = screen;
        QCOMPARE(screen->headingLabel->text(), QStringLiteral("Background check"));
        QVERIFY(shown(screen->firstNameView));
        // For this check the switch is not even made, while for a document it exists and is only
        // hidden.
        QVERIFY(!screen->naSwitch(OCRDataInputViewController::firstNameTag));

        // The date of birth may stay empty for a background check.
        fixture->http.enqueue(formReply(R"({"error": false})"));
        screen->nextBtnPressed();
        // The longer wait lets the form take over the next service's rows and heading before they
        // are read.
        settle(2.0);
        QCOMPARE(bodyOf(fixture->http.lastRequest()).value("background_checks").toMap().value("dob"), QVariant(""));
        QCOMPARE(fixture->navigation->topViewController(), first.data());
        QCOMPARE(screen->headingLabel->text(), QStringLiteral("AML check"));
        // Rows of the finished check have to go when those of the next appear, or the person would
        // be asked for a name again.
        QVERIFY(!shown(screen->firstNameView));
        QVERIFY(shown(screen->businessNameView));
        QCOMPARE(screen->businessNameTxt->text(), QStringLiteral("Acme"));

        fixture->http.enqueue(formReply(R"({"error": false})"));
        screen->nextBtnPressed();
        settle(2.0);
        QCOMPARE(bodyOf(fixture->http.lastRequest()).value("aml_for_businesses").toMap().value("business_name"),
            QVariant("Acme"));
        QCOMPARE(fixture->navigation->topViewController(), first.data());
        QCOMPARE(screen->headingLabel->text(), QStringLiteral("Company check"));
        QVERIFY(!shown(screen->businessNameView));
        QVERIFY(shown(screen->companyNameView));

        fixture->http.enqueue(formReply(R"({"error": false})"));
        screen->nextBtnPressed();
        settle(0.5);
        const QVariantMap company = bodyOf(fixture->http.lastRequest()).value("kyb").toMap();
        QCOMPARE(company.value("company_name").toString(), QStringLiteral("Acme Ltd"));
        QCOMPARE(company.value("country").toString(), QStringLiteral("gb"));
        // The result is the only scene built during all three checks, so none of the steps between
        // them made a new form.
        QCOMPARE(fixture->builders.scenes(), QStringList { "Result" });
    }

    // Back returns to the KYB country choice when it lies two below the form; else it asks
    // whether to cancel.
    void backToTheKYBCountryChoice()
    {
        auto *choice = new ViewController;
        // A plain controller stands in for the country choice; it is the object name that lets the
        // form find it on the stack.
        choice->setObjectName(QStringLiteral("KYBCountryViewController"));
        fixture->navigation->pushViewController(choice, false);
        // The filler between them puts the choice two below the form, the place where it is looked
        // for.
        fixture->navigation->pushViewController(new ViewController, false);
        open({ serviceWith(ServiceType::KYB, { field(InputTypeOCR::companyName, "Acme Ltd") }) });
        screen->frame()->backAction();
        settle(1.0);
        QVERIFY(!presentedAlert());
        // Going back has to leave the form at once, with no question asked.
        QVERIFY(fixture->navigation->topViewController() != screen.data());

        // Takes the country choice off the stack, so the second form is opened without one below
        // it.
        fixture->navigation->popToRootViewController(false);
        settle();
        open({ serviceWith(ServiceType::KYB, { field(InputTypeOCR::companyName, "Acme Ltd") }) });
        screen->frame()->backAction();
        settle();
        QVERIFY(presentedAlert());
        // The alert only asks: the form has to stay on top until the person has answered.
        QCOMPARE(fixture->navigation->topViewController(), screen.data());
    }

    // The step header's help lays the feedback card over the form, which stays underneath.
    void helpOpensTheFeedback()
    {
        open({ serviceWith(ServiceType::document, documentFields()) });
        QVERIFY(screen->frame()->stepper());
        screen->frame()->stepper()->helpButton->click();
        settle(0.5);
        // The card is presented by the navigation and not pushed, so the form stays the top
        // controller and keeps its place in the flow.
        QVERIFY(qobject_cast<UserFeedBackViewController *>(fixture->navigation->presentedViewController()));
        QCOMPARE(fixture->navigation->topViewController(), screen.data());
    }

    // The internet alert still reaches the screen after it was covered and shown again.
    void internetAlertAfterReappearing()
    {
        open({ serviceWith(ServiceType::document, documentFields()) });
        auto *cover = new ViewController;
        // Covering the form makes it disappear, and taking the cover away makes it appear again.
        // Listening that ended with the first and did not resume with the second would lose the
        // alert.
        fixture->navigation->pushViewController(cover, false);
        settle();
        fixture->navigation->popViewController(false);
        settle();
        // Posted only after the form is back on top, so the alert cannot stem from before it was
        // covered.
        NotificationCenter::defaultCenter().post(QLatin1String(InternetNotConnectedNotification));
        settle();
        QVERIFY(screen->frame()->internetAlert());
    }
};

// The form is made of widgets, which need the full QApplication that this macro creates.
QTEST_MAIN(OCRDataInputScreenTest)
#include "tst_ocrdatainputscreen.moc"
