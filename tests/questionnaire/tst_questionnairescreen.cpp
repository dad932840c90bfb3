// The questionnaire screen: the row of each question type, rows and cell requests outside the
// list, the keyboard kept on the edited question through the rules' reloads, the buttons and
// the page title, and the touch block.
#include "QuestionnaireFixture.h"
#include "core/RoutingFixture.h"

#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/questionnaire/screen/EDDServiceBuilder.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewController.h"
#include "NimbraPro/questionnaire/screen/QuestionnaireTableViewCell.h"
#include "NimbraPro/questionnaire/screen/TextViewInputTableViewCell.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/StepperView.h"
#include "support/PdfHelperAnswers.h"
#include "support/PictureBombs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace NimbraPro;

namespace {

// One questionnaire of `pages` (each a list of question objects, rules optional).
QByteArray questionnaire(const QList<QByteArray> &pages)
{
    // The JSON is written with single quotes so it needs no escapes here; show() passes it through
    // Testing::singleQuoted before it is parsed. Pages are joined with a comma before each one but
    // the first, so two pages give [A,B] and an empty list gives [].
    QByteArray json = "{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [";
    for (int index = 0; index < pages.size(); ++index)
        json += (index ? "," : "") + pages.at(index);
    return json + "]}]}}";
}

// The name and hash come from the key: key a gives the name "Question a", which rowOfEachType
// looks for in the title. `extra` holds further fields without a leading comma; the comma is added
// only when there are some, so the object stays valid JSON.
QByteArray screenQuestion(const QByteArray &key, const QByteArray &type, const QByteArray &extra = QByteArray())
{
    return "{'unique_key': '" + key + "', 'question_hash_id': '" + key + "-hash', 'question_type': '" + type
        + "', 'question_name': 'Question " + key + "'" + (extra.isEmpty() ? QByteArray() : ", " + extra) + "}";
}

// A rule that hides `hidden` while question `key` is answered `expected`.
QByteArray hideRule(const QByteArray &key, const QByteArray &expected, const QByteArray &hidden)
{
    // `key` and `hidden` may be the same question, which then hides itself once its answer
    // matches; the "hidden itself" rows of the keyboard test rely on that.
    return "{'rule_type': 'hide', 'questions': [{'operator': '==', 'unique_key': '" + key + "', 'expected_answer': '"
        + expected + "'}], 'showHideQuestions': [{'unique_key': '" + hidden + "'}]}";
}

// `extra` goes in front of the questions, so here the comma follows it. It carries page fields
// such as 'page_title' or 'page_rules' and must not end in a comma of its own.
QByteArray screenPage(const QByteArray &key, const QList<QByteArray> &questions, const QByteArray &extra = QByteArray())
{
    QByteArray json
        = "{'page_unique_key': '" + key + "', " + (extra.isEmpty() ? QByteArray() : extra + ", ") + "'questions': [";
    for (int index = 0; index < questions.size(); ++index)
        json += (index ? "," : "") + questions.at(index);
    return json + "]}";
}

} // namespace

