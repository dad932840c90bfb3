/*
 * Puts the country, dialling-code and business-country screens on a simulated navigation and
 * checks their looks, row order, search, choice, keyboard handling, screen log and handling of a
 * verification status. Each test builds a RoutingFixture, calls prepare for phrases and countries,
 * sets any further lists, and then has a builder make the screen and shows it. The fixture's clock
 * is moved by hand so that layout, filtering and closing take effect before the checks. Global
 * state links the parts: the country lists, the screen ids, kybCountryCode and PollingManager's
 * delegate, which a picker holds while it shows and returns when it closes.
 */
#include "core/RoutingFixture.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/selection/KYBCountryBuilder.h"
#include "NimbraPro/scenes/selection/KYBCountryTableViewCell.h"
#include "NimbraPro/scenes/selection/KYBCountryViewController.h"
#include "NimbraPro/scenes/selection/SelectCountryBuilder.h"
#include "NimbraPro/scenes/selection/SelectCountryViewController.h"
#include "NimbraPro/scenes/selection/SelectCountryWithCodeBuilder.h"
#include "NimbraPro/scenes/selection/SelectCountryWithCodeViewController.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"

#include <QLabel>
#include <QtTest>

using namespace NimbraPro;

namespace {

// Stands in for the scene that opened a country picker. Choices are kept in a list rather than as
// a last value, so a choice reported twice shows as a size of 2.
class Caller : public QObject, public CountrySelectionDelegate
{
public:
    QList<CountryModel> chosen;
    void countrySelected(const CountryModel &country) override { chosen.append(country); }
};

// The same recorder for the dialling-code picker, whose delegate interface and country model are
// different ones.
class PhoneInput : public QObject, public CountryCodeSelectionDelegate
{
public:
    QList<CountryCodeModel> chosen;
    void countryCodeSelected(const CountryCodeModel &country) override { chosen.append(country); }
};

// The screen under a picker as the poller sees it: routes what it is handed, once.
class ScreenBelow : public VerificationStatusDelegate
{
public:
    // The handlers go in the order retry, declined, result, and each leaves one word in routed.
    // They touch routed only when run, so it does not matter that routing is constructed before
    // it.
    ScreenBelow()
        : routing({
            [this](const VerificationStatusModelPtr &) { routed << "retry"; },
            [this](const VerificationStatusModelPtr &) { routed << "declined"; },
            [this](const VerificationStatusModelPtr &) { routed << "result"; },
        })
    { }
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override { routing.route(status); }

    VerificationStatusRouting routing;
    QStringList routed;
};

// The two phrase ids lead to different texts: for "pk", "n-pk" is "Pakistani" and "c-pk" is
// "Pakistan (phrase)". The local names match neither, so a row that took its text from the wrong
// field would fail the comparison.
CountryModel pickerCountry(const QString &code, const QString &name)
{
    CountryModel model;
    model.isoCode = code;
    model.name = name;
    model.phraseID = "n-" + code;
    model.countryPhraseId = "c-" + code;
    model.localName = name + "ish";
    model.localNameCountry = name;
    return model;
}

// A country without a phone code is passed as std::nullopt; dialCodeRows expects its row to read
// "+ 0".
CountryCodeModel dialCountry(const QString &code, const QString &name, std::optional<int> phonecode)
{
    CountryCodeModel model;
    model.iso = code;
    model.nicename = name;
    model.phonecode = phonecode;
    return model;
}

KYBCountryModel kybCountry(const std::optional<QString> &iso, const std::optional<QString> &label)
{
    return { iso, label };
}

// The cast gives null when the row's cell is of another class or there is no cell. Most callers
// use the result directly, so they must name a row that exists in the list as currently filtered.
template<typename Cell> Cell *rowCell(CountryPickerViewController *screen, int row)
{
    return qobject_cast<Cell *>(screen->countryTableView->cellForRow({ 0, row }));
}

QStringList rowTexts(CountryPickerViewController *screen)
{
    QStringList texts;
    for (int row = 0; row < screen->countryTableView->numberOfRows(0); ++row) {
        // Business-country rows pass this cast too, which is why the helper serves all three
        // screens. A row without a fitting cell becomes "?" instead of being left out, so the
        // positions of the others stay right.
        auto *cell = rowCell<SelectCountryTableViewCell>(screen, row);
        texts << (cell ? cell->countryLabel->text() : QString("?"));
    }
    return texts;
}

void postKeyboard(const QString &name, const QRectF &frame = {})
{
    QVariantMap userInfo;
    // A default QRectF is null, so a call without a frame posts a notification whose user info
    // lacks the frame key. The keyboard test uses that to check that the table's bottom space is
    // then left alone.
    if (!frame.isNull())
        userInfo.insert(keyboardFrameEndUserInfoKey, frame);
    NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
}

} // namespace

