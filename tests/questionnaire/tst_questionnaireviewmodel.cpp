// The questionnaire view model without a screen: loading, paging with skip and jump across
// questionnaires, the page index under rules, answers, validation, the size rule, files, the
// country question and polled statuses.
#include "QuestionnaireSceneFixture.h"

#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/platform/PrivateFileStore.h"

#include <QUrl>
#include <QtTest>

using namespace NimbraPro;

namespace {

// Returns one page as JSON-like text with a single text question whose hash is its key plus
// "-hash", so question "a" gets "a-hash". The hash matters because updateAnswer finds its question
// by it. The rules text is pasted between the brackets as it stands: several rules must already be
// joined by commas, and the empty default gives an empty rule list.
QByteArray viewModelPage(const char *key, const char *question, const QByteArray &rules = QByteArray())
{
    // The first literal is wrapped in a QByteArray because two plain char pointers cannot be
    // added.
    return QByteArray("{'page_unique_key': '") + key + "', 'page_rules': [" + rules
        + "], 'questions': [{'unique_key': '" + question + "', 'question_hash_id': '" + question
        + "-hash', 'question_type': 'text'}]}";
}

// Builds a rule with one "==" condition on one question. The effect is pasted in after the
// condition list as a raw 'name': value fragment, so it needs no leading comma and must not be
// empty.
QByteArray viewModelRule(const char *type, const char *key, const char *expected, const char *effect)
{
    return QByteArray("{'rule_type': '") + type + "', 'questions': [{'operator': '==', 'unique_key': '" + key
        + "', 'expected_answer': '" + expected + "'}], " + effect + "}";
}

// q1: A (skips B on "skip", jumps to D on "jump"), B, C, D; q2: E, F.
QByteArray twoQuestionnaires()
{
    // Both rules watch question a but expect different answers, so at most one of them can hold at
    // a time.
    const QByteArray rulesA = viewModelRule("skip", "a", "skip", "'skip_pages': [{'page_unique_key': 'B'}]") + ","
        + viewModelRule("jump", "a", "jump", "'jump_to_unique_key': 'D'");
    // Only A carries rules. The other pages stay in play unless the answer on A takes them out,
    // which keeps the expected paths easy to work out by hand.
    return "{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [" + viewModelPage("A", "a", rulesA) + ","
        + viewModelPage("B", "b") + "," + viewModelPage("C", "c") + "," + viewModelPage("D", "d")
        + "]}, {'questionnaire_hash': 'q2', 'pages': [" + viewModelPage("E", "e") + "," + viewModelPage("F", "f")
        + "]}]}}";
}

// One questionnaire A, B, C, D: B may skip itself, C may skip A, the page before it.
QByteArray earlierPageRules()
{
    // Skipping itself tests the page on screen, while C skipping A shifts the index of every page
    // after A.
    return "{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [" + viewModelPage("A", "a") + ","
        + viewModelPage("B", "b", viewModelRule("skip", "b", "self", "'skip_pages': [{'page_unique_key': 'B'}]")) + ","
        + viewModelPage("C", "c", viewModelRule("skip", "c", "x", "'skip_pages': [{'page_unique_key': 'A'}]")) + ","
        + viewModelPage("D", "d") + "]}]}}";
}

} // namespace

