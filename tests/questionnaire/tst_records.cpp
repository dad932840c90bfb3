// Reading and writing the questionnaire records: strict kinds, whole-reply failure, the two
// unions, absent fields left out, unknown keys dropped, and the set-data list.
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/engine/JsonRecordReader.h"
#include "NimbraPro/questionnaire/engine/JsonRecordWriter.h"
#include "NimbraPro/server/JsonSerialization.h"

#include "simulator/QuestionnaireFixtures.h"

#include <QJsonArray>
#include <QtTest>

using namespace NimbraPro;
namespace Fixtures = NimbraPro::Sim::QuestionnaireFixtures;

namespace {

// JSON written with single quotes, to keep the tables readable.
QByteArray q(const char *json)
{
    // Every single quote is replaced, so a text passed through here cannot contain an apostrophe.
    // Cases with escaped double quotes are written out in full instead.
    return QByteArray(json).replace('\'', '"');
}

// Wraps the given members in a reply with one questionnaire, one page and one question. The
// members come without braces and must already have real double quotes, since only the opening
// part goes through q().
QByteArray withQuestion(const QByteArray &members)
{
    return q("{'data': {'data': [{'pages': [{'questions': [{") + members + "}]}]}]}}";
}

// Undoes withQuestion() and returns a copy of its question. Each level is dereferenced unchecked,
// so the model must come from a successful reading of such a reply.
QuestionModel onlyQuestion(const EDDAPIDataModel &model)
{
    return model.data->data->first().pages->first().questions->first();
}

} // namespace

