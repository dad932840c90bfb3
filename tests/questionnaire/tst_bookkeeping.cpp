// The page-rule bookkeeping: lists filed per page and taken back, question numbering, and
// nothing of one verification left for the next.
#include "QuestionnaireFixture.h"

#include "NimbraPro/questionnaire/engine/PageRulesEngine.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"

#include <QtTest>

using namespace NimbraPro;
using NimbraPro::Testing::questionnaires;

namespace {

// The page carries only a key, which is enough because the tests look at nothing but an entry's
// page key and index.
PageSkipJumpMaintainListModel pageRecord(const QString &key, qint64 index)
{
    QuestionnairePageModel page;
    page.pageUniqueKey = key;
    return { index, page };
}

// Keeps list order, so one comparison checks both which pages have entries and how they are
// ordered. The key read is the one the entry was filed under, not that of the pages inside it.
QStringList filedKeys(const QList<PageSkipJumpPageModel> &entries)
{
    QStringList keys;
    // An entry with no key becomes "?", which keeps it apart from one filed under the empty
    // string.
    for (const PageSkipJumpPageModel &entry : entries)
        keys.append(entry.pageUniqueKey.value_or("?"));
    return keys;
}

// Two pages: a skip rule on "first" takes "third" out when "a" is "x".
const char twoPages[] = "{'data': {'data': [{'pages': ["
                        "{'page_unique_key': 'first', 'page_rules': [{'rule_type': 'skip', 'questions': ["
                        "{'operator': '==', 'unique_key': 'a', 'expected_answer': 'x'}],"
                        " 'skip_pages': [{'page_unique_key': 'third'}]}],"
                        " 'questions': [{'unique_key': 'a', 'question_type': 'text'}]},"
                        "{'page_unique_key': 'second', 'questions': [{'unique_key': 'b', 'question_type': 'text'}]},"
                        "{'page_unique_key': 'third', 'questions': [{'unique_key': 'c', 'question_type': 'text'}]}"
                        "]}]}}";

// One verification's questionnaire step on `engine`: the skip fires on the first page, Next
// files it, the next page fails validation.
void answerAndLeaveFirstPage(PageRulesEngine &engine)
{
    // Loading also clears the shared manager, so it has to come before anything is filed.
    engine.loadQuestionnaires(questionnaires(twoPages));
    (*engine.questionsList)[0].answer = Answer::string("x");
    // The answer must already be set: 'a' == 'x' makes the rule match and puts the single page
    // "third" into skippedPagesList.
    engine.evaluatePageRules();
    // A failed check returns from this helper only; the calling test carries on.
    QCOMPARE(engine.skippedPagesList.size(), 1);
    // Must run while "first" is still the current page, since its key is what the list is filed
    // under. Filing also empties the engine's own list.
    engine.filePageBookkeeping(PageRulesManager::shared());
    QVERIFY(engine.skippedPagesList.isEmpty());
    engine.setCurrentPage(engine.currentQuestionnaireObject->pages->at(1));
    // Looks up the page just made current, so it follows setCurrentPage; "second" has nothing
    // filed.
    engine.restorePageBookkeeping(PageRulesManager::shared());
    PageRulesManager::shared().isValidationCheck = true;
}

} // namespace