// Each test builds its questionnaire as JSON, shows it through show(), acts on the real controls
// and then calls settle() before looking at the result. Time is the fixture's, moved on by the
// tests themselves; only the tests that need window activation or a helper process wait in real
// time.
class QuestionnaireScreenTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<RoutingFixture> fixture;
    // A guarded pointer: it turns null when the screen is destroyed, which
    // dismissSelfLeavesTheStack uses to see that the screen is really gone. The test does not
    // delete the screen itself.
    QPointer<EDDServiceViewController> screen;

    // The screen of the questionnaire `json` pushed on the kit's stack, its page shown.
    void show(const QByteArray &json)
    {
        // The order matters: build() is handed only the navigation and the delegate, so the
        // service must already hold its parsed model and be set as the one at index 0 before the
        // screen is built.
        auto service = RoutingFixture::service(ServiceType::EDD);
        service->EDDDataModel
            = std::make_shared<EDDAPIDataModel>(*EDDAPIDataModel::fromJson(Testing::singleQuoted(json.constData())));
        RoutingFixture::setServices({ service }, 0);
        screen = qobject_cast<EDDServiceViewController *>(
            EDDServiceBuilder::build(fixture->navigation, &fixture->delegate));
        QVERIFY(screen);
        fixture->navigation->pushViewController(screen, false);
        settle();
    }

    // The time is passed in ten equal steps, 0.1 s each for the default, so that work scheduled
    // during one step can still fall due in a later step of the same call.
    void settle(double seconds = 1.0)
    {
        for (int step = 0; step < 10; ++step)
            fixture->advance(seconds / 10);
    }

    // Read from the screen at each call, so it may only be used after show() has succeeded.
    TableView *table() const { return screen->questionnaireTableView; }

