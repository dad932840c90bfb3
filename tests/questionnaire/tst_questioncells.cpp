// The question rows of the questionnaire screen: the frame (title, description, image, error
// line) and the one-line, heading and text-area cells with their checks and hand-over.
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/platform/DatePicker.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/HtmlText.h"
#include "NimbraPro/platform/ImageDownloader.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/Slider.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/questionnaire/screen/ChoiceTableViewCells.h"
#include "NimbraPro/questionnaire/screen/DateSelectTableViewCell.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewModel.h"
#include "NimbraPro/questionnaire/screen/QuestionCellRules.h"
#include "NimbraPro/questionnaire/screen/QuestionnaireTableViewCell.h"
#include "NimbraPro/questionnaire/screen/TextViewInputTableViewCell.h"
#include "support/KitTranslation.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QtTest>

using namespace NimbraPro;
using namespace NimbraPro::QuestionCellRules;

namespace {

// Records what the cells hand over.
class RecordingViewModel : public EDDServiceViewModel
{
public:
    // One recorded call of updateAnswer. The question is stored by value, so a cell that goes on
    // changing its own copy does not alter what was recorded, and the field order has to match the
    // braces in updateAnswer.
    struct Update
    {
        QuestionModel question;
        bool isValueChange;
        bool keepEditedID;
    };
    // Calls in the order they came. Tests compare the last entry, or the size when nothing more
    // may be handed over; last() needs a non-empty list.
    QList<Update> updates;
    // Returned by visibleQuestions(), so a position in this list has to agree with the row of the
    // index path given to a cell.
    QList<QuestionModel> questions;
    // Unique key of the question being edited, or unset when no row is being edited.
    std::optional<QString> edited;

    void loadQuestionnaire() override { }
    // Records without answering back. Whatever a cell shows after an edit therefore comes from the
    // cell itself and not from a reload by the model.
    void updateAnswer(const QuestionModel &question, bool isValueChange, bool keepEditedID) override
    {
        updates.append({ question, isValueChange, keepEditedID });
    }
    // The empty overrides leave no trace in updates, so its size counts answers and nothing else.
    void applySelectedOptions(const QuestionModel &) override { }
    void removeSelectedOption(const Option &, const QuestionModel &) override { }
    void removePickedFile(const IndexPath &, const QuestionModel &) override { }
    void removePickedFile(const IndexPath &, const QuestionModel &, const QStringList &) override { }
    void showMultipleSelection(const QuestionModel &) override { }
    void showDropDownSelection(const QuestionModel &) override { }
    void selectCountryQuestion(const QuestionModel &) override { }
    void reloadTableView() override { }
    void goToNextPage() override { }
    void goToPreviousPage() override { }
    QList<QuestionModel> visibleQuestions() const override { return questions; }
    std::optional<QString> editedQuestionKey() const override { return edited; }
};

// Builds a question with neither an answer nor a verdict, which is the state of one not yet
// touched. The name carries markup on purpose, so that tests can tell whether a cell escapes it,
// renders it or shows it as typed.
QuestionModel question(const QString &type, bool required, const QString &key = "q")
{
    QuestionModel result;
    result.uniqueKey = key;
    result.questionHashID = key + "-hash";
    result.questionType = type;
    result.isRequired = required;
    result.questionName = "Your <b>answer</b>";
    return result;
}

// Turns names into options. A null QString stands for an option without a name, while an empty one
// would give an option whose name is "".
QList<Option> options(const QStringList &names)
{
    QList<Option> list;
    for (const QString &name : names) {
        Option option;
        if (!name.isNull())
            option.name = name;
        // The hash is derived from the name, so two options of the same name also share their
        // hash.
        option.optionHashID = name + "-hash";
        list.append(option);
    }
    return list;
}

// Stands in for the screen that opens the option lists and keeps the index path of each drop-down
// request.
class RecordingPicker : public MultiSelectionDelegate
{
public:
    QList<IndexPath> dropDowns;
    void showMultipleOptions(const IndexPath &) override { }
    void showDropDownOptions(const IndexPath &indexPath) override { dropDowns.append(indexPath); }
};

} // namespace

class QuestionCellsTest : public QObject
{
    Q_OBJECT

    RecordingViewModel model;

private slots:
    // QtTest calls this before each test slot and again before each data row, so no row sees the
    // updates of another.
    void init()
    {
        model = RecordingViewModel();
        // The rules manager is one shared object. Without this line a test that switches
        // validation mode on would change which error lines the following tests see.
        PageRulesManager::shared().isValidationCheck = false;
    }

    // The label takes rich text because the red star is a span, so the name has to be escaped or
    // its own tags would be rendered.
    void titleMarksRequiredAndShowsTheNameAsText()
    {
        QuestionnaireTableViewCell cell;
        cell.configure(question("text", true), &model, { 0, 0 });
        QCOMPARE(cell.questionTitleLabel->text(),
            QString("Your &lt;b&gt;answer&lt;/b&gt;<span style=\"color:#FF0000\">*</span>"));
        // Configuring the same cell for an optional question has to rebuild the title; merely
        // adding to it would leave the old star in place.
        cell.configure(question("text", false), &model, { 0, 0 });
        QCOMPARE(cell.questionTitleLabel->text(), QString("Your &lt;b&gt;answer&lt;/b&gt;"));
    }

