/*
 * Drives the phone and e-mail input screen inside a window through typed text, a clipboard paste
 * and taps, with queued HTTP replies instead of a server. A test first sets the global state it
 * needs, such as language, colours or countries, and then calls open, which makes the service
 * current, builds the screen and pushes it onto the navigation. That order lets the screen be
 * built with the state under test. Sheets and pickers are then reached as the navigation's
 * presented controller, after settle has let pending work run.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/StackView.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/contact/MFAHelpViewController.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputBuilder.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewController.h"
#include "NimbraPro/scenes/selection/SelectCountryWithCodeViewController.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ViewHelpers.h"
#include "support/KitScreenTest.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QTransform>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// Gives the names in the stack's own order, hidden views included, whatever their place on screen.
QStringList arrangedNames(const StackView *stack)
{
    QStringList names;
    for (const QWidget *view : stack->arrangedSubviews())
        names << view->objectName();
    return names;
}

// The shown views of the stack as they lie on screen, from the left.
QStringList namesFromTheLeft(const StackView *stack)
{
    QList<const QWidget *> views;
    for (const QWidget *view : stack->arrangedSubviews()) {
        // A hidden view takes no place in the layout, so its x would say nothing about the order.
        if (!view->isHidden())
            views << view;
    }
    // Sorting by x gives the order as seen, which differs from the arranged order if the layout is
    // mirrored.
    std::sort(views.begin(), views.end(), [](const QWidget *a, const QWidget *b) { return a->x() < b->x(); });
    QStringList names;
    for (const QWidget *view : views)
        names << view->objectName();
    return names;
}

} // namespace

// The input screen: live check, blanks, length limit, submission and its failure.
class PhoneEmailInputScreenTest : public KitScreenTest
{
    Q_OBJECT

private:
    // QPointer turns null when the screen is destroyed, so no dangling pointer is left from one
    // test to the next.
    QPointer<PhoneEmailInputViewController> screen;

    // Opens the screen in a new window for a single service with a code length of 4. The same
    // model goes into allServices and currentService, and both are set before the builder runs,
    // because the look of the screen depends on the type of the current service.
    void open(ServiceType type)
    {
        auto service = std::make_shared<ServiceModel>();
        service->service = type;
        service->key = serviceKey(type);
        service->length = 4;
        ServicesConfiguration::shared().allServices = { service };
        ServicesConfiguration::shared().currentService = service;
        window = std::make_unique<KitWindow>();
        // The cast is not checked at run time; it rests on this builder making exactly this class.
        screen = static_cast<PhoneEmailInputViewController *>(PhoneEmailInputBuilder::build(window->navigation()));
        window->navigation()->pushViewController(screen, false);
        settle();
        QVERIFY(screen);
    }

    // Adds text at the end of the field as user input: the range starts at the current length and
    // replaces 0 characters. Blanks are removed and the length limit applies on this way in.
    void typeText(const QString &text)
    {
        TextField *field = screen->inputField();
        field->replaceAsUser({ int(field->text().size()), 0 }, text);
    }

private slots:
    // Pakistan with 92 is both the only entry in the dial code table and the selected country, so
    // the phone field starts at +92 unless a test changes one of them.
    void init()
    {
        setUpKit();
        // The empty function swallows log records instead of sending them on.
        RequestLog::shared().setTransport([](const QJsonObject &) {});
        encryptedId = QStringLiteral("enc-1");
        removeConsentScreenEnabled = true;
        CountryCodeModel pakistan;
        pakistan.iso = QStringLiteral("PK");
        pakistan.phonecode = 92;
        dialCodeCountries = { pakistan };
        CountryModel selected;
        selected.isoCode = QStringLiteral("PK");
        selectedCountry = selected;
    }

    void cleanup() { tearDownKit(); }

    // Takes one field through typing, pasting and a failed send. Five digits leave the button
    // disabled and the sixth enables it.
    void phoneEntry()
    {
        open(ServiceType::phone);
        QVERIFY(!screen->countryCodeView()->isHidden());
        QCOMPARE(screen->countryCodeLabel()->text(), QStringLiteral("+92"));
        typeText(QStringLiteral("30012"));
        QVERIFY(!screen->continueButton()->isEnabled());
        typeText(QStringLiteral("3"));
        QVERIFY(screen->continueButton()->isEnabled());
        // A paste with blanks arrives as its digits; a paste over the limit is refused whole.
        typeText(QStringLiteral(" 45 67"));
        QCOMPARE(screen->inputField()->text(), QStringLiteral("3001234567"));
        screen->inputField()->setText(QString());
        // Twelve characters with two blanks: ten digits remain, and the cursor must end behind the
        // last of them at 10, not at 12.
        QGuiApplication::clipboard()->setText(QStringLiteral("7400 123 456"));
        screen->inputField()->setFocus();
        // The key press goes through the field's own paste handling, which typeText does not use.
        QTest::keyClick(screen->inputField(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(screen->inputField()->text(), QStringLiteral("7400123456"));
        QCOMPARE(screen->inputField()->cursorPosition(), 10);
        QVERIFY(screen->continueButton()->isEnabled());
        screen->inputField()->setText(QStringLiteral("3001234567"));
        QCOMPARE(screen->inputField()->text(), QStringLiteral("3001234567"));
        // Ten digits are there already, so 70 more would make 80. The field keeps its ten and does
        // not fill up with part of the new text.
        typeText(QString(70, QLatin1Char('1')));
        QCOMPARE(screen->inputField()->text(), QStringLiteral("3001234567"));
        // The status is 200 but the body says error, which has to count as a failed send:
        // wrongView appears and the screen can be used again.
        http.enqueue(HttpResponse::reply(200, R"({"error": true})", { { "Content-Type", "application/json" } }));
        screen->sendCode();
        // The dial code goes in front of the field text, so +92 and 3001234567 give +923001234567.
        // The request body must carry the same value.
        QCOMPARE(screen->inputString(), QStringLiteral("+923001234567"));
        settle();
        QVERIFY(!screen->wrongView()->isHidden());
        QVERIFY(screen->isEnabled());
        const QVariantMap body = QJsonDocument::fromJson(http.lastRequest().body).object().toVariantMap();
        QCOMPARE(body.value("phone").toMap().value("phone_number").toString(), QStringLiteral("+923001234567"));
    }

    void emailEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("two letters") << "jane@example.io" << true;
        QTest::newRow("one letter") << "jane@example.i" << false;
        QTest::newRow("no dot") << "jane@example" << false;
        QTest::newRow("blanks removed") << "ja ne@exam ple.io" << true;
    }

    void emailEntry()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        open(ServiceType::emailVerify);
        QVERIFY(screen->countryCodeView()->isHidden());
        typeText(text);
        QCOMPARE(screen->inputField()->text(), QString(text).remove(QLatin1Char(' ')));
        QCOMPARE(screen->continueButton()->isEnabled(), enabled);
    }

    // A screen reader reads what the controls show, not the kit's identifiers.
    void controlsReadAsTheyShow()
    {
        open(ServiceType::phone);
        screen->show();
        settle();
        // A widget may have no accessible interface; an empty name or NoRole then takes its place,
        // so the null pointer is not followed.
        auto nameOf = [](QWidget *widget) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
            return face ? face->text(QAccessible::Name) : QString();
        };
        auto roleOf = [](QWidget *widget) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
            return face ? face->role() : QAccessible::NoRole;
        };
        QCOMPARE(nameOf(screen->continueButton()), screen->continueButton()->text());
        QCOMPARE(roleOf(screen->countryCodeView()), QAccessible::ComboBox);
        QVERIFY(nameOf(screen->countryCodeView()).contains(QStringLiteral("+92")));
        QVERIFY(nameOf(screen) != QStringLiteral("phoneemailmainView"));
        // The identifier is still kept, but apart from the name that a screen reader gets.
        QCOMPARE(accessibilityIdentifier(screen), QStringLiteral("phoneemailmainView"));
    }

    // 128 characters fit exactly and the 129th is refused. The limit looks at length alone, as the
    // text here is not an address.
    void emailLimit()
    {
        open(ServiceType::emailVerify);
        typeText(QString(128, QLatin1Char('a')));
        QCOMPARE(screen->inputField()->text().size(), 128);
        typeText(QStringLiteral("b"));
        QCOMPARE(screen->inputField()->text().size(), 128);
    }

    // Opened from the input screen, the sheet takes its form for the time before a code was sent:
    // the third option is shown and the sub-header is hidden.
    void hintOpensSheetBeforeCode()
    {
        open(ServiceType::phone);
        screen->buttonHintAction();
        settle();
        auto *sheet = qobject_cast<MFAHelpViewController *>(window->navigation()->presentedViewController());
        QVERIFY(sheet);
        QVERIFY(!sheet->postSendCode());
        QVERIFY(!sheet->optionView(3)->isHidden());
        QVERIFY(sheet->subHeaderLabel()->isHidden());
    }

    void helpSheetIconsFollowTheDirection_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<bool>("turned");
        QTest::newRow("left to right") << "left" << false;
        QTest::newRow("right to left") << "right" << true;
    }

    void helpSheetIconsFollowTheDirection()
    {
        QFETCH(QString, direction);
        QFETCH(bool, turned);
        // Loads the images before open, since the expected icon below is worked out from
        // retryReasonArrowImage.
        AppAssetsConfiguration::loadDefaultImages();
        themeColor = QColor(0x00, 0x80, 0x40);
        auto language = std::make_shared<LanguageModel>();
        language->float_ = direction;
        selectedLanguage = language;
        open(ServiceType::emailVerify);
        screen->buttonHintAction();
        settle();
        auto *sheet = qobject_cast<MFAHelpViewController *>(window->navigation()->presentedViewController());
        QVERIFY(sheet);
        // A missing arrow becomes a null image, so the next check fails clearly instead of an
        // empty optional being read.
        const QImage arrow = retryReasonArrowImage.value_or(QImage());
        QVERIFY(!arrow.isNull());
        // The arrow is not symmetric, so a half turn shows.
        QVERIFY(arrow != arrow.transformed(QTransform().rotate(180)));
        const QImage expected = turned ? arrow.transformed(QTransform().rotate(180)) : arrow;
        // Option rows are counted from 1, and all three show the same arrow.
        for (int row = 1; row <= 3; ++row)
            QCOMPARE(sheet->optionIcon(row)->image(), expected);
        // The cross is a template image, so it is drawn in the theme colour.
        QVERIFY(sheet->crossImage()->isTemplate());
        QCOMPARE(sheet->crossImage()->tintColor(), *themeColor);
    }

    // With an icon colour set, the service, hint and down-arrow icons become tinted templates;
    // without one they stay plain images.
    void iconsFollowTheService_data()
    {
        QTest::addColumn<ServiceType>("type");
        QTest::addColumn<bool>("tinted");
        // clang-format off
        QTest::newRow("phone, icon colour")  << ServiceType::phone       << true;
        QTest::newRow("phone, none")         << ServiceType::phone       << false;
        QTest::newRow("e-mail, icon colour") << ServiceType::emailVerify << true;
        QTest::newRow("e-mail, none")        << ServiceType::emailVerify << false;
        // clang-format on
    }

    void iconsFollowTheService()
    {
        QFETCH(ServiceType, type);
        QFETCH(bool, tinted);
        AppAssetsConfiguration::loadDefaultImages();
        const QColor icon(0x12, 0x34, 0x56);
        // Tinting is switched off by an unset optional, not by some default colour.
        iconColor = tinted ? std::optional<QColor>(icon) : std::nullopt;
        // Differs from the icon colour, so a tint taken from the wrong setting shows up in the
        // comparison.
        themeColor = QColor(0xaa, 0x00, 0x00);
        open(type);
        const bool phone = type == ServiceType::phone;
        const QImage expected = (phone ? phoneServiceIconImage : emailServiceIconImage).value_or(QImage());
        QVERIFY(!expected.isNull());
        QCOMPARE(screen->serviceIcon()->image(), expected);
        QCOMPARE(screen->serviceIcon()->isTemplate(), tinted);
        if (tinted)
            QCOMPARE(screen->serviceIcon()->tintColor(), icon);
        QCOMPARE(screen->hintIcon()->isTemplate(), tinted);
        // The separator stands between country box and number, so it is there for phone only; the
        // mail icon view is there for e-mail only.
        QCOMPARE(screen->separatorView()->isHidden(), !phone);
        QCOMPARE(screen->emailIconTopView()->isHidden(), phone);
        QVERIFY(findSubview(screen, PoweredByNimbraProView::footerTag));
        if (!phone) {
            // The field's mail icon takes the theme colour when no icon colour is set.
            QVERIFY(screen->emailIcon()->isTemplate());
            QCOMPARE(screen->emailIcon()->tintColor(), tinted ? icon : *themeColor);
        } else {
            QCOMPARE(screen->downArrowIcon()->isTemplate(), tinted);
        }
    }

    // The columns hold the arranged order of three stacks: the whole row, the country box and the
    // e-mail part. Each list in the second row is the exact reverse of the one in the first.
    void rightToLeftReversesTheRow_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QStringList>("code");
        QTest::addColumn<QStringList>("email");
        // clang-format off
        QTest::newRow("left")  << "left"
            << QStringList { "countryCodeView", "separatorView", "emailStackView" }
            << QStringList { "countryFlag", "countryCode", "downArrowIcon" }
            << QStringList { "emailIconTopView", "textFieldView" };
        QTest::newRow("right") << "right"
            << QStringList { "emailStackView", "separatorView", "countryCodeView" }
            << QStringList { "downArrowIcon", "countryCode", "countryFlag" }
            << QStringList { "textFieldView", "emailIconTopView" };
        // clang-format on
    }

    void rightToLeftReversesTheRow()
    {
        QFETCH(QString, direction);
        QFETCH(QStringList, row);
        QFETCH(QStringList, code);
        QFETCH(QStringList, email);
        auto language = std::make_shared<LanguageModel>();
        language->float_ = direction;
        selectedLanguage = language;
        // Phone shows the country box, so two stacks have an order to see on screen. The e-mail
        // stack can still be compared by name, as arrangedNames does not skip hidden views.
        open(ServiceType::phone);
        QCOMPARE(arrangedNames(screen->fieldStackView()), row);
        QCOMPARE(arrangedNames(screen->countryCodeStackView()), code);
        QCOMPARE(arrangedNames(screen->emailStackView()), email);
        // On screen the reversed order reads from the left as arranged: it is not turned round
        // a second time by the right-to-left direction.
        QVERIFY(waitUntil([&] { return screen->fieldStackView()->isVisible(); }));
        // Carries out any pending layout now, so that the x positions read below are final.
        screen->fieldStackView()->layout()->activate();
        screen->countryCodeStackView()->layout()->activate();
        // The e-mail stack is left out: for phone its mail icon view is hidden, which leaves no
        // pair of views whose order could be seen.
        for (const StackView *stack : { screen->fieldStackView(), screen->countryCodeStackView() }) {
            QStringList shown;
            for (const QString &name : arrangedNames(stack)) {
                if (!stack->findChild<QWidget *>(name)->isHidden())
                    shown << name;
            }
            // With fewer than two shown views any order would pass.
            QVERIFY(shown.size() >= 2);
            QCOMPARE(namesFromTheLeft(stack), shown);
        }
    }

    void countryBoxOpensThePicker_data()
    {
        QTest::addColumn<bool>("countryKnown");
        QTest::newRow("current country") << true;
        QTest::newRow("no current country") << false;
    }

    // The picker opens on the current country, listed first; without one it still opens, on
    // the list as it is. The choice comes back to the input.
    void countryBoxOpensThePicker()
    {
        QFETCH(bool, countryKnown);
        CountryCodeModel germany;
        germany.iso = QStringLiteral("DE");
        germany.nicename = QStringLiteral("Germany");
        germany.phonecode = 49;
        CountryCodeModel pakistan = dialCodeCountries.front();
        pakistan.nicename = QStringLiteral("Pakistan");
        // Germany comes first in the table, so finding Pakistan in row 0 later proves that the
        // current country was moved up.
        dialCodeCountries = { germany, pakistan };
        // With neither a selected country nor allowed ones there is no current country, although
        // the dial code table still has both entries.
        if (!countryKnown) {
            selectedCountry.reset();
            allowedCountries.clear();
        }
        open(ServiceType::phone);
        QCOMPARE(screen->viewModel().getCurrentCountry().has_value(), countryKnown);
        const QList<TapGestureRecognizer *> taps = screen->countryCodeView()->findChildren<TapGestureRecognizer *>();
        // A single recognizer means that firing the first one is the tap on the country box.
        QCOMPARE(taps.size(), 1);
        taps.first()->fire();
        settle();
        auto *picker
            = qobject_cast<SelectCountryWithCodeViewController *>(window->navigation()->presentedViewController());
        QVERIFY(picker);
        QVERIFY(!picker->viewModel->isForNationality());
        const CountryCodeModel *first = picker->viewModel->countries().row(0);
        QVERIFY(first);
        QCOMPARE(first->iso, countryKnown ? QStringLiteral("PK") : QStringLiteral("DE"));

        // Germany is picked in both cases: it is in row 1 when Pakistan was moved to the top, and
        // in row 0 when the list kept its order.
        picker->viewModel->selectCountry(countryKnown ? 1 : 0);
        settle();
        QCOMPARE(screen->countryCodeLabel()->text(), QStringLiteral("+49"));
        // The label shows the code with a plus sign, while dialCode gives the digits alone.
        QCOMPARE(screen->viewModel().dialCode(), QStringLiteral("49"));
        // Picking a dial code must leave selectedCountry set or unset as it was before.
        QVERIFY(selectedCountry.has_value() == countryKnown);
    }
};

QTEST_MAIN(PhoneEmailInputScreenTest)
#include "tst_phoneemailinputscreen.moc"
