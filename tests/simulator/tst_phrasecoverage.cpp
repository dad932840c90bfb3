/*
 * Compares the phrase ids the kit's sources read with the texts the simulated service supplies.
 * phraseIdsInCode scans the source tree under NIMBRA_SOURCE_DIR while the test runs, so that tree
 * has to be present, and byId turns a translations array into a table to look the ids up in. The
 * coverage test then searches for missing texts, differing placeholders and Arabic texts without
 * Arabic letters. The last two tests call the simulator's endpoints directly and follow the
 * language from the creation request and the set-up path into the set-up reply and the
 * questionnaire.
 */
#include "simulator/FlowScenarios.h"
#include "simulator/QuestionnaireFixtures.h"
#include "simulator/ServiceEndpoints.h"
#include "simulator/Simulator.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace NimbraPro::Sim;

namespace {

// Quoted numbers of two to five digits in the kit's own code are phrase ids, but for these.
const QSet<QString> notPhrases {
    QStringLiteral("AppSettings.cpp:16"), // the default consent age
    QStringLiteral("OCRDataInputViewControllerLayout.cpp:1234"), // field placeholders
    QStringLiteral("OCRDataInputViewControllerLayout.cpp:00"),
};

// Phrase id → the first place that reads it.
QMap<QString, QString> phraseIdsInCode()
{
    // The sources are read as plain text, line by line, so an id put together at run time is not
    // found. The order of the files decides which place is kept for an id read more than once.
    QMap<QString, QString> ids;
    const QString root = QStringLiteral(NIMBRA_SOURCE_DIR "/NimbraPro");
    // The quotes must enclose nothing but the digits: "3044" counts, while "7", "123456" and "id
    // 3044" do not.
    static const QRegularExpression literal(QStringLiteral("\"([0-9]{2,5})\""));
    QStringList files;
    // These four folders are searched to their full depth; the listing below adds the files lying
    // directly in the root, as it lacks the Subdirectories flag. An id read in another folder is
    // not covered.
    for (const QString &layer : { "core", "uikit", "scenes", "questionnaire" }) {
        QDirIterator it(root + QLatin1Char('/') + layer, { "*.cpp", "*.h" }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    QDirIterator entry(root, { "*.cpp", "*.h" }, QDir::Files);
    while (entry.hasNext())
        files << entry.next();
    for (const QString &path : std::as_const(files)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        int lineNumber = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++lineNumber;
            if (line.trimmed().startsWith(QLatin1String("//")))
                continue;
            // A comment after the code is not read.
            const qsizetype comment = line.indexOf(QLatin1String(" // "));
            // The mark searched for has a blank on both sides, so the double slash of a web
            // address inside a string does not cut the line short.
            const QString code = comment < 0 ? line : line.left(comment);
            for (const QRegularExpressionMatch &match : literal.globalMatch(code)) {
                const QString id = match.captured(1);
                const QString name = QFileInfo(path).fileName();
                // An exception holds for file name and id together: 16 is left out in
                // AppSettings.cpp but would count as a phrase elsewhere. An id already found keeps
                // its first place.
                if (notPhrases.contains(name + QLatin1Char(':') + id) || ids.contains(id))
                    continue;
                ids.insert(id, QStringLiteral("%1:%2").arg(path.mid(root.size() + 1)).arg(lineNumber));
            }
        }
    }
    return ids;
}

QHash<QString, QString> byId(const QJsonArray &translations)
{
    // insert overwrites, so of two entries with the same id the last one wins. An entry whose
    // phrase_id is not a JSON string lands under the empty key, and one without a translation gets
    // an empty text.
    QHash<QString, QString> texts;
    for (const QJsonValue &entry : translations)
        texts.insert(entry.toObject().value("phrase_id").toString(), entry.toObject().value("translation").toString());
    return texts;
}

QStringList placeholders(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{[0-9]\\}"));
    QStringList found;
    for (const QRegularExpressionMatch &match : placeholder.globalMatch(text))
        found << match.captured(0);
    // Sorting and removing duplicates lets a translation move or repeat a placeholder: both "{1}
    // of {0}" and "{0}, {1}, {1}" give {0} and {1}.
    found.sort();
    found.removeDuplicates();
    return found;
}

} // namespace

// The simulated service's set-up carries a text for every phrase any screen reads, in English
// and in Arabic, and answers in the language asked for.
class PhraseCoverageTest : public QObject
{
    Q_OBJECT

private slots:
    void codeReadsPhrases()
    {
        // Guards the scanner itself. If it found nothing, for instance because the root was wrong,
        // the loops over its ids in the tests below would pass without checking a single phrase.
        const QMap<QString, QString> ids = phraseIdsInCode();
        // A few the screens are known to read: the wrong-code warning, the code help, the
        // identity card's upload heading, the file-size note.
        for (const char *id : { "3044", "3869", "1166", "3745", "2212" })
            QVERIFY2(ids.contains(QLatin1String(id)), id);
    }

