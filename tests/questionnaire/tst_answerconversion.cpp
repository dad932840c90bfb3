// Answers put in the service's form for submission, the page validation, the size rule and the
// measure of a file answer.
#include "QuestionnaireFixture.h"
#include "support/PdfHelperAnswers.h"
#include "support/PictureBombs.h"

#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/questionnaire/engine/QuestionnaireChecks.h"
#include "tools/pdf-render/PdfPages.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace NimbraPro;
using NimbraPro::Testing::questionnaires;

namespace {

// Draws a PDF of `pages` pages in memory. A new page is started only between pages, so 3 gives
// exactly three and no blank one at the end. At 72 dots per inch one unit is one point, and the
// rectangle moves a point to the right on each page, so the pages differ.
QByteArray pdfBytes(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.fillRect(QRect(20 + page, 20, 100, 50), Qt::blue);
    }
    // Ending the painter writes the closing part of the PDF into the buffer. Returning before this
    // would hand out an unfinished document.
    painter.end();
    return bytes;
}

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

// The file entries converted, as texts (a converted document's bytes widened).
std::optional<QStringList> convertedTexts(const QStringList &files, QString *error = nullptr)
{
    // Runs the file step alone, without a questionnaire around it, so that a test can measure the
    // text one document turns into. A refusal comes back as no value, with the reason in `error`.
    const std::optional<QList<Answer::Text>> converted
        = PageRulesManager::convertFileAnswers(Answer::stringArray(files).entries(), error);
    if (!converted)
        return std::nullopt;
    return Answer::textArray(*converted).texts();
}

// One delivered questionnaire with one page of six questions; every question carries the
// answer the service delivered ("delivered") so that changes show.
const char *Delivered = "{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': ["
                        "{'page_unique_key': 'p1', 'questions': ["
                        "{'unique_key': 'sel', 'question_type': 'select', 'answer': 'delivered'},"
                        "{'unique_key': 'multi', 'question_type': 'multi_select', 'answer': ['delivered']},"
                        "{'unique_key': 'hiddenList', 'question_type': 'multi_select', 'answer': ['a', 'b']},"
                        "{'unique_key': 'hiddenText', 'question_type': 'text', 'answer': 'delivered'},"
                        "{'unique_key': 'never', 'question_type': 'text'},"
                        "{'unique_key': 'files', 'question_type': 'file', 'answer': []}]},"
                        "{'page_unique_key': 'p2', 'questions': [{'unique_key': 'later', 'question_type': 'text',"
                        " 'answer': 'kept'}]}]}]}}";

// The hash id is derived from the key, "sel" giving "sel-hash". The delivered questions carry no
// hash id, so finding one in a result shows that the edited copy was taken.
QuestionModel editedQuestion(const QString &key, const QString &type)
{
    QuestionModel question;
    question.uniqueKey = key;
    question.questionType = type;
    question.questionHashID = key + "-hash";
    return question;
}

Option option(const QString &name, const QString &hash)
{
    Option result;
    result.name = name;
    result.optionHashID = hash;
    return result;
}

// The page as the user left it: "hiddenList", "hiddenText" and "never" are not on it.
QuestionnaireDataModel edited(const QStringList &files)
{
    // Starts from the delivered questionnaire so that its hash and the page key match, which is
    // what lets the conversion pair the two. Only the questions of the first page are replaced.
    QuestionnaireDataModel questionnaire = questionnaires(Delivered).first();
    QuestionnairePageModel &page = (*questionnaire.pages)[0];
    QuestionModel select = editedQuestion("sel", "select");
    // Two options are chosen although a select takes one: only the first hash, "h1", may be sent.
    // The typed answer set next must give way to that hash, and shows again only when no option is
    // chosen.
    select.selectedOptions = QList<Option> { option("One", "h1"), option("Two", "h2") };
    select.answer = Answer::string("typed by the cell");
    QuestionModel multi = editedQuestion("multi", "multi_select");
    multi.selectedOptions = QList<Option> { option("One", "h1"), option("Two", "h2") };
    QuestionModel file = editedQuestion("files", "file");
    file.answer = Answer::stringArray(files);
    page.questions = QList<QuestionModel> { select, multi, file };
    // Drops page p2, as if the user never got there. `page` refers into the list that is replaced
    // here; the new list holds a copy made before the assignment, and the reference must not be
    // used after it.
    questionnaire.pages = QList<QuestionnairePageModel> { page };
    return questionnaire;
}

// Returns the first question with that key across the questionnaires and pages, or null. The
// pointer leads into `list`, so the list has to outlive it and stay unchanged; a temporary must
// not be passed. Pages and questions are dereferenced unchecked, so both must be set.
const QuestionModel *find(const QList<QuestionnaireDataModel> &list, const QString &key)
{
    for (const QuestionnaireDataModel &questionnaire : list)
        for (const QuestionnairePageModel &page : *questionnaire.pages)
            for (const QuestionModel &question : *page.questions)
                if (question.uniqueKey == key)
                    return &question;
    return nullptr;
}

} // namespace

