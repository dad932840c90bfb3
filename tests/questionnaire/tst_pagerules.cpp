// The page rules: answer comparison, joiners, skip, jump, hide and show, and the pass that is
// asked for while one runs.
#include "QuestionnaireFixture.h"

#include "NimbraPro/questionnaire/engine/ConditionJoiner.h"
#include "NimbraPro/questionnaire/engine/PageQuestionFilter.h"
#include "NimbraPro/questionnaire/engine/PageRulesEngine.h"
#include "simulator/QuestionnaireFixtures.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace NimbraPro;
using namespace NimbraPro::PageQuestionFilter;
using NimbraPro::Testing::questionnaires;

namespace {

// Five pages; the first one carries the rules under test and four text questions a, b, c, d.
QByteArray questionnaireWithRules(const QByteArray &rules)
{
    // The rules are spliced in between the brackets as they are, so several rules need their own
    // commas between them and an empty text gives an empty rule list. No question here carries a
    // q_id or an answer, so tests start from unanswered questions in the order a, b, c, d.
    return "{'data': {'data': [{'pages': ["
           "{'page_unique_key': 'p1', 'page_rules': ["
        + rules
        + "], 'questions': ["
          "{'unique_key': 'a', 'question_type': 'text'}, {'unique_key': 'b', 'question_type': 'text'},"
          "{'unique_key': 'c', 'question_type': 'text'}, {'unique_key': 'd', 'question_type': 'text'}]},"
          "{'page_unique_key': 'p2', 'questions': [{'unique_key': 'x', 'question_type': 'text'}]},"
          "{'page_unique_key': 'p3', 'questions': [{'unique_key': 'y', 'question_type': 'text'}]},"
          "{'page_unique_key': 'p4', 'questions': [{'unique_key': 'z', 'question_type': 'text'}]},"
          "{'page_unique_key': 'p5', 'questions': [{'unique_key': 'w', 'question_type': 'text'}]}]}]}}";
}

// Builds a rule with a single "==" condition and no joiner. The effect is pasted in as a raw JSON
// member, such as 'jump_to_unique_key': 'p4', so it must not be empty. Nothing is escaped: a
// single quote in an argument would end its text early.
QByteArray rule(const char *type, const char *key, const char *expected, const char *effect)
{
    return QByteArray("{'rule_type': '") + type + "', 'questions': [{'operator': '==', 'unique_key': '" + key
        + "', 'expected_answer': '" + expected + "'}], " + effect + "}";
}

// The check matters because answer() and the list helpers below dereference what loading sets up,
// the current page and its questions.
void load(PageRulesEngine &engine, const QByteArray &json)
{
    engine.loadQuestionnaires(questionnaires(json.constData()));
    QVERIFY(engine.currentQuestionnairePage);
}

// Writes into the engine's list of questions in play. A key that is not in that list, such as one
// of a hidden question, changes nothing, so answers for hidden questions have to be set before
// they are hidden.
void answer(PageRulesEngine &engine, const QString &key, const QString &text)
{
    for (QuestionModel &question : *engine.questionsList) {
        if (question.uniqueKey == key)
            question.answer = Answer::string(text);
    }
    // The page holds questions of its own besides the engine's list; assigning the list here keeps
    // the two in step before a pass runs.
    engine.currentQuestionnairePage->questions = engine.questionsList;
}

// Reads the pages still in the current questionnaire, in order. A skipped or jumped page is
// missing here and is found through recordedPages() instead. A page without a key shows as "?", so
// it still counts in a comparison.
QStringList pagesInPlay(const PageRulesEngine &engine)
{
    QStringList keys;
    for (const QuestionnairePageModel &page : *engine.currentQuestionnaireObject->pages)
        keys.append(page.pageUniqueKey.value_or("?"));
    return keys;
}

// Hiding takes a question out of questionsList, so this list is what the page shows, in order;
// removedQuestionList holds the others.
QStringList visible(const PageRulesEngine &engine)
{
    QStringList keys;
    for (const QuestionModel &question : *engine.questionsList)
        keys.append(question.uniqueKey.value_or("?"));
    return keys;
}

// Works for both skippedPagesList and jumpedPagesList, which hold the same kind of record, and
// gives the keys in the order of the records.
QStringList recordedPages(const QList<PageSkipJumpMaintainListModel> &records)
{
    QStringList keys;
    for (const PageSkipJumpMaintainListModel &record : records)
        keys.append(record.page->pageUniqueKey.value_or("?"));
    return keys;
}

// The joiner links this condition to the next one in the rule, so the one on the last condition
// joins nothing.
Question condition(const QString &key, const QString &questionOperator, const QString &expected, const QString &joiner)
{
    Question result;
    result.uniqueKey = key;
    result.questionOperator = questionOperator;
    result.expectedAnswer = ExpectedAnswerUnion::string(expected);
    // Null and empty differ here: QString() leaves the joiner unset, while "" sets an empty
    // joiner. The "missing" and "empty" rows of the bad joiner test rely on it.
    if (!joiner.isNull())
        result.condition = joiner;
    return result;
}

} // namespace

