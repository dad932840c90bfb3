#include "simulator/FlowScenarios.h"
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
    QMap<QString, QString> ids;
    const QString root = QStringLiteral(NIMBRA_SOURCE_DIR "/NimbraPro");
    static const QRegularExpression literal(QStringLiteral("\"([0-9]{2,5})\""));
    QStringList files;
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
            const QString code = comment < 0 ? line : line.left(comment);
            for (const QRegularExpressionMatch &match : literal.globalMatch(code)) {
                const QString id = match.captured(1);
                const QString name = QFileInfo(path).fileName();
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
        QStringList missing;
        for (auto it = ids.begin(); it != ids.end(); ++it) {
            if (texts.value(it.key()).trimmed().isEmpty())
                missing << it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')');
        }
        QVERIFY2(missing.isEmpty(), qPrintable("no text for: " + missing.join(", ")));
        static const QRegularExpression arabicLetter(QStringLiteral("[\\x{0621}-\\x{064A}]"));
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            // The same placeholders in every language, and Arabic written in Arabic letters.
            QVERIFY2(placeholders(it.value()) == placeholders(english.value(it.key())), qPrintable(it.key()));
            if (language == QLatin1String("ar") && it.value() != QLatin1String("PDF"))
                QVERIFY2(it.value().contains(arabicLetter), qPrintable(it.key()));
        }
    }

    void setUpAnswersInTheLanguageAsked_data()
    {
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
};

QTEST_GUILESS_MAIN(PhraseCoverageTest)
#include "tst_phrasecoverage.moc"