// Qt Test runs each slot once, or once per row when a slot of the same name ending in `_data`
// fills a table. Most cases import a file into the shared private store, name it in the "files"
// answer of an edited page and look at what the conversion returns. Files that must count as
// foreign to the store go into the temporary directory.
class AnswerConversionTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_outside;

private slots:
    // Qt Test calls this after each test and each data row, also after a failed one. The budget,
    // the helper's program and limits and the store are shared by the whole process, so a value
    // left behind would change the tests that follow. A budget of 0 does not mean room for
    // nothing: later tests convert documents after this reset.
    void cleanup()
    {
        PageRulesManager::setSubmissionDocumentBudget(0);
        PdfHelper::setProgram({});
        PdfHelper::setLimits({});
        PdfHelper::stopAll();
        PrivateFileStore::shared().discard();
    }

    void convertsAnswers_data()
    {
        QTest::addColumn<QString>("key");
        // An invalid QVariant stands for a question without an answer, which differs from an empty
        // text or an empty list.
        QTest::addColumn<QVariant>("expected"); // QString for a text, QStringList for a list, null for none

        // clang-format off
        QTest::newRow("select: first chosen option's hash") << "sel" << QVariant(QString("h1"));
        QTest::newRow("multi: every chosen hash") << "multi" << QVariant(QStringList { "h1", "h2" });
        // The next three rows cover questions that are delivered but missing from the edited page.
        // The delivered answer decides the form of the emptied one: ['a', 'b'] becomes an empty
        // list, "delivered" an empty text, and no answer stays no answer.
        QTest::newRow("hidden list emptied") << "hiddenList" << QVariant(QStringList {});
        QTest::newRow("hidden text emptied") << "hiddenText" << QVariant(QString(""));
        QTest::newRow("hidden without answer stays without") << "never" << QVariant();
        // Page p2 is absent from the edited questionnaire as a whole, so its questions do not
        // count as hidden and "kept" survives.
        QTest::newRow("page never reached as delivered") << "later" << QVariant(QString("kept"));
        // clang-format on
    }

    // Converts the same edited page for each row and looks up one key, so a row fails for its own
    // question only. The file list is empty here, which keeps documents and the PDF helper out of
    // this test.
    void convertsAnswers()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        QString error;
        const std::optional<QList<QuestionnaireDataModel>> converted
            = PageRulesManager::convertAnswersForSubmission(questionnaires(Delivered), { edited({}) }, &error);
        QVERIFY2(converted, qPrintable(error));
        const QuestionModel *question = find(*converted, key);
        QVERIFY(question);
        if (!expected.isValid()) {
            QVERIFY(!question->answer);
        } else if (expected.typeId() == QMetaType::QStringList) {
            // The kind of answer is checked besides its contents, since an emptied list and an
            // emptied text must not be mistaken for each other.
            QVERIFY(question->answer && question->answer->isStringArray());
            QCOMPARE(question->answer->texts(), expected.toStringList());
        } else {
            QVERIFY(question->answer && question->answer->isString());
            QCOMPARE(question->answer->text(), expected.toString());
        }
    }

    // Clears the chosen options of the first question, "sel". With no option to take a hash from,
    // the answer on the edited question is sent as it is.
    void selectWithoutChoiceKeepsTheCellsAnswer()
    {
        QuestionnaireDataModel questionnaire = edited({});
        (*(*questionnaire.pages)[0].questions)[0].selectedOptions.reset();
        const auto converted
            = PageRulesManager::convertAnswersForSubmission(questionnaires(Delivered), { questionnaire });
        QVERIFY(converted);
        QCOMPARE(find(*converted, "sel")->answer, Answer::string("typed by the cell"));
        // The edited question is sent whole: its hash id comes from the edited copy.
        QCOMPARE(find(*converted, "sel")->questionHashID, QString("sel-hash"));
    }

    // An edited questionnaire whose hash matches no delivered one is neither added nor applied.
    // The result equals the delivered list as a whole, so even the questions that would count as
    // hidden keep their answers.
    void keepsTheDeliveredShape()
    {
        QuestionnaireDataModel stranger = edited({});
        stranger.questionnaireHash = "not-delivered";
        const auto converted = PageRulesManager::convertAnswersForSubmission(questionnaires(Delivered), { stranger });
        QVERIFY(converted);
        QCOMPARE(*converted, questionnaires(Delivered));
    }

    // Each "store:" row holds the same PDF bytes, whatever its extension says. The rows for PNG,
    // mov and MP4 therefore show that the extension, in either case, decides whether a store file
    // is converted; a file without one is treated as a document.
    void convertsFiles_data()
    {
        QTest::addColumn<QString>("entry"); // "store:pdf", "outside:pdf" ... or a literal text
        QTest::addColumn<QString>("result"); // "pdf" for a converted PDF, "same" for unchanged

        // clang-format off
        QTest::newRow("store PDF") << "store:pdf" << "pdf";
        QTest::newRow("store PDF, no extension") << "store:" << "pdf";
        QTest::newRow("outside PDF is never opened") << "outside:pdf" << "same";
        QTest::newRow("store image in capitals") << "store:PNG" << "same";
        QTest::newRow("store video") << "store:mov" << "same";
        QTest::newRow("store video in capitals") << "store:MP4" << "same";
        QTest::newRow("gallery data URL") << "data:image/png;base64,/9j/4AAQ" << "same";
        // A file URL inside a longer text does not make the answer a file: the entry has to come
        // back unchanged.
        QTest::newRow("text mentioning a file URL") << "see file:///etc/passwd please" << "same";
        // clang-format on
    }

    void convertsFiles()
    {
        QFETCH(QString, entry);
        QFETCH(QString, result);
        const QByteArray pdf = pdfBytes(3);
        // The text after the six characters of "store:" is the extension, which is empty for the
        // row without one. `entry` is then replaced by the file's URL, so the comparisons below
        // use what was really passed in.
        if (entry.startsWith("store:")) {
            const std::optional<QString> path = PrivateFileStore::shared().importData(pdf, entry.mid(6));
            QVERIFY(path);
            entry = fileUrl(*path);
        } else if (entry.startsWith("outside:")) {
            QFile file(m_outside.filePath("outside.pdf"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pdf);
            file.close();
            entry = fileUrl(file.fileName());
        }
        // An image entry goes in front of the one under test, to show that the order holds and
        // that converting a document leaves its neighbour alone.
        const QStringList files { "data:image/png;base64,AAAA", entry };
        QString error;
        const std::optional<QList<Answer::Text>> converted
            = PageRulesManager::convertFileAnswers(Answer::stringArray(files).entries(), &error);
        QVERIFY2(converted, qPrintable(error));
        QCOMPARE(converted->size(), 2);
        QCOMPARE(converted->at(0), Answer::Text(files.at(0)));
        if (result == "same") {
            QCOMPARE(converted->at(1), Answer::Text(entry));
            return;
        }
        // A document goes as its data URI in Latin-1 bytes, never widened to a text.
        const QByteArray *uri = std::get_if<QByteArray>(&converted->at(1));
        // The entry must be the byte alternative of the variant; a document held as a QString
        // would fail here even with the right characters.
        QVERIFY(uri);
        const QByteArray prefix("data:application/pdf;base64,");
        QVERIFY(uri->startsWith(prefix));
        const QByteArray decoded = QByteArray::fromBase64(uri->mid(prefix.size()));
        QVERIFY(decoded.startsWith("%PDF-"));
        QVERIFY(decoded != pdf); // re-written, not copied
        // Reading the result back shows that it is a complete document within the limits and that
        // none of the three pages got lost in the rewrite.
        int pages = 0;
        QCOMPARE(PdfRewrite::checkLimits(decoded, &pages), PdfRewrite::Verdict::fine);
        QCOMPARE(pages, 3);
    }

    // The file has the extension of a PDF but not its contents. The conversion then returns
    // nothing at all, instead of sending the raw bytes or leaving the entry out.
    void storeDocumentThatIsNoPdfStopsTheConversion()
    {
        const std::optional<QString> path = PrivateFileStore::shared().importData("not a pdf", "pdf");
        QVERIFY(path);
        QString error;
        QVERIFY(!PageRulesManager::convertAnswersForSubmission(
            questionnaires(Delivered), { edited({ fileUrl(*path) }) }, &error));
        QVERIFY(error.contains("no usable PDF"));
    }

    // Documents that unpack to far more than any page needs, whose drawing takes the PDF
    // helper past its bounds, or whose pages the readers count differently, stop the
    // submission's conversion with its message instead of being re-written; one the helper
    // draws within its bounds is re-written.
    void hostileStoreDocumentsInTheConversion_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A reason is a part of the expected message. "PDF over the limits" stands for too much
        // work or data, "no readable PDF" for a document the readers do not agree on.
        QTest::addColumn<QString>("reason"); // empty: converted
        const QString hostile = QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs");
        QTest::newRow("two deflated 256 MiB streams")
            << PictureBombs::hostilePdf(hostile, "pdf-bomb-flate-2x256MB.pdf") << "PDF over the limits";
        QTest::newRow("a 64 MiB stream listed 200 times")
            << PictureBombs::hostilePdf(hostile, "pdf-bomb-flate-64MiB-x200-refs.pdf") << "PDF over the limits";
        QTest::newRow("one deflated 512 MiB stream")
            << PictureBombs::pdfDeflatedContent(qint64(512) << 20) << "PDF over the limits";
        QTest::newRow("pages the readers count differently")
            << PictureBombs::hostilePdf(hostile, "pdf-pagecount-declared-400-over-1.pdf") << "no readable PDF";
        QTest::newRow("forms drawing the form below twice, 16 deep")
            << PictureBombs::hostilePdf(hostile, "pdf-bomb-nested-forms-depth16-3KB.pdf") << "PDF over the limits";
        QTest::newRow("forms drawing the form below twice, 20 deep")
            << PictureBombs::hostilePdf(hostile, "pdf-bomb-nested-forms-depth20-4KB.pdf") << "PDF over the limits";
        QTest::newRow("16000 x 16000 image inline")
            << PictureBombs::hostilePdf(hostile, "pdf-bomb-inline-image-16000sq-flate-747KB.pdf")
            << "PDF over the limits";
        // The one row with an empty reason: the image's own size and the size stated for it
        // disagree, and the document is still converted.
        QTest::newRow("30000 x 30000 JPEG said to be 100 x 100")
            << PictureBombs::hostilePdf(hostile, "pdf-bomb-dct-progressive-30000sq-dict-says-100sq.pdf") << "";
    }
    void hostileStoreDocumentsInTheConversion()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // Stops the row when the fixture gave no bytes. An empty document would be refused as
        // well, and the row could then pass or fail for the wrong cause.
        QVERIFY(!bytes.isEmpty());
        const std::optional<QString> path = PrivateFileStore::shared().importData(bytes, "pdf");
        QVERIFY(path);
        QString error;
        const std::optional<QList<QuestionnaireDataModel>> converted = PageRulesManager::convertAnswersForSubmission(
            questionnaires(Delivered), { edited({ fileUrl(*path) }) }, &error);
        if (reason.isEmpty()) {
            QVERIFY2(converted, qPrintable(error));
            const QuestionModel *files = find(*converted, "files");
            QVERIFY(files && files->answer);
            QVERIFY(files->answer->texts().value(0).startsWith("data:application/pdf;base64,JVBERi0"));
            return;
        }
        QVERIFY(!converted);
        // Both parts are needed: the first shows that the refusal came from the document step, the
        // second that it came for the reason of this row.
        QVERIFY2(error.contains("no usable PDF") && error.contains(reason), qPrintable(error));
    }

    // A submission's re-written documents count against one budget, whatever each one is: the
    // document that would take the conversion past it is refused as too large, by its name, and
    // the conversion stops there. The same documents one at a time fit.
    void documentsShareOneBudget()
    {
        // Uses a small, ordinary document, so that a refusal can come only from the sum of the
        // copies and not from one of them.
        const QByteArray statement = PictureBombs::hostilePdf(
            QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/pdfs"), QStringLiteral("text-1-page.pdf"));
        QVERIFY(!statement.isEmpty());
        QStringList files;
        for (int copy = 0; copy < 3; ++copy) {
            // Each its own bytes, so that each is re-written.
            const std::optional<QString> path
                = PrivateFileStore::shared().importData(statement + "\n% copy " + QByteArray::number(copy), "pdf");
            QVERIFY(path);
            files.append(fileUrl(*path));
        }
        QString error;
        PageRulesManager::RefusedAttachment refused;
        const std::optional<QStringList> one = convertedTexts({ files.first() }, &error);
        QVERIFY2(one, qPrintable(error));
        // The budget counts each document's data URI, as the kit holds it: room for two, not three.
        const qsizetype held = one->first().size();
        // With a data URI of 1000 bytes the budget is 2500: two copies leave 500, too little for
        // the third. The half copy of slack absorbs small differences in size between the copies.
        // `held` counts characters, which equals bytes because the URI is widened from Latin-1 one
        // to one.
        PageRulesManager::setSubmissionDocumentBudget(2 * held + held / 2);
        // Each copy converts alone under the same budget, one call after the other. So the count
        // starts anew with each conversion and does not add up across calls.
        for (const QString &file : files)
            QVERIFY2(convertedTexts({ file }, &error), qPrintable(error));
        QVERIFY(!PageRulesManager::convertAnswersForSubmission(
            questionnaires(Delivered), { edited(files) }, &error, &refused));
        // The third file is the first that does not fit, so the refusal has to name it, as the
        // store shows the name and not as a path.
        QCOMPARE(refused.name, PrivateFileStore::shared().shownName(*QuestionnaireChecks::storeFilePath(files.at(2))));
        QCOMPARE(refused.verdict, PdfRewrite::Verdict::tooLarge);
        // Running out of budget counts as a decision about the document, unlike a check that could
        // not be made.
        QVERIFY(refused.decided);
        QVERIFY2(error.contains("PDF over the limits"), qPrintable(error));
    }

    // The budget counts what the kit holds of a document, its data URI (prefix and Base64), not
    // the re-written PDF's own bytes: a document whose bytes fit and whose data URI does not is
    // refused as too large.
    void budgetCountsTheDataUri_data()
    {
        // The budget is given as a word because the sizes are known only once the document has
        // been converted. The first two rows pin the edge: a budget equal to the data URI is
        // enough, one byte less is not.
        QTest::addColumn<QString>("budget");
        QTest::addColumn<bool>("fits");
        QTest::newRow("its data URI") << "uri" << true;
        QTest::newRow("a byte short of its data URI") << "uri - 1" << false;
        QTest::newRow("the re-written bytes alone") << "pdf" << false;
    }

    void budgetCountsTheDataUri()
    {
        QFETCH(QString, budget);
        QFETCH(bool, fits);
        const std::optional<QString> path = PrivateFileStore::shared().importData(pdfBytes(2), "pdf");
        QVERIFY(path);
        QString error;
        // Measures the document before a budget is set. The comparison at the end relies on a
        // second conversion giving the same text.
        const std::optional<QStringList> measured = convertedTexts({ fileUrl(*path) }, &error);
        QVERIFY2(measured, qPrintable(error));
        const qint64 uri = measured->first().size();
        // Takes what follows the comma and decodes it, which gives the size of the rewritten PDF
        // itself. Base64 turns 3 bytes into 4 characters and the prefix adds 28, so a PDF of 3000
        // bytes is held as 4028.
        const qint64 pdf = QByteArray::fromBase64(measured->first().section(',', 1).toLatin1()).size();
        // Keeps the three budgets apart. Were the PDF as large as the data URI less one, the last
        // row would test nothing beyond the second.
        QVERIFY(pdf > 0 && pdf < uri - 1);
        PageRulesManager::setSubmissionDocumentBudget(budget == "uri" ? uri : budget == "pdf" ? pdf : uri - 1);
        PageRulesManager::RefusedAttachment refused;
        const std::optional<QList<QuestionnaireDataModel>> converted = PageRulesManager::convertAnswersForSubmission(
            questionnaires(Delivered), { edited({ fileUrl(*path) }) }, &error, &refused);
        QCOMPARE(converted.has_value(), fits);
        if (fits) {
            QCOMPARE(find(*converted, "files")->answer->texts(), *measured);
            return;
        }
        QCOMPARE(refused.verdict, PdfRewrite::Verdict::tooLarge);
        QVERIFY(refused.decided);
        QVERIFY2(error.contains("PDF over the limits"), qPrintable(error));
    }

    // A converted document's data URI is held once: the body the submission sends takes the
    // answer's bytes as they are (a part of its own), and reads back as that answer.
    void bodyTakesEachDataUriAsItIs()
    {
        // A large drawing makes the data URI long. The size check further down makes sure that the
        // document really exceeds 128 KiB, so the test cannot pass on a small one.
        const QByteArray pdf = PictureBombs::pdfOfRandomDrawing(300000, 7);
        const std::optional<QString> path = PrivateFileStore::shared().importData(pdf, "pdf");
        QVERIFY(path);
        QString error;
        const std::optional<QList<QuestionnaireDataModel>> converted = PageRulesManager::convertAnswersForSubmission(
            questionnaires(Delivered), { edited({ fileUrl(*path) }) }, &error);
        QVERIFY2(converted, qPrintable(error));
        const QList<Answer::Text> files = find(*converted, "files")->answer->entries();
        QCOMPARE(files.size(), 1);
        const QByteArray *uri = std::get_if<QByteArray>(&files.first());
        QVERIFY(uri && uri->size() > 128 * 1024);
        EDDAPIDataModel model;
        model.data = MainEDDDataClass();
        model.data->data = *converted;
        const std::optional<QList<QByteArray>> body = model.questionnairesForSubmission();
        QVERIFY(body);
        // Compares addresses, not contents: a part of the body must point at the very buffer of
        // the answer. Copies of a QByteArray share their buffer until one is changed, so the
        // copies made on the way here keep the address, while a step that rebuilds the text would
        // not.
        QVERIFY(std::any_of(body->cbegin(), body->cend(),
            [&](const QByteArray &part) { return part.constData() == uri->constData(); }));
        // The joined parts form the JSON list of questionnaires. Two wrapping objects named "data"
        // give it the shape of a service reply, so the ordinary decoder can read it back.
        const std::optional<EDDAPIDataModel> sent
            = EDDAPIDataModel::fromJson("{\"data\":{\"data\":" + body->join() + "}}");
        QVERIFY(sent);
        QCOMPARE(find(*sent->data->data, "files")->answer->texts(), QStringList { QString::fromLatin1(*uri) });
        // An answer next to the document is compared too, to show that splitting the body into
        // parts left the rest whole.
        QCOMPARE(find(*sent->data->data, "multi")->answer, find(*converted, "multi")->answer);
    }

    // The submission keeps the verdict a document earned when it was picked: what the helper
    // refused then is refused now, without a helper asked again.
    void submissionKeepsTheVerdictOfThePick()
    {
        const QByteArray forms
            = PictureBombs::hostilePdf(QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs"),
                QStringLiteral("pdf-bomb-nested-forms-depth20-4KB.pdf"));
        const std::optional<QString> path = PrivateFileStore::shared().importData(forms, "pdf");
        QVERIFY(path);
        // This check comes first, while the helper can still run, and leaves the verdict that the
        // submission has to find again.
        QCOMPARE(PdfTools::checkStoreFile(*path).verdict, PdfRewrite::Verdict::tooLarge);
        // No file of this name is created, so a helper cannot be started from here on. Were the
        // document checked again, the message would say that it could not be checked now; "PDF
        // over the limits" therefore proves that the earlier verdict was used.
        PdfHelper::setProgram(m_outside.filePath("no-helper-now"));
        QString error;
        QVERIFY(!PageRulesManager::convertAnswersForSubmission(
            questionnaires(Delivered), { edited({ fileUrl(*path) }) }, &error));
        QVERIFY2(error.contains("PDF over the limits"), qPrintable(error));
    }

    // A document that could not be checked just now (no helper) stops the conversion without a
    // verdict on it: the person is told to try again, not that the file is unusable.
    void uncheckedDocumentStopsTheConversionUndecided()
    {
        // Unlike the test before, nothing checks the document before the helper is taken away, so
        // there is no earlier verdict to fall back on.
        const std::optional<QString> path = PrivateFileStore::shared().importData(pdfBytes(2), "pdf");
        QVERIFY(path);
        PdfHelper::setProgram(m_outside.filePath("no-helper-now"));
        QString error;
        PageRulesManager::RefusedAttachment refused;
        QVERIFY(!PageRulesManager::convertAnswersForSubmission(
            questionnaires(Delivered), { edited({ fileUrl(*path) }) }, &error, &refused));
        QVERIFY2(error.contains("could not be checked now"), qPrintable(error));
        // `decided` is what separates "refused" from "not checked", so a caller has to read it
        // before it relies on the verdict. The name is filled in either way.
        QVERIFY(!refused.decided);
        QCOMPARE(refused.name, PrivateFileStore::shared().shownName(*path));
    }

    // What the pick accepted, the submission sends, and what it refused is refused alike: a
    // late or failed picture in between (a thumbnail whose helper hangs, ended by a hurried
    // watchdog) changes nothing.
    void pickAndSubmissionJudgeAlike_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a heavy page") << "slow-page-300000-operations.pdf" << true;
        QTest::newRow("a long statement") << "text-500-pages.pdf" << true;
        // Viewers find a header past the start, and the page sent is written anew.
        QTest::newRow("a header after leading bytes") << "header-after-1103-bytes.pdf" << true;
        QTest::newRow("a text file named .pdf") << "text-file-named-pdf.pdf" << false;
    }

    void pickAndSubmissionJudgeAlike()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const QByteArray bytes
            = PictureBombs::hostilePdf(QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/pdfs"), name);
        QVERIFY(!bytes.isEmpty());
        const std::optional<QString> path = PrivateFileStore::shared().importData(bytes, "pdf");
        QVERIFY(path);
        // Stands for the check at the pick. It must be decided, since an undecided check could not
        // be compared with the submission's judgement.
        const PdfHelper::Checked picked = PdfTools::checkStoreFile(*path);
        QVERIFY(picked.decided);
        QCOMPARE(picked.verdict == PdfRewrite::Verdict::fine, accepted);

        // A wait of 200 ms keeps the row short, as the helper set next never answers. The cache is
        // cleared so that the thumbnail cannot come from an earlier picture and has to go through
        // that helper; a null picture shows that it failed.
        PdfHelper::Limits hurried;
        hurried.answerMilliseconds = 200;
        PdfHelper::setLimits(hurried);
        PdfHelper::setProgram(HelperAnswers::hangingHelper(m_outside));
        PdfTools::clearThumbnailCache();
        QVERIFY(PdfTools::firstPageThumbnail(*path, QSize(120, 120)).isNull());
        // Limits and program go back to normal before the conversion. What is tested is whether
        // the failed thumbnail left a mark on the document, not whether a hanging helper can
        // convert it.
        PdfHelper::setLimits({});
        PdfHelper::setProgram({});
        QString error;
        const std::optional<QList<QuestionnaireDataModel>> converted = PageRulesManager::convertAnswersForSubmission(
            questionnaires(Delivered), { edited({ fileUrl(*path) }) }, &error);
        QCOMPARE(converted.has_value(), accepted);
        if (accepted) {
            const QuestionModel *files = find(*converted, "files");
            QVERIFY(files && files->answer);
            QVERIFY(files->answer->texts().value(0).startsWith("data:application/pdf;base64,JVBERi0"));
        } else {
            QVERIFY2(error.contains("no readable PDF"), qPrintable(error));
        }
    }

    // A document is judged and re-written under the CPU time its pages earn, never under the
    // clock: the questionnaire's pick measures every page, and the submission re-writes what it
    // accepted, though each takes several watchdog periods on the clock (as on a machine busy
    // with other work: the helper's CPU time is at most its time on the clock).
    void pickedDocumentIsRewrittenUnderItsPagesBudget()
    {
        // Sets the time allowed for an answer to half the CPU time, so that work which went by the
        // clock alone would be cut off early.
        PdfHelper::Limits busy;
        busy.cpuMilliseconds = 1000;
        busy.answerMilliseconds = 500;
        PdfHelper::setLimits(busy);
        const QByteArray pdf = PictureBombs::pdfPagesJoiningContents(17, qint64(6) << 20);
        const std::optional<QString> path = PrivateFileStore::shared().importData(pdf, "pdf");
        QVERIFY(path);
        QElapsedTimer clock;
        clock.start();
        // Asks for every page to be measured, as the questionnaire's pick does. The submission
        // below starts from the store file with the same contents.
        const PdfHelper::Checked picked = PdfTools::checkBytes(pdf, {}, PdfHelper::Extent::everyPage);
        QVERIFY(picked.decided);
        QCOMPARE(picked.verdict, PdfRewrite::Verdict::fine);
        // `restart` returns the time so far and starts again from zero, so the two figures do not
        // overlap. They are only logged: a bound on them would make the test depend on the speed
        // of the machine.
        const qint64 pickMs = clock.restart();
        QString error;
        const std::optional<QStringList> converted = convertedTexts({ fileUrl(*path) }, &error);
        const qint64 submissionMs = clock.elapsed();
        QVERIFY2(converted, qPrintable(error));
        qInfo("pick %lld ms, submission %lld ms", pickMs, submissionMs);
        // 28 is the length of "data:application/pdf;base64,"; what follows is the Base64 of the
        // rewritten document. Its page count must match the 17 pages asked for above, so a rewrite
        // cut short would show.
        const QByteArray rewritten = QByteArray::fromBase64(converted->first().mid(28).toLatin1());
        int pages = 0;
        QCOMPARE(PdfRewrite::checkLimits(rewritten, &pages), PdfRewrite::Verdict::fine);
        QCOMPARE(pages, 17);
    }

    // The kind is carried as an int, which a test table can hold without registering the enum.
    // Upper and lower case count alike. An extension that is neither a listed video nor a listed
    // image falls to `document`, as "heic" and the empty one show.
    void fileKinds_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("kind");
        QTest::newRow("mov") << "mov" << int(PageRulesManager::FileKind::video);
        QTest::newRow("MP4") << "MP4" << int(PageRulesManager::FileKind::video);
        QTest::newRow("jpeg") << "jpeg" << int(PageRulesManager::FileKind::image);
        QTest::newRow("JPG") << "JPG" << int(PageRulesManager::FileKind::image);
        QTest::newRow("png") << "png" << int(PageRulesManager::FileKind::image);
        QTest::newRow("heic") << "heic" << int(PageRulesManager::FileKind::document);
        QTest::newRow("none") << "" << int(PageRulesManager::FileKind::document);
    }

    void fileKinds()
    {
        QFETCH(QString, extension);
        QFETCH(int, kind);
        QCOMPARE(int(PageRulesManager::fileKindForExtension(extension)), kind);
    }

    // The limit is 104857600 bytes, and a total has to stay below it. The edge lies four bytes
    // early, as it does when megabytes are held in single precision: just below 100 such numbers
    // are 8 bytes apart, so four bytes short is half way and rounds to 100, while five bytes short
    // rounds down.
    void sizeRule_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("within");
        const qint64 limit = 100LL * 1024 * 1024;
        QTest::newRow("nothing") << qint64(0) << true;
        QTest::newRow("five bytes short") << limit - 5 << true;
        QTest::newRow("four bytes short rounds up to 100") << limit - 4 << false;
        QTest::newRow("exactly 100 MB") << limit << false;
        QTest::newRow("beyond") << limit + 1 << false;
    }

    void sizeRule()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, within);
        QCOMPARE(QuestionnaireChecks::filesWithinLimit(bytes), within);
    }

    // A store file counts with its size on disk, a file elsewhere with 0 although it holds 4096
    // bytes, and other text with its length in UTF-8.
    void byteCount()
    {
        const std::optional<QString> path = PrivateFileStore::shared().importData(QByteArray(2048, 'x'), "pdf");
        QVERIFY(path);
        QCOMPARE(QuestionnaireChecks::answerByteCount(fileUrl(*path)), qint64(2048));
        QFile outside(m_outside.filePath("outside.pdf"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write(QByteArray(4096, 'y'));
        outside.close();
        QCOMPARE(QuestionnaireChecks::answerByteCount(fileUrl(outside.fileName())), qint64(0));
        // The prefix has 22 bytes, "AB" adds 2 and the accented letter 2 more, which makes 26
        // bytes for 25 characters. A count of characters would give 25.
        QCOMPARE(QuestionnaireChecks::answerByteCount("data:image/png;base64,AB\xC3\xA9"), qint64(26));
        QCOMPARE(
            QuestionnaireChecks::answerByteCount(QString::fromUtf8("data:image/png;base64,AB\xC3\xA9")), qint64(26));
        // A store file that has gone in the meantime counts as 0 and does not raise an error.
        QVERIFY(QFile::remove(*path));
        QCOMPARE(QuestionnaireChecks::answerByteCount(fileUrl(*path)), qint64(0));
    }

    // Outside files named in any spelling of a file URL are refused and counted alike.
    void outsideFileUrlsInEverySpelling_data()
    {
        // The path appended to each prefix begins with a slash, which supplies the third one in
        // the row names.
        QTest::addColumn<QString>("prefix");
        QTest::newRow("file:///") << "file://";
        QTest::newRow("FILE:///") << "FILE://";
        QTest::newRow("File:///") << "File://";
        QTest::newRow("file://localhost/") << "file://localhost";
    }
    void outsideFileUrlsInEverySpelling()
    {
        QFETCH(QString, prefix);
        QFile outside(m_outside.filePath("spelled.pdf"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write(QByteArray(4096, 'y'));
        outside.close();
        const QString answer = prefix + outside.fileName();
        // The answer is recognised as a file URL and still yields no store path. Both are needed:
        // taken for plain text, it would be counted by its length instead of 0.
        QVERIFY(QuestionnaireChecks::isFileUrl(answer));
        QCOMPARE(QuestionnaireChecks::storeFilePath(answer), std::nullopt);
        QCOMPARE(QuestionnaireChecks::answerByteCount(answer), qint64(0));
        // A store file named with a host is no store file either.
        const std::optional<QString> path = PrivateFileStore::shared().importData(QByteArray(16, 'x'), "pdf");
        QVERIFY(path);
        // A store path is found for the three spellings without a host, whatever their case, and
        // not for the one with "localhost".
        QVERIFY(QuestionnaireChecks::storeFilePath(prefix + *path).has_value() == (prefix != "file://localhost"));
    }

    void validation_data()
    {
        QTest::addColumn<QByteArray>("questions"); // JSON list
        QTest::addColumn<bool>("valid");
        // The row is the question's position in the list, counted from 0. A page can be invalid
        // without one: -1 together with false means that no place to scroll to was recorded.
        QTest::addColumn<int>("row"); // recorded row, -1 none

        // clang-format off
        QTest::newRow("empty page") << QByteArray("[]") << true << -1;
        QTest::newRow("required heading") << QByteArray("[{'question_type': 'text', 'is_required': true, 'is_heading': true}]") << true << -1;
        QTest::newRow("required valid") << QByteArray("[{'question_type': 'text', 'is_required': true, 'is_valid_answer': true}]") << true << -1;
        // A required question without a verdict counts as failing. It stands second, after an
        // optional one, so the expected row 1 shows that the position in the whole list is
        // recorded and not the position among the required questions.
        QTest::newRow("required, verdict missing") << QByteArray("[{'question_type': 'text'}, {'question_type': 'text', 'is_required': true}]") << false << 1;
        QTest::newRow("first failing row recorded") << QByteArray("[{'question_type': 'text'}, {'question_type': 'text', 'is_required': true}, {'question_type': 'text', 'is_required': true}]") << false << 1;
        // An optional question blocks the page only as an e-mail with a typed, non-empty text, and
        // then records no row. The three rows after it change one thing each: an empty text, a
        // list in place of a text, and another type, which passes even with a verdict of false.
        QTest::newRow("optional e-mail typed, invalid") << QByteArray("[{'question_type': 'email', 'answer': 'x@'}]") << false << -1;
        QTest::newRow("optional e-mail empty") << QByteArray("[{'question_type': 'email', 'answer': ''}]") << true << -1;
        QTest::newRow("optional e-mail list") << QByteArray("[{'question_type': 'email', 'answer': ['x@']}]") << true << -1;
        QTest::newRow("optional other type") << QByteArray("[{'question_type': 'text', 'answer': 'x', 'is_valid_answer': false}]") << true << -1;
        // clang-format on
    }

    void validation()
    {
        QFETCH(QByteArray, questions);
        QFETCH(bool, valid);
        QFETCH(int, row);
        const QByteArray json = "{'data': {'data': [{'pages': [{'questions': " + questions + "}]}]}}";
        // Copies the questions out of the temporary reply within this one statement; a reference
        // or pointer into it would be left dangling.
        const QList<QuestionModel> list = *questionnaires(json.constData()).first().pages->first().questions;
        std::optional<IndexPath> scrollingIndex;
        QCOMPARE(QuestionnaireChecks::validatePage(list, scrollingIndex), valid);
        QCOMPARE(scrollingIndex.has_value(), row >= 0);
        if (row >= 0)
            QCOMPARE(*scrollingIndex, (IndexPath { 0, row }));
        // A row recorded earlier stays.
        std::optional<IndexPath> earlier = IndexPath { 0, 7 };
        // Runs for each row, also for those that record row 1 when nothing was set before. The
        // return value was compared above, so only the kept position matters here.
        QuestionnaireChecks::validatePage(list, earlier);
        QCOMPARE(*earlier, (IndexPath { 0, 7 }));
    }
};

// Provides `main` with the Qt application object and runs the slots. The class with Q_OBJECT is
// defined in a .cpp, so its generated moc code has to be included below, after the definition.
QTEST_MAIN(AnswerConversionTest)
#include "tst_answerconversion.moc"