// The tests feed JSON text to the records and compare either the error or the JSON written back.
// Most comparisons are on exact bytes, so they also fix the order of the keys and the compact form
// without spaces.
class RecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void strictnessFailures_data()
    {
        // The cases come from the shared fixtures, so a failure added there is tested here without
        // a change to this file.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("description");
        for (const Fixtures::StrictnessFailure &failure : Fixtures::strictnessFailures())
            QTest::newRow(qPrintable(failure.name)) << failure.body << failure.description;
    }

    void strictnessFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, description);
        QString error;
        QVERIFY(!EDDAPIDataModel::fromJson(body, &error));
        // Only the start is compared, because the reader adds the place of the failure in brackets
        // after the description.
        QVERIFY2(error.startsWith(description), qPrintable(error));
        // The shared variant must refuse the same bodies, so that a caller cannot get a half-read
        // model by choosing the other entry point.
        QVERIFY(!EDDAPIDataModel::sharedFromJson(body));
    }

    void failurePathNamesTheField()
    {
        QString error;
        QVERIFY(!EDDAPIDataModel::fromJson(withQuestion(q("'unique_key': 'a', 'answer': 7")), &error));
        // The path is built from the JSON keys, with list positions counted from zero, and ends at
        // the field whose value has the wrong kind.
        QCOMPARE(error, QStringLiteral("Expected String or [String] (at data.data[0].pages[0].questions[0].answer)"));
    }

    void acceptedValues_data()
    {
        // Each row gives members of a question and the whole question as written afterwards.
        // Fields that were absent stay out, so the second column shows just what was read.
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("answer text") << QByteArray(q("'answer': 'x'")) << QByteArray(q("{'answer':'x'}"));
        QTest::newRow("answer list") << QByteArray(q("'answer': ['a', 'b']")) << QByteArray(q("{'answer':['a','b']}"));
        QTest::newRow("answer empty list") << QByteArray(q("'answer': []")) << QByteArray(q("{'answer':[]}"));
        // A null reads as an absent answer and the key disappears, while the empty list one row
        // above is a value and is written back.
        QTest::newRow("answer null") << QByteArray(q("'answer': null")) << QByteArray("{}");
        QTest::newRow("Boolean true") << QByteArray(q("'is_required': true")) << QByteArray(q("{'is_required':true}"));
        QTest::newRow("integer 1") << QByteArray(q("'q_id': 1")) << QByteArray(q("{'q_id':1}"));
        // Whether a number is whole depends on its value, not its spelling: 1.0 is accepted, and
        // the writer gives it back as plain 1.
        QTest::newRow("integer 1.0 is whole") << QByteArray(q("'q_id': 1.0")) << QByteArray(q("{'q_id':1}"));
        // 2e1 is 2 times 10, which is whole, and is written back as 20.
        QTest::newRow("integer 2e1 is whole") << QByteArray(q("'q_id': 2e1")) << QByteArray(q("{'q_id':20}"));
        QTest::newRow("options empty") << QByteArray(q("'options': []")) << QByteArray(q("{'options':[]}"));
        // The reader has to step over the whole value of an unknown key, nested lists and objects
        // included, to find the next key. The iso after it shows that it landed in the right
        // place.
        QTest::newRow("unknown key dropped")
            << QByteArray(q("'slider_steps': [1, {'a': null}], 'iso': 'de'")) << QByteArray(q("{'iso':'de'}"));
        // The selection flag in the reply is treated like any unknown key and does not come back
        // when the option is written.
        QTest::newRow("option with only a name") << QByteArray(q("'options': [{'name': 'a', 'isSelected': true}]"))
                                                 << QByteArray(q("{'options':[{'name':'a'}]}"));
        // Reading resolves the escapes and writing puts back only those JSON demands: the quotes
        // and the line break are escaped again, while the accented letter and the surrogate pair
        // become plain UTF-8 of two and four bytes.
        QTest::newRow("escaped text") << QByteArray("\"description\": \"<p>\\\"A\\\" \\u00e9\\n\\ud83d\\ude00</p>\"")
                                      << QByteArray(
                                             "{\"description\":\"<p>\\\"A\\\" \xC3\xA9\\n\xF0\x9F\x98\x80</p>\"}");
        QTest::newRow("repeated key keeps the last")
            << QByteArray(q("'iso': 'de', 'iso': 'fr'")) << QByteArray(q("{'iso':'fr'}"));
        // Half a surrogate pair has no UTF-8 form, so each one turns into a replacement character
        // and the letter between them survives. The expected literal is split before the A because
        // a hex escape in C++ takes in every hex digit that follows, and A is one.
        QTest::newRow("lone surrogates become U+FFFD")
            << QByteArray("\"iso\": \"a\\ud83d\\u0041\\ude00\", \"\\udc00\": 1")
            << QByteArray("{\"iso\":\"a\xEF\xBF\xBD"
                          "A\xEF\xBF\xBD\"}");
        // A number that a double cannot hold is still valid JSON. Under an unknown key it is
        // stepped over without being converted; the same kind of number under an integer key makes
        // the reply fail.
        QTest::newRow("numbers past a double's range dropped with their key")
            << QByteArray(q("'slider_steps': [1e999, -1e-400, 123456789012345678901234567890], 'iso': 'de'"))
            << QByteArray(q("{'iso':'de'}"));
        // The exponent shifts the point by two places and the remaining fraction digits are zeros,
        // so the value is exactly 100 however long the fraction is.
        QTest::newRow("integer 1e2 of a long fraction")
            << QByteArray(q("'q_id': 1.00000000000000000000000000e2")) << QByteArray(q("{'q_id':100}"));
    }

    void acceptedValues()
    {
        QFETCH(QByteArray, members);
        QFETCH(QByteArray, written);
        QString error;
        const std::optional<EDDAPIDataModel> model = EDDAPIDataModel::fromJson(withQuestion(members), &error);
        // Has to come before the dereference below, which needs a model that was read; on a
        // failure it prints the reader's message.
        QVERIFY2(model, qPrintable(error));
        JsonRecordWriter writer;
        onlyQuestion(*model).encode(writer);
        QCOMPARE(writer.take(), written);
    }

    void emptyObjectReadsAsAllAbsent()
    {
        const std::optional<EDDAPIDataModel> model = EDDAPIDataModel::fromJson("{}");
        QVERIFY(model);
        // Nothing in the reply is mandatory: an empty object equals a default-built model and is
        // written as an empty object again.
        QCOMPARE(*model, EDDAPIDataModel());
        QCOMPARE(model->toJson(), QByteArray("{}"));
    }

    void expectedAnswerUnion_data()
    {
        // The expected answer of a rule is either a text or a list of elements. Each form must
        // come back in the form it had, the empty list included.
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("text") << QByteArray(q("'Yes'")) << QByteArray(q("'Yes'"));
        // The id is unknown to an element and vanishes. The element without members stays as an
        // empty object, so the list keeps its length.
        QTest::newRow("elements") << QByteArray(q("[{'name': 'a', 'id': 3}, {}]"))
                                  << QByteArray(q("[{'name':'a'},{}]"));
        QTest::newRow("empty list") << QByteArray("[]") << QByteArray("[]");
    }

    void expectedAnswerUnion()
    {
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, written);
        const QByteArray body = q("{'data': {'data': [{'pages': [{'page_rules': [{'questions': [{'expected_answer': ")
            + expected + "}]}]}]}]}}";
        const std::optional<EDDAPIDataModel> model = EDDAPIDataModel::fromJson(body);
        QVERIFY(model);
        const QByteArray json = model->toJson();
        // Only this member is looked for, since the surrounding levels do not matter here. The
        // text after the colon has no space because the writer adds none.
        QVERIFY2(json.contains("\"expected_answer\":" + written), json.constData());
    }

    void ruleKeysInCodingOrder()
    {
        // The keys are given out of order on purpose of the case: the writer must follow its own
        // fixed order, not that of the reply. The two spellings of the show-and-hide key are
        // different keys, and only the first is known.
        const QByteArray body
            = q("{'data': {'data': [{'pages': [{'page_rules': [{'jump_to_unique_key': 'p2',"
                " 'showHideQuestions': [{'unique_key': 'a'}], 'show_hide_questions': [{'unique_key': 'b'}],"
                " 'rule_type': 'jump', 'page': '1'}]}]}]}}");
        const std::optional<EDDAPIDataModel> model = EDDAPIDataModel::fromJson(body);
        QVERIFY(model);
        const PageRule rule = model->data->data->first().pages->first().pageRules->first();
        const QList<ShowHideQuestion> named = rule.showHideQuestions.value_or(QList<ShowHideQuestion>());
        // One entry, with key "a", proves that the list under the other spelling neither replaced
        // this one nor was added to it.
        QCOMPARE(named.size(), 1);
        QCOMPARE(named.first().uniqueKey, QStringLiteral("a"));
        QVERIFY(model->toJson().contains(
            q("{'page':'1','rule_type':'jump','showHideQuestions':[{'unique_key':'a'}],'jump_to_unique_key':'p2'}")));
    }

    void mainDataInCodingOrder()
    {
        // Shuffled keys again, this time with values that are easy to lose: the empty list and the
        // false flag are present in the reply and must therefore be written.
        const std::optional<EDDAPIDataModel> model = EDDAPIDataModel::fromJson(
            q("{'data': {'error_status': false, 'data': [], 'version': '3', 'kyi_request': 9, 'message': 'm'}}"));
        QVERIFY(model);
        QCOMPARE(model->toJson(),
            QByteArray(q("{'data':{'message':'m','kyi_request':9,'version':'3','data':[],'error_status':false}}")));
    }

    void realisticReplyRoundTrips()
    {
        const QByteArray body = Fixtures::realisticReply();
        QString error;
        const std::optional<EDDAPIDataModel> model = EDDAPIDataModel::fromJson(body, &error);
        QVERIFY2(model, qPrintable(error));
        QCOMPARE(model->data->data->size(), 2);
        QCOMPARE(model->data->kyiRequest, 48213);
        // Written and read again, nothing changes.
        const std::optional<EDDAPIDataModel> again = EDDAPIDataModel::fromJson(model->toJson());
        QVERIFY(again);
        QCOMPARE(*again, *model);
        // No member is written as null, and unknown members ("id" in an expected element) are gone.
        QVERIFY(!model->toJson().contains("null"));
        QVERIFY(!model->toJson().contains("\"id\""));
    }

    void generatedReplyIsStableAndDecodes()
    {
        // The argument selects the content: the same number must give the same bytes on each call,
        // and another number different ones. Tests built on a generated reply depend on this to be
        // repeatable.
        const QByteArray first = Fixtures::generatedReply(7);
        QCOMPARE(Fixtures::generatedReply(7), first);
        QVERIFY(Fixtures::generatedReply(8) != first);
        const std::optional<EDDAPIDataModel> model = EDDAPIDataModel::fromJson(first);
        QVERIFY(model);
        const QList<QuestionnairePageModel> pages = *model->data->data->first().pages;
        QCOMPARE(pages.size(), 50);
        qsizetype questions = 0;
        // Dereferences the list of each page, so every generated page must have one. The 50 pages
        // together hold 500 questions.
        for (const QuestionnairePageModel &page : pages)
            questions += page.questions->size();
        QCOMPARE(questions, 500);
    }

    void submissionListTakesOnlyTheQuestionnaires()
    {
        const std::optional<EDDAPIDataModel> model = EDDAPIDataModel::fromJson(Fixtures::realisticReply());
        QVERIFY(model);
        // The parts are pieces of one text, not one questionnaire each. They mean something only
        // when joined in order.
        const std::optional<QList<QByteArray>> parts = model->questionnairesForSubmission();
        QVERIFY(parts);
        const std::optional<QVariant> parsed = JsonSerialization::parse(parts->join());
        // The joined text is the bare list, without the two surrounding data objects, and keeps
        // the order of the reply.
        QVERIFY(parsed && parsed->typeId() == QMetaType::QVariantList);
        const QVariantList list = parsed->toList();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).toMap().value("questionnaire_title"), QVariant("Source of funds"));
        QCOMPARE(list.at(1).toMap().value("questionnaire_title"), QVariant("Politically exposed persons"));
        const QByteArray sent = parts->join();
        // These two keys sit beside the list in the reply, not inside it, and so must not be sent
        // along.
        QVERIFY(!sent.contains("kyi_request"));
        QVERIFY(!sent.contains("error_status"));
        // An unanswered question goes without "answer"; the local option flag never goes.
        const QVariantMap firstQuestion
            = list.at(0).toMap().value("pages").toList().at(0).toMap().value("questions").toList().at(1).toMap();
        // The map holds the question at index 1, the second of its page. contains() tells a
        // missing key from one with a null value, and the key itself has to be missing.
        QVERIFY(!firstQuestion.contains("answer"));
        QCOMPARE(firstQuestion.value("is_required"), QVariant(true));
    }

    void submissionNeedsTheQuestionnaireList_data()
    {
        // Both bodies are readable replies. What they lack is the inner list, once together with
        // the data object around it and once alone.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no data") << QByteArray(q("{'error': false}"));
        QTest::newRow("no list") << QByteArray(q("{'data': {'message': ''}}"));
    }

    void submissionNeedsTheQuestionnaireList()
    {
        QFETCH(QByteArray, body);
        const std::optional<EDDAPIDataModel> model = EDDAPIDataModel::fromJson(body);
        QVERIFY(model);
        // The result is no value at all, which a caller can tell apart from an empty list of
        // questionnaires.
        QVERIFY(!model->questionnairesForSubmission());
    }

    void integersAndFractionsStayApart()
    {
        // A generic JSON tree would read 1.5 and 1 alike as numbers; the records do not.
        const QByteArray fraction = withQuestion(q("'upload_max_file': 2.5"));
        // Shows that the body is well-formed JSON, so the refusal on the next line comes from the
        // integer field and not from the syntax.
        QVERIFY(QJsonDocument::fromJson(fraction).isObject());
        QVERIFY(!EDDAPIDataModel::fromJson(fraction));
        QCOMPARE(onlyQuestion(*EDDAPIDataModel::fromJson(withQuestion(q("'upload_max_file': 2")))).uploadMaxFile, 2);
    }

    void failuresOfNumbersAndLiterals_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("error");
        // Two messages separate two causes: a well-formed number that does not fit the integer
        // field, and text that breaks the grammar of JSON.
        const QString range = QStringLiteral("Expected a whole number within 64 bits");
        const QString json = QStringLiteral("The reply is not valid JSON");
        QTest::newRow("integer past a double") << QByteArray(q("'q_id': 1e999")) << range;
        // As a double this value would become 0, which is a whole number. The check therefore has
        // to look at the written number and not at the converted one.
        QTest::newRow("integer too small for a double") << QByteArray(q("'q_id': 1e-400")) << range;
        QTest::newRow("integer with a leading zero") << QByteArray(q("'q_id': 01")) << json;
        QTest::newRow("integer without digits") << QByteArray(q("'q_id': -")) << json;
        // Stepping over an unknown value still checks its grammar. Otherwise a broken reply would
        // pass as long as the damage sat under a key nobody reads.
        QTest::newRow("malformed number under an unknown key") << QByteArray(q("'steps': [1.]")) << json;
        QTest::newRow("malformed escape under an unknown key") << QByteArray(q("'steps': '\\x'")) << json;
        QTest::newRow("Boolean with trailing letters") << QByteArray(q("'is_required': truex")) << json;
        // Counting open and closed brackets is not enough; the kind of each closing bracket has to
        // match as well.
        QTest::newRow("list closed by a brace") << QByteArray(q("'steps': [1, 2}")) << json;
    }
    void failuresOfNumbersAndLiterals()
    {
        QFETCH(QByteArray, members);
        QFETCH(QString, error);
        QString reported;
        QVERIFY(!EDDAPIDataModel::fromJson(withQuestion(members), &reported));
        QVERIFY2(reported.startsWith(error), qPrintable(reported));
    }

    void unbalancedRepliesFail_data()
    {
        // The bodies differ in where the damage becomes visible: at a list where a record belongs,
        // at the end of the text, or after the outermost object is already closed.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("unclosed lists") << QByteArray("[[");
        QTest::newRow("unclosed list in a record") << QByteArray(q("{'data': {'data': [[}"));
        QTest::newRow("unclosed record") << QByteArray(q("{'data': {'data': []}"));
        QTest::newRow("one closing bracket too many") << QByteArray(q("{'data': {'data': []}}}"));
    }
    void unbalancedRepliesFail()
    {
        QFETCH(QByteArray, body);
        QString error;
        QVERIFY(!EDDAPIDataModel::fromJson(body, &error));
        // Either message will do, because a wrong kind of value can be met before the reader
        // reaches the missing or extra bracket.
        QVERIFY2(error.startsWith("The reply is not valid JSON") || error.startsWith("Expected"), qPrintable(error));
    }

    void readingInsideAnotherReading()
    {
        // A text read on the thread while another is being read: the readers keep apart.
        JsonRecordReader reader(q("{'a': 'x', 'b': [true], 'c': 'y'}"));
        QStringList texts;
        // The function is called once per key and has to consume that key's value before it
        // returns. Returning false ends the reading as failed.
        QVERIFY(reader.readObject([&](QByteArrayView key) {
            // A complete second reading takes place at every key, while the outer one stands
            // between a key and its value. State shared by the two would make the outer reader
            // lose its place.
            const std::optional<QVariant> inner = JsonSerialization::parse(q("{'n': [1, 2, 3], 'o': {}}"));
            if (!inner || inner->toMap().value("n").toList().size() != 3)
                return false;
            // The key is a view and is compared after the inner reading, so the bytes it points to
            // must outlast that reading. The value of b is a list and is skipped, which is why two
            // texts are collected from three keys.
            if (key == "b")
                return reader.skipValue();
            QString text;
            if (!reader.readRequiredString(text))
                return false;
            texts.append(text);
            return true;
        }));
        // After the closing brace nothing may be left over, so the outer position survived all the
        // inner readings.
        QVERIFY(reader.atEnd());
        QCOMPARE(texts, QStringList({ "x", "y" }));
    }

    // A document's Base64 (long, nothing to escape) goes into the body as it is, a part of its
    // own; a long value with anything JSON escapes is escaped, whichever character it is.
    void longLatin1ValuesStayJson_data()
    {
        // The special bytes are put into the middle of a long text, and shared tells whether the
        // writer may pass that text on without copying it.
        QTest::addColumn<QByteArray>("special");
        QTest::addColumn<bool>("shared");
        QTest::newRow("nothing to escape") << QByteArray() << true;
        QTest::newRow("a backslash") << QByteArray("\\") << false;
        QTest::newRow("a double quote") << QByteArray("\"") << false;
        QTest::newRow("a backslash and a double quote") << QByteArray("\\\"") << false;
        QTest::newRow("a line break") << QByteArray("\n") << false;
        // Needs no escape, but a single Latin-1 byte above 127 is not valid UTF-8. The letter must
        // be converted, so the original bytes cannot be reused.
        QTest::newRow("a Latin-1 letter") << QByteArray("\xe9") << false;
    }

    void longLatin1ValuesStayJson()
    {
        QFETCH(QByteArray, special);
        QFETCH(bool, shared);
        // Left uninitialised because the loop below writes every byte. The characters repeat the
        // 64 of the Base64 alphabet, none of which JSON has to escape.
        QByteArray text(70000, Qt::Uninitialized);
        for (qsizetype index = 0; index < text.size(); ++index)
            text[index] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[index % 64];
        // Overwrites as many bytes as it inserts, so the length stays 70000. With empty special
        // bytes the text does not change.
        text.replace(35000, special.size(), special);
        JsonRecordWriter writer;
        writer.beginArray();
        writer.latin1Value(text);
        writer.endArray();
        const QList<QByteArray> parts = writer.takeParts();
        QJsonParseError error;
        // Qt's own parser judges the result, so an error in the escaping cannot be hidden by the
        // project's reader making the same mistake.
        const QJsonDocument parsed = QJsonDocument::fromJson(parts.join(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(parsed.array().size(), 1);
        QCOMPARE(parsed.array().first().toString(), QString::fromLatin1(text));
        // Copies of a QByteArray share one buffer until one is modified. An equal data address
        // therefore proves that a part is the text itself and not a copy; changing text after it
        // was handed over would detach it and break this comparison.
        QCOMPARE(std::any_of(parts.cbegin(), parts.cend(),
                     [&](const QByteArray &part) { return part.constData() == text.constData(); }),
            shared);
    }

    void deepNestingFailsCleanly()
    {
        // The 2000 opening brackets have as many closing ones, so the depth is the only thing
        // wrong. The key is unknown, which shows that the limit also holds for values that are
        // merely skipped.
        const QByteArray body = "{\"unknown\": " + QByteArray(2000, '[') + QByteArray(2000, ']') + "}";
        QString error;
        QVERIFY(!EDDAPIDataModel::fromJson(body, &error));
        QVERIFY(error.contains("nested too deeply"));
    }
};

// The records need no window system, so this main creates only a core application and the tests
// run without a display.
QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
