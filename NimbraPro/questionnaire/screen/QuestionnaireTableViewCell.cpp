/*
 * Runs the row of a one-line answer from the stored question to the field and back, and draws the
 * heading band. configure() copies the question, fills the field and, in validation mode, shows
 * how the stored answer stands. An edit first passes the change filter, then reaches
 * textFieldDidChange(), which updates the copy, judges it by QuestionCellRules and hands it to the
 * view model. E-mail questions take their own path to the error line, because they can show a
 * message outside validation mode too.
 */
#include "QuestionnaireTableViewCell.h"

#include "EDDServiceViewModel.h"
#include "QuestionCellRules.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QLabel>
#include <QVBoxLayout>

namespace NimbraPro {

using namespace QuestionCellRules;

namespace {

// Read from the shared rules manager at each call and not kept in the cell, so a row follows the
// flag when it changes.
bool validationMode()
{
    return PageRulesManager::shared().isValidationCheck;
}

QColor secondaryHeading()
{
    return secondaryHeadingColor.value_or(QColor(0x34, 0x40, 0x54));
}

} // namespace

QuestionnaireTableViewCell::QuestionnaireTableViewCell(QWidget *parent)
    : QuestionTableViewCell(parent)
{
    inputTextField = new TextField(contentView());
    inputTextField->setObjectName(QStringLiteral("inputTextField"));
    inputTextField->setMinimumHeight(44);
    inputTextField->setLeftPadding(10);
    inputLayout()->addWidget(inputTextField);
    // Only a float question filters what is typed or pasted: the whole result must stay a
    // number with at most one separator.
    inputTextField->setChangeFilter([this](TextField &field, const TextRange &range, const QString &replacement) {
        // Other types, and a field that has no question yet, take any change.
        if (!questionObjc || questionObjc->questionType != QLatin1String("float"))
            return true;
        const QString text = field.text();
        // A range that does not lie within the present text is refused, as the text it would lead
        // to cannot be worked out.
        if (range.location < 0 || range.length < 0 || range.location + range.length > text.size())
            return false;
        // Judges a copy of the text as it would stand after the edit, not the typed piece alone: a
        // "." is fine by itself, but added to 1.5 it gives 1.5. with two separators and is
        // refused.
        return floatInputAccepted(QString(text).replace(range.location, range.length, replacement));
    });
    connect(inputTextField, &TextField::editingChanged, this, &QuestionnaireTableViewCell::textFieldDidChange);
}

void QuestionnaireTableViewCell::configure(
    const QuestionModel &question, EDDServiceViewModel *model, const IndexPath &row)
{
    indexPath = row;
    setDescription(question);
    // A reused row may still show the last question's error. The checks at the end bring the line
    // back only if this question needs it.
    errorMessageLabel->hide();
    questionObjc = question;
    viewModel = model;
    setTitle(question, secondaryHeading());

    // An absent type becomes an empty string and is handled like "text": default keyboard and the
    // general messages.
    const QString type = question.questionType.value_or(QString());
    if (type == QLatin1String("float"))
        inputTextField->setKeyboardType(TextField::KeyboardType::DecimalPad);
    else if (type == QLatin1String("number"))
        inputTextField->setKeyboardType(TextField::KeyboardType::NumberPad);
    else if (type == QLatin1String("email"))
        inputTextField->setKeyboardType(TextField::KeyboardType::EmailAddress);
    else
        inputTextField->setKeyboardType(TextField::KeyboardType::Default);
    // A missing answer, or one that is not a string, empties the field, which also removes the
    // text of the question shown before.
    inputTextField->setText(question.answer && question.answer->isString() ? question.answer->text() : QString());
    inputTextField->setPlaceholderText(fixedText(TextFieldPlaceholder));
    inputTextField->setPlaceholderColor(QColor(Qt::lightGray));
    inputTextField->setTextColor(secondaryHeading());
    inputTextField->layer()->setBorderWidth(1);
    inputTextField->layer()->setBorderColor(strokeColor.value_or(QColor(0xD0, 0xD5, 0xDD)));
    setCornerRadius(inputTextField, 20);

    setDescriptionImage(question);

    const bool required = question.isRequired.value_or(false);
    const QString text = inputTextField->text();
    // The e-mail line is worked out anew from the text, while the other types use the stored
    // verdict. Without a verdict an optional question counts as valid and a required one as
    // invalid, so a required field nobody has touched turns red here.
    if (validationMode()) {
        if (type == QLatin1String("email"))
            showEmailMessage(emailMessageOnConfiguration(required, text));
        else
            showValidationState(question.isValidAnswer.value_or(!required), type == QLatin1String("float"));
    }
    if (type == QLatin1String("email") && viewModel) {
        // The question being typed in keeps its e-mail line through the rules' reloads.
        const std::optional<QString> edited = viewModel->editedQuestionKey();
        const QList<QuestionModel> questions = viewModel->visibleQuestions();
        qsizetype editedRow = -1;
        // Looks for the edited question among the visible ones; if a key occurs twice, the last
        // match counts. When nothing is being edited the loop does not run, and editedRow stays
        // -1, which matches no row.
        for (qsizetype index = 0; edited && index < questions.size(); ++index) {
            if (questions.at(index).uniqueKey == edited)
                editedRow = index;
        }
        if (editedRow >= 0 && editedRow == row.row)
            showEmailMessage(emailMessageOnConfiguration(required, text));
    }
}

void QuestionnaireTableViewCell::textFieldDidChange()
{
    if (!questionObjc)
        return;
    const QString text = inputTextField->text();
    const QString type = questionObjc->questionType.value_or(QString());
    const bool required = questionObjc->isRequired.value_or(false);
    // Answer and verdict are stored together in each mode, so the verdict is already there when
    // validation mode is switched on.
    questionObjc->answer = Answer::string(text);
    questionObjc->isValidAnswer = textFieldAnswerIsValid(type, required, text);
    // An e-mail edit always refreshes its line, which may come out empty. The other types leave
    // the error line alone until validation mode is on.
    if (type == QLatin1String("email"))
        showEmailMessage(emailMessageWhileTyping(required, validationMode(), text));
    else if (validationMode())
        showValidationState(*questionObjc->isValidAnswer, type == QLatin1String("float"));
    // Comes last, so that the view model gets the finished copy, with the new answer and its
    // verdict.
    if (viewModel)
        viewModel->updateAnswer(*questionObjc, true, true);
}

// The message is chosen from what the field holds now. Every type but float, "number" included,
// gets the "text" messages.
void QuestionnaireTableViewCell::showValidationState(bool isValid, bool isFloat)
{
    if (isValid) {
        showFieldError(inputTextField, false, QString());
        return;
    }
    showFieldError(inputTextField, true,
        textFieldMessage(isFloat ? QStringLiteral("float") : QStringLiteral("text"), inputTextField->text()));
}

// One string carries both verdict and wording: an empty one restores the normal border and hides
// the line, any other is shown as an error.
void QuestionnaireTableViewCell::showEmailMessage(const QString &message)
{
    showFieldError(inputTextField, !message.isEmpty(), message);
}

HeadingTableViewCell::HeadingTableViewCell(QWidget *parent)
    : TableViewCell(parent)
{
    setSelectionStyle(SelectionStyle::None);
    auto *layout = new QVBoxLayout(contentView());
    layout->setContentsMargins(16, 8, 16, 8);
    // Layer-backed so that configure() can give the band its background colour and round corners.
    headingBackView = new LayerBacked<QWidget>(contentView());
    headingBackView->setObjectName(QStringLiteral("headingBackView"));
    auto *bandLayout = new QVBoxLayout(headingBackView);
    bandLayout->setContentsMargins(16, 12, 16, 12);
    headingLabel = new QLabel(headingBackView);
    headingLabel->setObjectName(QStringLiteral("headingLabel"));
    headingLabel->setWordWrap(true);
    // The name is shown literally, so it needs no escaping here, unlike the rich-text title of the
    // answerable rows.
    headingLabel->setTextFormat(Qt::PlainText);
    bandLayout->addWidget(headingLabel);
    layout->addWidget(headingBackView);
}

// Sets colours, font and text each time, so a reused band keeps nothing of its last question and
// picks up changed appearance colours. An absent name leaves an empty band.
void HeadingTableViewCell::configure(const QuestionModel &question)
{
    QPalette palette = headingLabel->palette();
    palette.setColor(QPalette::WindowText, primaryHeadingColor.value_or(QColor(0x10, 0x18, 0x28)));
    headingLabel->setPalette(palette);
    headingLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 15));
    headingLabel->setText(question.questionName.value_or(QString()));
    ViewLayer::of(headingBackView)->setBackgroundColor(strokeColor.value_or(QColor(0xD0, 0xD5, 0xDD)));
    setCornerRadius(headingBackView, 20);
}

} // namespace NimbraPro
