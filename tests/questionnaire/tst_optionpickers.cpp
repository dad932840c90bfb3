// The pickers a questionnaire question opens: the option picker (drop-down and multiple
// choice) and the country-question picker, with their searches, the shared option ids, the
// country order, and a status arriving while a picker shows.
#include "QuestionnaireSceneFixture.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/questionnaire/screen/MultipleSelectionBuilder.h"
#include "NimbraPro/questionnaire/screen/MultipleSelectionViewController.h"
#include "NimbraPro/questionnaire/screen/SelectCountryQuestionBuilder.h"
#include "NimbraPro/questionnaire/screen/SelectCountryQuestionViewController.h"
#include "NimbraPro/questionnaire/screen/SelectMultipleOptionTableViewCell.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"

#include <QLabel>
#include <QtTest>

using namespace NimbraPro;

namespace {

// Drives the two pickers at two levels: view models built without a screen for search, order and
// choice rules, and real screens presented on the fixture's navigation for closing, answers and
// status handling. The small delegates here record what a picker sends back, so tests can compare
// calls, questions and countries after a tap. Screen tests step time with the fixture's advance()
// and watch a QPointer to learn when a picker has been destroyed. The allowed countries and the
// polling manager are shared by the whole process, so a test must set them before it builds the
// picker that uses them.
class RecordingDelegate : public QObject, public MultiSelectionViewDelegate
{
public:
    QStringList calls;
    QList<QuestionModel> questions;
    void setMultiValueSelected() override { calls << "setMultiValueSelected"; }
    void didSelectOptions(const QuestionModel &question) override
    {
        calls << "didSelectOptions";
        questions << question;
    }
};

// Stands for whoever opened the country picker. One test destroys it while the picker is still
// open.
class Caller : public QObject, public CountrySelectionDelegate
{
public:
    QList<CountryModel> chosen;
    void countrySelected(const CountryModel &country) override { chosen.append(country); }
};

// Names "name/id" ("name" alone: no id; "/id": no name).
QList<Option> optionList(const QStringList &entries)
{
    QList<Option> list;
    for (const QString &entry : entries) {
        Option option;
        // "A/1" gives two parts, "A" and "1". "A" gives one part and leaves the id unset, while
        // "/6" gives an empty first part and leaves the name unset.
        const QStringList parts = entry.split('/');
        if (!parts.at(0).isEmpty())
            option.name = parts.at(0);
        if (parts.size() > 1)
            option.optionHashID = parts.at(1);
        list.append(option);
    }
    return list;
}

// An option without a name appears as "-", so it still takes up its place in a compared list.
QStringList names(const QList<Option> &options)
{
    QStringList result;
    for (const Option &option : options)
        result << option.name.value_or("-");
    return result;
}

// Builds a multiple-choice question with nothing chosen yet. A drop-down test changes the type and
// the chosen options itself.
QuestionModel choiceQuestion(const QStringList &options, bool required)
{
    QuestionModel question;
    question.uniqueKey = "m";
    question.questionHashID = "m";
    question.questionType = "multi_select";
    question.isRequired = required;
    question.options = optionList(options);
    return question;
}

// Gives a started view model with no screen behind it: the router gets a null pointer, and the
// delegate may be null when a test reads only the model.
std::unique_ptr<MultipleSelectionViewModelImpl> picker(
    const QuestionModel &question, MultiSelectionViewDelegate *delegate, bool dropDown)
{
    auto model = std::make_unique<MultipleSelectionViewModelImpl>(
        std::make_unique<MultipleSelectionRouter>(nullptr), delegate, question, dropDown);
    // Started here, before any test searches or taps.
    model->start();
    return model;
}

CountryModel country(const QString &code, const QString &name)
{
    CountryModel model;
    model.isoCode = code;
    model.name = name;
    return model;
}

// Joins name and code, because some countries in these tests share a name and only the code shows
// which one a row holds.
QStringList countryRows(const SelectCountryQuestionViewModelImpl &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.country(row)->name.value_or("-") + "/" + model.country(row)->isoCode.value_or("-");
    return rows;
}

// The screen under a picker as the poller sees it: routes what it is handed, once.
class ScreenBelow : public VerificationStatusDelegate
{
public:
    // The handlers are told apart by position: retry, declined, result. They capture this, so the
    // object must stay where it was created.
    ScreenBelow()
        : routing({
            [this](const VerificationStatusModelPtr &) { routed << "retry"; },
            [this](const VerificationStatusModelPtr &) { routed << "declined"; },
            [this](const VerificationStatusModelPtr &) { routed << "result"; },
        })
    { }
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override { routing.route(status); }

