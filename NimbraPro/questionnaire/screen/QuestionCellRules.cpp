/*
 * Stateless rules that choose the row for a question and judge typed answers. Validity and message
 * are separate questions: the IsValid functions decide, and textFieldMessage() and
 * textAreaMessage() then name the reason for a text already refused. The two email message
 * functions make their own check and return an empty string when there is nothing to report.
 * Length limits count visible characters through visibleLength(), not QString units.
 */
#include "QuestionCellRules.h"

#include "NimbraPro/core/HostLocalization.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace NimbraPro::QuestionCellRules {

CellKind cellKindFor(const QuestionModel &question)
{
    // A missing type becomes empty text, matches no branch and ends at the file upload row, as
    // does an unknown one. The comparison is case sensitive, so "Radio" is unknown too.
    const QString type = question.questionType.value_or(QString());
    if (type == QLatin1String("text"))
        return question.isHeading.value_or(false) ? CellKind::HeadingTableViewCell
                                                  : CellKind::QuestionnaireTableViewCell;
    if (type == QLatin1String("float") || type == QLatin1String("number") || type == QLatin1String("email"))
        return CellKind::QuestionnaireTableViewCell;
    if (type == QLatin1String("select"))
        return CellKind::DropDownSelectTableViewCell;
    if (type == QLatin1String("radio"))
        return CellKind::RadioButtonsTableViewCell;
    if (type == QLatin1String("range"))
        return CellKind::RangeSelectTableViewCell;
    if (type == QLatin1String("datetime"))
        return CellKind::DateSelectTableViewCell;
    if (type == QLatin1String("textarea"))
        return CellKind::TextViewInputTableViewCell;
    if (type == QLatin1String("multi_select"))
        return CellKind::MultiSelectionTableViewCell;
    if (type == QLatin1String("countries_list"))
        return CellKind::SelectCountryQPickedFilesTableViewCell;
    return CellKind::FileUploadTableViewCell;
}

QString reuseIdentifier(CellKind kind)
{
    switch (kind) {
    case CellKind::HeadingTableViewCell:
        return QStringLiteral("HeadingTableViewCell");
    case CellKind::QuestionnaireTableViewCell:
        return QStringLiteral("QuestionnaireTableViewCell");
    case CellKind::DropDownSelectTableViewCell:
        return QStringLiteral("DropDownSelectTableViewCell");
    case CellKind::RadioButtonsTableViewCell:
        return QStringLiteral("RadioButtonsTableViewCell");
    case CellKind::RangeSelectTableViewCell:
        return QStringLiteral("RangeSelectTableViewCell");
    case CellKind::DateSelectTableViewCell:
        return QStringLiteral("DateSelectTableViewCell");
    case CellKind::TextViewInputTableViewCell:
        return QStringLiteral("TextViewInputTableViewCell");
    case CellKind::MultiSelectionTableViewCell:
        return QStringLiteral("MultiSelectionTableViewCell");
    case CellKind::SelectCountryQPickedFilesTableViewCell:
        return QStringLiteral("SelectCountryQPickedFilesTableViewCell");
    case CellKind::FileUploadTableViewCell:
        // File upload shares the final return with any kind that has no case.
        break;
    }
    return QStringLiteral("FileUploadTableViewCell");
}

// Counts grapheme clusters: "e" followed by a combining accent is one, though size() says 2. The
// finder returns -1 after the end, which stops the loop; empty text gives 0.
qsizetype visibleLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool readsAsFloat(const QString &text)
{
    if (text.isEmpty() || text.front().isSpace())
        return false;
    // Only what the C locale's strtof reads: ASCII digits, one point, an exponent; all of it.
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    // "inf", "-Infinity" and "NaN" count as numbers as well. Of the plain forms "5.", ".5" and
    // "1e-3" pass, while "." and "1,5" fail.
    static const QRegularExpression special(
        QStringLiteral("^[+-]?(inf|infinity|nan)$"), QRegularExpression::CaseInsensitiveOption);
    return plain.match(text).hasMatch() || special.match(text).hasMatch();
}

bool matchesEmailPattern(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,64}$"));
    return pattern.match(text).hasMatch();
}

// Looser than readsAsFloat() so that half-typed numbers get through: empty text, "." and "1,"
// pass. Signs and exponents do not, so "-1" is refused.
bool floatInputAccepted(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]*((\\.|,)[0-9]*)?$"));
    return pattern.match(text).hasMatch();
}

bool textFieldAnswerIsValid(const QString &type, bool required, const QString &text)
{
    // The limit of 100 counts only for required questions. An optional float or email may be empty
    // or must have the right form, and other optional types accept any text.
    const bool present = !text.isEmpty() && visibleLength(text) <= 100;
    if (type == QLatin1String("float"))
        return required ? present && readsAsFloat(text) : text.isEmpty() || readsAsFloat(text);
    if (type == QLatin1String("email"))
        return required ? present && matchesEmailPattern(text) : text.isEmpty() || matchesEmailPattern(text);
    return required ? present : true;
}

// Call it only for a refused text. It tests the reasons in order, empty, too long, wrong form, and
// would name one even for a valid answer.
QString textFieldMessage(const QString &type, const QString &text)
{
    if (text.isEmpty())
        return fixedText(RequiredMessage);
    if (visibleLength(text) > 100)
        return fixedText(TooLongMessage);
    if (type == QLatin1String("float"))
        return fixedText(FloatMessage);
    if (type == QLatin1String("email"))
        return fixedText(EmailMessage);
    return fixedText(TooLongMessage);
}

QString emailMessageWhileTyping(bool required, bool validationMode, const QString &text)
{
    // An optional field complains as soon as the text is no address, so a lone "a" already brings
    // the message. A required one stays silent until validationMode is on.
    if (!required)
        return text.isEmpty() || matchesEmailPattern(text) ? QString() : fixedText(EmailMessage);
    if (!validationMode)
        return QString();
    if (text.isEmpty())
        return fixedText(RequiredMessage);
    if (visibleLength(text) > 100)
        return fixedText(TooLongMessage);
    return matchesEmailPattern(text) ? QString() : fixedText(EmailMessage);
}

QString emailMessageOnConfiguration(bool required, const QString &text)
{
    // Being required matters only for empty text; a malformed address is reported either way.
    if (text.isEmpty())
        return required ? fixedText(RequiredMessage) : QString();
    return matchesEmailPattern(text) ? QString() : fixedText(EmailMessage);
}

bool textAreaAnswerIsValid(bool required, const QString &text)
{
    const qsizetype length = visibleLength(text);
    // Both bounds are included, so 10 and 500 pass while 9 and 501 fail when required. An optional
    // answer is valid at any length.
    if (!text.isEmpty() && length >= 10 && length <= 500)
        return true;
    return !required;
}

QString textAreaMessage(const QString &shown)
{
    // The argument is what the text area displays, so the placeholder stands for an empty answer.
    if (shown.isEmpty() || shown == fixedText(TextAreaPlaceholder))
        return fixedText(RequiredMessage);
    if (visibleLength(shown) < 10)
        return fixedText(TooShortAreaMessage);
    // Anything of 10 characters or more ends here, so the caller must have found the text invalid
    // first.
    return fixedText(TooLongAreaMessage);
}

} // namespace NimbraPro::QuestionCellRules