// Qt Test finds the private slots by itself and pairs numbering_data with numbering by name.
class BookkeepingTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and data row. The shared manager lives as long as the
    // process, so entries from one test would otherwise reach the next.
    void init() { PageRulesManager::shared().reset(); }

    void replaceOrAppend()
    {
        PageRulesManager manager;
        manager.addSkippedPages("A", { pageRecord("x", 1) });
        manager.addSkippedPages("", { pageRecord("y", 2) });
        manager.addSkippedPages("B", { pageRecord("z", 3) });
        QCOMPARE(filedKeys(manager.skipPagesList), (QStringList { "A", "", "B" }));
        // Filing "A" again removes its old entry and appends the new one, so the order goes from
        // A, "", B to "", B, A.
        manager.addSkippedPages("A", { pageRecord("w", 4) });
        QCOMPARE(filedKeys(manager.skipPagesList), (QStringList { "", "B", "A" }));
        // Had the lists been merged, "x" would still come first.
        QCOMPARE(manager.skippedPages("A").first().page->pageUniqueKey, QStringLiteral("w"));
        QCOMPARE(manager.skippedPages("").first().index, 2);
        QVERIFY(manager.skippedPages("C").isEmpty());
        // Each list is its own.
        QVERIFY(manager.jumpedPages("A").isEmpty());
        QVERIFY(manager.hiddenQuestions("A").isEmpty());
    }

    void leavingAndComingBack()
    {
        PageRulesEngine engine;
        answerAndLeaveFirstPage(engine);
        // On the second page nothing was filed yet.
        QVERIFY(engine.skippedPagesList.isEmpty());
        QVERIFY(engine.removedQuestionList.isEmpty());
        engine.filePageBookkeeping(PageRulesManager::shared()); // empty lists are not filed
        QCOMPARE(filedKeys(PageRulesManager::shared().skipPagesList), QStringList { "first" });
        engine.setCurrentPage(engine.currentQuestionnaireObject->pages->at(0));
        // The skip of "third" comes back from the manager; the test does not evaluate the rules
        // again.
        engine.restorePageBookkeeping(PageRulesManager::shared());
        QCOMPARE(engine.skippedPagesList.size(), 1);
        QCOMPARE(engine.skippedPagesList.first().page->pageUniqueKey, QStringLiteral("third"));
    }

    void bookkeepingResetAcrossTwoVerifications()
    {
        {
            // The block destroys this engine before the second exists, so only the shared manager
            // could carry state over.
            PageRulesEngine first;
            answerAndLeaveFirstPage(first);
            QCOMPARE(PageRulesManager::shared().skipPagesList.size(), 1);
            QVERIFY(PageRulesManager::shared().isValidationCheck);
        }
        // The second verification of the process loads a questionnaire with the same page keys.
        PageRulesEngine second;
        second.loadQuestionnaires(questionnaires(twoPages));
        QVERIFY(PageRulesManager::shared().skipPagesList.isEmpty());
        QVERIFY(!PageRulesManager::shared().isValidationCheck);
        // A leftover entry for "first" would be picked up here and skip "third" before any answer
        // is given.
        second.restorePageBookkeeping(PageRulesManager::shared());
        QVERIFY(second.skippedPagesList.isEmpty());
        QCOMPARE(second.currentQuestionnaireTotalPages, 3);
    }

    void numbering_data()
    {
        QTest::addColumn<QByteArray>("questions");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("none numbered") << QByteArray("{'unique_key': 'a'}, {'unique_key': 'b'}, {'unique_key': 'c'}")
                                       << QList<qint64> { 1, 2, 3 };
        // The first question decides: it has no q_id, so all are numbered from 1 and the 7 is
        // replaced by 2.
        QTest::newRow("second numbered") << QByteArray("{'unique_key': 'a'}, {'unique_key': 'b', 'q_id': 7}")
                                         << QList<qint64> { 1, 2 };
        // The first question has a q_id, so nothing is assigned: 5 and 2 stay, and the gap shows
        // as -1.
        QTest::newRow("first numbered keeps all")
            << QByteArray("{'unique_key': 'a', 'q_id': 5}, {'unique_key': 'b'}, {'unique_key': 'c', 'q_id': 2}")
            << QList<qint64> { 5, -1, 2 };
        // The list is present but empty, so numbering can still dereference it.
        QTest::newRow("no questions") << QByteArray() << QList<qint64> {};
    }

    void numbering()
    {
        QFETCH(QByteArray, questions);
        QFETCH(QList<qint64>, ids);
        // The trailing empty page and empty questionnaire exercise the absent lists checked at the
        // end.
        const QByteArray json = "{'data': {'data': [{'pages': [{'questions': [" + questions + "]}, {}]}, {}]}}";
        const QList<QuestionnaireDataModel> numbered
            = PageRulesManager::assignQuestionIDs(questionnaires(json.constData()));
        QCOMPARE(numbered.size(), 2);
        QList<qint64> found;
        for (const QuestionModel &question : *numbered.first().pages->first().questions)
            found.append(question.qID.value_or(-1));
        QCOMPARE(found, ids);
        // A page without questions and a questionnaire without pages pass as they are.
        QVERIFY(!numbered.first().pages->at(1).questions);
        QVERIFY(!numbered.at(1).pages);
    }
};

QTEST_GUILESS_MAIN(BookkeepingTest)
#include "tst_bookkeeping.moc"