// Each test builds its own fixture, so answers, indexes and recorded outputs start afresh.
// PrivateFileStore::shared(), PageRulesManager::shared() and isConsentGiven are reached outside
// the fixture, so a test that depends on their value has to set it up itself.
class QuestionnaireViewModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, even when a QCOMPARE has
    // returned early, so discarding the shared store does not depend on a test reaching its end.
    void cleanup() { PrivateFileStore::shared().discard(); }

    // The steps string and the positions list must have the same length, since paging() reads one
    // position for each letter.
    void paging_data()
    {
        // Column names and types must match the QFETCH lines in paging(), because Qt Test looks
        // them up by name at run time.
        QTest::addColumn<QString>("answerA");
        QTest::addColumn<QString>("steps"); // N: Next, P: Previous
        QTest::addColumn<QStringList>("positions"); // after each step

        // clang-format off
        QTest::newRow("plain") << "" << "NNNNPP" << QStringList { "q1/B", "q1/C", "q1/D", "q2/E", "q1/D", "q1/C" };
        // B is passed over in both directions: the first step goes from A to C, and the last step
        // back goes from C to A.
        QTest::newRow("skip") << "skip" << "NNNPPP" << QStringList { "q1/C", "q1/D", "q2/E", "q1/D", "q1/C", "q1/A" };
        // Going back from D returns to A, the page that jumped, and not to C. The final Next lands
        // on D again because the answer on A is still there.
        QTest::newRow("jump") << "jump" << "NNPPN" << QStringList { "q1/D", "q2/E", "q1/D", "q1/A", "q1/D" };
        // The first step must change nothing; the second shows that the index was not pushed below
        // 0, since Next then reaches B.
        QTest::newRow("previous on the very first page") << "" << "PN" << QStringList { "q1/A", "q1/B" };
        // Five steps end on F, one short of the step that would start the submission.
        QTest::newRow("through to the last page") << "" << "NNNNN" << QStringList { "q1/B", "q1/C", "q1/D", "q2/E", "q2/F" };
        // clang-format on
    }

    // Plays one row letter by letter and checks after each step that three things agree: the page
    // shown, the page found through the page index, and the questionnaire index.
    void paging()
    {
        QFETCH(QString, answerA);
        QFETCH(QString, steps);
        QFETCH(QStringList, positions);
        QuestionnaireSceneFixture fixture;
        const QByteArray json = twoQuestionnaires();
        fixture.load(json.constData());
        fixture.advance(0.3);
        QCOMPARE(fixture.position(), QString("q1/A"));
        // The plain rows type an empty answer, which matches neither "skip" nor "jump", so no rule
        // applies.
        fixture.type("a", answerA);
        for (int index = 0; index < steps.size(); ++index) {
            if (steps.at(index) == 'N')
                fixture.viewModel->goToNextPage();
            else
                fixture.viewModel->goToPreviousPage();
            // Lets delayed work from this step finish before the next one begins.
            fixture.advance(1.0);
            QCOMPARE(fixture.position(), positions.at(index));
            // Takes the part after the slash: "q1/B" gives "B".
            const QString key = positions.at(index).section('/', 1);
            // The page index counts within the current list of the questionnaire, which leaves out
            // skipped pages. Looking the key up through that list catches an index that still
            // counts them.
            const QList<QuestionnairePageModel> pages = *fixture.viewModel->currentQuestionnaireObject()->pages;
            QCOMPARE(pages.at(fixture.viewModel->currentQuestionnairePageIndex).pageUniqueKey, key);
            QCOMPARE(fixture.viewModel->currentQuestionnaireIndex, positions.at(index).startsWith("q1") ? 0 : 1);
        }
        // This row ends on A, so one more step back tries the first page again while B is skipped.
        // It must not be taken for the end of the questionnaires, which the check below would show
        // as a submission.
        if (answerA == "skip") {
            fixture.viewModel->goToPreviousPage();
            fixture.advance(1.0);
        }
        QVERIFY(!fixture.viewModel->isSubmitting());
    }

    // Answers have to outlive both a page change and a change of questionnaire. The path is A, C,
    // D, E and then back to D and C, with B skipped throughout.
    void answersSurviveTheWayBack()
    {
        QuestionnaireSceneFixture fixture;
        const QByteArray json = twoQuestionnaires();
        fixture.load(json.constData());
        fixture.advance(0.3);
        fixture.type("a", "skip");
        fixture.viewModel->goToNextPage();
        fixture.advance(1.0);
        // Four pages less the skipped B.
        QCOMPARE(fixture.viewModel->currentQuestionnaireTotalPages(), 3);
        fixture.type("c", "typed on C");
        fixture.viewModel->goToNextPage(); // D
        fixture.viewModel->goToNextPage(); // E of q2
        fixture.advance(1.0);
        // Cleared so that the reload found below can only come from the step back into q1.
        fixture.outputs.clear();
        fixture.viewModel->goToPreviousPage();
        QCOMPARE(fixture.position(), QString("q1/D"));
        QVERIFY(fixture.outputs.contains("ReloadTableView"));
        fixture.viewModel->goToPreviousPage();
        QCOMPARE(fixture.position(), QString("q1/C"));
        QCOMPARE(fixture.viewModel->questionsList()->first().answer, Answer::string("typed on C"));
        // Written back into the questionnaires as well.
        QCOMPARE(fixture.viewModel->questionnaires->first().pages->at(1).questions->first().answer,
            Answer::string("typed on C"));
    }

    // Moving on to another questionnaire and moving on within one send different outputs: only the
    // second asks the table to go to its top.
    void nextQuestionnaireEvents()
    {
        QuestionnaireSceneFixture fixture;
        const QByteArray json = twoQuestionnaires();
        fixture.load(json.constData());
        fixture.advance(0.3);
        // A to B, C and D, the last page of q1.
        for (int step = 0; step < 3; ++step)
            fixture.viewModel->goToNextPage();
        fixture.advance(1.0);
        QCOMPARE(fixture.position(), QString("q1/D"));
        fixture.outputs.clear();
        fixture.viewModel->goToNextPage();
        QCOMPARE(fixture.position(), QString("q2/E"));
        // Compared before any time passes, so these two outputs must be sent at once and in this
        // order.
        QCOMPARE(fixture.outputs, (QStringList { "PageChange", "ReloadTableView" }));
        fixture.advance(1.0);
        // The wait gives a delayed scroll the chance to appear. As none has, the one found at the
        // end must come from the step from E to F, although the outputs are not cleared in
        // between.
        QVERIFY(!fixture.outputs.contains("GotoTopTableview"));
        // Within a questionnaire the table goes back to the top.
        fixture.viewModel->goToNextPage();
        fixture.advance(1.0);
        QVERIFY(fixture.outputs.contains("GotoTopTableview"));
    }

    // Next on the last page submits instead of paging, and a second Next while that is under way
    // is ignored. Page and indexes must stay put meanwhile.
    void lastPageStartsTheSubmissionOnce()
    {
        QuestionnaireSceneFixture fixture;
        const QByteArray json = twoQuestionnaires();
        fixture.load(json.constData());
        fixture.advance(0.3);
        // Five steps lead from A through B, C, D and E to F.
        for (int step = 0; step < 5; ++step)
            fixture.viewModel->goToNextPage();
        fixture.advance(1.0);
        QCOMPARE(fixture.position(), QString("q2/F"));
        QVERIFY(fixture.viewModel->isLastPage());
        fixture.outputs.clear();
        fixture.viewModel->goToNextPage();
        fixture.viewModel->goToNextPage();
        QCOMPARE(fixture.outputs.count("ShowLoader(true)"), 1);
        QVERIFY(fixture.viewModel->isSubmitting());
        QCOMPARE(fixture.position(), QString("q2/F"));
        QCOMPARE(fixture.viewModel->currentQuestionnaireIndex, 1);
        // F is the second page of q2, so its index is 1; starting the submission must not move it
        // past the end of the list.
        QCOMPARE(fixture.viewModel->currentQuestionnairePageIndex, 1);
        QVERIFY(!fixture.viewModel->scrollingIndex);
    }

    // The page index counts pages in play, so it has to move when a page before the current one
    // leaves or returns, while the page on screen stays the same.
    void ruleOnAnEarlierPageKeepsTheIndex()
    {
        QuestionnaireSceneFixture fixture;
        const QByteArray json = earlierPageRules();
        fixture.load(json.constData());
        fixture.advance(0.3);
        fixture.viewModel->goToNextPage();
        fixture.viewModel->goToNextPage();
        fixture.advance(1.0);
        QCOMPARE(fixture.position(), QString("q1/C"));
        fixture.type("c", "x"); // A leaves play
        // With A gone the list is B, C, D, so C moves from index 2 to 1. An index left at 2 would
        // point at D, and Next would then run past the last page.
        QCOMPARE(fixture.viewModel->currentQuestionnaireTotalPages(), 3);
        QCOMPARE(fixture.viewModel->currentQuestionnairePageIndex, 1);
        fixture.type("c", "y"); // and comes back
        // A is back in front, so the list is A, B, C, D and C is at 2 again.
        QCOMPARE(fixture.viewModel->currentQuestionnaireTotalPages(), 4);
        QCOMPARE(fixture.viewModel->currentQuestionnairePageIndex, 2);
        fixture.type("c", "x");
        fixture.viewModel->goToNextPage();
        fixture.advance(1.0);
        QCOMPARE(fixture.position(), QString("q1/D"));
        fixture.viewModel->goToPreviousPage();
        QCOMPARE(fixture.position(), QString("q1/C"));
        fixture.viewModel->goToPreviousPage();
        QCOMPARE(fixture.position(), QString("q1/B"));
        QVERIFY(!fixture.viewModel->isSubmitting());
    }

    // A rule may name the very page its question is on. That page must stay in the list, or the
    // index would suddenly stand for the page after it.
    void ruleNeverRemovesThePageOnScreen()
    {
        QuestionnaireSceneFixture fixture;
        const QByteArray json = earlierPageRules();
        fixture.load(json.constData());
        fixture.advance(0.3);
        fixture.viewModel->goToNextPage();
        fixture.advance(1.0);
        fixture.type("b", "self");
        // All four pages remain and B keeps index 1, so Next goes to C and does not pass over it.
        QCOMPARE(fixture.viewModel->currentQuestionnaireTotalPages(), 4);
        QCOMPARE(fixture.viewModel->currentQuestionnairePageIndex, 1);
        fixture.viewModel->goToNextPage();
        QCOMPARE(fixture.position(), QString("q1/C"));
    }

    // A step back that cannot move must leave the rule engine alone too. If it emptied the list of
    // removed questions, h could not return once the hide rule stops applying.
    void previousOnTheFirstPageKeepsHiddenQuestions()
    {
        QuestionnaireSceneFixture fixture;
        fixture.load(
            "{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A', 'page_rules': ["
            "{'rule_type': 'hide', 'questions': [{'operator': '==', 'unique_key': 'a', 'expected_answer': 'hide'}],"
            " 'showHideQuestions': [{'unique_key': 'h'}]}], 'questions': ["
            "{'unique_key': 'a', 'question_hash_id': 'a-hash', 'question_type': 'text'},"
            "{'unique_key': 'h', 'question_hash_id': 'h-hash', 'question_type': 'text'}]}]}]}}");
        fixture.advance(0.3);
        fixture.type("a", "hide");
        QCOMPARE(fixture.visibleKeys(), QStringList { "a" });
        fixture.outputs.clear();
        fixture.viewModel->goToPreviousPage();
        QCOMPARE(fixture.outputs, QStringList());
        // The one entry is h, hidden by the answer "hide" on a.
        QCOMPARE(fixture.viewModel->engine().removedQuestionList.size(), 1);
        fixture.advance(1.0);
        fixture.type("a", "show");
        // h returns to its old place after a, not merely somewhere in the list.
        QCOMPARE(fixture.visibleKeys(), (QStringList { "a", "h" }));
    }

    // Two questions share the hash "dup" and two have none. A shared hash must update only the
    // first match, and a missing one must not count as equal to another missing one.
    void answerGoesToTheFirstQuestionWithItsHash()
    {
        QuestionnaireSceneFixture fixture;
        fixture.load("{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A', 'questions': ["
                     "{'unique_key': 'k1', 'question_hash_id': 'dup', 'question_type': 'text'},"
                     "{'unique_key': 'k2', 'question_hash_id': 'dup', 'question_type': 'text'},"
                     "{'unique_key': 'k3', 'question_type': 'text'},"
                     "{'unique_key': 'k4', 'question_type': 'text'}]}]}]}}");
        fixture.advance(0.3);
        QuestionModel answered = fixture.viewModel->questionsList()->at(0);
        answered.answer = Answer::string("x");
        fixture.viewModel->updateAnswer(answered, true, true);
        QCOMPARE(fixture.viewModel->questionsList()->at(0).answer, Answer::string("x"));
        QVERIFY(!fixture.viewModel->questionsList()->at(1).answer);
        // The recorded id is the unique key, not the hash, so it tells k1 from k2 although both
        // carry "dup".
        QCOMPARE(fixture.viewModel->editedQuestionID, QString("k1"));
        // Without a hash the answer matches nothing.
        QuestionModel keyless = fixture.viewModel->questionsList()->at(2);
        // If two absent hashes compared equal, this answer would land on k3. Neither k3 nor k4 may
        // take it, and the id left from k1 must be unset afterwards.
        keyless.answer = Answer::string("y");
        fixture.viewModel->updateAnswer(keyless, true, false);
        QVERIFY(!fixture.viewModel->questionsList()->at(2).answer);
        QVERIFY(!fixture.viewModel->questionsList()->at(3).answer);
        QVERIFY(!fixture.viewModel->editedQuestionID);
    }

    // Typed text must not reload the table, even after a wait, while an answer passed with the
    // second argument false reloads it a little later.
    void typingReloadsNothingAndPickingReloadsLater()
    {
        QuestionnaireSceneFixture fixture;
        const QByteArray json = twoQuestionnaires();
        fixture.load(json.constData());
        fixture.advance(0.3);
        fixture.outputs.clear();
        fixture.type("a", "hello");
        fixture.advance(1.0);
        QCOMPARE(fixture.outputs, QStringList { "PageChange" });
        QuestionModel question = fixture.viewModel->questionsList()->first();
        question.answer = Answer::string("picked");
        fixture.outputs.clear();
        fixture.viewModel->updateAnswer(question, false, false);
        // Right after the call only the page change is out; the reload must follow within the next
        // 0.25.
        QCOMPARE(fixture.outputs, QStringList { "PageChange" });
        fixture.advance(0.25);
        QCOMPARE(fixture.outputs, (QStringList { "PageChange", "ReloadTableView" }));
    }

    // Replies with something missing at one level after another, from no data at all down to a
    // page without questions. No row has a visible question, and each must survive Previous as
    // well as Next.
    void emptyData_data()
    {
        QTest::addColumn<QString>("json"); // "" for a service without questionnaire data
        QTest::addColumn<QString>("afterNext"); // position after Next, or "submitting"/"failed"

        // clang-format off
        QTest::newRow("no questionnaire data") << "" << "failed";
        QTest::newRow("reply without data") << "{'error': false}" << "submitting";
        QTest::newRow("empty questionnaire list") << "{'data': {'data': []}}" << "submitting";
        QTest::newRow("questionnaire without pages") << "{'data': {'data': [{'questionnaire_hash': 'q0'}]}}" << "submitting";
        // Next has to pass over q0, which has no page to show, and stop on A. A counts as a page
        // although its question list is empty.
        QTest::newRow("empty page list, then a page") << "{'data': {'data': [{'questionnaire_hash': 'q0', 'pages': []}, {'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A', 'questions': []}]}]}}" << "q1/A";
        QTest::newRow("page without questions") << "{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A'}]}]}}" << "submitting";
        // clang-format on
    }

    void emptyData()
    {
        QFETCH(QString, json);
        QFETCH(QString, afterNext);
        QuestionnaireSceneFixture fixture;
        isConsentGiven = true; // what is sent here goes after the person's consent
        if (json.isEmpty()) {
            fixture.load("{}", false);
            // The data must be gone before loadQuestionnaire runs, so that the view model loads
            // from a service that holds nothing.
            fixture.questionnaireService->EDDDataModel.reset();
            fixture.viewModel->loadQuestionnaire();
        } else {
            fixture.load(json.toUtf8().constData());
        }
        fixture.advance(1.0);
        QVERIFY(fixture.visibleKeys().isEmpty());
        // There is no page to go back to, so this must neither crash nor alter what Next does
        // afterwards.
        fixture.viewModel->goToPreviousPage();
        fixture.advance(1.0);
        fixture.viewModel->goToNextPage();
        fixture.advance(1.0);
        if (afterNext == "submitting") {
            QVERIFY(fixture.viewModel->isSubmitting());
            // The outputs are not cleared in this test, so the count also covers the step back
            // before.
            QCOMPARE(fixture.outputs.count("ShowLoader(true)"), 1);
        } else if (afterNext == "failed") {
            QVERIFY(!fixture.viewModel->isSubmitting());
            // Compares first occurrences, so the loader must be hidden after it was shown. If it
            // is never hidden, indexOf gives -1 and the check fails.
            QVERIFY(fixture.outputs.indexOf("ShowLoader(false)") > fixture.outputs.indexOf("ShowLoader(true)"));
            QVERIFY(fixture.outputs.contains("SubmissionFailed"));
        } else {
            QCOMPARE(fixture.position(), afterNext);
        }
    }

    // Rows count from 0: a is optional, while b in row 1 and c in row 2 are required. Next with
    // both empty must stay on A and point at row 1, the first that fails.
    void validationFailureStaysAndScrolls()
    {
        QuestionnaireSceneFixture fixture;
        fixture.load("{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A', 'questions': ["
                     "{'unique_key': 'a', 'question_hash_id': 'a', 'question_type': 'text'},"
                     "{'unique_key': 'b', 'question_hash_id': 'b', 'question_type': 'text', 'is_required': true},"
                     "{'unique_key': 'c', 'question_hash_id': 'c', 'question_type': 'text', 'is_required': true}]},"
                     "{'page_unique_key': 'B', 'questions': []}]}]}}");
        fixture.advance(0.3);
        fixture.outputs.clear();
        fixture.viewModel->goToNextPage();
        // The flag is set at once, but the reload and then the scroll come later, in that order,
        // so the two waits below must stay separate.
        QVERIFY(PageRulesManager::shared().isValidationCheck);
        QCOMPARE(fixture.outputs, QStringList());
        fixture.advance(0.25);
        QCOMPARE(fixture.outputs, QStringList { "ReloadTableView" });
        fixture.advance(0.3);
        QCOMPARE(fixture.outputs, (QStringList { "ReloadTableView", "ScrollingIndex(1)" }));
        QCOMPARE(fixture.position(), QString("q1/A"));
        // Row 1 answered: row 2 fails now, the recorded row stays 1.
        fixture.type("b", "answered");
        fixture.viewModel->goToNextPage();
        fixture.advance(1.0);
        QCOMPARE(fixture.outputs.last(), QString("ScrollingIndex(1)"));
        fixture.type("c", "answered");
        fixture.viewModel->goToNextPage();
        QCOMPARE(fixture.position(), QString("q1/B"));
        // A successful step clears both the flag and the recorded row. The flag belongs to a
        // shared object, so leaving it set would reach beyond this fixture.
        QVERIFY(!PageRulesManager::shared().isValidationCheck);
        QVERIFY(!fixture.viewModel->scrollingIndex);
    }

    // Pins the limit to the byte: 100 * 1024 * 1024 is 104857600, a total of 104857596 is refused
    // and 104857595 is accepted.
    void sizeRuleStopsPaging()
    {
        QuestionnaireSceneFixture fixture;
        const QByteArray json = twoQuestionnaires();
        fixture.load(json.constData());
        fixture.advance(0.3);
        fixture.viewModel->goToNextPage();
        fixture.viewModel->totalAllFilesSize = 100LL * 1024 * 1024 - 4;
        fixture.outputs.clear();
        fixture.viewModel->goToNextPage();
        fixture.viewModel->goToPreviousPage();
        // Each refused step sends the message once and nothing else, in both directions.
        QCOMPARE(fixture.outputs, (QStringList { "AllFilesAreMoreThanexpected", "AllFilesAreMoreThanexpected" }));
        QCOMPARE(fixture.position(), QString("q1/B"));
        fixture.viewModel->totalAllFilesSize = 100LL * 1024 * 1024 - 5;
        fixture.viewModel->goToNextPage();
        QCOMPARE(fixture.position(), QString("q1/C"));
    }

    // A removed file gives its size back to the total: a stored file counts its 1000 bytes, a data
    // URL the 26 characters of its text. The total runs 1100, 100, 74, 48.
    void removingPickedFiles()
    {
        QuestionnaireSceneFixture fixture;
        fixture.load("{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A', 'questions': ["
                     "{'unique_key': 'f', 'question_hash_id': 'f', 'question_type': 'file'}]}]}]}}");
        fixture.advance(0.3);
        const std::optional<QString> stored = PrivateFileStore::shared().importData(QByteArray(1000, 'p'), "pdf");
        QVERIFY(stored);
        // The store returns a path, while the answer holds a file URL.
        const QString storeUrl = QUrl::fromLocalFile(*stored).toString();
        const QStringList files { "data:image/png;base64,AAAA", storeUrl };
        QuestionModel question = fixture.viewModel->questionsList()->first();
        question.answer = Answer::stringArray(files);
        fixture.viewModel->updateAnswer(question, true, false);
        fixture.viewModel->totalAllFilesSize = 1100;

        // The second number picks the file. With two files only 0 and 1 are valid, so 2 must leave
        // both the total and the answer as they were.
        fixture.viewModel->removePickedFile(IndexPath { 0, 2 }, question, files); // outside the list
        QCOMPARE(fixture.viewModel->totalAllFilesSize, qint64(1100));
        QCOMPARE(fixture.viewModel->questionsList()->first().answer, Answer::stringArray(files));

        fixture.viewModel->removePickedFile(IndexPath { 0, 1 }, question, files);
        QCOMPARE(fixture.viewModel->totalAllFilesSize, qint64(100));
        QCOMPARE(fixture.viewModel->questionsList()->first().answer, Answer::stringArray({ files.first() }));
        // Read again so that the question passed on carries the shortened list and not the earlier
        // two files.
        question = fixture.viewModel->questionsList()->first();
        fixture.viewModel->removePickedFile(IndexPath { 0, 0 }, question, { files.first() });
        QCOMPARE(fixture.viewModel->totalAllFilesSize, qint64(74)); // never below 0 after the next one
        // Removing the last entry of a list leaves an empty list, not an unset answer.
        QCOMPARE(fixture.viewModel->questionsList()->first().answer, Answer::stringArray({}));

        // Now the answer is a single string and not a list. Removing it unsets the answer
        // altogether, and the total drops by 26 once more, from 74 to 48.
        question.answer = Answer::string(files.first());
        fixture.viewModel->updateAnswer(question, true, false);
        fixture.viewModel->removePickedFile(IndexPath { 0, 0 }, question);
        QCOMPARE(fixture.viewModel->totalAllFilesSize, qint64(48));
        QVERIFY(!fixture.viewModel->questionsList()->first().answer);
    }

    // A chosen country is only taken once a question has asked for one, so selectCountryQuestion
    // has to come before countrySelected.
    void countryQuestion()
    {
        QuestionnaireSceneFixture fixture;
        fixture.load("{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A', 'questions': ["
                     "{'unique_key': 'k', 'question_hash_id': 'k', 'question_type': 'countries_list'}]}]}]}}");
        fixture.advance(0.3);
        CountryModel chosen;
        chosen.name = "Pakistan";
        chosen.isoCode = "pk";
        fixture.viewModel->countrySelected(chosen); // nothing is waiting for a country
        QVERIFY(!fixture.viewModel->questionsList()->first().answer);

        fixture.viewModel->selectCountryQuestion(fixture.viewModel->questionsList()->first());
        // The picker opens with a delay, so nothing may be presented yet.
        QVERIFY(!fixture.navigation->presentedViewController());
        fixture.advance(0.5);
        QVERIFY(fixture.navigation->presentedViewController());
        QCOMPARE(fixture.navigation->presentedViewController()->objectName(),
            QString("SelectCountryQuestionViewController"));
        fixture.viewModel->countrySelected(chosen);
        const QuestionModel answered = fixture.viewModel->questionsList()->first();
        // The name becomes the answer and the code goes into a field of its own.
        QCOMPARE(answered.answer, Answer::string("Pakistan"));
        QCOMPARE(answered.iso, QString("pk"));
        QCOMPARE(answered.isValidAnswer, true);
        QVERIFY(!fixture.viewModel->isValueChange);
        QCOMPARE(fixture.viewModel->country->isoCode, QString("pk"));
    }

    // The first row meets both conditions, a retry and a declined status, to fix which one takes
    // precedence.
    void statusRouting_data()
    {
        QTest::addColumn<bool>("hasRetry");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("pushed");
        QTest::newRow("retry wins over declined") << true << "verification.declined"
                                                  << "RetryServiceViewController";
        QTest::newRow("declined") << false << "verification.declined"
                                  << "DeclineResultViewController";
    }

    void statusRouting()
    {
        QFETCH(bool, hasRetry);
        QFETCH(QString, status);
        QFETCH(QString, pushed);
        QuestionnaireSceneFixture fixture;
        fixture.load("{'data': {'data': []}}");
        auto model = std::make_shared<VerificationStatusModel>();
        model->hasRetry = hasRetry;
        model->status = status;
        fixture.viewModel->didReceiveVerificationStatus(model);
        // Polling can deliver the same status again. Acting on it twice would push a second screen
        // and make three controllers instead of two.
        fixture.viewModel->didReceiveVerificationStatus(model); // acted on once
        fixture.advance(1.0);
        QCOMPARE(fixture.navigation->viewControllers().size(), 2);
        QCOMPARE(fixture.navigation->topViewController()->objectName(), pushed);
    }
};

// The moc file is included at the end because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_MAIN(QuestionnaireViewModelTest)
#include "tst_questionnaireviewmodel.moc"
