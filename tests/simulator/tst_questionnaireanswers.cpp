/*
 * Feeds set-data bodies to the simulated service's answer check and compares its verdict with the
 * expected one. Each row is the JSON of one question; bodyWith wraps it in a page and a
 * questionnaire, and problemWith returns a text that is empty when the answer is accepted.
 */
#include "simulator/QuestionnaireAnswers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace NimbraPro;

namespace {

// A set-data body with the one question `question`.
QJsonObject bodyWith(const QByteArray &question)
{
    const QJsonObject parsed = QJsonDocument::fromJson(question).object();
    const QJsonObject page { { "page_unique_key", "p" }, { "questions", QJsonArray { parsed } } };
    const QJsonObject questionnaire { { "questionnaire_hash", "q" }, { "pages", QJsonArray { page } } };
    return QJsonObject { { "encrypted_id", "enc" }, { "questionnaire", QJsonArray { questionnaire } } };
}

} // namespace

// What the simulated service accepts as the answer of a question with chosen options.
class QuestionnaireAnswersTest : public QObject
{
    Q_OBJECT

private slots:
    void chosenOptions_data()
    {
        QTest::addColumn<QByteArray>("question");
        QTest::addColumn<bool>("accepted");
        // multi and select stop right after the answer key and are not valid JSON by themselves,
        // so each row has to add the answer and the closing brace, as in ["h2"]}.
        const QByteArray multi = R"({"unique_key": "m", "question_type": "multi_select",
            "selected_options": [{"name": "Judge", "option_hash_id": "h2"}], "answer": )";
        const QByteArray select = R"({"unique_key": "s", "question_type": "select",
            "selected_options": [{"name": "One", "option_hash_id": "h1"}], "answer": )";
        // clang-format off
        QTest::newRow("multi: the hashes")               << multi + R"(["h2"]})"  << true;
        // An emptied answer passes although an option is still listed as selected; an answer with
        // content must carry that option's hash, in a list for multi_select.
        QTest::newRow("multi: hidden, emptied")          << multi + R"([]})"      << true;
        QTest::newRow("multi: another hash")             << multi + R"(["h1"]})"  << false;
        QTest::newRow("multi: the names")                << multi + R"(["Judge"]})" << false;
        QTest::newRow("multi: one text")                 << multi + R"("h2"})"    << false;
        QTest::newRow("select: the first hash")          << select + R"("h1"})"   << true;
        QTest::newRow("select: hidden, emptied")         << select + R"(""})"     << true;
        QTest::newRow("select: the name")                << select + R"("One"})"  << false;
        QTest::newRow("select: a list")                  << select + R"(["h1"]})" << false;
        // clang-format on
    }

    void chosenOptions()
    {
        QFETCH(QByteArray, question);
        QFETCH(bool, accepted);
        // The second argument equals the encrypted_id that bodyWith writes, so a refusal comes
        // from the answer and not from the id.
        const QString problem = Sim::QuestionnaireAnswers::problemWith(bodyWith(question), "enc");
        QVERIFY2(problem.isEmpty() == accepted, qPrintable(problem));
    }
};

QTEST_MAIN(QuestionnaireAnswersTest)
#include "tst_questionnaireanswers.moc"
