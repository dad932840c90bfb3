// Finding and dropping questionnaire records by key.
#include "NimbraPro/questionnaire/engine/PageListOperations.h"

#include <QtTest>

using namespace NimbraPro;
using namespace NimbraPro::PageListOperations;

namespace {

// Pins down how the find and drop helpers match keys, above all when a key is absent, empty or
// repeated. The builders here make records with just the fields a test needs, and the flattening
// helpers turn results into plain lists, so one comparison covers both content and order. Find
// helpers return the matches, while drop helpers change the list they are given, so the tests look
// at that same list afterwards. The rule for absent keys is not uniform: options and page records
// match absent with absent, whereas pages do not.
Option listOption(const char *name, std::optional<QString> hash)
{
    Option result;
    result.name = QString::fromLatin1(name);
    result.optionHashID = hash;
    return result;
}

// The title can be left out for a page that serves only as the key to look for.
QuestionnairePageModel page(std::optional<QString> key, const char *title = "")
{
    QuestionnairePageModel result;
    result.pageUniqueKey = key;
    result.pageTitle = QString::fromLatin1(title);
    return result;
}

// The id tells apart questions that share a key, so the tests can see which of them were found or
// kept.
QuestionModel listQuestion(std::optional<QString> key, qint64 id)
{
    QuestionModel result;
    result.uniqueKey = key;
    result.qID = id;
    return result;
}

QStringList titles(const QList<QuestionnairePageModel> &pages)
{
    QStringList result;
    for (const QuestionnairePageModel &page : pages)
        result.append(page.pageTitle.value_or("?"));
    return result;
}

// "none" marks a record without a page, "?" a page without a title, so the two cases stay distinct
// in a comparison.
QStringList recordTitles(const QList<PageSkipJumpMaintainListModel> &records)
{
    QStringList result;
    for (const PageSkipJumpMaintainListModel &record : records)
        result.append(record.page ? record.page->pageTitle.value_or("?") : QStringLiteral("none"));
    return result;
}

// A question without an id would appear as -1.
QList<qint64> ids(const QList<QuestionModel> &questions)
{
    QList<qint64> result;
    for (const QuestionModel &question : questions)
        result.append(question.qID.value_or(-1));
    return result;
}

} // namespace

class ListOperationsTest : public QObject
{
    Q_OBJECT

private slots:
    void optionsByHash()
    {
        const QList<Option> chosen { listOption("a", "h1"), listOption("b", std::nullopt), listOption("c", "h1"),
            listOption("d", std::nullopt) };
        QCOMPARE(optionsWithSameHash(chosen, listOption("x", "h1")).size(), 2);
        // Two missing hashes count as equal.
        const QList<Option> unhashed = optionsWithSameHash(chosen, listOption("x", std::nullopt));
        QCOMPARE(unhashed.size(), 2);
        // Matches keep the order of the chosen list: "b" comes first and "d" second.
        QCOMPARE(unhashed.at(1).name, QStringLiteral("d"));
        QVERIFY(optionsWithSameHash(chosen, listOption("x", "h9")).isEmpty());
    }

    void questionsByKey()
    {
        // One key appears twice, one question has no key and one has the empty key, so each kind
        // of match can be told apart by id.
        QList<QuestionModel> questions { listQuestion("a", 1), listQuestion(std::nullopt, 2), listQuestion("a", 3),
            listQuestion("", 4) };
        QCOMPARE(ids(questionsWithKey(questions, "a")), (QList<qint64> { 1, 3 }));
        QCOMPARE(ids(questionsWithKey(questions, "")), (QList<qint64> { 4 })); // no key is not the empty key
        dropQuestionsWithKey(questions, "a");
        // Both copies of "a" are gone, and the keyless and empty-keyed questions stay in their old
        // order.
        QCOMPARE(ids(questions), (QList<qint64> { 2, 4 }));
    }

    void hiddenQuestionsByKey()
    {
        // The two records with key "a" differ in their other fields, and both are found: the
        // question's key alone decides.
        QList<QuestionMaintainListModel> records { { 0, 0, "p", listQuestion("a", 1), "i" },
            { 0, 0, "p", std::nullopt, "i" }, { 1, 0, "p", listQuestion("a", 2), "j" } };
        QCOMPARE(hiddenQuestionsWithKey(records, "a").size(), 2);
        dropHiddenQuestionsWithKey(records, "a");
        QCOMPARE(records.size(), 1);
        QVERIFY(!records.first().question); // a record without a question stays
    }

    void pagesByKey()
    {
        QList<QuestionnairePageModel> pages { page("p1", "one"), page(std::nullopt, "keyless"), page("p1", "again") };
        // The page searched for has an empty title yet finds both titled pages, so only the key is
        // compared.
        QCOMPARE(titles(pagesWithKeyOf(pages, page("p1"))), (QStringList { "one", "again" }));
        // The list does hold a keyless page, but a keyless page finds nothing here, unlike keyless
        // options and page records.
        QVERIFY(pagesWithKeyOf(pages, page(std::nullopt)).isEmpty());
        dropPagesWithKey(pages, "p1");
        QCOMPARE(titles(pages), QStringList { "keyless" });
    }

    void pageRecordsByKey()
    {
        // Covers a keyed page, a page without a key and a record with no page at all; the last two
        // both count as having no key.
        QList<PageSkipJumpMaintainListModel> records { { 1, page("p1", "one") }, { 2, page(std::nullopt, "keyless") },
            { 3, std::nullopt }, { 4, page("p2", "two") } };
        QCOMPARE(recordTitles(pageRecordsWithKeyOf(records, page("p2"))), QStringList { "two" });
        // Without a key on either side they match.
        QCOMPARE(recordTitles(pageRecordsWithKeyOf(records, page(std::nullopt))), (QStringList { "keyless", "none" }));
        dropPageRecordsWithKey(records, "p1");
        // Dropping by a real key leaves both kinds of keyless record in place.
        QCOMPARE(recordTitles(records), (QStringList { "keyless", "none", "two" }));
    }

    void perPageLists()
    {
        // The empty key finds one entry, not two: the entry whose key is absent is not taken for
        // an empty one.
        const QList<PageSkipJumpPageModel> skipped { { "a", {} }, { std::nullopt, {} }, { "", {} } };
        QCOMPARE(perPageListsWithKey(skipped, "").size(), 1);
        QCOMPARE(perPageListsWithKey(skipped, "a").size(), 1);
        // The same helper also serves the hide/show lists, and it returns every entry with a
        // repeated key, not just the first.
        const QList<PageHideShowListsModel> hidden { { "a", {} }, { "a", {} } };
        QCOMPARE(perPageListsWithKey(hidden, "a").size(), 2);
        QVERIFY(perPageListsWithKey(hidden, "b").isEmpty());
    }
};

// Starts a QCoreApplication without a GUI, which is enough for plain records; a test that creates
// a widget would need QTEST_MAIN.
QTEST_GUILESS_MAIN(ListOperationsTest)
#include "tst_listoperations.moc"