    void description_data()
    {
        QTest::addColumn<QVariant>("description");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("below");
        QTest::addColumn<int>("height");
        QTest::newRow("absent") << QVariant() << false << false << 0;
        QTest::newRow("empty") << QVariant("") << false << false << 0;
        // Emptiness is judged after the markup is taken away: a paragraph without text hides the
        // description just like no description.
        QTest::newRow("empty paragraph") << QVariant("<p></p>") << false << false << 0;
        QTest::newRow("one line") << QVariant("<p>Short</p>") << true << false << 0;
        // Two lines give 22 and five give 88, which is 22 for each line after the first: 1 x 22
        // and 4 x 22. A single line leaves the constraint at 0 although the text is shown.
        QTest::newRow("two lines") << QVariant("first<br>second") << true << true << 22;
        // The view below appears for two lines but not for one or five, so it does not simply
        // follow from having more than one line.
        QTest::newRow("five lines") << QVariant("1<br>2<br>3<br>4<br>5") << true << false << 88;
    }

    void description()
    {
        QFETCH(QVariant, description);
        QFETCH(bool, shown);
        QFETCH(bool, below);
        QFETCH(int, height);
        QuestionnaireTableViewCell cell;
        QuestionModel asked = question("text", false);
        if (description.isValid())
            asked.description = description.toString();
        cell.configure(asked, &model, { 0, 0 });
        // isHidden() is used because the cell is never put on screen. isVisible() would be false
        // for each child of an unshown parent, whatever the cell had decided.
        QCOMPARE(!cell.textViewDescription->isHidden(), shown);
        QCOMPARE(!cell.descriptionBelowView->isHidden(), below);
        QCOMPARE(cell.textViewHeightConstraint, height);
    }

    void descriptionLinksStayText()
    {
        QuestionnaireTableViewCell cell;
        QuestionModel asked = question("text", false);
        asked.description = "See <a href=\"https://example.org/terms\">the terms</a><img src=\"https://x/y.png\">";
        cell.configure(asked, &model, { 0, 0 });
        // The anchor leaves its words in the text and one entry in the link list; the img tag adds
        // neither text nor a link.
        QCOMPARE(cell.textViewDescription->linkedText().text, QString("See the terms"));
        QCOMPARE(cell.textViewDescription->linkedText().links.size(), 1);
    }