// Tests the comparison and joiner functions alone first, then the engine: load a questionnaire,
// set answers, run a pass with evaluatePageRules(), and read back the question list, the pages and
// the records of what was taken out. A test that needs an engine makes its own, so nothing carries
// over between tests or rows. Slots ending in _data supply the rows for the slot named before the
// suffix.
class PageRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // The number of expected answers picks the comparison. With one, only the first answer is
    // looked at; with two, the lists must hold the same texts equally often, in any order; with
    // none, the answer list itself must be empty. "==" asks for equality, and any other operator
    // text gives the opposite result.
    void compareAnswers_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("questionOperator");
        QTest::addColumn<bool>("result");
        const QStringList yn { "Y", "N" };
        QTest::newRow("one expected, first answer equal") << QStringList { "Y" } << QStringList { "Y" } << "==" << true;
        QTest::newRow("one expected, further answers ignored") << yn << QStringList { "Y" } << "==" << true;
        QTest::newRow("one expected, only the first counts")
            << QStringList { "N", "Y" } << QStringList { "Y" } << "==" << false;
        QTest::newRow("one expected, not equal operator") << yn << QStringList { "Y" } << "!=" << false;
        // The operator is not searched for a meaning: "contains" is simply not "==", so it is read
        // as not equal. The first answer "N" differs from "Y", which makes the result true
        // although "Y" is in the list.
        QTest::newRow("one expected, other operator text")
            << QStringList { "N", "Y" } << QStringList { "Y" } << "contains" << true;
        // Operators are not trimmed. " ==" counts as some other text and so as not equal, and
        // equal answers then give false.
        QTest::newRow("blank before == is not equality")
            << QStringList { "Y" } << QStringList { "Y" } << " ==" << false;
        QTest::newRow("case counts") << QStringList { "y" } << QStringList { "Y" } << "==" << false;
        // The left text is an e followed by a combining accent, the right one the single accented
        // letter. Their code units differ, so a plain QString comparison would call them
        // different.
        QTest::newRow("canonically equal texts") << QStringList { QString::fromUtf8("e\xCC\x81") }
                                                 << QStringList { QString::fromUtf8("\xC3\xA9") } << "==" << true;
        // A missing first answer is read as empty text, so a question with no answers at all still
        // matches an expected "".
        QTest::newRow("empty answer list against one empty text")
            << QStringList {} << QStringList { "" } << "==" << true;
        QTest::newRow("two expected, any order")
            << QStringList { "b", "a" } << QStringList { "a", "b" } << "==" << true;
        QTest::newRow("two expected, one answer") << QStringList { "a" } << QStringList { "a", "b" } << "==" << false;
        QTest::newRow("two expected, repetition counts")
            << QStringList { "a", "a" } << QStringList { "a", "b" } << "==" << false;
        // Tells counting from a mere set comparison: as sets, a, b, b and a, b would be equal, but
        // b occurs twice on one side and once on the other.
        QTest::newRow("two expected, extra answer")
            << QStringList { "a", "b", "b" } << QStringList { "a", "b" } << "==" << false;
        QTest::newRow("two expected, negated: same")
            << QStringList { "b", "a" } << QStringList { "a", "b" } << "!=" << false;
        QTest::newRow("two expected, negated: one") << QStringList { "a" } << QStringList { "a", "b" } << "!=" << true;
        QTest::newRow("two expected, negated: repeated")
            << QStringList { "a", "a" } << QStringList { "a", "b" } << "!=" << true;
        QTest::newRow("none expected, empty answers") << QStringList {} << QStringList {} << "==" << true;
        // With nothing expected, a single empty text is still one answer too many. This is the
        // reverse of the row where an empty list matches one expected empty text.
        QTest::newRow("none expected, one empty text") << QStringList { "" } << QStringList {} << "==" << false;
        QTest::newRow("none expected, negated") << QStringList { "x" } << QStringList {} << "!=" << true;
    }

    void compareAnswers()
    {
        QFETCH(QStringList, answers);
        QFETCH(QStringList, expected);
        QFETCH(QString, questionOperator);
        QFETCH(bool, result);
        // The qualification is needed: inside the class, the slot of the same name hides the
        // function brought in by the using directive.
        QCOMPARE(PageQuestionFilter::compareAnswers(answers, expected, questionOperator), result);
    }

    // Covers the three forms of an expected answer: unset gives no texts, a string gives one, and
    // an array gives one per element. An element without a name stays as "", which keeps the count
    // right, and the count decides how compareAnswers() compares.
    void expectedAnswers()
    {
        Question condition;
        QCOMPARE(PageQuestionFilter::expectedAnswers(condition), QStringList());
        condition.expectedAnswer = ExpectedAnswerUnion::string("x");
        QCOMPARE(PageQuestionFilter::expectedAnswers(condition), QStringList { "x" });
        ExpectedAnswerElement named;
        named.name = "a";
        condition.expectedAnswer = ExpectedAnswerUnion::expectedAnswerElementArray({ named, ExpectedAnswerElement() });
        QCOMPARE(PageQuestionFilter::expectedAnswers(condition), (QStringList { "a", "" }));
    }

    // Joiner i stands between results i and i + 1, so there is one joiner fewer than results. And
    // binds tighter than or, whatever the order they are written in.
    void joinerPrecedence_data()
    {
        QTest::addColumn<QList<bool>>("results");
        QTest::addColumn<QStringList>("joiners");
        QTest::addColumn<bool>("joined");
        QTest::newRow("true && false || true")
            << QList<bool> { true, false, true } << QStringList { "&&", "||" } << true;
        // Separates precedence from plain left-to-right reading: true || (false && false) is true,
        // while (true || false) && false would be false.
        QTest::newRow("true || false && false")
            << QList<bool> { true, false, false } << QStringList { "||", "&&" } << true;
        QTest::newRow("false || true && false")
            << QList<bool> { false, true, false } << QStringList { "||", "&&" } << false;
        // The counterpart for reading from the right: (false && true) || true is true, while false
        // && (true || true) would be false.
        QTest::newRow("false && true || true")
            << QList<bool> { false, true, true } << QStringList { "&&", "||" } << true;
        QTest::newRow("and, and: false") << QList<bool> { true, false, true } << QStringList { "&&", "&&" } << false;
        QTest::newRow("or, or: true") << QList<bool> { true, false, true } << QStringList { "||", "||" } << true;
        QTest::newRow("words in any case") << QList<bool> { false, true, true } << QStringList { "or", "And" } << true;
        // The and chain is joined first: false and false and true gives false, then true or false
        // gives true. Going left to right, the two ands would have turned the result false.
        QTest::newRow("AND before OR") << QList<bool> { true, false, false, true } << QStringList { "OR", "AND", "and" }
                                       << true;
        QTest::newRow("one result") << QList<bool> { true } << QStringList {} << true;
    }

    void joinerPrecedence()
    {
        QFETCH(QList<bool>, results);
        QFETCH(QStringList, joiners);
        QFETCH(bool, joined);
        // The expected value is wrapped in an optional so that a join without a result cannot pass
        // for false.
        QCOMPARE(ConditionJoiner::join(results, joiners), std::optional<bool>(joined));
    }

    // A joiner must be one of the known words or signs as a whole. It is not trimmed, and its text
    // is not taken over as part of an expression, so the last row cannot make a rule true.
    void badJoinerIsFalseAndLogged_data()
    {
        QTest::addColumn<QString>("joiner");
        QTest::newRow("XOR") << "XOR";
        QTest::newRow("empty") << "";
        QTest::newRow("missing") << QString();
        QTest::newRow("padded") << " && ";
        QTest::newRow("expression text") << "|| TRUEPREDICATE ||";
    }

    void badJoinerIsFalseAndLogged()
    {
        QFETCH(QString, joiner);
        PageRulesEngine engine;
        load(engine, questionnaireWithRules(""));
        answer(engine, "a", "1");
        PageRule rule;
        // Both conditions hold; only the joiner is wrong.
        rule.questions = QList<Question> { condition("a", "==", "1", joiner), condition("b", "==", "", "&&") };
        // Must come before the call that logs. It also works as a check: Qt Test fails the
        // function if the announced warning does not arrive. b is unanswered and so equals the
        // expected "", which leaves the joiner as the only cause of a false result.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Page rule condition not understood"));
        QVERIFY(!engine.evaluateRuleCondition(rule));
    }

    void incompleteConditionDoesNotHold_data()
    {
        QTest::addColumn<int>("missing");
        QTest::newRow("question key") << 0;
        QTest::newRow("operator") << 1;
        QTest::newRow("expected answer") << 2;
    }

    void incompleteConditionDoesNotHold()
    {
        QFETCH(int, missing);
        PageRulesEngine engine;
        load(engine, questionnaireWithRules(""));
        // Against an unanswered question "!=" something would otherwise hold.
        Question incomplete = condition("a", "!=", "x", QString());
        // The row's number picks the one part to take away: 0 the key, 1 the operator, 2 the
        // expected answer. The other two stay valid.
        if (missing == 0)
            incomplete.uniqueKey.reset();
        else if (missing == 1)
            incomplete.questionOperator.reset();
        else
            incomplete.expectedAnswer.reset();
        PageRule rule;
        rule.questions = QList<Question> { incomplete };
        QVERIFY(!engine.evaluateRuleCondition(rule));
        // Joined by or to a condition that fails, since b is unanswered and not "x", the
        // incomplete one must add nothing: false or false stays false. The next rule pairs it with
        // a condition that holds, which shows that the incomplete one counts as false by itself
        // and does not void the whole rule.
        Question joined = incomplete;
        joined.condition = "||";
        rule.questions = QList<Question> { joined, condition("b", "==", "x", QString()) };
        QVERIFY(!engine.evaluateRuleCondition(rule));
        rule.questions = QList<Question> { condition("b", "==", "", "||"), incomplete };
        QVERIFY(engine.evaluateRuleCondition(rule)); // the other side of an or still counts
    }

    void answersForQuestion()
    {
        PageRulesEngine engine;
        load(engine, questionnaireWithRules(""));
        QCOMPARE(engine.answersForQuestion("a"), QStringList { "" });
        // An unknown key reads the same as an unanswered question, one empty text. A condition on
        // a question that is not in the list is therefore compared with "" and is not an error.
        QCOMPARE(engine.answersForQuestion("nowhere"), QStringList { "" });
        (*engine.questionsList)[1].answer = Answer::stringArray({ "p", "q" });
        QCOMPARE(engine.answersForQuestion("b"), (QStringList { "p", "q" }));
        Option chosen;
        chosen.name = "Judge";
        (*engine.questionsList)[2].selectedOptions = QList<Option> { chosen, Option() };
        // Selected options give their names as the answers, with "" for an option that has no
        // name.
        QCOMPARE(engine.answersForQuestion("c"), (QStringList { "Judge", "" }));
        (*engine.questionsList)[3].answer = Answer::stringArray({});
        // An answer that is an empty array stays an empty list and does not turn into one empty
        // text. compareAnswers() tells the two apart when nothing is expected.
        QCOMPARE(engine.answersForQuestion("d"), QStringList());
    }

    // Filtering drops "Text" because case counts, key 4 because it has no type, and "slider"
    // because it is not supported. That leaves 1, 3, 6 and 7 with the ids 3, 1, 1 and 2. Sorting
    // gives 3, 6, 7, 1: the tie between 3 and 6 keeps their loaded order.
    void filterAndOrder()
    {
        const QList<QuestionnaireDataModel> loaded = questionnaires(
            "{'data': {'data': [{'pages': [{'questions': ["
            "{'unique_key': '1', 'question_type': 'text', 'q_id': 3}, {'unique_key': '2', 'question_type': 'Text'},"
            "{'unique_key': '3', 'question_type': 'file', 'q_id': 1}, {'unique_key': '4'},"
            "{'unique_key': '5', 'question_type': 'slider'}, {'unique_key': '6', 'question_type': 'email', 'q_id': 1},"
            "{'unique_key': '7', 'question_type': 'range', 'q_id': 2}]}]}]}}");
        QList<QuestionModel> kept = filterSupportedQuestions(*loaded.first().pages->first().questions);
        sortByQuestionID(kept);
        QStringList keys;
        for (const QuestionModel &question : kept)
            keys.append(*question.uniqueKey);
        QCOMPARE(keys, (QStringList { "3", "6", "7", "1" }));
    }

    void iterationIdentifiers()
    {
        const QString alphabet = iterationAlphabet();
        QCOMPARE(alphabet.size(), 62);
        QSet<QChar> seen;
        for (int draw = 0; draw < 200; ++draw) {
            const std::optional<QString> id = randomCharacters(IterationIDLength, alphabet);
            QVERIFY(id);
            QCOMPARE(id->size(), 10);
            for (const QChar character : *id) {
                QVERIFY(alphabet.contains(character));
                seen.insert(character);
            }
        }
        // 2,000 draws from 62 characters reach nearly all of them.
        QVERIFY(seen.size() > 55);
        // Without an alphabet there is nothing to draw from, and the function reports that by an
        // empty optional, not by an empty string.
        QVERIFY(!randomCharacters(3, QString()));
    }

    // A page without rules ends the pass before a new id is drawn. Once there is a rule the id
    // changes, even when the rule's type is unknown and has no effect. The condition in the second
    // half holds, as a is unanswered and "" is expected, so only the spelling "Hide" keeps b on
    // the page.
    void passWithoutRulesKeepsTheId()
    {
        PageRulesEngine engine;
        engine.loadQuestionnaires(questionnaires("{'data': {'data': [{'pages': [{'questions': []}]}]}}"));
        engine.iterationID = "before";
        engine.evaluatePageRules();
        QCOMPARE(engine.iterationID, QStringLiteral("before"));
        load(engine, questionnaireWithRules(rule("Hide", "a", "", "'showHideQuestions': [{'unique_key': 'b'}]")));
        engine.evaluatePageRules();
        QCOMPARE(engine.iterationID.size(), 10);
        QCOMPARE(visible(engine), (QStringList { "a", "b", "c", "d" })); // "Hide" is no rule type
    }

    void hideAndShowFollowTheAnswers()
    {
        PageRulesEngine engine;
        load(engine,
            questionnaireWithRules(rule("hide", "a", "yes", "'showHideQuestions': [{'unique_key': 'b'}]") + ","
                + rule("show", "a", "yes", "'showHideQuestions': [{'unique_key': 'd'}]")));
        QList<PageRulesEngine::Output> events;
        // Set after loading, so only what the passes report is collected.
        engine.output = [&events](PageRulesEngine::Output event) { events.append(event); };
        (*engine.questionsList)[1].answer = Answer::string("kept");
        engine.evaluatePageRules();
        // "show" with a failing condition hides.
        QCOMPARE(visible(engine), (QStringList { "a", "b", "c" }));
        QCOMPARE(events,
            (QList<PageRulesEngine::Output> {
                PageRulesEngine::Output::reloadTableView, PageRulesEngine::Output::pageChange }));
        // Both conditions now hold, so one pass works in both directions: hide takes b off and
        // show brings d back.
        answer(engine, "a", "yes");
        engine.evaluatePageRules();
        QCOMPARE(visible(engine), (QStringList { "a", "c", "d" }));
        // The page's own questions must follow the engine's list after a pass, or the two would
        // show different questions.
        QCOMPARE(engine.currentQuestionnairePage->questions->size(), 3);
        answer(engine, "a", "no");
        engine.evaluatePageRules();
        // Back in its place, with the answer it had when hidden.
        QCOMPARE(visible(engine), (QStringList { "a", "b", "c" }));
        QCOMPARE(engine.questionsList->at(1).answer, Answer::string("kept"));
    }

    // However many questions a pass hides or brings back, the page is told once, after the
    // whole pass, and a later rule of the pass already sees the earlier ones' effect.
    void passTellsThePageOnce()
    {
        PageRulesEngine engine;
        load(engine,
            questionnaireWithRules(rule("hide", "a", "yes", "'showHideQuestions': [{'unique_key': 'b'}]") + ","
                + rule("hide", "a", "yes", "'showHideQuestions': [{'unique_key': 'c'}]") + ","
                + rule("show", "b", "kept", "'showHideQuestions': [{'unique_key': 'd'}]")));
        (*engine.questionsList)[1].answer = Answer::string("kept");
        engine.currentQuestionnairePage->questions = engine.questionsList;
        QList<PageRulesEngine::Output> events;
        QList<QStringList> seen;
        // Takes a snapshot of the visible questions at each event. The first snapshot already
        // lacks b, c and d, which proves that the report comes after the last rule and not after
        // the first change.
        engine.output = [&](PageRulesEngine::Output event) {
            events.append(event);
            seen.append(visible(engine));
        };
        answer(engine, "a", "yes");
        engine.evaluatePageRules();
        // b is gone when the show rule asks for its answer, so d goes too.
        QCOMPARE(visible(engine), (QStringList { "a" }));
        QCOMPARE(events,
            (QList<PageRulesEngine::Output> {
                PageRulesEngine::Output::reloadTableView, PageRulesEngine::Output::pageChange }));
        QCOMPARE(seen.first(), (QStringList { "a" }));
        QCOMPARE(engine.currentQuestionnairePage->questions->size(), 1);
        QCOMPARE(engine.removedQuestionList.size(), 3);
        events.clear();
        // The rules undo in the same order: b comes back first with its answer "kept", so the
        // third rule finds its condition true in the same pass and brings d back as well.
        answer(engine, "a", "no");
        engine.evaluatePageRules();
        QCOMPARE(visible(engine), (QStringList { "a", "b", "c", "d" }));
        QCOMPARE(events.size(), 2);
        QVERIFY(engine.removedQuestionList.isEmpty());
    }

    void hideThenShowInOnePass_data()
    {
        QTest::addColumn<bool>("hideFirst");
        QTest::newRow("hide, then show") << true;
        QTest::newRow("show, then hide") << false;
    }

    // Both rules hang on the same condition and name the same question, so hide and show
    // contradict each other. Hide wins in either order: shown first, c is still there and is then
    // hidden; hidden first, its record carries the id of this pass, which stops the show.
    void hideThenShowInOnePass()
    {
        QFETCH(bool, hideFirst);
        const QByteArray hide = rule("hide", "a", "yes", "'showHideQuestions': [{'unique_key': 'c'}]");
        const QByteArray show = rule("show", "a", "yes", "'showHideQuestions': [{'unique_key': 'c'}]");
        PageRulesEngine engine;
        load(engine, questionnaireWithRules(hideFirst ? hide + "," + show : show + "," + hide));
        answer(engine, "a", "yes");
        engine.evaluatePageRules();
        // Taken off in this pass, it does not come back in the same pass.
        QCOMPARE(visible(engine), (QStringList { "a", "b", "d" }));
        QCOMPARE(engine.removedQuestionList.size(), 1);
        QCOMPARE(engine.removedQuestionList.first().iterationId, engine.iterationID);
        // Every following pass keeps it off as long as the hide rule holds.
        engine.evaluatePageRules();
        QCOMPARE(visible(engine), (QStringList { "a", "b", "d" }));
    }

    void hideRecordsPosition_data()
    {
        QTest::addColumn<bool>("optionPickerUsed");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<qint64>("belowCount");
        // In the second way the record tells where c stood: index 2 in a, b, c, d, with one
        // question below it. The first way records 0 for both, yet c must return to its place
        // either way.
        QTest::newRow("first way") << false << qint64(0) << qint64(0);
        QTest::newRow("second way") << true << qint64(2) << qint64(1);
    }

    void hideRecordsPosition()
    {
        QFETCH(bool, optionPickerUsed);
        QFETCH(qint64, index);
        QFETCH(qint64, belowCount);
        PageRulesEngine engine;
        load(engine, questionnaireWithRules(""));
        engine.isMultiValueSelected = optionPickerUsed;
        // hideQuestion() and showQuestion() are called directly here, without a pass to draw an
        // id, so the test sets the ids itself. Two different ids stand for two passes.
        engine.iterationID = "pass1";
        engine.hideQuestion("c");
        // Hiding a question that is already hidden must not add a second record.
        engine.hideQuestion("c");
        QCOMPARE(engine.removedQuestionList.size(), 1);
        const QuestionMaintainListModel record = engine.removedQuestionList.first();
        QCOMPARE(record.index, index);
        QCOMPARE(record.belowCount, belowCount);
        QCOMPARE(record.pageID, QStringLiteral("p1"));
        QCOMPARE(record.question->uniqueKey, QStringLiteral("c"));
        engine.showQuestion("c"); // same pass: stays hidden
        QCOMPARE(visible(engine), (QStringList { "a", "b", "d" }));
        engine.iterationID = "pass2";
        engine.showQuestion("c");
        QCOMPARE(visible(engine), (QStringList { "a", "b", "c", "d" }));
        QVERIFY(engine.removedQuestionList.isEmpty());
    }

    void confirmedHiddenAndShownInOnePass_data()
    {
        QTest::addColumn<bool>("optionPickerUsed");
        QTest::addColumn<QStringList>("shown");
        // The first way confirms every hidden question for the pass; the second leaves the
        // records as they are, so a later show of the same pass brings the question back.
        QTest::newRow("first way") << false << QStringList { "a", "b", "d" };
        QTest::newRow("second way") << true << QStringList { "a", "b", "c", "d" };
    }

    void confirmedHiddenAndShownInOnePass()
    {
        QFETCH(bool, optionPickerUsed);
        QFETCH(QStringList, shown);
        PageRulesEngine engine;
        // The order of the rules matters. In the second pass both conditions hold, and hide comes
        // first: it finds c hidden already and, in the first way, confirms it for this pass, so
        // the show that follows is refused.
        load(engine,
            questionnaireWithRules(rule("hide", "a", "yes", "'showHideQuestions': [{'unique_key': 'c'}]") + ","
                + rule("show", "b", "now", "'showHideQuestions': [{'unique_key': 'c'}]")));
        engine.isMultiValueSelected = optionPickerUsed;
        answer(engine, "a", "yes");
        engine.evaluatePageRules();
        QCOMPARE(visible(engine), (QStringList { "a", "b", "d" }));
        answer(engine, "b", "now");
        engine.evaluatePageRules();
        QCOMPARE(visible(engine), shown);
    }

    void shownQuestionGivesWayToTheOneInItsPlace()
    {
        PageRulesEngine engine;
        load(engine, questionnaireWithRules(""));
        engine.iterationID = "pass1";
        engine.hideQuestion("b");
        // Another question has taken place 2 meanwhile.
        QuestionModel other;
        other.uniqueKey = "e";
        other.questionType = "text";
        other.qID = 2;
        // Index 1 is where b stood. When b is asked back it finds e there and is not put in; its
        // record is dropped all the same, so the list of removed questions ends up empty.
        engine.questionsList->insert(1, other);
        engine.iterationID = "pass2";
        engine.showQuestion("b");
        QCOMPARE(visible(engine), (QStringList { "a", "e", "c", "d" }));
        QVERIFY(engine.removedQuestionList.isEmpty());
    }

    void skipOrderIndependence_data()
    {
        QTest::addColumn<bool>("firstRuleFirst");
        QTest::newRow("S1 before S2") << true;
        QTest::newRow("S2 before S1") << false;
    }

    // Each skip rule takes out and puts back only the pages it names. With both conditions true,
    // p4 and p5 go and 3 pages remain. When a changes, only the rule for p4 fails, so p4 returns
    // and the total is 4, while p5 stays recorded as skipped.
    void skipOrderIndependence()
    {
        QFETCH(bool, firstRuleFirst);
        const QByteArray s1 = rule("skip", "a", "x", "'skip_pages': [{'page_unique_key': 'p4'}]");
        const QByteArray s2 = rule("skip", "b", "y", "'skip_pages': [{'page_unique_key': 'p5'}]");
        PageRulesEngine engine;
        load(engine, questionnaireWithRules(firstRuleFirst ? s1 + "," + s2 : s2 + "," + s1));
        answer(engine, "a", "x");
        answer(engine, "b", "y");
        engine.evaluatePageRules();
        QCOMPARE(pagesInPlay(engine), (QStringList { "p1", "p2", "p3" }));
        QCOMPARE(engine.currentQuestionnaireTotalPages, 3);
        answer(engine, "a", "changed");
        engine.evaluatePageRules();
        // S1 puts back its own page only; S2's page stays out whatever the order.
        QCOMPARE(pagesInPlay(engine), (QStringList { "p1", "p2", "p3", "p4" }));
        QCOMPARE(recordedPages(engine.skippedPagesList), QStringList { "p5" });
        QCOMPARE(engine.currentQuestionnaireTotalPages, 4);
    }

    void skippedPageComesBackWithItsAnswers()
    {
        PageRulesEngine engine;
        load(engine, questionnaireWithRules(rule("skip", "a", "x", "'skip_pages': [{'page_unique_key': 'p3'}]")));
        // An answer given on p3 since the questionnaire became current.
        (*(*engine.currentQuestionnaireObject->pages)[2].questions)[0].answer = Answer::string("given");
        answer(engine, "a", "x");
        engine.evaluatePageRules();
        QCOMPARE(pagesInPlay(engine), (QStringList { "p1", "p2", "p4", "p5" }));
        // The position counts from 0 and is taken while p3 is still in the list, which is how it
        // can return between p2 and p4.
        QCOMPARE(engine.skippedPagesList.first().index, 2);
        answer(engine, "a", "");
        engine.evaluatePageRules();
        QCOMPARE(pagesInPlay(engine), (QStringList { "p1", "p2", "p3", "p4", "p5" }));
        QCOMPARE(engine.currentQuestionnaireObject->pages->at(2).questions->first().answer, Answer::string("given"));
        QVERIFY(engine.skippedPagesList.isEmpty());
    }

    void emptySkipListIsNotEvaluated()
    {
        PageRulesEngine engine;
        load(engine,
            questionnaireWithRules("{'rule_type': 'skip', 'questions': [{'operator': '==', 'unique_key': 'a',"
                                   " 'condition': 'XOR', 'expected_answer': ''}, {'operator': '=='}],"
                                   " 'skip_pages': []}"));
        // Has to be set before the pass. The unknown joiner XOR would log this warning if the
        // conditions were evaluated, so a silent pass shows that a skip rule without pages is
        // passed over first.
        QTest::failOnWarning(QRegularExpression("not understood"));
        engine.evaluatePageRules();
        QCOMPARE(engine.currentQuestionnaireTotalPages, 5);
    }

    void jumps_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QStringList>("inPlay");
        QTest::addColumn<QStringList>("jumped");
        const QByteArray toP4 = rule("jump", "a", "x", "'jump_to_unique_key': 'p4'");
        const QByteArray toP5 = rule("jump", "a", "x", "'jump_to_unique_key': 'p5'");
        const QByteArray failingToP5 = rule("jump", "a", "never", "'jump_to_unique_key': 'p5'");
        QTest::newRow("jump over two pages") << toP4 << QStringList { "p1", "p4", "p5" } << QStringList { "p2", "p3" };
        QTest::newRow("only the first true jump counts")
            << toP4 + "," + toP5 << QStringList { "p1", "p4", "p5" } << QStringList { "p2", "p3" };
        QTest::newRow("failing jump before a true one")
            << failingToP5 + "," + toP4 << QStringList { "p1", "p4", "p5" } << QStringList { "p2", "p3" };
        // With the target directly after p1 there is nothing to take out, but the jump still
        // counts as the first true one. The jump to p4 behind it is therefore ignored and all five
        // pages stay.
        QTest::newRow("target right after") << rule("jump", "a", "x", "'jump_to_unique_key': 'p2'") + "," + toP4
                                            << QStringList { "p1", "p2", "p3", "p4", "p5" } << QStringList {};
        // A target that is not found takes out every page after the current one, leaving p1 alone.
        QTest::newRow("target on no page") << rule("jump", "a", "x", "'jump_to_unique_key': 'nowhere'")
                                           << QStringList { "p1" } << QStringList { "p2", "p3", "p4", "p5" };
        // The effect names no jump target, so unlike one with an unknown target this rule is
        // passed over, and the next jump applies.
        QTest::newRow("no target") << rule("jump", "a", "x", "'page': 'p1'") + "," + toP4
                                   << QStringList { "p1", "p4", "p5" } << QStringList { "p2", "p3" };
    }

    void jumps()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QStringList, inPlay);
        QFETCH(QStringList, jumped);
        PageRulesEngine engine;
        load(engine, questionnaireWithRules(rules));
        answer(engine, "a", "x");
        engine.evaluatePageRules();
        QCOMPARE(pagesInPlay(engine), inPlay);
        QCOMPARE(recordedPages(engine.jumpedPagesList), jumped);
        // The page total must follow the list after a jump, just as it does after a skip.
        QCOMPARE(engine.currentQuestionnaireTotalPages, int(inPlay.size()));
        // The answer changes: every jump is undone.
        answer(engine, "a", "");
        engine.evaluatePageRules();
        QCOMPARE(pagesInPlay(engine), (QStringList { "p1", "p2", "p3", "p4", "p5" }));
        QVERIFY(engine.jumpedPagesList.isEmpty());
    }

    // The condition expects "" and a is unanswered, so the first pass hides b and reports a
    // reload. The receiver asks for another pass at that moment, while the first is still running;
    // it has to wait until the clock turns.
    void passAskedForDuringAPassRunsAfterIt()
    {
        Testing::VirtualClock clock;
        PageRulesEngine engine;
        load(engine, questionnaireWithRules(rule("hide", "a", "", "'showHideQuestions': [{'unique_key': 'b'}]")));
        int depth = 0;
        int deepest = 0;
        int passesAsked = 0;
        engine.output = [&](PageRulesEngine::Output event) {
            if (event != PageRulesEngine::Output::reloadTableView)
                return;
            // A receiver that reacts at once with a new pass, as the screen's table reload may.
            ++depth;
            deepest = std::max(deepest, depth);
            ++passesAsked;
            engine.evaluatePageRules();
            --depth;
        };
        engine.evaluatePageRules();
        QCOMPARE(passesAsked, 1);
        QCOMPARE(deepest, 1);
        // Kept to tell the passes apart: the id changes only if the deferred pass really ran,
        // since that pass changes nothing on the page and reports no further reload.
        const QString firstPass = engine.iterationID;
        clock.runDue();
        // The deferred pass ran on the next turn and found nothing more to change.
        QVERIFY(engine.iterationID != firstPass);
        QCOMPARE(passesAsked, 1);
        QCOMPARE(visible(engine), (QStringList { "a", "c", "d" }));
    }

    void deferredPassDoesNotOutliveTheEngine()
    {
        Testing::VirtualClock clock;
        auto engine = std::make_unique<PageRulesEngine>();
        load(*engine, questionnaireWithRules(rule("hide", "a", "", "'showHideQuestions': [{'unique_key': 'b'}]")));
        PageRulesEngine *raw = engine.get();
        // The handler holds a plain pointer because the engine owns the handler; it must not keep
        // the engine alive past the reset below.
        engine->output = [raw](PageRulesEngine::Output) { raw->evaluatePageRules(); };
        engine->evaluatePageRules();
        // The pass asked for by the handler is still waiting when the engine goes away. Turning
        // the clock afterwards would run it on freed memory if it were not dropped along with its
        // engine.
        engine.reset();
        clock.runDue(); // must not touch the destroyed engine
    }

    void realisticQuestionnaire()
    {
        const std::optional<EDDAPIDataModel> model
            = EDDAPIDataModel::fromJson(Sim::QuestionnaireFixtures::realisticReply());
        QVERIFY(model);
        PageRulesEngine engine;
        engine.loadQuestionnaires(*model->data->data);
        QCOMPARE(visible(engine),
            (QStringList {
                "intro", "full_name", "email", "age", "income", "birth_date", "employment", "employer_name" }));
        // Both answers are set before the single pass, so that pass has to settle the hidden
        // questions and the pages together.
        answer(engine, "employment", "Unemployed");
        answer(engine, "age", "17");
        engine.evaluatePageRules();
        QVERIFY(!visible(engine).contains("employer_name"));
        QVERIFY(!visible(engine).contains("income"));
        QCOMPARE(pagesInPlay(engine), (QStringList { "p-about", "p-declaration" }));
    }
};

// No widgets are involved, so a core application without a GUI is enough. The moc output is
// included after this because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(PageRulesTest)
#include "tst_pagerules.moc"