private slots:
    // Runs before every test and every data row, so no row sees the screen or the pending requests
    // of the row before it.
    void init()
    {
        fixture = std::make_unique<RoutingFixture>();
        // Consent is given: no consent scene over the screen.
        isConsentGiven = true;
    }

    void cleanup() { fixture.reset(); }

    void rowOfEachType_data()
    {
        // `question` is the complete JSON object of the page's only question; `identifier` is the
        // reuse identifier its row must have.
        QTest::addColumn<QByteArray>("question");
        QTest::addColumn<QString>("identifier");

        // clang-format off
        QTest::newRow("text heading") << screenQuestion("a", "text", "'is_heading': true") << "HeadingTableViewCell";
        // A flag set to false and a flag left out must lead to the same input row; only a true
        // flag makes a text question a heading.
        QTest::newRow("text not a heading") << screenQuestion("a", "text", "'is_heading': false") << "QuestionnaireTableViewCell";
        QTest::newRow("text without the flag") << screenQuestion("a", "text") << "QuestionnaireTableViewCell";
        QTest::newRow("float") << screenQuestion("a", "float") << "QuestionnaireTableViewCell";
        QTest::newRow("number") << screenQuestion("a", "number") << "QuestionnaireTableViewCell";
        QTest::newRow("email") << screenQuestion("a", "email") << "QuestionnaireTableViewCell";
        // The heading flag counts for the type text alone: a select question that carries it keeps
        // its drop-down row.
        QTest::newRow("select, heading flag ignored") << screenQuestion("a", "select", "'is_heading': true") << "DropDownSelectTableViewCell";
        QTest::newRow("radio") << screenQuestion("a", "radio", "'options': [{'name': 'One'}]") << "RadioButtonsTableViewCell";
        QTest::newRow("range") << screenQuestion("a", "range", "'start_range': 0, 'end_range': 10") << "RangeSelectTableViewCell";
        QTest::newRow("datetime") << screenQuestion("a", "datetime") << "DateSelectTableViewCell";
        QTest::newRow("textarea") << screenQuestion("a", "textarea") << "TextViewInputTableViewCell";
        QTest::newRow("multi_select") << screenQuestion("a", "multi_select") << "MultiSelectionTableViewCell";
        QTest::newRow("countries_list") << screenQuestion("a", "countries_list") << "SelectCountryQPickedFilesTableViewCell";
        QTest::newRow("file") << screenQuestion("a", "file") << "FileUploadTableViewCell";
        // clang-format on
    }

    void rowOfEachType()
    {
        QFETCH(QByteArray, question);
        QFETCH(QString, identifier);
        // One page with one question, so row 0 is the row under test and the count must be exactly
        // 1.
        show(questionnaire({ screenPage("A", { question }) }));
        QCOMPARE(table()->numberOfRows(0), 1);
        TableViewCell *cell = table()->cellForRow({ 0, 0 });
        QVERIFY(cell);
        QCOMPARE(cell->reuseIdentifier(), identifier);
        // The cell class carries the identifier's name, except where the row shows the frame.
        const QString className = QString(cell->metaObject()->className()).section("::", -1);
        // The class name arrives with its namespace and section() keeps the part after the last
        // "::", so NimbraPro::QuestionTableViewCell becomes QuestionTableViewCell. A row of that
        // plain frame class is let through here because its identifier names another cell.
        if (className != "QuestionTableViewCell")
            QCOMPARE(className, identifier);
        // Rows that are not built on the question frame skip these checks. For the others the
        // frame must hold the question it was made for and point at the screen's own view model,
        // not at a copy.
        if (auto *frame = qobject_cast<QuestionTableViewCell *>(cell)) {
            QVERIFY(frame->questionObjc);
            QCOMPARE(frame->questionObjc->uniqueKey, std::optional<QString>("a"));
            QCOMPARE(frame->viewModel, static_cast<EDDServiceViewModel *>(&screen->viewModel()));
            // Only the start is compared, which leaves room for anything the title shows after the
            // question's name.
            QVERIFY(frame->questionTitleLabel->text().startsWith("Question a"));
        }
    }

    void tableIsFoundByItsIdentifier()
    {
        show(questionnaire({ screenPage("A", { screenQuestion("a", "text") }) }));
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(findViewByAccessibilityIdentifier(screen, "eddTableView"), static_cast<QWidget *>(table()));
    }

    void rowBeyondTheListIsEmpty()
    {
        show(questionnaire({ screenPage("A", { screenQuestion("a", "text"), screenQuestion("b", "textarea") }) }));
        // The page has rows 0 and 1, so 2 is the first index past the end, 7 lies well beyond it
        // and -1 lies before the start.
        for (int row : { 2, 7, -1 }) {
            // The cell is requested from the screen directly, not through the table, so the test
            // owns what comes back and the unique_ptr deletes it.
            std::unique_ptr<TableViewCell> cell(screen->questionCell(table(), { 0, row }));
            QVERIFY(cell);
            QVERIFY(cell->reuseIdentifier().isEmpty());
            QVERIFY(!qobject_cast<QuestionTableViewCell *>(cell.get()));
        }
    }

    void cellRequestOutsideTheListIsIgnored_data()
    {
        QTest::addColumn<int>("row");
        // True only for row 0, the single question on the page; every other index must leave the
        // screen as it was.
        QTest::addColumn<bool>("opened");
        // clang-format off
        QTest::newRow("the country row")  << 0  << true;
        QTest::newRow("past the end")     << 1  << false;
        QTest::newRow("far past the end") << 40 << false;
        QTest::newRow("negative")         << -1 << false;
        // clang-format on
    }

    void cellRequestOutsideTheListIsIgnored()
    {
        QFETCH(int, row);
        QFETCH(bool, opened);
        show(questionnaire({ screenPage("A", { screenQuestion("c", "countries_list") }) }));
        screen->showCountryOptions({ 0, row });
        // The option pickers would open over a row on the page; outside it they must not.
        if (!opened) {
            screen->showDropDownOptions({ 0, row });
            screen->showMultipleOptions({ 0, row });
        }
        // Let a presentation that was started come up before looking; otherwise a picker opened by
        // mistake could go unnoticed.
        settle();
        ViewController *shown = fixture->navigation->presentedViewController();
        // With nothing presented the name is compared as an empty string, so one comparison serves
        // both the opened and the ignored rows.
        QCOMPARE(shown ? shown->objectName() : QString(),
            opened ? QStringLiteral("SelectCountryQuestionViewController") : QString());
        // An ignored request must leave no trace in the view model either: the question whose
        // country is being picked is set only when the row exists.
        QCOMPARE(screen->viewModel().countrySelectionQuestion.has_value(), opened);
    }

    void keyboardStaysOnTheEditedQuestion_data()
    {
        QTest::addColumn<QByteArray>("typedType");
        // The key of the question the rule hides once "hide" is typed: z is the number question
        // below, t is the typed question itself.
        QTest::addColumn<QByteArray>("hiddenByTyping");
        // Whether the keyboard has to return after the reload. It can only do so when the typed
        // question is still on the page.
        QTest::addColumn<bool>("focusBack");

        // clang-format off
        QTest::newRow("text field, a question below hidden") << QByteArray("text") << QByteArray("z") << true;
        QTest::newRow("text area, a question below hidden") << QByteArray("textarea") << QByteArray("z") << true;
        QTest::newRow("text field, hidden itself") << QByteArray("text") << QByteArray("t") << false;
        QTest::newRow("text area, hidden itself") << QByteArray("textarea") << QByteArray("t") << false;
        // clang-format on
    }

    void keyboardStaysOnTheEditedQuestion()
    {
        QFETCH(QByteArray, typedType);
        QFETCH(QByteArray, hiddenByTyping);
        QFETCH(bool, focusBack);
        // A heading first, so the typed question is not on row 0.
        show(questionnaire({ screenPage("A",
            { screenQuestion("h", "text", "'is_heading': true"), screenQuestion("t", typedType),
                screenQuestion("z", "number") },
            "'page_rules': [" + hideRule("t", "hide", hiddenByTyping) + "]") }));
        // Nothing is typed yet, so the rule does not apply and h, t and z are all shown.
        QCOMPARE(table()->numberOfRows(0), 3);
        // Qt gives a widget the focus only within the active window, so the focus checks below
        // would mean nothing before the window is active.
        screen->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen->window()));

        // Row 0 is the heading h, row 1 the typed question t. Its cell class depends on the data
        // row, hence the two branches: the text field is edited through its own calls, the text
        // area with key events.
        TableViewCell *cell = table()->cellForRow({ 0, 1 });
        if (auto *textCell = qobject_cast<QuestionnaireTableViewCell *>(cell)) {
            textCell->inputTextField->becomeFirstResponder();
            // The range is empty and at the start, so nothing is replaced and the field's text
            // becomes "hide", the value the rule waits for.
            textCell->inputTextField->replaceAsUser({ 0, 0 }, "hide");
            // The reload comes later; the field gives the keyboard up meanwhile.
            textCell->inputTextField->resignFirstResponder();
        } else {
            auto *areaCell = qobject_cast<TextViewInputTableViewCell *>(cell);
            QVERIFY(areaCell);
            areaCell->inputTextView->setFocus();
            QTest::keyClicks(areaCell->inputTextView, "hide");
            // As in the other branch, the focus is dropped before the reload, so the screen cannot
            // learn which question was edited from the focus widget.
            areaCell->inputTextView->clearFocus();
        }
        // Checked before settle(): the field has already lost the focus, yet the view model must
        // still name t as the edited question.
        QCOMPARE(screen->viewModel().editedQuestionKey(), std::optional<QString>("t"));
        settle();

        // Exactly one question is hidden in every data row, so 3 rows become 2: h and t when z is
        // hidden, h and z when t is.
        QCOMPARE(table()->numberOfRows(0), 2);
        // The row is searched for by key because the reload may have moved it or taken it away. It
        // ends as 1 when z is hidden and stays -1 when t is.
        int typedRow = -1;
        for (int row = 0; row < table()->numberOfRows(0); ++row) {
            if (auto *frame = qobject_cast<QuestionTableViewCell *>(table()->cellForRow({ 0, row })))
                typedRow = frame->questionObjc->uniqueKey == "t" ? row : typedRow;
        }
        QCOMPARE(typedRow >= 0, focusBack);
        // The cell is fetched anew, since the one typed into may not be the one shown after the
        // reload. With no typed row it is null, both casts fail and `focused` stays false.
        TableViewCell *shown = typedRow >= 0 ? table()->cellForRow({ 0, typedRow }) : nullptr;
        bool focused = false;
        if (auto *textCell = qobject_cast<QuestionnaireTableViewCell *>(shown))
            focused = textCell->inputTextField->isEditing();
        else if (auto *areaCell = qobject_cast<TextViewInputTableViewCell *>(shown))
            focused = areaCell->inputTextView->hasFocus();
        QCOMPARE(focused, focusBack);
        if (focusBack) {
            // The text stays and typing goes on after what was typed.
            QTest::keyClicks(QApplication::focusWidget(), "X");
            // The answer "hideX" shows two things at once: the text outlived the reload and the
            // caret came back at its end. A caret at the start would have given "Xhide".
            auto *frame = qobject_cast<QuestionTableViewCell *>(shown);
            QVERIFY(frame->questionObjc->answer);
            QCOMPARE(frame->questionObjc->answer->text(), QString("hideX"));
        }
        if (!focusBack) {
            // With its question gone the keyboard must not jump to another field, such as z: the
            // focus is either nowhere or outside this screen.
            const QWidget *focus = QApplication::focusWidget();
            QVERIFY(!focus || !screen->isAncestorOf(focus));
        }
    }

    void buttonsDriveTheViewModel()
    {
        // Only A has a title and only C has a required question, so one walk through the pages
        // covers the title, the captions and the validation.
        show(questionnaire({ screenPage("A", { screenQuestion("a", "text") }, "'page_title': 'First page'"),
            screenPage("B", { screenQuestion("b", "text") }),
            screenPage("C", { screenQuestion("c", "text", "'is_required': true") }) }));
        QCOMPARE(screen->pageTitleLabel->text(), QString("First page"));
        // There is nothing before the first page, so Previous is hidden there and must come back
        // on the second page.
        QVERIFY(screen->previousButton->isHidden());
        QCOMPARE(screen->nextButton->text(), QString("Next"));

        screen->nextButton->click();
        settle();
        QCOMPARE(screen->viewModel().currentQuestionnairePageIndex, 1);
        QCOMPARE(screen->pageTitleLabel->text(), QString()); // no title on the page
        QVERIFY(!screen->previousButton->isHidden());
        QCOMPARE(screen->nextButton->text(), QString("Next"));

        // Question b is not required, so Next moves on although it is unanswered.
        screen->nextButton->click();
        settle();
        QCOMPARE(screen->viewModel().currentQuestionnairePageIndex, 2);
        QCOMPARE(screen->nextButton->text(), QString("Submit"));

        // The required question is unanswered: Submit stays on the page and shows the error.
        screen->nextButton->click();
        settle();
        QCOMPARE(screen->viewModel().currentQuestionnairePageIndex, 2);
        // The failed Submit switches the shared rules manager to showing errors, and the row for c
        // must then display its message.
        QVERIFY(PageRulesManager::shared().isValidationCheck);
        auto *field = qobject_cast<QuestionnaireTableViewCell *>(table()->cellForRow({ 0, 0 }));
        QVERIFY(field);
        QVERIFY(!field->errorMessageLabel->isHidden());
        // No cover may be on the screen, because the refused Submit sent nothing that it would
        // have to wait for.
        QCOMPARE(screen->blockingViewCount(), 0);

        // Going back is not held up by validation: c is still required and unanswered, yet the
        // index drops from 2 to 1.
        screen->previousButton->click();
        settle();
        QCOMPARE(screen->viewModel().currentQuestionnairePageIndex, 1);
        screen->previousButton->click();
        settle();
        QCOMPARE(screen->viewModel().currentQuestionnairePageIndex, 0);
        QVERIFY(screen->previousButton->isHidden());
        QCOMPARE(screen->pageTitleLabel->text(), QString("First page"));
    }

    // "Submit" only where Next would send the answers: on the last page of the last
    // questionnaire, not on the last page of one before it.
    void submitOnlyOnTheVeryLastPage_data()
    {
        // One click per letter, starting from page A. "NNP" goes A, B, C and back to B.
        QTest::addColumn<QString>("steps"); // N: Next, P: Previous
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("caption");
        // clang-format off
        QTest::newRow("first page")                           << ""    << "A" << "Next";
        QTest::newRow("last page of the first questionnaire") << "N"   << "B" << "Next";
        QTest::newRow("only page of the last questionnaire")  << "NN"  << "C" << "Submit";
        QTest::newRow("back before the last")                 << "NNP" << "B" << "Next";
        // clang-format on
    }

    void submitOnlyOnTheVeryLastPage()
    {
        QFETCH(QString, steps);
        QFETCH(QString, page);
        QFETCH(QString, caption);
        // Written out by hand because questionnaire() makes a single questionnaire: q1 has the
        // pages A and B, q2 has only C. B is thus the last page of its questionnaire but not the
        // last of all.
        show("{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': ["
            + screenPage("A", { screenQuestion("a", "text") }) + "," + screenPage("B", { screenQuestion("b", "text") })
            + "]}, {'questionnaire_hash': 'q2', 'pages': [" + screenPage("C", { screenQuestion("c", "text") })
            + "]}]}}");
        // An empty string of steps clicks nothing and leaves the first page. Each click is settled
        // before the next, so that it acts on the page the previous one led to.
        for (const QChar step : steps) {
            if (step == u'N')
                screen->nextButton->click();
            else
                screen->previousButton->click();
            settle();
        }
        const std::optional<QuestionnairePageModel> &current = screen->viewModel().currentQuestionnairePage();
        QVERIFY(current);
        QCOMPARE(current->pageUniqueKey.value_or(QString()), page);
        QCOMPARE(screen->nextButton->text(), caption);
        // Reaching the last page must not send anything by itself; no row clicks a button while it
        // reads "Submit".
        QVERIFY(!screen->viewModel().isSubmitting());
    }

    void submitBlocksTheScreenWhileSending()
    {
        // A single page is first and last at once, so the button reads "Submit" from the start.
        // Question a is optional and may stay unanswered.
        show(questionnaire({ screenPage("A", { screenQuestion("a", "text") }) }));
        QCOMPARE(screen->nextButton->text(), QString("Submit"));
        screen->nextButton->click();
        settle();
        QVERIFY(screen->viewModel().isSubmitting());
        QCOMPARE(screen->blockingViewCount(), 1);
        QVERIFY(!screen->nextButton->isEnabled());
        // The sent answers are refused: the screen takes touches again.
        int sent = -1;
        // Other requests may be pending too, so the submission is picked out by the end of its
        // path. The index stays -1 when there is none, which is checked before it is used.
        for (int index = 0; index < fixture->http.pendingCount(); ++index) {
            if (fixture->http.pendingRequest(index).url.path().endsWith("/set-data"))
                sent = index;
        }
        QVERIFY(sent >= 0);
        // The refusal is in the body: the status is 200, yet "error": true must count as a failed
        // submission and free the screen.
        QVERIFY(fixture->http.respond(HttpResponse::reply(200, R"({"error": true})"), sent));
        settle();
        QCOMPARE(screen->blockingViewCount(), 0);
        QVERIFY(screen->nextButton->isEnabled());
    }

    // While the submission waits on its documents (a helper that never answers the re-write),
    // the header's back button stays in reach: it asks the cancel question, and confirming it
    // ends the verification as cancelled and the wait.
    void submissionWaitLeavesTheCancelQuestion()
    {
        // Declared before the guard below, so it is destroyed after it: the helper is stopped
        // before the folder holding its program is removed.
        QTemporaryDir folder;
        const QString hanging = HelperAnswers::hangingHelper(folder);
        QVERIFY(!hanging.isEmpty());
        // 600000 ms is ten minutes, far longer than the waits of 10 and 20 seconds below, so the
        // helper's own time limit cannot end the wait in place of the cancel.
        PdfHelper::Limits patient;
        patient.answerMilliseconds = 600000;
        PdfHelper::setLimits(patient);
        PdfHelper::setProgram(hanging);
        // These settings and the stored files are shared by the whole process. The guard also runs
        // when a check fails and returns early, so later tests do not inherit the hanging helper.
        const auto restore = qScopeGuard([] {
            PdfHelper::setProgram({});
            PdfHelper::setLimits({});
            PdfHelper::stopAll();
            PrivateFileStore::shared().discard();
        });

        show(questionnaire({ screenPage("A", { screenQuestion("files", "file") }) }));
        const std::optional<QString> stored = PrivateFileStore::shared().importData(PictureBombs::smallPdf(), "pdf");
        QVERIFY(stored);
        // A copy of the question: the answer is set on it and takes effect only when the copy is
        // handed to updateAnswer(). The answer is a list of file URLs, here just one.
        QuestionModel files = screen->viewModel().questionsList()->first();
        files.answer = Answer::stringArray({ QUrl::fromLocalFile(*stored).toString() });
        screen->viewModel().updateAnswer(files, true, false);
        screen->nextButton->click();
        // The helper is a real process, so this waits in real time rather than on the fixture's
        // clock. One document means one running helper.
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::runningCount() == 1; }, 10000));
        QVERIFY(screen->viewModel().isSubmitting());
        QCOMPARE(screen->blockingViewCount(), 1);

        // Whatever the cover takes, the back button is what a click at it reaches.
        const StepperView *stepper = screen->findChild<StepperView *>();
        QVERIFY(stepper && stepper->backButton);
        // The button's centre in the screen's coordinates. childAt() then returns the topmost
        // visible child there, so a cover lying over the button would be found instead and fail
        // the check.
        const QPoint back = stepper->backButton->mapTo(screen, stepper->backButton->rect().center());
        QWidget *reached = screen->childAt(back);
        // The hit may also be a widget inside the button. The click goes to whatever was hit, with
        // the point mapped back into that widget's own coordinates.
        QVERIFY(reached == stepper->backButton || stepper->backButton->isAncestorOf(reached));
        QTest::mouseClick(reached, Qt::LeftButton, {}, reached->mapFrom(screen, back));
        // Moves the fixture's clock on, not real time, so that the alert can come up.
        fixture->clock.advance(0.1);
        AlertController *question = AlertController::topmost();
        QVERIFY(question);
        QCOMPARE(question->title(), QString("Cancel Verification"));

        // Nothing but the person's Cancel ends the wait: the helper would be waited for ten
        // minutes.
        QVERIFY(question->triggerAction("Confirm"));
        // Two kinds of time run here: qWaitFor lets real time pass for the process to end, while
        // each poll moves the fixture's clock by 0.05 s for the work that depends on it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                fixture->clock.advance(0.05);
                return PdfHelper::runningCount() == 0;
            },
            20000));
        // The background job can outlive its helper process. It has to finish, and the steps after
        // it have to deliver its result, before the absence of an alert proves anything.
        QVERIFY(Background::pool().waitForDone(20000));
        // The wait given up is no failure to tell: the ending stays the person's.
        for (int step = 0; step < 10; ++step)
            fixture->advance(0.05);
        AlertController *after = AlertController::topmost();
        // Should an alert be up after all, its text is put into the failure message; the null
        // check is needed because the text is built from the same pointer.
        QVERIFY2(!after, qPrintable(after ? after->message() : QString()));
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData.value("event").toString(),
            QString("verification.cancelled"));
    }

    void overlaysComeOffTogether()
    {
        // Blocking twice adds two covers, and the single ShowLoader { false } further down must
        // take both away: the count goes from 2 to 0, not to 1.
        show(questionnaire({ screenPage("A", { screenQuestion("a", "text") }) }));
        screen->handleOutput(EDDServiceOutput::UserInteraction { true });
        screen->handleOutput(EDDServiceOutput::UserInteraction { true });
        QCOMPARE(screen->blockingViewCount(), 2);
        // Covers are direct children of the screen and known by their tag. Each must fill the
        // whole screen, or touches would get through beside it.
        for (QWidget *child : screen->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (viewTag(child) == EDDServiceViewController::blockingViewTag)
                QCOMPARE(child->geometry(), screen->rect());
        }
        // Hiding a loader that never showed frees the screen too.
        screen->handleOutput(EDDServiceOutput::ShowLoader { false });
        settle(0.1);
        QCOMPARE(screen->blockingViewCount(), 0);
        QVERIFY(screen->nextButton->isEnabled());
    }

    // A submission that failed for an attached document names it and says why; any other
    // failure is the standard alert.
    void submissionFailureSaid_data()
    {
        QTest::addColumn<std::optional<PageRulesManager::RefusedAttachment>>("attachment");
        // Left empty where only the message is checked.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // An empty optional stands for a failure that no document caused.
        QTest::newRow("no usable reply") << std::optional<PageRulesManager::RefusedAttachment>() << ""
                                         << "Something went wrong, please try again.";
        QTest::newRow("a document too large to open")
            << std::optional(
                   PageRulesManager::RefusedAttachment { "statement.pdf", PdfRewrite::Verdict::tooLarge, true })
            << "Files error"
            << "“statement.pdf” is a PDF too large to open and cannot be sent. Please remove it and pick another file.";
        QTest::newRow("no readable PDF")
            << std::optional(PageRulesManager::RefusedAttachment { "scan.pdf", PdfRewrite::Verdict::unreadable, true })
            << "Files error"
            << "“scan.pdf” is not a readable PDF and cannot be sent. Please remove it and pick another file.";
        // The verdict is the same as in the row above; only the last field differs. False turns
        // the refusal into a passing failure, so the text asks to try again instead of to remove
        // the file.
        QTest::newRow("not checked just now")
            << std::optional(PageRulesManager::RefusedAttachment { "a.pdf", PdfRewrite::Verdict::unreadable, false })
            << "Files error"
            << "“a.pdf” could not be checked just now. Please try again.";
    }

    void submissionFailureSaid()
    {
        QFETCH(std::optional<PageRulesManager::RefusedAttachment>, attachment);
        QFETCH(QString, title);
        QFETCH(QString, message);
        show(questionnaire({ screenPage("A", { screenQuestion("a", "text") }) }));
        screen->handleOutput(EDDServiceOutput::SubmissionFailed { attachment });
        settle(0.1);
        AlertController *alert = AlertController::topmost();
        QVERIFY(alert);
        QCOMPARE(alert->message(), message);
        // Only the alerts about a document carry on from here: they are closed with OK, and the
        // screen must still be on top afterwards. The standard alert is checked for its message
        // alone.
        if (!title.isEmpty()) {
            QCOMPARE(alert->title(), title);
            // The screen stays, every answer with it.
            QVERIFY(alert->triggerAction("OK"));
            settle(0.1);
            QCOMPARE(fixture->navigation->topViewController(), screen.data());
        }
    }

    void dismissSelfLeavesTheStack()
    {
        show(questionnaire({ screenPage("A", { screenQuestion("a", "text") }) }));
        QCOMPARE(fixture->navigation->topViewController(), screen.data());
        screen->handleOutput(EDDServiceOutput::DismissSelf {});
        // The screen leaves the stack at once, without any time passing, and the controller under
        // it is on top again.
        QCOMPARE(fixture->navigation->topViewController(), fixture->root);
        settle(0.1);
        // The screen itself may be destroyed a little later, hence the settle() before the guarded
        // pointer is checked for null.
        QVERIFY(!screen);
    }
};

QTEST_MAIN(QuestionnaireScreenTest)
#include "tst_questionnairescreen.moc"