    // Constructed before the list declared below it. That works because the handlers touch the
    // list only when a status is routed, not while they are being stored.
    VerificationStatusRouting routing;
    QStringList routed;
};

} // namespace

class OptionPickersTest : public QObject
{
    Q_OBJECT

private slots:
    // Both settings outlive a single test, so they are put back before each one; a delegate left
    // by an earlier test could otherwise receive this test's status. The allowed countries are not
    // reset here, so each country test assigns its own.
    void init()
    {
        removeConsentScreenEnabled = true;
        PollingManager::shared().resetForTesting();
    }

    void optionSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        // clang-format off
        QTest::newRow("everything")        << ""    << QStringList { "Abc", "cAB", "ab", "a b", "x", "-", "Été" };
        QTest::newRow("any case, inside")  << "ab"  << QStringList { "Abc", "cAB", "ab" };
        QTest::newRow("capitals")          << "AB"  << QStringList { "Abc", "cAB", "ab" };
        QTest::newRow("a space counts")    << "a b" << QStringList { "a b" };
        // The search text is not trimmed: a lone space finds the one name that contains a space.
        QTest::newRow("one space")         << " "   << QStringList { "a b" };
        // Case is ignored but accents are not, so plain letters do not find the accented name.
        QTest::newRow("accents differ")    << "ete" << QStringList {};
        // Here the first letter is an E followed by a combining accent, two characters for what
        // the option's name shows as one letter, and it must still match.
        QTest::newRow("decomposed accent") << QString("E\u0301t") << QStringList { "Été" };
        QTest::newRow("no match")          << "zz"  << QStringList {};
        // clang-format on
    }

    void optionSearch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        // One option has no name. It is listed while nothing is searched for, and none of the
        // searches in the table finds it.
        auto model = picker(
            choiceQuestion({ "Abc/1", "cAB/2", "ab/3", "a b/4", "x/5", "/6", "Été/7" }, false), nullptr, false);
        model->search(text);
        QCOMPARE(names(model->filteredQuestionOptions()), shown);
        // Choosing in the narrowed list takes the row's own option.
        if (!shown.isEmpty()) {
            // For "a b", row 0 of the narrowed list is row 3 of the full one; an index applied to
            // the full list would choose "Abc" instead.
            model->selectOption(0);
            QCOMPARE(names(*model->question()->selectedOptions), QStringList { shown.first() });
        }
    }

    // Options sharing an id count as one choice; a removal takes every chosen option with the
    // tapped option's name.
    void sharedHashIds_data()
    {
        // Checked has one entry per option, in list order, while chosen holds the names in the
        // order they were tapped.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QList<bool>>("checked");
        // clang-format off
        QTest::newRow("choose one")              << QStringList { "A/1", "B/1", "C/2" } << QList<int> { 0 }
                                                 << QStringList { "A" } << QList<bool> { true, true, false };
        // The second tap finds id 1 already chosen and removes "A", which also unchecks its twin
        // "B".
        QTest::newRow("tap the chosen again")    << QStringList { "A/1", "B/1", "C/2" } << QList<int> { 0, 0 }
                                                 << QStringList {} << QList<bool> { false, false, false };
        // "B" counts as chosen because "A" has the same id, so the tap is a removal. Removal goes
        // by name, and no chosen option is called "B", so "A" stays and both rows remain checked.
        QTest::newRow("tap its twin")            << QStringList { "A/1", "B/1", "C/2" } << QList<int> { 0, 1 }
                                                 << QStringList { "A" } << QList<bool> { true, true, false };
        // Two absent ids are equal, so choosing "B" also checks "A".
        QTest::newRow("no ids are all one")      << QStringList { "A", "B", "C/2" } << QList<int> { 1 }
                                                 << QStringList { "B" } << QList<bool> { true, true, false };
        // The first two taps add both options, as their ids differ. The third finds id 2 chosen
        // and removes everything named "A", which takes the option with id 1 as well.
        QTest::newRow("same name goes together") << QStringList { "A/1", "A/2", "C/3" } << QList<int> { 0, 1, 1 }
                                                 << QStringList {} << QList<bool> { false, false, false };
        // The later tap is appended: "C" comes before "A" although "A" is higher in the list.
        QTest::newRow("two choices")             << QStringList { "A/1", "B/2", "C/3" } << QList<int> { 2, 0 }
                                                 << QStringList { "C", "A" } << QList<bool> { true, false, true };
        // clang-format on
    }

    void sharedHashIds()
    {
        QFETCH(QStringList, options);
        QFETCH(QList<int>, taps);
        QFETCH(QStringList, chosen);
        QFETCH(QList<bool>, checked);
        RecordingDelegate delegate;
        auto model = picker(choiceQuestion(options, false), &delegate, false);
        for (int row : taps)
            model->selectOption(row);
        // An unset selection and an empty one both read as no choice here.
        QCOMPARE(names(model->question()->selectedOptions.value_or(QList<Option>())), chosen);
        QList<bool> shown;
        // Asks about each option of the question, not just the chosen ones, which is how a twin
        // that was never tapped shows as checked.
        for (const Option &option : model->questionOptions())
            shown << model->isChosen(option);
        QCOMPARE(shown, checked);
        // Each tap went back at once, in order, with the question as it stood.
        QCOMPARE(delegate.calls.size(), 2 * taps.size());
        // A tap makes two calls, setMultiValueSelected before didSelectOptions, so three taps
        // leave six entries.
        QCOMPARE(delegate.calls.first(), QString("setMultiValueSelected"));
        QCOMPARE(names(delegate.questions.last().selectedOptions.value_or(QList<Option>())), chosen);
    }

    // Tapping row 0 twice chooses and then removes it. The empty choice left behind is invalid for
    // a required question and valid for an optional one.
    void validity_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<bool>("valid");
        // clang-format off
        QTest::newRow("required, one chosen")      << true  << QList<int> { 0 }    << true;
        QTest::newRow("required, last removed")    << true  << QList<int> { 0, 0 } << false;
        QTest::newRow("optional, last removed")    << false << QList<int> { 0, 0 } << true;
        // clang-format on
    }

    void validity()
    {
        QFETCH(bool, required);
        QFETCH(QList<int>, taps);
        QFETCH(bool, valid);
        auto model = picker(choiceQuestion({ "A/1", "B/2" }, required), nullptr, false);
        for (int row : taps)
            model->selectOption(row);
        // Compared as an optional holding a value, so a verdict that was never set fails even
        // where false is expected.
        QCOMPARE(model->question()->isValidAnswer, std::optional<bool>(valid));
    }

    // Drop-down mode: the tapped option alone, and the picker closes 0.2 s later.
    void dropDownChoiceAndClose()
    {
        QuestionnaireSceneFixture fixture;
        QuestionModel question = choiceQuestion({ "A/1", "B/2", "C/3" }, true);
        question.questionType = "select";
        // Starts with two options chosen, so the test can tell a replaced choice from an added
        // one.
        question.selectedOptions = optionList({ "A/1", "B/2" });
        RecordingDelegate delegate;
        auto *screen = qobject_cast<MultipleSelectionViewController *>(
            MultipleSelectionBuilder::build(fixture.navigation, question, &delegate, true));
        // Turns null when the screen is destroyed, which is how the test sees the picker close
        // without touching a dead pointer.
        QPointer<MultipleSelectionViewController> guard = screen;
        fixture.navigation->present(screen, false);
        fixture.advance(0.1);
        QCOMPARE(screen->pageTitle->text(), QString("Select an option"));
        QCOMPARE(screen->multiSelectionTableView->numberOfRows(0), 3);
        auto *row
            = qobject_cast<SelectMultipleOptionTableViewCell *>(screen->multiSelectionTableView->cellForRow({ 0, 2 }));
        // In this mode the row hides its check box.
        QVERIFY(row->checkBoxImage->isHidden());
        QCOMPARE(accessibilityIdentifier(row), QString("cellForRowAt2"));

        screen->multiSelectionTableView->userSelectRow({ 0, 2 });
        // The delegate has the new choice straight after the tap, while the picker is still open.
        QCOMPARE(names(*delegate.questions.last().selectedOptions), QStringList { "C" });
        // 0.1 s after the tap is short of the 0.2 s delay, so the picker must still exist. The
        // next step brings the total to 0.4 s, by which time it must be closed and destroyed.
        fixture.advance(0.1);
        QVERIFY(guard);
        fixture.advance(0.3);
        QVERIFY(!guard);
    }

    // The whole way: the questionnaire opens the picker over its stack, a tap lands in the
    // page, the cross closes it.
    void pickerFromQuestionnaire()
    {
        QuestionnaireSceneFixture fixture;
        fixture.load(
            "{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A', 'questions': ["
            "{'unique_key': 'm', 'question_hash_id': 'm', 'question_type': 'multi_select', 'is_required': true,"
            " 'options': [{'name': 'Red', 'option_hash_id': 'r'}, {'name': 'Blue', 'option_hash_id': 'b'}]}]}]}]}}");
        fixture.advance(0.3);
        // Opened through the questionnaire's own view model, so the delegate that receives the
        // choice is the real one and not a recorder.
        fixture.viewModel->showMultipleSelection(fixture.viewModel->questionsList()->first());
        fixture.advance(0.5);
        auto *screen = qobject_cast<MultipleSelectionViewController *>(fixture.navigation->presentedViewController());
        QVERIFY(screen);
        QCOMPARE(screen->modalPresentationStyle(), ViewController::ModalPresentationStyle::OverCurrentContext);
        // The title follows the mode: several options may be chosen here, while the drop-down says
        // "Select an option".
        QCOMPARE(screen->pageTitle->text(), QString("Select options"));
        screen->multiSelectionTableView->userSelectRow({ 0, 1 });
        fixture.advance(0.5);
        // Read from the list again after the tap, since this is a copy and one taken earlier would
        // not show the answer.
        const QuestionModel answered = fixture.viewModel->questionsList()->first();
        QCOMPARE(names(*answered.selectedOptions), QStringList { "Blue" });
        QCOMPARE(answered.isValidAnswer, std::optional<bool>(true));
        QVERIFY(fixture.viewModel->engine().isMultiValueSelected);
        auto *row
            = qobject_cast<SelectMultipleOptionTableViewCell *>(screen->multiSelectionTableView->cellForRow({ 0, 1 }));
        QVERIFY(row->isChecked());

        QPointer<MultipleSelectionViewController> guard = screen;
        screen->crossButton->click();
        fixture.advance(0.5);
        QVERIFY(!guard);
        // The cross only closes the picker. The choice was stored at the tap, so closing neither
        // confirms nor undoes it.
        QCOMPARE(names(*fixture.viewModel->questionsList()->first().selectedOptions), QStringList { "Blue" });
    }

    // Names differing in case, by an accent, or equal; a second entry with the current code.
    void countryOrder_data()
    {
        // Without a search the current country leads and the others are sorted by plain character
        // order: capitals, then small letters, then accented letters, hence Zambia before
        // "austria" and Éire last. Equal names keep the order of the allowed list, so "ie"
        // precedes "ie2".
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rows");
        // clang-format off
        QTest::newRow("default list")     << "pk" << ""
            << QStringList { "Pakistan/pk", "Austria/at", "Zambia/zm", "austria/xa", "Éire/ie", "Éire/ie2" };
        // With no current country nothing is lifted to the top or left out, so all seven entries
        // appear, both "pk" ones included. The default list has six rows, since one top row
        // replaces the two.
        QTest::newRow("no current")       << ""   << ""
            << QStringList { "Austria/at", "Pakistan/pk", "Pakistan/pk", "Zambia/zm", "austria/xa", "Éire/ie", "Éire/ie2" };
        // A search lists matches only: the current country is not put on top when its name does
        // not match.
        QTest::newRow("search any case")  << "pk" << "AUSTRIA"
            << QStringList { "Austria/at", "austria/xa" };
        // Entries with the current code are not merged during a search, so both rows for Pakistan
        // appear.
        QTest::newRow("search inside")    << "pk" << "kist"
            << QStringList { "Pakistan/pk", "Pakistan/pk" };
        QTest::newRow("accents differ")   << "pk" << "eire"
            << QStringList {};
        QTest::newRow("accent matches")   << "pk" << "éi"
            << QStringList { "Éire/ie", "Éire/ie2" };
        // clang-format on
    }

    void countryOrder()
    {
        QFETCH(QString, current);
        QFETCH(QString, search);
        QFETCH(QStringList, rows);
        // Deliberately unsorted, with two entries for one code and two codes for one name, so that
        // sorting and leaving out duplicates can be seen separately.
        allowedCountries = { country("zm", "Zambia"), country("ie", "Éire"), country("pk", "Pakistan"),
            country("xa", "austria"), country("at", "Austria"), country("ie2", "Éire"), country("pk", "Pakistan") };
        // Stays unset when the row gives no code, which is the case of a picker opened before a
        // country is known.
        std::optional<CountryModel> currentCountry;
        if (!current.isEmpty())
            currentCountry = country(current, "Pakistan");
        SelectCountryQuestionViewModelImpl model(
            std::make_unique<SelectCountryQuestionRouter>(nullptr), nullptr, currentCountry);
        model.loadCountries();
        model.searchCountries(search);
        QCOMPARE(countryRows(model), rows);
        // Clearing the search brings the current country back on top.
        model.searchCountries("");
        QCOMPARE(countryRows(model).first(), current.isEmpty() ? QString("Austria/at") : QString("Pakistan/pk"));
    }

    void countryChoice()
    {
        QuestionnaireSceneFixture fixture;
        allowedCountries = { country("zm", "Zambia"), country("at", "Austria"), country("de", "Germany") };
        fixture.load("{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A', 'questions': ["
                     "{'unique_key': 'k', 'question_hash_id': 'k', 'question_type': 'countries_list'}]}]}]}}");
        fixture.advance(0.3);
        // Must be set before the picker opens, which then shows this country first.
        fixture.viewModel->country = country("zm", "Zambia");
        fixture.viewModel->selectCountryQuestion(fixture.viewModel->questionsList()->first());
        fixture.advance(0.5);
        auto *screen
            = qobject_cast<SelectCountryQuestionViewController *>(fixture.navigation->presentedViewController());
        QVERIFY(screen);
        QCOMPARE(screen->topInstructionLabel->text(), QString("Select country"));
        // Three allowed countries give three rows: the current one moves to the top and is not
        // listed a second time.
        QCOMPARE(screen->countryTableView->numberOfRows(0), 3);
        auto *first = qobject_cast<SelectCountryTableViewCell *>(screen->countryTableView->cellForRow({ 0, 0 }));
        QCOMPARE(first->countryLabel->text(), QString("Zambia"));
        QCOMPARE(accessibilityIdentifier(first), QString("cellForRowAt0"));

        QPointer<SelectCountryQuestionViewController> guard = screen;
        // With Zambia on top, the remaining rows are Austria at 1 and Germany at 2.
        auto *germany = qobject_cast<SelectCountryTableViewCell *>(screen->countryTableView->cellForRow({ 0, 2 }));
        // The choice is made with the button inside the row, not by selecting the row as in the
        // option picker.
        germany->countrySelectButton->click();
        fixture.advance(0.5);
        QVERIFY(!guard);
        const QuestionModel answered = fixture.viewModel->questionsList()->first();
        // One tap sets three values: the question's answer takes the country's name, its iso field
        // the code, and the view model's own country changes too.
        QCOMPARE(answered.answer, Answer::string("Germany"));
        QCOMPARE(answered.iso, QString("de"));
        QCOMPARE(fixture.viewModel->country->isoCode, QString("de"));
    }

    // A caller that is gone: a tap changes nothing and the picker stays until its cross.
    void countryCallerGone()
    {
        QuestionnaireSceneFixture fixture;
        allowedCountries = { country("at", "Austria") };
        auto caller = std::make_unique<Caller>();
        auto *screen = qobject_cast<SelectCountryQuestionViewController *>(
            SelectCountryQuestionBuilder::build(fixture.navigation, caller.get(), std::nullopt));
        QPointer<SelectCountryQuestionViewController> guard = screen;
        fixture.navigation->present(screen, false);
        fixture.advance(0.5);
        // Destroyed only after the picker is up, so the picker was built with a live caller and
        // has to cope with losing it.
        caller.reset();
        // Goes straight to the view model. With a live caller a choice closes the picker; here it
        // must stay open, so half a second passes before the check.
        screen->viewModel()->selectCountry(0);
        fixture.advance(0.5);
        QVERIFY(guard);
        screen->crossButton->click();
        fixture.advance(0.5);
        QVERIFY(!guard);
    }

    // A status while either picker shows closes it, gives the role back, and the screen below
    // routes the status once: a retry before a decline.
    void statusWhilePickerShows_data()
    {
        // has_retry decides between two routes for the same status: a declined status with it set
        // goes to "retry", without it to "declined". The accepted status goes to "result". Each
        // case runs for both pickers.
        QTest::addColumn<bool>("countryPicker");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasRetry");
        QTest::addColumn<QString>("route");
        // clang-format off
        QTest::newRow("options, retry")     << false << "verification.declined" << true  << "retry";
        QTest::newRow("options, declined")  << false << "verification.declined" << false << "declined";
        QTest::newRow("options, accepted")  << false << "verification.accepted" << false << "result";
        QTest::newRow("country, retry")     << true  << "verification.declined" << true  << "retry";
        QTest::newRow("country, declined")  << true  << "verification.declined" << false << "declined";
        QTest::newRow("country, accepted")  << true  << "verification.accepted" << false << "result";
        // clang-format on
    }

    void statusWhilePickerShows()
    {
        QFETCH(bool, countryPicker);
        QFETCH(QString, status);
        QFETCH(bool, hasRetry);
        QFETCH(QString, route);
        QuestionnaireSceneFixture fixture;
        allowedCountries = { country("at", "Austria") };
        ScreenBelow below;
        // Set before the picker is presented, so that the picker has a previous holder to give the
        // role back to.
        PollingManager::shared().delegate = &below;
        Caller caller;
        RecordingDelegate options;
        // Held as the common base type, so the same checks serve both pickers.
        QPointer<ViewController> screen = countryPicker
            ? SelectCountryQuestionBuilder::build(fixture.navigation, &caller, std::nullopt)
            : MultipleSelectionBuilder::build(fixture.navigation, choiceQuestion({ "A/1" }, false), &options, false);
        fixture.navigation->present(screen, true);
        fixture.advance(0.5);
        // While it shows, the picker holds the role itself, so the status below reaches it and not
        // the screen underneath.
        QVERIFY(PollingManager::shared().delegate.get() != &below);

        // Hands the manager a reply directly, so the test needs neither a server nor a polling
        // interval.
        PollingManager::shared().handlePollReply(QVariantMap {
            { "error", false }, { "data", QVariantMap { { "status", status }, { "has_retry", hasRetry } } } });
        // Long enough for the picker to close and the status to be passed down, and for a second
        // routing, if there were one, to show up.
        fixture.advance(5.0);
        QVERIFY(!screen);
        // Comparing the whole list checks the count as well as the route: a status routed twice
        // would leave two entries.
        QCOMPARE(below.routed, QStringList { route });
        QCOMPARE(PollingManager::shared().delegate.get(), &below);
    }

    // Closed without a status, the picker hands the role back as well.
    void roleHandedBackOnClose()
    {
        QuestionnaireSceneFixture fixture;
        ScreenBelow below;
        PollingManager::shared().delegate = &below;
        RecordingDelegate options;
        auto *screen = qobject_cast<MultipleSelectionViewController *>(
            MultipleSelectionBuilder::build(fixture.navigation, choiceQuestion({ "A/1" }, false), &options, false));
        fixture.navigation->present(screen, false);
        fixture.advance(0.5);
        // The cast gives both sides of the comparison the same pointer type, which QCOMPARE needs,
        // and points at the delegate part of the screen object.
        QCOMPARE(PollingManager::shared().delegate.get(), static_cast<VerificationStatusDelegate *>(screen));
        screen->crossButton->click();
        fixture.advance(0.5);
        // No status was handed in, so closing alone must return the role; otherwise the screen
        // below would miss later statuses.
        QCOMPARE(PollingManager::shared().delegate.get(), &below);
    }
};

// Creates a full application object, which the widgets in these screens need.
QTEST_MAIN(OptionPickersTest)
#include "tst_optionpickers.moc"
