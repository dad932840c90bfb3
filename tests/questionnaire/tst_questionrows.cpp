// The rows of the choice, country and file questions: the chips' wrapping order, the
// multi-select row, the country row and the file row with its thumbnails.
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/StackView.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewModel.h"
#include "NimbraPro/questionnaire/screen/FileUploadTableViewCell.h"
#include "NimbraPro/questionnaire/screen/MultiSelectionTableViewCell.h"
#include "NimbraPro/questionnaire/screen/SelectCountryQPickedFilesTableViewCell.h"
#include "NimbraPro/uikit/CollectionViewFlowLayout.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace NimbraPro;

namespace {

// Records what the rows hand over.
class RowsRecordingViewModel : public EDDServiceViewModel
{
public:
    // One entry per recorded call, in call order; loading, answer, selection and paging calls
    // leave no trace here.
    QStringList calls;
    QList<QuestionModel> handed;
    // Grows only with the two file removals, so its entries do not line up with those of calls or
    // handed.
    QList<IndexPath> paths;

    void loadQuestionnaire() override { }
    void updateAnswer(const QuestionModel &, bool, bool) override { }
    void applySelectedOptions(const QuestionModel &) override { }
    void removeSelectedOption(const Option &option, const QuestionModel &question) override
    {
        // An option without a hash id is recorded as "-", so the entry still shows that a removal
        // arrived.
        calls << "removeSelectedOption:" + option.optionHashID.value_or("-");
        handed << question;
    }
    void removePickedFile(const IndexPath &path, const QuestionModel &question) override
    {
        calls << "removePickedFile";
        handed << question;
        paths << path;
    }
    // The overload with the file list adds the list's size to its entry: two files give
    // "removePickedFile:2", while the shorter overload gives a bare "removePickedFile". A test can
    // so tell which of the two a row called.
    void removePickedFile(const IndexPath &path, const QuestionModel &question, const QStringList &files) override
    {
        calls << "removePickedFile:" + QString::number(files.size());
        handed << question;
        paths << path;
    }
    void selectCountryQuestion(const QuestionModel &) override { }
    void showMultipleSelection(const QuestionModel &) override { }
    void showDropDownSelection(const QuestionModel &) override { }
    // Recorded because the multi-select row asks for a reload when its chip area changes height.
    // Tests that care about other calls must filter these entries out.
    void reloadTableView() override { calls << "reloadTableView"; }
    void goToNextPage() override { }
    void goToPreviousPage() override { }
    QList<QuestionModel> visibleQuestions() const override { return {}; }
    std::optional<QString> editedQuestionKey() const override { return std::nullopt; }
};

// One object plays the delegate of all three kinds of row. Each recorded tap joins the kind of
// picker with the row number of the path, so a test sees both that the right method ran and that
// the cell passed on the path it was configured with.
class Screen : public MultiSelectionDelegate, public CountrySelectQDelegate, public SelectFileUploadDelegate
{
public:
    QStringList taps;
    void showMultipleOptions(const IndexPath &path) override { taps << QString("options %1").arg(path.row); }
    void showDropDownOptions(const IndexPath &) override { }
    void showCountryOptions(const IndexPath &path) override { taps << QString("country %1").arg(path.row); }
    void uploadTapped(const IndexPath &path) override { taps << QString("upload %1").arg(path.row); }
};

// Builds the smallest question a row can be configured with. The answer, the chosen options, the
// country code and the validity flag stay untouched, and each test sets just the ones its case is
// about.
QuestionModel rowsQuestion(const QString &type, bool required)
{
    QuestionModel result;
    result.uniqueKey = "q";
    result.questionHashID = "q";
    result.questionType = type;
    result.isRequired = required;
    result.questionName = "Pick";
    return result;
}

// Turns names into chosen options. An empty string gives an option whose name is left unset, not
// one with an empty name. The hash id derives from the name, so two options called "Red" share the
// id "Red-id".
QList<Option> chosen(const QStringList &names)
{
    QList<Option> list;
    for (const QString &name : names) {
        Option option;
        if (!name.isEmpty())
            option.name = name;
        option.optionHashID = name + "-id";
        list.append(option);
    }
    return list;
}

// Reads the texts in the order of tagCells, which lets a test check the wrapping order and the
// left-out options with one comparison.
QStringList chipNames(const MultiSelectionTableViewCell &cell)
{
    QStringList names;
    for (const TagCollectionViewCell *chip : cell.tagCells)
        names << chip->titleLabel->text();
    return names;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table first,
// and the slot of the same name then runs once for every row, fetching its columns by name.
class QuestionRowsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test and every table row, failed ones included. The flag sits in an object
    // shared by the whole process, so without the reset a test that turns validation on would
    // change the errors shown in the tests after it.
    void cleanup() { PageRulesManager::shared().isValidationCheck = false; }

    void arrangeOrders_data()
    {
        // The order column holds indexes into widths, read row by row. The expected orders are
        // those of taking the widest chip first and putting each into the first row with space
        // left.
        QTest::addColumn<QList<double>>("widths");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<QList<int>>("order");
        // clang-format off
        QTest::newRow("third fits the first row") << QList<double> { 100, 250, 120 } << 375.0 << QList<int> { 1, 0, 2 };
        // With a spacing of 10, chip 1 does not fit beside chip 0, as 300 + 10 + 200 is 510. Chip
        // 2 then joins chip 1, as 200 + 10 + 150 is 360, and the order stays 0, 1, 2.
        QTest::newRow("already in order")         << QList<double> { 300, 200, 150 } << 375.0 << QList<int> { 0, 1, 2 };
        QTest::newRow("exact fit does not fit")   << QList<double> { 200, 165 }      << 375.0 << QList<int> { 0, 1 };
        // Chip 2 is the widest and leads. Chip 0 needs a second row, and chip 1 joins it there
        // because 200 + 10 + 164 is 374, below 375.
        QTest::newRow("one less fits")            << QList<double> { 200, 164, 300 } << 375.0 << QList<int> { 2, 0, 1 };
        // Chips of the same width must not swap, or equal names would jump about between two
        // configurations.
        QTest::newRow("equal widths keep order")  << QList<double> { 90, 90, 90 }    << 375.0 << QList<int> { 0, 1, 2 };
        // A chip wider than the whole row is still placed, not dropped, and comes first as the
        // widest.
        QTest::newRow("wider than the row")       << QList<double> { 50, 500 }       << 375.0 << QList<int> { 1, 0 };
        QTest::newRow("nothing")                  << QList<double> {}                << 375.0 << QList<int> {};
        // clang-format on
    }

    void arrangeOrders()
    {
        QFETCH(QList<double>, widths);
        QFETCH(double, maxWidth);
        QFETCH(QList<int>, order);
        QCOMPARE(arrangeInRows(widths, maxWidth, 10), order);
    }

    void rowWidth()
    {
        // The argument is the spacing. It counts between chips but not before the first: one chip
        // of 100 gives 100, and a second of 50 gives 100 + 10 + 50 = 160.
        RowInformation row(10);
        QCOMPARE(row.width, 0.0);
        row.append(0, 100);
        QCOMPARE(row.width, 100.0);
        row.append(1, 50);
        QCOMPARE(row.width, 160.0);
    }

    // Chips from the chosen names (nameless options left out), in the wrapping order, the
    // placeholder only without chips; a cross removes through the view model.
    void multiSelectChips()
    {
        // The cell gets plain pointers to the model and the screen. Declared before it, they are
        // destroyed after it and stay valid for as long as the cell exists.
        RowsRecordingViewModel model;
        Screen screen;
        MultiSelectionTableViewCell cell;
        cell.resize(390, 200);
        QuestionModel multi = rowsQuestion("multi_select", true);
        // Four options cover three cases at once: a nameless one that gets no chip, a long one
        // that moves to the front, and two of the same name that must both keep a chip.
        multi.selectedOptions = chosen({ "Red", "", "A much longer option name", "Red" });
        cell.configure(multi, &model, &screen, { 0, 4 });
        QCOMPARE(chipNames(cell), QStringList({ "A much longer option name", "Red", "Red" }));
        // The cell is never shown here, so isVisible() would be false for all its children.
        // isHidden() tells whether the cell itself hid the view.
        QVERIFY(!cell.multiSelectionView->isHidden());
        QVERIFY(cell.lblSelectOptions->isHidden());
        QVERIFY(cell.questionTitleLabel->text() == "Pick");
        // The cast gives null for any other kind of layout. With layoutF set, the comparison
        // therefore holds only when the collection view uses that very object.
        QCOMPARE(std::dynamic_pointer_cast<LeftAlignedCollectionViewFlowLayout>(
                     cell.filtersCollectionView->collectionViewLayout()),
            cell.layoutF);

        // The last chip is the second "Red". Filtering by "remove" drops the reload requests that
        // configuring may have recorded.
        cell.tagCells.last()->crossButtonClickAction();
        QCOMPARE(model.calls.filter("remove"), QStringList { "removeSelectedOption:Red-id" });

        cell.openOptionPicker();
        QCOMPARE(screen.taps, QStringList { "options 4" });

        // An absent list, unlike an empty one, has no value at all. Configuring the same cell
        // again must also clear the chips left from the first time.
        multi.selectedOptions.reset();
        cell.configure(multi, &model, &screen, { 0, 4 });
        QVERIFY(cell.tagCells.isEmpty());
        QVERIFY(cell.multiSelectionView->isHidden());
        QVERIFY(!cell.lblSelectOptions->isHidden());
    }

    // The area grows at once and shrinks a turn later, each change asking for one reload.
    void multiSelectAreaHeight()
    {
        // The virtual clock holds back the delayed shrinking until the test advances it, which
        // makes the height between the two moments observable.
        Testing::VirtualClock clock;
        RowsRecordingViewModel model;
        Screen screen;
        MultiSelectionTableViewCell cell;
        cell.resize(390, 300);
        // The cell is really shown and waited for, so that its chips are laid out at the true
        // width before the heights are compared.
        cell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cell));
        QuestionModel multi = rowsQuestion("multi_select", false);
        multi.selectedOptions = chosen({ "One option name", "Two option name", "Three option name", "Four" });
        cell.configure(multi, &model, &screen, { 0, 0 });
        QCOMPARE(cell.heightForCollectionTopView->constant(), MultiSelectionTableViewCell::WrappedHeight);
        QCOMPARE(model.calls.count("reloadTableView"), 1);
        // The same options again leave the height as it is, so no second reload may be asked for.
        cell.configure(multi, &model, &screen, { 0, 0 });
        QCOMPARE(model.calls.count("reloadTableView"), 1);