    void everyPhraseInEachLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }

    void everyPhraseInEachLanguage()
    {
        QFETCH(QString, language);
        QString error;
        const QJsonArray translations = FlowScenarios::translations(language, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QHash<QString, QString> texts = byId(translations);
        const QHash<QString, QString> english = byId(FlowScenarios::translations("en"));
        const QMap<QString, QString> ids = phraseIdsInCode();
        // Gaps are gathered first, so one failing run names them all, each with the place that
        // reads it. A text of blanks only counts as a gap.
        QStringList missing;
        for (auto it = ids.begin(); it != ids.end(); ++it) {
            if (texts.value(it.key()).trimmed().isEmpty())
                missing << it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')');
        }
        QVERIFY2(missing.isEmpty(), qPrintable("no text for: " + missing.join(", ")));
        static const QRegularExpression arabicLetter(QStringLiteral("[\\x{0621}-\\x{064A}]"));
        // This loop covers the texts supplied, whether or not the code reads them. An id unknown
        // in English is compared with an empty text, so it may hold no placeholder. One Arabic
        // letter is enough, which lets Latin names stand inside a text; only PDF may do without
        // any.
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            // The same placeholders in every language, and Arabic written in Arabic letters.
            QVERIFY2(placeholders(it.value()) == placeholders(english.value(it.key())), qPrintable(it.key()));
            if (language == QLatin1String("ar") && it.value() != QLatin1String("PDF"))
                QVERIFY2(it.value().contains(arabicLetter), qPrintable(it.key()));
        }
    }

    void setUpAnswersInTheLanguageAsked_data()
    {
        // The language is the last part of the path, and a path without one must be answered in
        // English.
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("languageCode");
        QTest::addColumn<QString>("continueText");
        QTest::newRow("no language") << QByteArray("/api/v2/verify/data/enc-1") << "en"
                                     << "Continue";
        QTest::newRow("English") << QByteArray("/api/v2/verify/data/enc-1/en") << "en"
                                 << "Continue";
        QTest::newRow("Arabic") << QByteArray("/api/v2/verify/data/enc-1/ar") << "ar"
                                << "متابعة";
    }

    void setUpAnswersInTheLanguageAsked()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, languageCode);
        QFETCH(QString, continueText);
        Simulator simulator;
        ServiceEndpoints endpoints(simulator);
        QString error;
        QVERIFY2(FlowScenarios::useRealisticSetup(endpoints, &error), qPrintable(error));
        // The request is filled in by hand and given straight to workingReply, so it does not
        // travel over a connection. target and path are equal because there is no query string.
        Request request;
        request.method = "GET";
        request.target = path;
        request.path = QString::fromLatin1(path);
        const QJsonObject data = QJsonDocument::fromJson(
            endpoints.workingReply(ServiceEndpoints::Endpoint::VerificationData, request).body)
                                     .object()
                                     .value("data")
                                     .toObject();
        QCOMPARE(data.value("request").toObject().value("language_code").toString(), languageCode);
        const QHash<QString, QString> texts = byId(data.value("translations").toArray());
        QCOMPARE(texts.value("3555"), continueText);
        for (const QString &id : phraseIdsInCode().keys())
            QVERIFY2(!texts.value(id).isEmpty(), qPrintable(id));
    }

    // The questionnaire comes in the language the set-up answered in, as the phrases do.
    void questionnaireFollowsTheSetUpLanguage_data()
    {
        // An empty creationLanguage or setupPath means that the call is left out. The rows fix the
        // precedence: a language in the set-up path wins over the creation request, which still
        // counts when the path names none, and English comes last.
        QTest::addColumn<QByteArray>("creationLanguage");
        QTest::addColumn<QByteArray>("setupPath");
        QTest::addColumn<bool>("arabic");
        QTest::newRow("no language") << QByteArray() << QByteArray("/api/v2/verify/data/enc-1") << false;
        QTest::newRow("English") << QByteArray("EN") << QByteArray("/api/v2/verify/data/enc-1/en") << false;
        QTest::newRow("Arabic set-up") << QByteArray() << QByteArray("/api/v2/verify/data/enc-1/ar") << true;
        QTest::newRow("Arabic request") << QByteArray("AR") << QByteArray("/api/v2/verify/data/enc-1") << true;
        QTest::newRow("Arabic request, no set-up yet") << QByteArray("AR") << QByteArray() << true;
        QTest::newRow("English picked after an Arabic request")
            << QByteArray("AR") << QByteArray("/api/v2/verify/data/enc-1/en") << false;
    }

    void questionnaireFollowsTheSetUpLanguage()
    {
        QFETCH(QByteArray, creationLanguage);
        QFETCH(QByteArray, setupPath);
        QFETCH(bool, arabic);
        Simulator simulator;
        ServiceEndpoints endpoints(simulator);
        QString error;
        QVERIFY2(FlowScenarios::useRealisticSetup(endpoints, &error), qPrintable(error));
        auto call = [&endpoints](ServiceEndpoints::Endpoint endpoint, const QByteArray &method, const QByteArray &path,
                        const QByteArray &body) {
            Request request;
            request.method = method;
            request.target = path;
            request.path = QString::fromLatin1(path);
            request.body = body;
            return QJsonDocument::fromJson(endpoints.workingReply(endpoint, request).body).object();
        };
        // Order matters, as the endpoints object remembers the language between calls: creation
        // first, then set-up. The last row relies on the later English path replacing AR.
        if (!creationLanguage.isEmpty())
            call(ServiceEndpoints::Endpoint::ApiRoot, "POST", "/api/",
                R"({"reference": "ref-1", "language": ")" + creationLanguage + R"("})");
        if (!setupPath.isEmpty())
            call(ServiceEndpoints::Endpoint::VerificationData, "GET", setupPath, {});
        // This body names no language, so the reply can only take it from what the earlier calls
        // left behind.
        const QJsonObject reply = call(ServiceEndpoints::Endpoint::QuestionnaireData, "POST",
            "/questionnaire-api/get-data", R"({"encrypted_id": "enc-1"})");
        const QJsonObject english = QJsonDocument::fromJson(QuestionnaireFixtures::realisticReply()).object();

        static const QRegularExpression arabicLetter(QStringLiteral("[\\x{0621}-\\x{064A}]"));
        // Kept across pages and questionnaires, so a rule may name an option from its own page or
        // an earlier one, but not one that first appears on a later page.
        QStringList optionNames;
        int texts = 0;
        const QJsonArray questionnaires = reply.value("data").toObject().value("data").toArray();
        const QJsonArray englishQuestionnaires = english.value("data").toObject().value("data").toArray();
        QCOMPARE(questionnaires.size(), englishQuestionnaires.size());
        for (qsizetype q = 0; q < questionnaires.size(); ++q) {
            const QJsonObject questionnaire = questionnaires.at(q).toObject();
            const QJsonObject englishQuestionnaire = englishQuestionnaires.at(q).toObject();
            // read and englishRead grow in step, one entry each for the same field, so an index
            // further down pairs a text with its English counterpart. A new field has to be added
            // to both.
            QStringList read { questionnaire.value("questionnaire_title").toString(),
                questionnaire.value("description").toString() };
            QStringList englishRead { englishQuestionnaire.value("questionnaire_title").toString(),
                englishQuestionnaire.value("description").toString() };
            const QJsonArray pages = questionnaire.value("pages").toArray();
            const QJsonArray englishPages = englishQuestionnaire.value("pages").toArray();
            QCOMPARE(pages.size(), englishPages.size());
            for (qsizetype p = 0; p < pages.size(); ++p) {
                read << pages.at(p).toObject().value("page_title").toString();
                englishRead << englishPages.at(p).toObject().value("page_title").toString();
                const QJsonArray questions = pages.at(p).toObject().value("questions").toArray();
                const QJsonArray englishQuestions = englishPages.at(p).toObject().value("questions").toArray();
                QCOMPARE(questions.size(), englishQuestions.size());
                for (qsizetype index = 0; index < questions.size(); ++index) {
                    const QJsonObject question = questions.at(index).toObject();
                    const QJsonObject englishQuestion = englishQuestions.at(index).toObject();
                    // Keys, ids and types are the same in every language.
                    QCOMPARE(question.value("unique_key"), englishQuestion.value("unique_key"));
                    QCOMPARE(question.value("question_type"), englishQuestion.value("question_type"));
                    read << question.value("question_name").toString();
                    englishRead << englishQuestion.value("question_name").toString();
                    const QJsonArray options = question.value("options").toArray();
                    const QJsonArray englishOptions = englishQuestion.value("options").toArray();
                    for (qsizetype o = 0; o < options.size(); ++o) {
                        QCOMPARE(options.at(o).toObject().value("option_hash_id"),
                            englishOptions.at(o).toObject().value("option_hash_id"));
                        read << options.at(o).toObject().value("name").toString();
                        englishRead << englishOptions.at(o).toObject().value("name").toString();
                        optionNames << read.last();
                    }
                }
                // A rule still names the answers the options give.
                for (const QJsonValue &rule : pages.at(p).toObject().value("page_rules").toArray()) {
                    for (const QJsonValue &condition : rule.toObject().value("questions").toArray()) {
                        // The expected answer is either an array of options, of which the first is
                        // read, or a plain value.
                        const QJsonValue expected = condition.toObject().value("expected_answer");
                        const QString named = expected.isArray()
                            ? expected.toArray().at(0).toObject().value("name").toString()
                            : expected.toString();
                        // A value that is not text gives an empty name and is skipped, as is text
                        // starting with a digit, which is not looked up as an option. The test for
                        // emptiness has to come first because front needs a character.
                        if (!named.isEmpty() && !named.front().isDigit())
                            QVERIFY2(optionNames.contains(named), qPrintable(named));
                    }
                }
            }
            for (qsizetype index = 0; index < read.size(); ++index) {
                // A text that is empty in English has nothing to translate and must not count
                // towards the minimum below.
                if (englishRead.at(index).isEmpty())
                    continue;
                ++texts;
                if (arabic)
                    QVERIFY2(read.at(index).contains(arabicLetter), qPrintable(englishRead.at(index)));
                else
                    QCOMPARE(read.at(index), englishRead.at(index));
            }
        }
        // Without a floor the test would pass if reply and fixture were both empty, since the
        // loops would then run zero times.
        QVERIFY(texts > 20);
    }
};

QTEST_GUILESS_MAIN(PhraseCoverageTest)
#include "tst_phrasecoverage.moc"