    // The requested column tells whether the address may lead to a network call at all. The
    // refused rows differ in scheme or form, so the decision rests on the address and not on any
    // reply.
    void descriptionImage_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("requested");
        QTest::newRow("file address never read") << "file:///etc/hosts" << false;
        QTest::newRow("plain http elsewhere refused") << "http://example.org/a.png" << false;
        QTest::newRow("not an address") << "::not a url::" << false;
        QTest::newRow("https") << "https://example.org/a.png" << true;
    }

    void descriptionImage()
    {
        QFETCH(QString, url);
        QFETCH(bool, requested);
        Testing::VirtualClock clock;
        FakeHttpClient http;
        // Declared after the fake and before the cell: locals are destroyed in reverse order, so
        // the cell goes first and the installation ends while the client still exists.
        ScopedInstall<HttpClient> install(&http);
        QuestionnaireTableViewCell cell;
        QuestionModel asked = question("text", false);
        asked.descriptionImageURL = url;
        cell.configure(asked, &model, { 0, 0 });
        // Gives deferred work time to run, since an empty request list would prove little if the
        // request were merely still waiting.
        clock.advance(0.1);
        // The image area is opened for any stored address, even a refused one, and then simply
        // stays without a picture.
        QVERIFY(!cell.imageTopView->isHidden());
        QCOMPARE(!http.requests().isEmpty(), requested);
        QVERIFY(cell.descriptionImage->pixmap().isNull());
    }

    void reusedCellShowsNoStaleImage()
    {
        Testing::VirtualClock clock;
        FakeHttpClient http;
        ScopedInstall<HttpClient> install(&http);
        QuestionnaireTableViewCell cell;
        QuestionModel withImage = question("text", false);
        withImage.descriptionImageURL = "https://example.org/a.png";
        cell.configure(withImage, &model, { 0, 0 });
        // configure() queues the download itself, before the clock has moved.
        QCOMPARE(ImageDownloader::shared().pendingCount(), 1);
        // The row is reused for a question without an image before the download ends.
        cell.configure(question("text", false), &model, { 0, 1 });
        QVERIFY(cell.imageTopView->isHidden());
        // Reconfiguring has to withdraw the pending download. If it finished later it would place
        // the first question's picture in a row that now shows another question.
        QCOMPARE(ImageDownloader::shared().pendingCount(), 0);
        QVERIFY(cell.descriptionImage->pixmap().isNull());
    }

    void typingHandsTheWholeQuestionOver_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("validationMode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // the field after typing
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("message"); // "" for no error line

        // clang-format off
        QTest::newRow("text required, outside validation") << "text" << true << false << "" << "" << false << "";
        QTest::newRow("text required word") << "text" << true << true << "abc" << "abc" << true << "";
        QTest::newRow("number required") << "number" << true << true << "12" << "12" << true << "";
        // Keys arrive one by one: "1" stays, "a" is dropped, "." and "5" make "1.5", then the
        // second point and the comma are dropped as further separators and the minus as no digit.
        QTest::newRow("float filters letters and separators") << "float" << true << true << "1a.5.,-" << "1.5" << true << "";
        // The filter lets one comma through, so the field keeps it and the answer is handed over
        // as invalid with its message.
        QTest::newRow("float with comma") << "float" << true << true << "1,5" << "1,5" << false << FloatMessage;
        QTest::newRow("email optional incomplete") << "email" << false << false << "me@site" << "me@site" << false << EmailMessage;
        QTest::newRow("email optional complete") << "email" << false << false << "me@site.org" << "me@site.org" << true << "";
        // The verdict and the error line are separate: the answer is handed over as invalid, but a
        // required email shows no line until validation mode is on.
        QTest::newRow("email required outside validation") << "email" << true << false << "me@" << "me@" << false << "";
        QTest::newRow("email required in validation") << "email" << true << true << "me@" << "me@" << false << EmailMessage;
        // clang-format on
    }

    void typingHandsTheWholeQuestionOver()
    {
        QFETCH(QString, type);
        QFETCH(bool, required);
        QFETCH(bool, validationMode);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, valid);
        QFETCH(QString, message);
        PageRulesManager::shared().isValidationCheck = validationMode;
        QuestionnaireTableViewCell cell;
        cell.configure(question(type, required), &model, { 0, 3 });
        // An empty string would send no keys and cause no change. Typing a letter and deleting it
        // produces real edits that end with an empty field.
        if (typed.isEmpty()) {
            QTest::keyClicks(cell.inputTextField, "x");
            QTest::keyClick(cell.inputTextField, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(cell.inputTextField, typed);
        }
        QCOMPARE(cell.inputTextField->text(), shown);
        // Checked first because last() on an empty list is not allowed.
        QVERIFY(!model.updates.isEmpty());
        const RecordingViewModel::Update &last = model.updates.last();
        // Compared with the text left in the field and not with the keys typed, so characters
        // dropped by the filter must not reach the answer either.
        QCOMPARE(last.question.answer, Answer::string(shown));
        QCOMPARE(last.question.isValidAnswer, valid);
        // The recorded question still carries its own hash, which shows that the cell passes on
        // the question it was configured with and changes the answer and verdict in it.
        QCOMPARE(last.question.questionHashID, QString("q-hash"));
        QVERIFY(last.isValueChange);
        // Typing keeps the edited key. The radio and range tests expect false here, as their
        // answers are picked and not typed.
        QVERIFY(last.keepEditedID);
        QCOMPARE(!cell.errorMessageLabel->isHidden(), !message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(cell.errorMessageLabel->text(), message);
    }

    void configurationShowsStoredAnswerAndErrors_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("answer"); // QString or QStringList
        QTest::addColumn<QVariant>("isValid");
        QTest::addColumn<QString>("message");

        // clang-format off
        QTest::newRow("required text, verdict missing") << "text" << QVariant("") << QVariant() << RequiredMessage;
        QTest::newRow("required text judged valid") << "text" << QVariant("abc") << QVariant(true) << "";
        // A stored verdict of false brings the message that fits the stored text, so the cell has
        // to work out the reason again from the answer.
        QTest::newRow("required float judged invalid") << "float" << QVariant("1,5") << QVariant(false) << FloatMessage;
        // A list cannot be shown in a one-line field. It reads as empty text, which is why the
        // message is the one for a required field and not one about the form.
        QTest::newRow("list answer shows an empty field") << "text" << QVariant(QStringList { "a" }) << QVariant(false) << RequiredMessage;
        QTest::newRow("required email empty") << "email" << QVariant("") << QVariant() << RequiredMessage;
        QTest::newRow("required email bad") << "email" << QVariant("me@") << QVariant(false) << EmailMessage;
        // clang-format on
    }

    void configurationShowsStoredAnswerAndErrors()
    {
        QFETCH(QString, type);
        QFETCH(QVariant, answer);
        QFETCH(QVariant, isValid);
        QFETCH(QString, message);
        PageRulesManager::shared().isValidationCheck = true;
        QuestionModel asked = question(type, true);
        // Both kinds of answer travel in one QVariant column, and the stored meta type decides
        // which Answer is built.
        asked.answer = answer.typeId() == QMetaType::QStringList ? Answer::stringArray(answer.toStringList())
                                                                 : Answer::string(answer.toString());
        // Left unset when the row has no verdict, because a question not yet judged is a different
        // case from one judged invalid.
        if (isValid.isValid())
            asked.isValidAnswer = isValid.toBool();
        QuestionnaireTableViewCell cell;
        cell.configure(asked, &model, { 0, 0 });
        QCOMPARE(cell.inputTextField->text(), asked.answer->isString() ? asked.answer->text() : QString());
        QCOMPARE(!cell.errorMessageLabel->isHidden(), !message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(cell.errorMessageLabel->text(), message);
        QVERIFY(model.updates.isEmpty()); // configuring hands nothing over
    }

    void emailLineKeptForTheEditedRow_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");

        // Outside validation mode, as the configured row shows it after a rules reload.
        // clang-format off
        QTest::newRow("optional, incomplete")  << false << "me@" << EmailMessage;
        QTest::newRow("optional, empty")       << false << ""    << "";
        QTest::newRow("required, incomplete")  << true  << "a@b" << EmailMessage;
        // For the edited row an empty required email does show its message outside validation
        // mode, unlike the required row of the typing test, where that mode is off and no line
        // appears.
        QTest::newRow("required, empty")       << true  << ""    << RequiredMessage;
        QTest::newRow("required, complete")    << true  << "a@b.org" << "";
        // The address has 120 + 6 = 126 characters, beyond the 100 allowed for required answers.
        // The line kept here looks at the form of the address, so length brings no message.
        QTest::newRow("required, long but complete") << true << QString(120, 'a') + "@b.org" << "";
        // clang-format on
    }

    void emailLineKeptForTheEditedRow()
    {
        QFETCH(bool, required);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QuestionModel asked = question("email", required, "mail");
        asked.answer = Answer::string(answer);
        // The mail question has to stand at position 1, since the cell is first configured for row
        // 1 and the edited key is "mail".
        model.questions = { question("text", false, "other"), asked };
        model.edited = "mail";
        QuestionnaireTableViewCell cell;
        cell.configure(asked, &model, { 0, 1 });
        QCOMPARE(!cell.errorMessageLabel->isHidden(), !message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(cell.errorMessageLabel->text(), message);
        // The question is unchanged and only the index path moves to the place of "other". The
        // line vanishes, so it is tied to the edited row and not to the content of the question
        // passed in.
        cell.configure(asked, &model, { 0, 0 }); // another row
        QVERIFY(cell.errorMessageLabel->isHidden());
    }

    void heading()
    {
        HeadingTableViewCell cell;
        QuestionModel asked = question("text", true);
        asked.isHeading = true;
        cell.configure(asked);
        // The name appears with its tags as typed. With Qt::PlainText no escaping is needed, and
        // escaping would even show up as "&lt;". A required question gets no star here.
        QCOMPARE(cell.headingLabel->text(), QString("Your <b>answer</b>"));
        QCOMPARE(cell.headingLabel->textFormat(), Qt::PlainText);
    }

    void textArea()
    {
        PageRulesManager::shared().isValidationCheck = true;
        TextViewInputTableViewCell cell;
        QuestionModel asked = question("textarea", true);
        cell.configure(asked, &model);
        // The placeholder is ordinary content of the text view, as the language test shows by
        // reading it back with toPlainText().
        QVERIFY(cell.showsPlaceholder());
        QCOMPARE(cell.errorMessageLabel->text(), QString(RequiredMessage));
        // Writing the placeholder into the view must not pass for typing.
        QVERIFY(model.updates.isEmpty());

        // Start of editing is called directly, as no focus change happens in this test. It has to
        // clear the placeholder first, or the keys below would be added to its text.
        cell.textViewShouldBeginEditing();
        QVERIFY(cell.inputTextView->toPlainText().isEmpty());
        // Nine characters are one short of the minimum, and the single "0" typed afterwards makes
        // ten, so the verdict flips and the line goes within the same edit session.
        QTest::keyClicks(cell.inputTextView, "123456789");
        QCOMPARE(model.updates.last().question.answer, Answer::string("123456789"));
        QCOMPARE(model.updates.last().question.isValidAnswer, false);
        QCOMPARE(cell.errorMessageLabel->text(), QString(TooShortAreaMessage));
        QTest::keyClicks(cell.inputTextView, "0");
        QCOMPARE(model.updates.last().question.isValidAnswer, true);
        QVERIFY(cell.errorMessageLabel->isHidden());
        QVERIFY(model.updates.last().isValueChange && model.updates.last().keepEditedID);

        // Emptied and left: the placeholder again, the answer stays the empty text.
        cell.inputTextView->selectAll();
        QTest::keyClick(cell.inputTextView, Qt::Key_Backspace);
        // Counted after the deletion, which hands over the empty text itself. Ending the edit then
        // has to add nothing.
        const int handed = model.updates.size();
        cell.textViewDidEndEditing();
        QVERIFY(cell.showsPlaceholder());
        // The placeholder returns to the view without an update; handing it over would store the
        // hint as the user's answer.
        QCOMPARE(model.updates.size(), handed);
        QCOMPARE(model.updates.last().question.answer, Answer::string(""));

        // A stored answer is shown as it is.
        asked.answer = Answer::string("A long enough answer");
        cell.configure(asked, &model);
        QCOMPARE(cell.inputTextView->toPlainText(), QString("A long enough answer"));
    }
    void radioRowsForEveryOption()
    {
        // The hand-over after a choice is delayed, so the test has to control time to see the
        // state before and after it.
        Testing::VirtualClock clock;
        RadioButtonsTableViewCell cell;
        QuestionModel asked = question("radio", true);
        QStringList names;
        for (int index = 1; index <= 20; ++index)
            names << QString("Option %1").arg(index);
        asked.options = options(names);
        cell.configure(asked, &model);
        QCOMPARE(cell.optionRowCount(), 20);
        // Rows count from 0 and names from 1, so row 17 is "Option 18". With 20 options this also
        // reaches a row well beyond the first few.
        cell.selectRow(17);
        QVERIFY(cell.isRowOn(17));
        QVERIFY(!cell.isRowOn(0));
        // The mark changes at once while the model is told later.
        QVERIFY(model.updates.isEmpty()); // a tenth of a second later
        clock.advance(0.1);
        QCOMPARE(model.updates.size(), 1);
        QCOMPARE(model.updates.last().question.answer, Answer::string("Option 18"));
        QCOMPARE(model.updates.last().question.isValidAnswer, true);
        QVERIFY(model.updates.last().isValueChange);
        // A choice ends the edit of the question, so the edited key is not kept as it is for typed
        // text.
        QVERIFY(!model.updates.last().keepEditedID);

        // Reused for three options: only three rows.
        asked.options = options({ "a", "b", "c" });
        cell.configure(asked, &model);
        QCOMPARE(cell.optionRowCount(), 3);
        // Absent options have to clear the rows as well; leaving them alone would keep the three
        // from the call before.
        asked.options.reset();
        cell.configure(asked, &model);
        QCOMPARE(cell.optionRowCount(), 0);
    }

    void radioShowsTheStoredAnswer_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QList<bool>>("on");
        QTest::newRow("none") << QVariant() << QList<bool> { false, false, false };
        // The stored answer is matched by name, so two options of the same name are both marked
        // and a name does not identify one row.
        QTest::newRow("same name twice") << QVariant("twin") << QList<bool> { true, false, true };
        // A list answer reads as empty text, and so does the option without a name, which marks
        // the middle row. An unset answer, as in the first row, matches nothing, not even that
        // option.
        QTest::newRow("list reads as empty") << QVariant(QStringList { "twin" }) << QList<bool> { false, true, false };
    }

    void radioShowsTheStoredAnswer()
    {
        QFETCH(QVariant, answer);
        QFETCH(QList<bool>, on);
        RadioButtonsTableViewCell cell;
        QuestionModel asked = question("radio", false);
        asked.options = options({ "twin", QString(), "twin" });
        if (answer.typeId() == QMetaType::QStringList)
            asked.answer = Answer::stringArray(answer.toStringList());
        else if (answer.isValid())
            asked.answer = Answer::string(answer.toString());
        cell.configure(asked, &model);
        for (int index = 0; index < on.size(); ++index)
            QCOMPARE(cell.isRowOn(index), on.at(index));
    }

    void radioNameStaysBesideItsMark_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QString>("name");
        QTest::newRow("left to right") << Qt::LeftToRight << "Yes";
        QTest::newRow("right to left, Arabic name") << Qt::RightToLeft << QStringLiteral("نعم");
        // Name and layout direction disagree here. Text aligned by its own script would move to
        // the far right of the wide label, away from the mark.
        QTest::newRow("left to right, Arabic name") << Qt::LeftToRight << QStringLiteral("نعم");
    }

    void radioNameStaysBesideItsMark()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QString, name);
        // Loaded before the cell is built, so that the mark has a picture when the row is laid
        // out.
        AppAssetsConfiguration::loadDefaultImages();
        RadioButtonsTableViewCell cell;
        cell.setLayoutDirection(direction);
        QuestionModel asked = question("radio", false);
        asked.options = options({ name });
        cell.configure(asked, &model);
        cell.resize(360, 200);
        cell.show();
        // Positions and widths are read below, and they are settled once the shown window has been
        // laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&cell));
        QWidget *row = cell.optionRow(0);
        const auto *mark = row->findChild<QLabel *>(QStringLiteral("radioImage"));
        auto *label = row->findChild<QLabel *>(QStringLiteral("radioLabel"));
        // The label has to be much wider than the name, or left and right alignment would give
        // nearly the same picture and the check below would prove nothing.
        QVERIFY(label->width() > 200);
        // The row keeps the mark first in every direction, and the name sits right after it.
        QVERIFY(mark->geometry().right() < label->geometry().left());
        const QImage picture = label->grab().toImage();
        // Stays -1 when no dark pixel is found. Columns are scanned from left to right, so the
        // last one assigned is the right edge of the name.
        int inkRight = -1;
        for (int x = 0; x < picture.width(); ++x) {
            for (int y = 0; y < picture.height(); ++y) {
                if (qGray(picture.pixel(x, y)) < 128)
                    inkRight = x;
            }
        }
        // Without this check an empty label would pass the next line, as -1 is less than a third
        // of any width.
        QVERIFY(inkRight >= 0);
        // The whole name has to end within the left third of the label, in right-to-left layout
        // too, because the mark stands to its left there as well.
        QVERIFY2(inkRight < label->width() / 3, qPrintable(QString::number(inkRight)));
    }

    // The text area in the host's language: its placeholder counts as nothing typed, and it
    // starts on the language's side.
    void textAreaInTheLanguage_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("message");
        QTest::newRow("English") << Qt::LeftToRight << "en"
                                 << "Enter something..."
                                 << "This field is required please fill.";
        QTest::newRow("Arabic") << Qt::RightToLeft << "ar" << u"اكتب هنا..."_qs << u"هذا الحقل مطلوب، يرجى تعبئته."_qs;
    }

    void textAreaInTheLanguage()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QString, language);
        QFETCH(QString, placeholder);
        QFETCH(QString, message);
        // Held for the whole slot so that the translation outlives the cell declared after it. It
        // stays empty for English, whose texts are the source strings.
        std::optional<Testing::KitTranslation> translation;
        if (language != QLatin1String("en")) {
            // Installed before the cell exists, so the cell finds it whenever it fetches its
            // texts.
            translation.emplace(language);
            QVERIFY(translation->isInstalled());
        }
        PageRulesManager::shared().isValidationCheck = true;
        TextViewInputTableViewCell cell;
        // The language and the direction are set separately; loading a translation does not turn
        // the cell around in this test.
        cell.setLayoutDirection(direction);
        cell.configure(question("textarea", true), &model);
        QCOMPARE(cell.inputTextView->toPlainText(), placeholder);
        QVERIFY(cell.showsPlaceholder());
        QCOMPARE(cell.errorMessageLabel->text(), message);
        // The rule has to recognise the translated placeholder too. Comparing with the English
        // text alone would take the Arabic hint for a typed answer and give a different message.
        QCOMPARE(textAreaMessage(placeholder), message);
        cell.resize(360, 220);
        cell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cell));
        // The viewport is grabbed instead of the whole view, which leaves out the frame; its lines
        // would otherwise count as ink at both edges.
        const QImage picture = cell.inputTextView->viewport()->grab().toImage();
        // The start values are the far ends, so any pixel found replaces both. For a blank picture
        // inkLeft would remain at the full width and pass the right-to-left check, which is why
        // inkRight is tested first.
        int inkLeft = picture.width();
        int inkRight = -1;
        for (int x = 0; x < picture.width(); ++x) {
            for (int y = 0; y < picture.height(); ++y) {
                // Paler pixels count here than in the radio test, 235 against 128, so that light
                // placeholder text is still seen.
                if (qGray(picture.pixel(x, y)) < 235) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = x;
                }
            }
        }
        QVERIFY(inkRight >= 0);
        // The strict side is the one away from the language's start: right-to-left text must begin
        // beyond two thirds of the width, left-to-right text must end before one third.
        if (direction == Qt::RightToLeft)
            QVERIFY2(inkLeft > picture.width() * 2 / 3, qPrintable(QString::number(inkLeft)));
        else
            QVERIFY2(inkRight < picture.width() / 3, qPrintable(QString::number(inkRight)));
    }

    void radioRequiredMessage()
    {
        Testing::VirtualClock clock;
        PageRulesManager::shared().isValidationCheck = true;
        RadioButtonsTableViewCell cell;
        QuestionModel asked = question("radio", true);
        asked.options = options({ "a", "b" });
        cell.configure(asked, &model);
        QVERIFY(!cell.errorMessageLabel->isHidden());
        QCOMPARE(cell.errorMessageLabel->text(), RadioButtonsTableViewCell::RequiredMessage);
        cell.selectRow(1);
        // The error line is checked after the delay has passed, when the choice has been handed
        // over.
        clock.advance(0.1);
        QVERIFY(cell.errorMessageLabel->isHidden());
        // Validation mode is still on and the new question has no answer, so it is being optional
        // that keeps the line away.
        cell.configure(question("radio", false), &model);
        QVERIFY(cell.errorMessageLabel->isHidden());
    }

    void range()
    {
        Testing::VirtualClock clock;
        RangeSelectTableViewCell cell;
        QuestionModel asked = question("range", true);
        asked.startRange = 0;
        asked.endRange = 100;
        asked.answer = Answer::string("37.9");
        cell.configure(asked, &model);
        QCOMPARE(cell.lowerRange->text(), QString("0"));
        QCOMPARE(cell.upperRange->text(), QString("100"));
        // Compared in single precision, so a rounding of 37.9 to float on the way to the slider
        // does not fail the test. The stored fraction is kept for the position although later
        // answers are whole numbers.
        QCOMPARE(float(cell.sliderForRange->value()), 37.9f);
        // The value label is transparent after configuring and appears with the first move.
        QCOMPARE(viewAlpha(cell.selectedValueLabel), 0.0);

        cell.sliderForRange->userMoveTo(42.8);
        // The answer drops the fraction and does not round: 42.8 gives "42", where rounding would
        // give "43".
        QCOMPARE(model.updates.last().question.answer, Answer::string("42"));
        QCOMPARE(model.updates.last().question.isValidAnswer, true);
        QVERIFY(model.updates.last().isValueChange && !model.updates.last().keepEditedID);
        QCOMPARE(cell.selectedValueLabel->text(), QString("42"));
        QCOMPARE(viewAlpha(cell.selectedValueLabel), 1.0);
        clock.advance(1.5);
        // The second move comes at 1.5 s and has to restart the wait. At 3.4 s the label is still
        // opaque although the first move's 2 s ended at 2.0; the second wait ends at 3.5, and by
        // 4.9 the label is gone.
        cell.sliderForRange->userMoveTo(50);
        clock.advance(1.9);
        QCOMPARE(viewAlpha(cell.selectedValueLabel), 1.0); // 2 s after the last move only
        clock.advance(1.5);
        QCOMPARE(viewAlpha(cell.selectedValueLabel), 0.0);
    }

    void rangeStartValues_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("start");
        QTest::addColumn<double>("value");
        // The text has to be a number from its first character on. A blank in front, letters or a
        // decimal comma all give 0, so "3,5" does not become 3.
        QTest::newRow("leading blank") << QVariant(" 37") << -10 << 0.0;
        QTest::newRow("no number") << QVariant("abc") << -10 << 0.0;
        QTest::newRow("comma") << QVariant("3,5") << -10 << 0.0;
        QTest::newRow("list") << QVariant(QStringList { "5" }) << -10 << 0.0;
        // Without an answer the value is 0, which lies below a start of 5, so the slider moves it
        // up to the start.
        QTest::newRow("none, pinned to a positive start") << QVariant() << 5 << 5.0;
        QTest::newRow("negative") << QVariant("-3") << -10 << -3.0;
    }

    void rangeStartValues()
    {
        QFETCH(QVariant, answer);
        QFETCH(int, start);
        QFETCH(double, value);
        RangeSelectTableViewCell cell;
        QuestionModel asked = question("range", false);
        asked.startRange = start;
        // The end is set only for the positive start. Its default shows as "1", which would lie
        // below a start of 5 and leave an empty range.
        if (start > 0)
            asked.endRange = 100;
        if (answer.typeId() == QMetaType::QStringList)
            asked.answer = Answer::stringArray(answer.toStringList());
        else if (answer.isValid())
            asked.answer = Answer::string(answer.toString());
        cell.configure(asked, &model);
        QCOMPARE(cell.upperRange->text(), QString(start > 0 ? "100" : "1"));
        QCOMPARE(cell.sliderForRange->value(), value);
        cell.sliderForRange->userMoveTo(-3.6);
        // -3.6 becomes "-3", as the fraction is cut towards zero; rounding down would give "-4".
        // With a start of 5 the move lies outside the range, so that row checks no answer.
        if (start < 0)
            QCOMPARE(model.updates.last().question.answer, Answer::string("-3"));
    }

    void rangeRequiredMessage()
    {
        PageRulesManager::shared().isValidationCheck = true;
        RangeSelectTableViewCell cell;
        QuestionModel asked = question("range", true);
        asked.endRange = 10;
        cell.configure(asked, &model);
        QCOMPARE(cell.errorMessageLabel->text(), RangeSelectTableViewCell::RequiredMessage);
        QVERIFY(!cell.errorMessageLabel->isHidden());
        // The line goes with the move itself; unlike the radio cell, no clock is needed.
        cell.sliderForRange->userMoveTo(4);
        QVERIFY(cell.errorMessageLabel->isHidden());
        asked.isValidAnswer = false; // judged, not missing: no message
        cell.configure(asked, &model);
        QVERIFY(cell.errorMessageLabel->isHidden());
    }

    void dropDown()
    {
        RecordingPicker picker;
        DropDownSelectTableViewCell cell;
        QuestionModel asked = question("select", true);
        cell.configure(asked, &model, &picker, { 0, 4 });
        QVERIFY(cell.inputTextField->text().isEmpty());
        QCOMPARE(cell.inputTextField->placeholderText(), QString("Select Item"));
        cell.openOptionPicker();
        // The cell has to keep the index path it was configured with, since openOptionPicker()
        // takes none and the picker needs to know which row asked.
        QCOMPARE(picker.dropDowns, (QList<IndexPath> { IndexPath { 0, 4 } }));

        asked.selectedOptions = options({ "First", "Second" });
        cell.configure(asked, &model, &picker, { 0, 4 });
        // One line has room for one name, so the first selected option is shown even when two are
        // stored.
        QCOMPARE(cell.inputTextField->text(), QString("First"));
        QVERIFY(model.updates.isEmpty()); // the cell never answers itself

        DropDownSelectTableViewCell orphan;
        orphan.configure(asked, &model, nullptr, { 0, 1 });
        // Opening without a picker has to do nothing. The count below stays at 1, so the request
        // does not reach the other cell's picker either.
        orphan.openOptionPicker();
        QCOMPARE(picker.dropDowns.size(), 1);
    }

    void dropDownValidation_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("hasSelection"); // selected_options present (empty)
        QTest::addColumn<QVariant>("isValid");
        QTest::addColumn<bool>("error");
        QTest::newRow("required, list, verdict missing") << true << true << QVariant() << true;
        QTest::newRow("optional, list, verdict missing") << false << true << QVariant() << false;
        // An optional question shows no line even when it was judged invalid.
        QTest::newRow("optional, no list, judged invalid") << false << false << QVariant(false) << false;
        // A stored verdict of true outweighs the absent selection; the list is not examined again
        // to contradict it.
        QTest::newRow("required, no list, judged valid") << true << false << QVariant(true) << false;
        QTest::newRow("required, no list, verdict missing") << true << false << QVariant() << true;
    }

    void dropDownValidation()
    {
        QFETCH(bool, required);
        QFETCH(bool, hasSelection);
        QFETCH(QVariant, isValid);
        QFETCH(bool, error);
        PageRulesManager::shared().isValidationCheck = true;
        QuestionModel asked = question("select", required);
        // An empty list is stored as a value, which the code has to treat apart from no list at
        // all.
        if (hasSelection)
            asked.selectedOptions = QList<Option>();
        if (isValid.isValid())
            asked.isValidAnswer = isValid.toBool();
        DropDownSelectTableViewCell cell;
        cell.configure(asked, &model, nullptr, { 0, 0 });
        QCOMPARE(!cell.errorMessageLabel->isHidden(), error);
        if (error)
            QCOMPARE(cell.errorMessageLabel->text(), QString(RequiredMessage));
    }
    // The pictures the fields show: the drop-down's arrow, the date field's calendar and the
    // radio marks in the theme colour.
    void fieldPictures()
    {
        AppAssetsConfiguration::loadDefaultImages();
        const QColor theme(0x00, 0x80, 0x40);
        // The theme colour is a global, so it is set before the cells are built and unset again at
        // the end.
        themeColor = theme;
        RecordingPicker picker;
        DropDownSelectTableViewCell dropDown;
        dropDown.configure(question("select", true), &model, &picker, { 0, 1 });
        QVERIFY(!dropDown.dropDownArrow->image().isNull());
        // The arrow has to be a child of the field to be placed inside it and move with it.
        QVERIFY(dropDown.dropDownArrow->parentWidget() == dropDown.inputTextField);
        DateSelectTableViewCell date;
        date.configure(question("datetime", true), &model);
        QVERIFY(!date.calendarIcon->image().isNull());

        RadioButtonsTableViewCell radio;
        QuestionModel asked = question("radio", true);
        asked.options = options({ "a", "b" });
        radio.configure(asked, &model);
        radio.selectRow(0);
        const QImage mark = radio.optionRow(0)->findChild<QLabel *>(QStringLiteral("radioImage"))->pixmap().toImage();
        QVERIFY(!mark.isNull());
        // One matching pixel is enough, and the loops stop there. A smooth edge blends with
        // transparency, so demanding the colour from all pixels would fail.
        bool themed = false;
        for (int y = 0; y < mark.height() && !themed; ++y) {
            for (int x = 0; x < mark.width() && !themed; ++x) {
                const QColor pixel = mark.pixelColor(x, y);
                // Opacity is checked on its own because QColor::rgb() reports every colour as
                // opaque, which would let a half-transparent pixel pass.
                themed = pixel.alpha() == 255 && pixel.rgb() == theme.rgb();
            }
        }
        QVERIFY(themed);
        themeColor.reset();
    }

    void dateKeepsTheStoredDateAndWritesIso()
    {
        Testing::VirtualClock clock; // 2026-01-01
        // Dates formatted through this default locale can come out with Arabic digits and another
        // field order. The stored answer has to stay in ISO form with 0 to 9 whatever the user's
        // locale is.
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        DateSelectTableViewCell cell;
        QuestionModel asked = question("datetime", true);
        asked.answer = Answer::string("2001-05-03");
        cell.configure(asked, &model);
        QCOMPARE(cell.inputTextField->text(), QString("2001-05-03"));
        QCOMPARE(cell.datePanel->datePicker()->date(), QDate(2001, 5, 3));
        // The latest date is 200 years after the clock's today: 2026 + 200 = 2226. The virtual
        // clock keeps this from shifting with the real date.
        QCOMPARE(cell.datePanel->datePicker()->maximumDate(), std::optional<QDate>(QDate(2226, 1, 1)));
        cell.datePanel->tapDone(); // Done without a move keeps the date
        QCOMPARE(model.updates.last().question.answer, Answer::string("2001-05-03"));

        // A leap day checks that month and day pass through unchanged.
        cell.datePanel->datePicker()->setDate(QDate(2024, 2, 29));
        cell.datePanel->tapDone();
        // The cell has already written its text, so the default locale can go back before the
        // comparisons.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(cell.inputTextField->text(), QString("2024-02-29"));
        QCOMPARE(model.updates.last().question.answer, Answer::string("2024-02-29"));
        QCOMPARE(model.updates.last().question.isValidAnswer, true);
        QVERIFY(model.updates.last().isValueChange && !model.updates.last().keepEditedID);
    }

    void dateFieldTakesNoTyping()
    {
        Testing::VirtualClock clock;
        DateSelectTableViewCell cell;
        cell.configure(question("datetime", true), &model);
        QTest::keyClicks(cell.inputTextField, "2020-01-01");
        // Keys have to be refused completely: a partly typed date would reach the field without
        // passing through the picker, which is what yields ISO text.
        QVERIFY(cell.inputTextField->text().isEmpty());
        QVERIFY(model.updates.isEmpty());
        QCOMPARE(cell.inputTextField->placeholderText(), QString("Select Date"));
    }

    void dateRequiredMessage()
    {
        Testing::VirtualClock clock;
        PageRulesManager::shared().isValidationCheck = true;
        DateSelectTableViewCell cell;
        cell.configure(question("datetime", true), &model);
        QVERIFY(!cell.errorMessageLabel->isHidden());
        QCOMPARE(cell.errorMessageLabel->text(), QString(RequiredMessage));
        // Done counts as an answer even when the picker was not moved, so it clears the line of a
        // required question.
        cell.datePanel->tapDone();
        QVERIFY(cell.errorMessageLabel->isHidden());
        cell.configure(question("datetime", false), &model);
        QVERIFY(cell.errorMessageLabel->isHidden());
    }
};

// Supplies main() with the application object that widgets need; the moc output follows for the
// class declared in this source file.
QTEST_MAIN(QuestionCellsTest)
#include "tst_questioncells.moc"