        multi.selectedOptions = chosen({ "One" });
        cell.configure(multi, &model, &screen, { 0, 0 });
        // One chip needs a single line, yet the old height still stands at this point, and the
        // reload for the change has not been counted yet.
        QCOMPARE(cell.heightForCollectionTopView->constant(), MultiSelectionTableViewCell::WrappedHeight);
        // Advancing by zero runs what was put off to the next turn: the height drops and the
        // second reload is asked for.
        clock.advance(0);
        QCOMPARE(cell.heightForCollectionTopView->constant(), MultiSelectionTableViewCell::OneLineHeight);
        QCOMPARE(model.calls.count("reloadTableView"), 2);
    }

    void multiSelectValidation_data()
    {
        // The error needs all three conditions together: validation mode on, a required question
        // and no chosen option. Each row after the first takes one of them away.
        QTest::addColumn<bool>("validationMode");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("errorShown");
        // clang-format off
        QTest::newRow("required, nothing")       << true  << true  << QStringList {}        << true;
        QTest::newRow("required, one")           << true  << true  << QStringList { "Red" } << false;
        QTest::newRow("optional, nothing")       << true  << false << QStringList {}        << false;
        QTest::newRow("not validating")          << false << true  << QStringList {}        << false;
        // clang-format on
    }

    void multiSelectValidation()
    {
        QFETCH(bool, validationMode);
        QFETCH(bool, required);
        QFETCH(QStringList, names);
        QFETCH(bool, errorShown);
        // Must come before configure(), which decides about the error while it fills the row.
        PageRulesManager::shared().isValidationCheck = validationMode;
        RowsRecordingViewModel model;
        MultiSelectionTableViewCell cell;
        QuestionModel multi = rowsQuestion("multi_select", required);
        multi.selectedOptions = chosen(names);
        // A null delegate is accepted here because the test taps nothing.
        cell.configure(multi, &model, nullptr, { 0, 0 });
        QCOMPARE(!cell.errorMessageLabel->isHidden(), errorShown);
        if (errorShown) {
            QCOMPARE(
                cell.errorMessageLabel->text(), QString("This field is required, please select one of the option."));
            QCOMPARE(ViewLayer::of(cell.tagsTopView)->borderColor(), QColor(Qt::red));
        } else {
            QVERIFY(ViewLayer::of(cell.tagsTopView)->borderColor() != QColor(Qt::red));
        }
    }

    void countryLine_data()
    {
        // In the iso and answer columns "-" means the field stays unset, and "[]" in answer means
        // an empty list. An empty iso is a value of its own: the code is present but has no
        // characters.
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("validationMode");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("errorShown");
        // clang-format off
        QTest::newRow("chosen")              << "de"  << "Germany" << true  << true  << QString("🇩🇪  Germany") << false;
        // The flag comes from the code and the text from the answer. A list answer contributes no
        // text, so the line ends after the two spaces.
        QTest::newRow("code, list answer")   << "de"  << "[]"      << true  << false << QString("🇩🇪  ")        << false;
        // An empty code still counts as a chosen country: no flag appears, the two spaces remain
        // before the name, and the required question shows no error.
        QTest::newRow("empty code")          << ""    << "Germany" << true  << true  << QString("  Germany")  << false;
        QTest::newRow("none, required")      << "-"   << "-"       << true  << true  << QString("Select country") << true;
        QTest::newRow("none, optional")      << "-"   << "-"       << false << true  << QString("Select country") << false;
        QTest::newRow("none, not validating")<< "-"   << "-"       << true  << false << QString("Select country") << false;
        // clang-format on
    }

    void countryLine()
    {
        QFETCH(QString, iso);
        QFETCH(QString, answer);
        QFETCH(bool, required);
        QFETCH(bool, validationMode);
        QFETCH(QString, line);
        QFETCH(bool, errorShown);
        PageRulesManager::shared().isValidationCheck = validationMode;
        RowsRecordingViewModel model;
        Screen screen;
        SelectCountryQPickedFilesTableViewCell cell;
        QuestionModel country = rowsQuestion("countries_list", required);
        if (iso != "-")
            country.iso = iso;
        if (answer == "[]")
            country.answer = Answer::stringArray({});
        else if (answer != "-")
            country.answer = Answer::string(answer);
        cell.configure(country, &model, &screen, { 0, 2 });
        QCOMPARE(cell.countryLabelView->text(), line);
        QCOMPARE(!cell.errorMessageLabel->isHidden(), errorShown);
        if (errorShown)
            QCOMPARE(cell.errorMessageLabel->text(), QString("Please select country, this field is required"));
        // Checked for every row, including the one with an error: this row reports a missing
        // country by its message and leaves the border alone, unlike the multi-select row.
        QVERIFY(ViewLayer::of(cell.countryFieldTopView)->borderColor() != QColor(Qt::red));
        cell.dropDownButton->click();
        QCOMPARE(screen.taps, QStringList { "country 2" });
    }

    // The thumbnails follow the answer list; a text answer shows none; delete goes through
    // the view model with the item's row.
    void fileRow()
    {
        RowsRecordingViewModel model;
        Screen screen;
        FileUploadTableViewCell cell;
        QuestionModel file = rowsQuestion("file", true);
        file.answer = Answer::string("file:///tmp/one.pdf");
        cell.configure(file, &model, &screen, { 0, 1 });
        QVERIFY(cell.answersArray.isEmpty());
        QVERIFY(cell.collectionViewTopStack->isHidden());

        file.answer = Answer::stringArray({ "file:///etc/passwd", "data:image/png;base64,AAAA" });
        // The same cell is configured again, so the thumbnails must appear although the first
        // configuration hid their stack.
        cell.configure(file, &model, &screen, { 0, 1 });
        QCOMPARE(cell.filesCollectionView->numberOfItems(0), 2);
        QVERIFY(!cell.collectionViewTopStack->isHidden());
        auto *thumbnail
            = qobject_cast<PickedFilesCollectionViewCell *>(cell.filesCollectionView->cellForItem({ 0, 1 }));
        QVERIFY(thumbnail);
        // An entry that yields no picture still gets a cell with a working delete button.
        QVERIFY(thumbnail->shownImage().isNull());
        thumbnail->deleteIcon->click();
        // Comparing the whole list also proves that nothing else was called, not even a reload.
        // The 2 is the number of files handed over, so the list still contains the file being
        // deleted.
        QCOMPARE(model.calls, QStringList { "removePickedFile:2" });
        QCOMPARE(model.paths.first().row, 1);

        cell.uploadButton->click();
        QCOMPARE(screen.taps, QStringList { "upload 1" });
    }

    void fileValidation_data()
    {
        // The valid column stands for the question's isValidAnswer flag. No row sets an answer, so
        // the flag alone is what clears the error of a required question.
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("errorShown");
        // clang-format off
        QTest::newRow("required, none valid") << true  << false << true;
        QTest::newRow("required, valid")      << true  << true  << false;
        QTest::newRow("optional")             << false << false << false;
        // clang-format on
    }

    void fileValidation()
    {
        QFETCH(bool, required);
        QFETCH(bool, valid);
        QFETCH(bool, errorShown);
        PageRulesManager::shared().isValidationCheck = true;
        RowsRecordingViewModel model;
        FileUploadTableViewCell cell;
        QuestionModel file = rowsQuestion("file", required);
        if (valid)
            file.isValidAnswer = true;
        cell.configure(file, &model, nullptr, { 0, 0 });
        QCOMPARE(!cell.errorMessageLabel->isHidden(), errorShown);
        if (errorShown)
            QCOMPARE(
                cell.errorMessageLabel->text(), QString("This field is required please, select one of the items."));
    }
};

// The cells are widgets and need an application object with a GUI, which this main creates. The
// moc include below it is required because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(QuestionRowsTest)
#include "tst_questionrows.moc"