// The three country lists on screen: their looks in both ways of showing, the rows, the
// choice, the keyboard, and a status arriving while a picker shows.
class CountryPickersTest : public QObject
{
    Q_OBJECT

private:
    void loadPhrases()
    {
        // "select your country" and "nationality" start in lower case, so an expected "Select your
        // country" shows that the screen raises the first letter. The "(phrase)" endings show that
        // a row's text comes from the phrases and not from the model's name.
        QVariantList phrases;
        const QList<QPair<QString, QString>> texts { { "1038", "select your country" }, { "3374", "nationality" },
            { "2410", "Search" }, { "3795", "Search nationality" }, { "7647", "Business country" },
            { "c-pk", "Pakistan (phrase)" }, { "n-pk", "Pakistani" }, { "c-at", "Austria (phrase)" },
            { "n-at", "Austrian" }, { "c-zm", "Zambia (phrase)" }, { "n-zm", "Zambian" } };
        for (const auto &[id, text] : texts)
            phrases << QVariantMap { { "phrase_id", id }, { "translation", text } };
        PhraseManager::shared().loadPhrases(phrases);
    }

    // Called after the RoutingFixture exists and before a screen is built. The countries are
    // listed as Zambia, Pakistan, Austria, so an alphabetical list on screen can only come from
    // sorting.
    void prepare()
    {
        removeConsentScreenEnabled = true;
        loadPhrases();
        allowedCountries
            = { pickerCountry("zm", "Zambia"), pickerCountry("pk", "Pakistan"), pickerCountry("at", "Austria") };
    }

private slots:
    // Both rows go through the same builder. A picker has its heading at 40 instead of 80 and a
    // close cross 20 wide instead of 0, while the footer stays 55 from the bottom in either case.
    void looksForEachWayOfShowing_data()
    {
        QTest::addColumn<bool>("picker");
        QTest::addColumn<double>("headingTop");
        QTest::addColumn<double>("crossWidth");
        QTest::addColumn<int>("footerOffset");
        // clang-format off
        QTest::newRow("step of the flow") << false << 80.0 << 0.0 << 55;
        QTest::newRow("picker")           << true  << 40.0 << 20.0 << 55;
        // clang-format on
    }

    void looksForEachWayOfShowing()
    {
        QFETCH(bool, picker);
        QFETCH(double, headingTop);
        QFETCH(double, crossWidth);
        QFETCH(int, footerOffset);
        RoutingFixture fixture;
        prepare();
        Caller caller;
        // The delegate decides the way of showing: with a caller the screen is a picker and is
        // presented, with null it is a step of the flow and is pushed. The builder returns a more
        // general controller, hence the cast and the check that follows.
        QPointer<SelectCountryViewController> screen = qobject_cast<SelectCountryViewController *>(
            SelectCountryBuilder::build(fixture.navigation, picker ? &caller : nullptr, std::nullopt, nullptr, false));
        QVERIFY(screen);
        if (picker)
            fixture.navigation->present(screen, false);
        else
            fixture.navigation->pushViewController(screen, false);
        fixture.advance(0.1);

        QCOMPARE(screen->isShowBackView, picker);
        QCOMPARE(screen->crossButton->isVisible(), picker);
        QCOMPARE(screen->headingTopSpace->constant(), headingTop);
        QCOMPARE(screen->crossImageWidth->constant(), crossWidth);
        // The stepper belongs to the flow, so the frame has none when the screen is a picker.
        QCOMPARE(screen->frame()->stepper() != nullptr, !picker);
        QVERIFY(screen->footer);
        QCOMPARE(screen->height() - screen->footer->y(), footerOffset);
        QCOMPARE(screen->topInstructionLabel->text(), QString("Select your country"));
        QCOMPARE(screen->searchBar->placeholder(), QString("Search"));
        QCOMPARE(viewTag(screen->searchTextField), 1131);
        QCOMPARE(accessibilityIdentifier(screen->searchTextField), QString("countryScreenSearchField"));
        QCOMPARE(rowTexts(screen), QStringList({ "Austria (phrase)", "Pakistan (phrase)", "Zambia (phrase)" }));
        // A step of the flow takes the poller's role; a picker borrows it.
        QCOMPARE(PollingManager::shared().delegate.get(), static_cast<VerificationStatusDelegate *>(screen.data()));
    }

