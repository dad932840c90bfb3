#include "support/AccessibleTree.h"
#include "support/DemoWalkTest.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace NimbraPro;

namespace {

// The screens of the demo's walk that every walk passes, in the order a person meets them
// (the screens between them, such as the camera under its instructions, vary with timing).
const QStringList WalkSteps { "consent", "requirements", "email", "code-email", "document-type", "country",
    "proof-options-document", "instructions-document", "preview-document", "capture-document-back",
    "data-check-document", "instructions-face", "sending-face", "upload-address", "preview-address",
    "questionnaire-about-you", "questionnaire-declaration", "questionnaire-public-functions", "questionnaire-relatives",
    "phone", "code-phone", "result" };
// The row that stands for the screens of the walk between those.
const QString OtherSteps = QStringLiteral("every other screen");

struct Walked
{
    QStringList visited;
    // What the accessible tree got wrong on each step's screens, with the screen's step.
    QHash<QString, QStringList> problems;
    QString outcome;
};

} // namespace

// The demo's walk, in English and in Arabic, as a screen reader meets it: on every screen each
// control that shows has a name that reads as words, and what a sheet or another screen covers
// is not reported as showing.
class AccessibleTreeTest : public QObject
{
    Q_OBJECT

private:
    QHash<QString, Walked> m_walks;

    // Walks the whole verification once in `language` with the demo's autopilot, looking at
    // every screen it settles on.
    Walked walk(const QString &language)
    {
        Walked walked;
        Testing::DemoWalk demoWalk;
        demoWalk.hostLanguage = language;
        demoWalk.onScreen = [&walked](const QString &step, QWidget *window, QWidget *) {
            for (const QString &problem : Testing::accessibleTreeProblems(window))
                walked.problems[step] << problem;
        };
        const Testing::DemoWalk::Outcome outcome = demoWalk.run();
        walked.outcome = outcome.event;
        walked.visited = outcome.visited;
        return walked;
    }

private slots:
    void everyScreenOfTheWalk_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("step");
        for (const char *language : { "en", "ar" }) {
            for (const QString &step : WalkSteps + QStringList { OtherSteps })
                QTest::addRow("%s, %s", language, qPrintable(step)) << QString(language) << step;
        }
    }

    void everyScreenOfTheWalk()
    {
        QFETCH(QString, language);
        QFETCH(QString, step);
        if (!m_walks.contains(language))
            m_walks.insert(language, walk(language));
        const Walked &walked = m_walks[language];
        QVERIFY2(walked.outcome == QLatin1String("verification.accepted"), qPrintable(walked.outcome));
        QStringList problems;
        if (step == OtherSteps) {
            for (auto it = walked.problems.cbegin(); it != walked.problems.cend(); ++it) {
                if (!WalkSteps.contains(it.key()))
                    problems << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral("; "));
            }
        } else {
            QVERIFY2(walked.visited.contains(step), qPrintable(walked.visited.join(QLatin1String(", "))));
            problems = walked.problems.value(step);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(AccessibleTreeTest)
#include "tst_accessibletree.moc"
