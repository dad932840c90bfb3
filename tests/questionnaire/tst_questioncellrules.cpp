// Which cell shows a question, and the validity and message of typed answers per type.
#include "NimbraPro/questionnaire/screen/QuestionCellRules.h"

#include <QtTest>

using namespace NimbraPro;
using namespace NimbraPro::QuestionCellRules;

// QtTest runs each slot once for every row of the data function that shares its name plus "_data".
// The slots call free functions with plain values, so no widget, model or shared state takes part
// and the rows do not depend on their order.
class QuestionCellRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void dispatch_data()
    {
        // The two QVariant columns keep "not set" apart from an empty string and from false; a
        // QString or bool column could not express that difference.
        QTest::addColumn<QVariant>("type"); // invalid: no type
        QTest::addColumn<QVariant>("heading"); // invalid: no flag
        QTest::addColumn<QString>("cell");

        // clang-format off
        QTest::newRow("text heading") << QVariant("text") << QVariant(true) << "HeadingTableViewCell";
        QTest::newRow("text not heading") << QVariant("text") << QVariant(false) << "QuestionnaireTableViewCell";
        // An unset flag behaves like false, so a text question needs an explicit true to become a
        // heading.
        QTest::newRow("text without flag") << QVariant("text") << QVariant() << "QuestionnaireTableViewCell";
        QTest::newRow("float") << QVariant("float") << QVariant() << "QuestionnaireTableViewCell";
        QTest::newRow("number") << QVariant("number") << QVariant() << "QuestionnaireTableViewCell";
        QTest::newRow("email") << QVariant("email") << QVariant() << "QuestionnaireTableViewCell";
        // The flag counts for text questions alone: with the same true value a select question
        // keeps its own cell.
        QTest::newRow("select, heading flag ignored") << QVariant("select") << QVariant(true) << "DropDownSelectTableViewCell";
        QTest::newRow("radio") << QVariant("radio") << QVariant() << "RadioButtonsTableViewCell";
        QTest::newRow("range") << QVariant("range") << QVariant() << "RangeSelectTableViewCell";
        QTest::newRow("datetime") << QVariant("datetime") << QVariant() << "DateSelectTableViewCell";
        QTest::newRow("textarea") << QVariant("textarea") << QVariant() << "TextViewInputTableViewCell";
        QTest::newRow("multi_select") << QVariant("multi_select") << QVariant() << "MultiSelectionTableViewCell";
        QTest::newRow("countries_list") << QVariant("countries_list") << QVariant() << "SelectCountryQPickedFilesTableViewCell";
        QTest::newRow("file") << QVariant("file") << QVariant() << "FileUploadTableViewCell";
        // Type names are compared with their case. "Text" matches none of them, so even with the
        // heading flag set it lands in the same fallback cell as a question without a type.
        QTest::newRow("Text in capitals") << QVariant("Text") << QVariant(true) << "FileUploadTableViewCell";
        QTest::newRow("no type") << QVariant() << QVariant() << "FileUploadTableViewCell";
        // clang-format on
    }

    void dispatch()
    {
        QFETCH(QVariant, type);
        QFETCH(QVariant, heading);
        QFETCH(QString, cell);
        QuestionModel question;
        // Assigned only when the row supplies a value. Converting an invalid QVariant would give
        // an empty string, and the "no type" row would then test an empty type instead of an unset
        // one.
        if (type.isValid())
            question.questionType = type.toString();
        if (heading.isValid())
            question.isHeading = heading.toBool();
        QCOMPARE(reuseIdentifier(cellKindFor(question)), cell);
    }

    void textFields_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("message"); // for an invalid answer

        const QString hundred(100, 'a');
        const QString hundredOne(101, 'a');
        // Ninety-nine letters and one flag of two code points: 100 characters as seen.
        const QString withFlag = QString(99, 'a') + QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7");
        // clang-format off
        QTest::newRow("text required empty") << "text" << true << "" << false << RequiredMessage;
        QTest::newRow("text required word") << "text" << true << "abc" << true << "";
        QTest::newRow("text required 100") << "text" << true << hundred << true << "";
        // QString::size() would be the wrong measure here: each code point of the flag takes two
        // UTF-16 units, so the text has 99 + 4 = 103 units but 100 visible characters, and it must
        // still pass.
        QTest::newRow("text required 100 as seen") << "text" << true << withFlag << true << "";
        QTest::newRow("text required 101") << "text" << true << hundredOne << false << TooLongMessage;
        QTest::newRow("text optional empty") << "text" << false << "" << true << "";
        // The limit of 100 belongs to required text. The same 101 letters that fail two rows above
        // are accepted when the question is optional.
        QTest::newRow("text optional 101") << "text" << false << hundredOne << true << "";
        QTest::newRow("number required 12") << "number" << true << "12" << true << "";
        QTest::newRow("number required empty") << "number" << true << "" << false << RequiredMessage;
        QTest::newRow("float required 1.5") << "float" << true << "1.5" << true << "";
        // A point with digits on one side is enough, so "12." and ".5" pass while a lone "."
        // fails.
        QTest::newRow("float required 12.") << "float" << true << "12." << true << "";
        QTest::newRow("float required .5") << "float" << true << ".5" << true << "";
        // The comma is refused in the finished answer although floatInputAccepted lets it be
        // typed, so a user can reach this state and then needs FloatMessage.
        QTest::newRow("float required 1,5") << "float" << true << "1,5" << false << FloatMessage;
        QTest::newRow("float required lone point") << "float" << true << "." << false << FloatMessage;
        // The text is not trimmed before it is judged.
        QTest::newRow("float required leading blank") << "float" << true << " 1" << false << FloatMessage;
        QTest::newRow("float required empty") << "float" << true << "" << false << RequiredMessage;
        QTest::newRow("float optional empty") << "float" << false << "" << true << "";
        QTest::newRow("float optional 1.5") << "float" << false << "1.5" << true << "";
        // Being optional excuses an empty float, not a malformed one; the email rows below follow
        // the same rule.
        QTest::newRow("float optional 1,5") << "float" << false << "1,5" << false << FloatMessage;
        QTest::newRow("email required good") << "email" << true << "a.b+c%d@mail.example.co" << true << "";
        QTest::newRow("email required short tld") << "email" << true << "a@b.c" << false << EmailMessage;
        QTest::newRow("email required incomplete") << "email" << true << "a@b" << false << EmailMessage;
        QTest::newRow("email required empty") << "email" << true << "" << false << RequiredMessage;
        QTest::newRow("email optional empty") << "email" << false << "" << true << "";
        QTest::newRow("email optional incomplete") << "email" << false << "name@" << false << EmailMessage;
        // clang-format on
    }

    void textFields()
    {
        QFETCH(QString, type);
        QFETCH(bool, required);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, message);
        QCOMPARE(textFieldAnswerIsValid(type, required, text), valid);
        // textFieldMessage is not told whether the question is required, so for "" it answers
        // RequiredMessage even where an optional question is fine. Callers have to ask for
        // validity first and for the message only after a failure.
        if (!valid)
            QCOMPARE(textFieldMessage(type, text), message);
    }

    void floatFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // Empty text has to be accepted, or the user could not delete the last character of the
        // field.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("digits") << "123" << true;
        QTest::newRow("comma") << "1,5" << true;
        QTest::newRow("point") << "1.5" << true;
        QTest::newRow("letter") << "1a" << false;
        // The filter judges the whole text after the edit. "1.5" holds one separator and passes;
        // the added point makes two, and a comma would count as the second one just the same.
        QTest::newRow("second separator") << "1.5." << false;
        QTest::newRow("minus") << "-1" << false;
        // Unicode classes these characters as digits and QChar::isDigit would take them, so this
        // row holds the filter to 0 to 9.
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\xD9\xA1\xD9\xA2") << false;
    }

    void floatFilter()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(floatInputAccepted(text), accepted);
    }

    void emailWhileTyping_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("validationMode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");

        // clang-format off
        QTest::newRow("optional incomplete, outside validation") << false << false << "me@site" << EmailMessage;
        QTest::newRow("optional complete") << false << false << "me@site.org" << "";
        QTest::newRow("optional emptied") << false << true << "" << "";
        // A required email stays quiet until validation mode is on, whereas the optional one in
        // the first row is told about an incomplete address at once.
        QTest::newRow("required outside validation") << true << false << "me@" << "";
        QTest::newRow("required empty in validation") << true << true << "" << RequiredMessage;
        QTest::newRow("required incomplete in validation") << true << true << "me@" << EmailMessage;
        // Length is looked at before form: 101 letters without an at sign are no address either,
        // yet the message is the one about length.
        QTest::newRow("required too long in validation") << true << true << QString(101, 'a') << TooLongMessage;
        QTest::newRow("required complete in validation") << true << true << "me@site.org" << "";
        // clang-format on
    }

    void emailWhileTyping()
    {
        QFETCH(bool, required);
        QFETCH(bool, validationMode);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(emailMessageWhileTyping(required, validationMode, text), message);
    }

    void textArea_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("message");

        // clang-format off
        QTest::newRow("required 9") << true << QString(9, 'x') << false << TooShortAreaMessage;
        // Both bounds belong to the valid range: 10 and 500 pass, 9 and 501 fail, each with its
        // own message.
        QTest::newRow("required 10") << true << QString(10, 'x') << true << "";
        QTest::newRow("required 500") << true << QString(500, 'x') << true << "";
        QTest::newRow("required 501") << true << QString(501, 'x') << false << TooLongAreaMessage;
        QTest::newRow("required empty") << true << "" << false << RequiredMessage;
        QTest::newRow("required placeholder shown") << true << TextAreaPlaceholder << true << "";
        QTest::newRow("optional empty") << false << "" << true << "";
        // As with one-line text, the length bounds are applied to required questions alone.
        QTest::newRow("optional 501") << false << QString(501, 'x') << true << "";
        // clang-format on
    }

    void textArea()
    {
        QFETCH(bool, required);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, message);
        QCOMPARE(textAreaAnswerIsValid(required, text), valid);
        if (!valid)
            QCOMPARE(textAreaMessage(text), message);
        // This holds for each row, whatever its text: the placeholder counts as nothing typed when
        // the message is chosen.
        QCOMPARE(textAreaMessage(TextAreaPlaceholder), QString(RequiredMessage));
    }
};

// The macro supplies main(). The moc output is included after it because the class with Q_OBJECT
// is declared in this source file and not in a header.
QTEST_MAIN(QuestionCellRulesTest)
#include "tst_questioncellrules.moc"