    // The nationality flag changes the heading, the search placeholder and the row texts, but not
    // the order: Pakistan leads in both lists because it is handed in as the current country.
    void nationalityListShowsNationalities_data()
    {
        QTest::addColumn<bool>("nationality");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QStringList>("rows");
        // clang-format off
        QTest::newRow("countries")     << false << "Select your country" << "Search"
                                       << QStringList { "Pakistan (phrase)", "Austria (phrase)", "Zambia (phrase)" };
        QTest::newRow("nationalities") << true  << "Nationality"         << "Search nationality"
                                       << QStringList { "Pakistani", "Austrian", "Zambian" };
        // clang-format on
    }

    void nationalityListShowsNationalities()
    {
        QFETCH(bool, nationality);
        QFETCH(QString, heading);
        QFETCH(QString, placeholder);
        QFETCH(QStringList, rows);
        RoutingFixture fixture;
        prepare();
        Caller caller;
        auto *screen = qobject_cast<SelectCountryViewController *>(SelectCountryBuilder::build(
            fixture.navigation, &caller, pickerCountry("pk", "Pakistan"), nullptr, nationality));
        fixture.navigation->present(screen, false);
        fixture.advance(0.1);
        QCOMPARE(screen->topInstructionLabel->text(), heading);
        QCOMPARE(screen->searchBar->placeholder(), placeholder);
        // The current country first, then the others by name.
        QCOMPARE(rowTexts(screen), rows);
        auto *first = rowCell<SelectCountryTableViewCell>(screen, 0);
        // Where no emoji exists for the code the label has to be empty, so both outcomes are
        // covered by one comparison.
        QCOMPARE(first->countryFlagLabel->text(), flagEmoji("pk").value_or(QString()));
        QVERIFY(first->countryFlagLabel->isVisible());
        // The label ending in 1 is the twin used for right-to-left languages and stays hidden
        // here.
        QVERIFY(!first->countryFlagLabel1->isVisible());
    }

