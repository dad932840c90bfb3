#pragma once

#include "NimbraPro/questionnaire/engine/QuestionModel.h"

#include <QString>

// What the question cells decide without a screen: which cell shows a question, and for the
// typed answers whether they are valid and which message an invalid one gets.
namespace NimbraPro::QuestionCellRules {

// The cell classes, by reuse identifier.
enum class CellKind {
    HeadingTableViewCell,
    QuestionnaireTableViewCell,
    DropDownSelectTableViewCell,
    RadioButtonsTableViewCell,
    RangeSelectTableViewCell,
    DateSelectTableViewCell,
    TextViewInputTableViewCell,
    MultiSelectionTableViewCell,
    SelectCountryQPickedFilesTableViewCell,
    FileUploadTableViewCell,
};
// By the exact type: a "text" heading, one-line types, each choice type; anything else
// (no type included) the file cell.
CellKind cellKindFor(const QuestionModel &question);
QString reuseIdentifier(CellKind kind);

// The cells' fixed texts; shown through fixedText() (HostLocalization.h).
inline constexpr const char *RequiredMessage = QT_TRANSLATE_NOOP("Nimbra", "This field is required please fill.");
inline constexpr const char *TooLongMessage
    = QT_TRANSLATE_NOOP("Nimbra", "This field may not be greater than 100 characters");
inline constexpr const char *FloatMessage = QT_TRANSLATE_NOOP("Nimbra", "This field must contain a valid float");
inline constexpr const char *EmailMessage = QT_TRANSLATE_NOOP("Nimbra", "Text field is must valid email.");
inline constexpr const char *TooShortAreaMessage
    = QT_TRANSLATE_NOOP("Nimbra", "This field must be at least 10 characters");
inline constexpr const char *TooLongAreaMessage
    = QT_TRANSLATE_NOOP("Nimbra", "This field may not be greater than 500 characters");
inline constexpr const char *TextFieldPlaceholder = QT_TRANSLATE_NOOP("Nimbra", "Write here");
inline constexpr const char *TextAreaPlaceholder = QT_TRANSLATE_NOOP("Nimbra", "Enter something...");

// Characters as the user sees them (grapheme clusters).
qsizetype visibleLength(const QString &text);
// The whole text is a 32-bit float by the C locale: 12, 12. and .5 are; ".", "," and 1,5 not.
bool readsAsFloat(const QString &text);
bool matchesEmailPattern(const QString &text);
// What a float field lets through: digits with at most one "." or "," among them.
bool floatInputAccepted(const QString &text);

// A one-line answer ("text", "number", "float", "email") of a question, required or not.
bool textFieldAnswerIsValid(const QString &type, bool required, const QString &text);
// The message for an invalid one-line answer.
QString textFieldMessage(const QString &type, const QString &text);
// The e-mail line while typing: empty when nothing is to be shown.
QString emailMessageWhileTyping(bool required, bool validationMode, const QString &text);
// The e-mail line a configured row shows for its stored text (no length check).
QString emailMessageOnConfiguration(bool required, const QString &text);

// A text-area answer: 10 to 500 characters when required; anything when not.
bool textAreaAnswerIsValid(bool required, const QString &text);
// The message for an invalid text-area answer; the placeholder counts as nothing typed.
QString textAreaMessage(const QString &shown);

} // namespace NimbraPro::QuestionCellRules
