#include "NimbraPro/core/LanguageModel.h"
#include "support/DemoWalkTest.h"
#include "support/KitTranslation.h"
#include "support/X11Session.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>

using namespace NimbraPro;

namespace {

// The screens checked in each walk, as the autopilot names them, in the order a person meets
// them. After a switch at the consent, the screens from the requirements on.
const QStringList ArabicSteps { "consent", "requirements", "email", "code-email", "document-type", "country",
    "proof-options-document", "instructions-document", "preview-document", "data-check-document", "instructions-face",
    "upload-address", "preview-address", "questionnaire-about-you", "phone", "code-phone", "result" };
const QStringList SwitchedSteps { "requirements", "email", "document-type", "country", "proof-options-document",
    "preview-document", "upload-address", "preview-address", "questionnaire-about-you", "phone", "result" };

// Controls that show a picture or a sign, not words: named by their meaning, which the screen
// does not draw as text. Each must be named, in the language shown.
const QHash<QString, QString> IconControls {
    { "backButton", "the header's back chevron" },
    { "crossButton", "a cross that closes a sheet or list" },
    { "deleteIcon", "a cross that takes a picked file away" },
    { "instructionsButton", "the camera's help sign" },
    { "captureButton", "the camera's shutter" },
    { "recordVideoButton", "the camera's record button" },
    { "pauseRecording", "the camera's stop button" },
    { "flashButton", "the camera's torch" },
    { "hintButton", "the contact field's help sign" },
    { "QLineEditIconButton", "a search field's clear cross or magnifier" },
};

// The boxes of a code, and the place each reads after its words.
const QRegularExpression CodeBox(QStringLiteral("^textField\\d+$"));
const QRegularExpression CodePlace(QStringLiteral(" \\d+/\\d+$"));

// The kit's words for the back chevron, by language.
QString backName(const QString &language)
{
    return language == QLatin1String("ar") ? QStringLiteral("رجوع") : QStringLiteral("Back");
}

bool readsAsWords(const QString &text)
{
    for (const QChar character : text) {
        if (character.isLetterOrNumber())
            return true;
    }
    return false;
}

bool hasLatinLetters(const QString &text)
{
    for (const QChar character : text) {
        if (character.script() == QChar::Script_Latin)
            return true;
    }
    return false;
}

QString plain(const QString &text)
{
    return text.simplified();
}

QString labelText(const QLabel *label)
{
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return plain(rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text());
}

// A button whose title the kit draws in no colour: a tap area over a row, its row shows the words.
bool titleIsDrawn(const QAbstractButton *button)
{
    return !button->styleSheet().contains(QLatin1String("color: transparent"));
}

bool shows(const QWidget *widget, const QWidget *screen)
{
    return widget->isVisible() && widget->width() > 0 && widget->height() > 0 && widget->window() == screen->window();
}

// The words `screen` draws: labels, button titles, fields' texts and placeholders.
QStringList drawnTexts(QWidget *screen)
{
    QStringList texts;
    for (QWidget *widget : screen->findChildren<QWidget *>()) {
        if (!shows(widget, screen))
            continue;
        QStringList shown;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            shown << labelText(label);
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget); button && titleIsDrawn(button)) {
            shown << plain(button->text());
        } else if (auto *field = qobject_cast<QLineEdit *>(widget)) {
            shown << plain(field->placeholderText()) << plain(field->text());
        } else if (auto *area = qobject_cast<QTextEdit *>(widget)) {
            shown << plain(area->placeholderText()) << plain(area->toPlainText());
        } else if (auto *area = qobject_cast<QPlainTextEdit *>(widget)) {
            shown << plain(area->placeholderText()) << plain(area->toPlainText());
        }
        for (const QString &text : shown) {
            if (readsAsWords(text))
                texts << text;
        }
    }
    return texts;
}

// Whether `name` is words the screen draws: one text, or several side by side (a composed
// control reads as the words of its parts).
bool isDrawn(QString name, const QStringList &drawn)
{
    if (drawn.contains(name))
        return true;
    for (const QString &text : drawn)
        name.replace(text, QString());
    return !readsAsWords(name);
}