    // The row's button and the row itself choose the same country; the caller hears first,
    // then the picker goes and gives the poller's role back.
    void pickerChoiceGoesToTheCallerAndCloses_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("row button") << true;
        QTest::newRow("row") << false;
    }

    void pickerChoiceGoesToTheCallerAndCloses()
    {
        QFETCH(bool, byButton);
        RoutingFixture fixture;
        prepare();
        Caller caller;
        ScreenBelow below;
        // The role has to be taken before the picker is built and shown, as this is the delegate
        // the picker must put back when it closes.
        PollingManager::shared().delegate = &below;
        QPointer<SelectCountryViewController> screen = qobject_cast<SelectCountryViewController *>(
            SelectCountryBuilder::build(fixture.navigation, &caller, std::nullopt, nullptr, false));
        fixture.navigation->present(screen, false);
        fixture.advance(0.1);
        // Row 1 is Pakistan, since without a current country the list reads Austria, Pakistan,
        // Zambia.
        if (byButton)
            rowCell<SelectCountryTableViewCell>(screen, 1)->countrySelectButton->click();
        else
            screen->countryTableView->userSelectRow({ 0, 1 });
        // Checked before the clock moves: the caller has to be told during the tap itself, not
        // after the closing animation.
        QCOMPARE(caller.chosen.size(), 1);
        QCOMPARE(caller.chosen.first().isoCode, QString("pk"));
        fixture.advance(1.0);
        // The QPointer turns null when the controller is destroyed, so this proves that the picker
        // is gone and not merely hidden.
        QVERIFY(!screen);
        // A picker's choice goes to its caller alone; the flow's own selectedCountry must stay
        // unset.
        QVERIFY(!selectedCountry);
        QCOMPARE(PollingManager::shared().delegate.get(), static_cast<VerificationStatusDelegate *>(&below));
    }

    // Observed while shown: after the screen was covered and came back it follows the
    // keyboard again, and its search starts empty.
    void keyboardAndSearchAfterReturning()
    {
        RoutingFixture fixture;
        prepare();
        auto *screen = qobject_cast<SelectCountryViewController *>(
            SelectCountryBuilder::build(fixture.navigation, nullptr, pickerCountry("pk", "Pakistan"), nullptr, false));
        fixture.navigation->pushViewController(screen, false);
        fixture.advance(0.1);
        // "tri" occurs only inside "Austria (phrase)", so the search has to match in the middle of
        // a word. The current country gets no exemption: Pakistan, first in the full list, is
        // filtered out too.
        screen->searchBar->setText("tri");
        fixture.advance(0.1);
        QCOMPARE(rowTexts(screen), QStringList({ "Austria (phrase)" }));

        fixture.navigation->pushViewController(new ViewController, false);
        fixture.advance(0.1);
        // The screen is covered at this point, so a keyboard opened for another screen must not
        // move its table.
        postKeyboard(keyboardWillShowNotification, QRectF(0, 500, 390, 344));
        QCOMPARE(screen->tableViewBottomSpace->constant(), CountryPickerViewController::TableBottomSpace);
        fixture.navigation->popViewController(false);
        fixture.advance(0.1);

        QCOMPARE(screen->searchBar->text(), QString());
        QCOMPARE(rowTexts(screen).size(), 3);
        postKeyboard(keyboardWillShowNotification, QRectF(0, 500, 390, 344));
        // The bottom space is the height of the keyboard's frame, 344, and not its top edge at
        // 500.
        QCOMPARE(screen->tableViewBottomSpace->constant(), 344.0);
        // Without a frame there is no height to take over, so the 344 from the call before stays
        // until the hide notification sets 60.
        postKeyboard(keyboardWillShowNotification);
        QCOMPARE(screen->tableViewBottomSpace->constant(), 344.0);
        postKeyboard(keyboardWillHideNotification);
        QCOMPARE(screen->tableViewBottomSpace->constant(), 60.0);
    }

    void dialCodeRows_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    // Each row carries two sets of labels, and the language's direction decides which set is
    // visible. The plain names serve left to right, those ending in 1 right to left.
    void dialCodeRows()
    {
        QFETCH(bool, rightToLeft);
        RoutingFixture fixture;
        prepare();
        if (rightToLeft) {
            // Set before the screen is built, so the rows are made with the right-to-left language
            // already in force.
            selectedLanguage = std::make_shared<LanguageModel>();
            selectedLanguage->float_ = "right";
        }
        // Pakistan is last here but is also passed as the current country, so it moves to row 0.
        // The others follow by name: Nowhere in row 1, United Kingdom in row 2.
        dialCodeCountries = { dialCountry("gb", "United Kingdom", 44), dialCountry("zz", "Nowhere", std::nullopt),
            dialCountry("pk", "Pakistan", 92) };
        PhoneInput phone;
        QPointer<SelectCountryWithCodeViewController> screen = qobject_cast<SelectCountryWithCodeViewController *>(
            SelectCountryWithCodeBuilder::build(fixture.navigation, &phone, dialCountry("pk", "Pakistan", 92), false));
        QVERIFY(screen);
        fixture.navigation->present(screen, false);
        fixture.advance(0.1);
        QCOMPARE(viewTag(screen->searchTextField), 1506);
        QVERIFY(screen->crossButton->isVisible());
        QCOMPARE(rowTexts(screen), QStringList({ "Pakistan", "Nowhere", "United Kingdom" }));
        auto *nowhere = rowCell<SelectCountryTableViewCell>(screen, 1);
        QCOMPARE(nowhere->countryCodeLabel->text(), QString("+ 0"));
        auto *kingdom = rowCell<SelectCountryTableViewCell>(screen, 2);
        QCOMPARE(kingdom->countryCodeLabel->text(), QString("+ 44"));
        // Both twins are filled whatever the direction is; only their visibility differs, as the
        // next checks show.
        QCOMPARE(kingdom->countryCodeLabel1->text(), QString("+ 44"));
        QCOMPARE(kingdom->countryFlagLabel->isVisible(), !rightToLeft);
        QCOMPARE(kingdom->countryCodeLabel->isVisible(), !rightToLeft);
        QCOMPARE(kingdom->countryFlagLabel1->isVisible(), rightToLeft);
        QCOMPARE(kingdom->countryCodeLabel1->isVisible(), rightToLeft);

        // Only the row's button chooses.
        screen->countryTableView->userSelectRow({ 0, 2 });
        // Unlike the plain country picker, where a tap on the row chooses as well, this one must
        // not report anything yet.
        QVERIFY(phone.chosen.isEmpty());
        kingdom->countrySelectButton->click();
        QCOMPARE(phone.chosen.size(), 1);
        QCOMPARE(phone.chosen.first().iso, QString("gb"));
        fixture.advance(1.0);
        QVERIFY(!screen);
    }

    void leavingHandsTheScreenLogBack_data()
    {
        QTest::addColumn<bool>("business");
        QTest::addColumn<QString>("screenId");
        QTest::addColumn<QString>("heading");
        // The business heading is the phrase as it stands; the country heading starts upper case.
        // clang-format off
        QTest::newRow("countries")         << false << "SelectCountryScreenViewController" << "Select your country";
        QTest::newRow("business country")  << true  << "KYBCountryScreenViewController"    << "business country";
        // clang-format on
    }

    // Shown, the screen is the current one of the screen log; covered, it sends its log and the
    // screen before it is current again.
    void leavingHandsTheScreenLogBack()
    {
        QFETCH(bool, business);
        QFETCH(QString, screenId);
        QFETCH(QString, heading);
        RoutingFixture fixture;
        prepare();
        // Replaces the texts from prepare, where the business heading already starts in upper
        // case. With "business country" in lower case, a heading that had its first letter raised
        // would be noticed.
        PhraseManager::shared().loadPhrases(
            { QVariantMap { { "phrase_id", "1038" }, { "translation", "select your country" } },
                QVariantMap { { "phrase_id", "7647" }, { "translation", "business country" } } });
        kybCountries = { kybCountry("zm", "Zambia") };
        // Has to be set before the push, because the screen takes over this id as the previous one
        // when it appears.
        currentScreenId = "BelowScreen";
        ViewController *screen = business
            ? KYBCountryBuilder::build(fixture.navigation)
            : SelectCountryBuilder::build(fixture.navigation, nullptr, std::nullopt, nullptr, false);
        QVERIFY(screen);
        fixture.navigation->pushViewController(screen, false);
        fixture.advance(0.1);
        QCOMPARE(currentScreenId, screenId);
        QCOMPARE(previousScreenId, QString("BelowScreen"));
        // Looked up by object name, since the two screens are handled here through their common
        // ViewController type.
        QCOMPARE(screen->findChild<QLabel *>("topInstructionLabel")->text(), heading);

        // Five seconds separate the first opening from the return. The check at the end allows 100
        // ms, which is the 0.1 s advanced after the push, so an opening time left over from the
        // first showing would be too old.
        fixture.advance(5);
        fixture.navigation->pushViewController(new ViewController, false);
        fixture.advance(0.1);
        QCOMPARE(currentScreenId, QString("BelowScreen"));
        QVERIFY(screenOpenTime >= Clock::nowMs() - 100);
    }

    void kybListChoosesAndOpensTheBusinessForm()
    {
        RoutingFixture fixture;
        prepare();
        // The labels sort by character code: a missing label counts as empty and comes first, and
        // "Zambia" comes before "algeria" because upper-case letters precede lower-case ones.
        kybCountries = { kybCountry("zm", "Zambia"), kybCountry("dz", "algeria"), kybCountry("xx", ""),
            kybCountry(std::nullopt, std::nullopt) };
        auto *screen = qobject_cast<KYBCountryViewController *>(KYBCountryBuilder::build(fixture.navigation));
        QVERIFY(screen);
        fixture.navigation->pushViewController(screen, false);
        fixture.advance(0.1);
        QCOMPARE(viewTag(screen->searchTextField), 1131);
        QCOMPARE(accessibilityIdentifier(screen->searchTextField), QString("kybCountryScreenSearchField"));
        QCOMPARE(screen->topInstructionLabel->text(), QString("Business country"));
        QVERIFY(!screen->crossButton->isVisible());
        QVERIFY(screen->frame()->stepper());
        QCOMPARE(rowTexts(screen), QStringList({ "", "", "Zambia", "algeria" }));
        auto *cell = rowCell<KYBCountryTableViewCell>(screen, 3);
        QVERIFY(cell);
        QVERIFY(!cell->countryFlagLabel->isVisible());

        // The search ignores case although the sorting does not: "ALG" finds "algeria".
        screen->searchBar->setText("ALG");
        fixture.advance(0.1);
        QCOMPARE(rowTexts(screen), QStringList({ "algeria" }));
        // Row 0 now means the filtered list. Taken from the whole list it would be a row without a
        // label, and the stored code would not be "dz".
        rowCell<KYBCountryTableViewCell>(screen, 0)->countrySelectButton->click();
        QCOMPARE(kybCountryCode, QString("dz"));
        QCOMPARE(fixture.builders.scenes(), QStringList({ "OCRDataInput" }));
        QCOMPARE(fixture.navigation->topViewController()->objectName(), QString("OCRDataInput"));

        // Back from the form, the whole list shows again.
        fixture.navigation->popViewController(false);
        fixture.advance(0.1);
        QCOMPARE(rowTexts(screen).size(), 4);
        // A row without a code stores an empty code.
        rowCell<KYBCountryTableViewCell>(screen, 1)->countrySelectButton->click();
        // Rows 0 and 1 both have empty labels and keep the order they were given in, so row 1 is
        // the entry without a code. It must overwrite the earlier "dz"; had the two rows changed
        // places, "xx" would be stored.
        QCOMPARE(kybCountryCode, QString());
    }

    // A status that comes while a picker shows closes the picker and is routed once, by the
    // screen below, whatever kind it is.
    void statusWhilePickerShows_data()
    {
        // The first two rows carry the same status text and differ only in has_retry, which alone
        // decides between the retry and the declined route.
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasRetry");
        QTest::addColumn<QString>("route");
        // clang-format off
        QTest::newRow("retry")    << "verification.declined" << true  << "retry";
        QTest::newRow("declined") << "verification.declined" << false << "declined";
        QTest::newRow("accepted") << "verification.accepted" << false << "result";
        // clang-format on
    }

    void statusWhilePickerShows()
    {
        QFETCH(QString, status);
        QFETCH(bool, hasRetry);
        QFETCH(QString, route);
        RoutingFixture fixture;
        prepare();
        ScreenBelow below;
        PollingManager::shared().delegate = &below;
        for (bool dialCode : { false, true }) {
            below.routed.clear();
            // Each round starts from a reset manager with the screen below in the role again and
            // an empty record, so the second picker cannot pass on what the first one left behind.
            PollingManager::shared().resetForTesting();
            PollingManager::shared().delegate = &below;
            Caller caller;
            PhoneInput phone;
            QPointer<CountryPickerViewController> picker = qobject_cast<CountryPickerViewController *>(dialCode
                    ? SelectCountryWithCodeBuilder::build(fixture.navigation, &phone, std::nullopt, false)
                    : SelectCountryBuilder::build(fixture.navigation, &caller, std::nullopt, nullptr, false));
            fixture.navigation->present(picker, true);
            fixture.advance(0.5);
            // Makes sure that the picker really holds the role. If the screen below still had it,
            // the status would reach that screen directly and the test would say nothing about
            // pickers.
            QVERIFY(PollingManager::shared().delegate.get() != &below);

            // The reply is handed straight to the manager in the shape of a poll response, so
            // neither a server nor a polling interval is involved.
            PollingManager::shared().handlePollReply(QVariantMap {
                { "error", false }, { "data", QVariantMap { { "status", status }, { "has_retry", hasRetry } } } });
            // Long enough for the picker to close and the status to be passed on, and also for a
            // second, unwanted delivery to show up as another entry in routed.
            fixture.advance(5.0);
            QVERIFY2(!picker, dialCode ? "dialling-code picker" : "country picker");
            QCOMPARE(below.routed, QStringList({ route }));
            // Either no timer was made or it has run out or been stopped, so nothing is left that
            // could hand the status over again.
            QVERIFY(!PollingManager::shared().statusResponseShownTimer
                || !PollingManager::shared().statusResponseShownTimer->isValid());
        }
    }
};

QTEST_MAIN(CountryPickersTest)
#include "tst_countrypickers.moc"