// What a screen reader would read over `screen` that is not what it shows, in the language it
// shows: one line each, naming the control.
QStringList spokenNameProblems(QWidget *screen, const QString &language)
{
    QStringList problems;
    const QStringList drawn = drawnTexts(screen);
    const auto describe = [](QWidget *widget) {
        return QStringLiteral("%1 \"%2\"")
            .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
    };
    for (QWidget *widget : screen->findChildren<QWidget *>()) {
        if (!shows(widget, screen))
            continue;
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
        if (!node || node->state().invisible)
            continue;
        const QString name = plain(node->text(QAccessible::Name));
        const QString description = plain(node->text(QAccessible::Description));
        QString expected; // what the control draws, when its name must be exactly that
        bool checked = false;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            if (!readsAsWords(labelText(label)))
                continue; // a flag or a sign drawn as text
            expected = labelText(label);
            checked = true;
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (titleIsDrawn(button) && readsAsWords(button->text())) {
                expected = plain(button->text());
            }
            checked = true;
        } else if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget)
            || qobject_cast<QPlainTextEdit *>(widget)) {
            checked = true;
        } else if (node->role() == QAccessible::Button || node->role() == QAccessible::CheckBox
            || node->role() == QAccessible::RadioButton || node->role() == QAccessible::Link) {
            checked = true;
        }
        if (!checked)
            continue;
        const QString objectName = widget->objectName();
        const QString iconKey
            = objectName.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : objectName;
        if (IconControls.contains(iconKey)) {
            // Named by its meaning: in the language shown.
            if (name.isEmpty() || (language == QLatin1String("ar") && hasLatinLetters(name)))
                problems << QStringLiteral("%1 (%2) is named \"%3\"")
                                .arg(describe(widget), IconControls.value(iconKey), name);
            if (objectName == QLatin1String("backButton") && name != backName(language))
                problems
                    << QStringLiteral("%1 is named \"%2\", not \"%3\"").arg(describe(widget), name, backName(language));
        } else if (!expected.isEmpty()) {
            if (name != expected)
                problems << QStringLiteral("%1 shows \"%2\" but is named \"%3\"").arg(describe(widget), expected, name);
        } else if (!name.isEmpty()) {
            // A tap area, a field or a composed control: named by words the screen draws (a
            // field by its placeholder or its heading, a row's tap area by the row's words). A
            // box of a code adds its place to the words it asks with ("... 2/6").
            QString words = name;
            if (CodeBox.match(objectName).hasMatch())
                words.remove(CodePlace);
            if (!isDrawn(words, drawn))
                problems
                    << QStringLiteral("%1 is named \"%2\", which the screen does not show").arg(describe(widget), name);
        }
        if (!description.isEmpty() && !isDrawn(description, drawn))
            problems << QStringLiteral("%1 is described \"%2\", which the screen does not show")
                            .arg(describe(widget), description);
    }
    return problems;
}

struct Walked
{
    QStringList visited;
    // What each step's screen named otherwise than it shows.
    QHash<QString, QStringList> problems;
    QString outcome;
};

} // namespace

// What a screen reader reads on the kit's screens, walked in a real window: every label,
// button, field and list row is named by the text it draws, in the language it draws it, in a
// walk begun in Arabic and in one switched from English to Arabic at the consent.
class SpokenNamesTest : public QObject
{
    Q_OBJECT

    QHash<QString, Walked> m_walks;

    // The demo's walk with its autopilot: the host asks for `hostLanguage` (and installs the
    // kit's translation of it, as a host does); with `pick`, the person switches to that
    // language on the consent screen.
    Walked walk(const QString &hostLanguage, const QString &pick)
    {
        Walked walked;
        Testing::KitTranslation translation(hostLanguage);
        Testing::DemoWalk demoWalk;
        demoWalk.hostLanguage = hostLanguage;
        demoWalk.languageToPick = pick;
        demoWalk.timeoutMs = 240000;
        demoWalk.onScreen = [&walked](const QString &step, QWidget *, QWidget *screen) {
            const QString shown = selectedLanguage ? selectedLanguage->isoCode.toLower() : QString();
            for (const QString &problem : spokenNameProblems(screen, shown))
                walked.problems[step] << problem;
            if (qEnvironmentVariableIsSet("NIMBRA_SPOKEN_NAMES_PICTURES"))
                Testing::X11Input::picture(screen, QStringLiteral("spokennames-") + shown + QLatin1Char('-') + step);
        };
        const Testing::DemoWalk::Outcome outcome = demoWalk.run();
        walked.outcome = outcome.event;
        walked.visited = outcome.visited;
        return walked;
    }

    const Walked &walked(const QString &walkName)
    {
        if (!m_walks.contains(walkName)) {
            m_walks.insert(walkName,
                walkName == QLatin1String("switched") ? walk(QStringLiteral("en"), QStringLiteral("ar"))
                                                      : walk(QStringLiteral("ar"), QString()));
        }
        return m_walks[walkName];
    }

private slots:
    void namesSayWhatIsShown_data()
    {
        QTest::addColumn<QString>("walkName");
        QTest::addColumn<QString>("step");
        for (const QString &step : ArabicSteps)
            QTest::addRow("Arabic walk, %s", qPrintable(step)) << QStringLiteral("arabic") << step;
        for (const QString &step : SwitchedSteps)
            QTest::addRow("switched to Arabic at the consent, %s", qPrintable(step))
                << QStringLiteral("switched") << step;
    }

    void namesSayWhatIsShown()
    {
        QFETCH(QString, walkName);
        QFETCH(QString, step);
        const Walked &walk = walked(walkName);
        QVERIFY2(walk.outcome == QLatin1String("verification.accepted"), qPrintable(walk.outcome));
        if (walkName == QLatin1String("switched"))
            QVERIFY2(walk.visited.contains(QStringLiteral("language")), qPrintable(walk.visited.join(", ")));
        QVERIFY2(walk.visited.contains(step), qPrintable(walk.visited.join(QLatin1String(", "))));
        const QStringList problems = walk.problems.value(step);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

NIMBRA_WINDOWED_TEST_MAIN(SpokenNamesTest)
#include "tst_spokennames.moc"
