/*
 * Edits a free-text answer in a multi-line field whose placeholder is real text in the document.
 * `configure` fills the row from a question, and from then on each user edit updates the held
 * question, its validity and the view model. Text set by the row itself goes through `showText`,
 * which keeps it out of that path. Focus events swap the placeholder out and back in.
 */
#include "TextViewInputTableViewCell.h"

#include "EDDServiceViewModel.h"
#include "QuestionCellRules.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"

#include <QEvent>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

namespace NimbraPro {

using namespace QuestionCellRules;

namespace {

QColor secondaryHeading()
{
    return secondaryHeadingColor.value_or(QColor(0x34, 0x40, 0x54));
}

} // namespace

TextViewInputTableViewCell::TextViewInputTableViewCell(QWidget *parent)
    : QuestionTableViewCell(parent)
    , placeHolderText(fixedText(TextAreaPlaceholder))
{
    inputTextView = new LayerBacked<QPlainTextEdit>(contentView());
    inputTextView->setObjectName(QStringLiteral("inputTextView"));
    inputTextView->setMinimumHeight(110);
    inputTextView->installEventFilter(this);
    inputLayout()->addWidget(inputTextView);
    // The signal also fires for text set by code; the flag lets user edits alone through.
    connect(inputTextView, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            textViewDidChange();
    });
}

// `setPlainText` emits `textChanged` before it returns, so raising the flag around it is enough.
// Without it the placeholder would be stored as the answer.
void TextViewInputTableViewCell::showText(const QString &text, const QColor &color)
{
    m_settingText = true;
    inputTextView->setPlainText(text);
    m_settingText = false;
    QPalette palette = inputTextView->palette();
    palette.setColor(QPalette::Text, color);
    inputTextView->setPalette(palette);
}

bool TextViewInputTableViewCell::showsPlaceholder() const
{
    return inputTextView->toPlainText() == placeHolderText;
}

void TextViewInputTableViewCell::configure(const QuestionModel &question, EDDServiceViewModel *model)
{
    // Clears an error left from an earlier configuration; the check at the end may show a new one.
    errorMessageLabel->hide();
    questionObjc = question;
    viewModel = model;
    setTitle(question, secondaryHeading());
    setDescriptionImage(question);
    setDescription(question);

    // The area shows its hint as its text: it reads as its question.
    inputTextView->setAccessibleName(question.questionName.value_or(QString()));
    inputTextView->setFont(bundleFont(QStringLiteral("Exo-Regular"), 15));
    inputTextView->layer()->setBorderColor(strokeColor.value_or(QColor(0xD0, 0xD5, 0xDD)));
    inputTextView->layer()->setBorderWidth(1);
    inputTextView->layer()->setCornerRadius(4);
    // A plain text view does not align by its direction: in a right-to-left language the text
    // and the placeholder start at the right only when told so.
    const bool rightToLeft = inputTextView->layoutDirection() == Qt::RightToLeft;
    QTextOption option = inputTextView->document()->defaultTextOption();
    option.setTextDirection(inputTextView->layoutDirection());
    option.setAlignment(rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    inputTextView->document()->setDefaultTextOption(option);
    // A missing, non-string or empty answer shows the placeholder.
    const bool answered = question.answer && question.answer->isString() && !question.answer->text().isEmpty();
    if (answered)
        showText(question.answer->text(), secondaryHeading());
    else
        showText(placeHolderText, QColor(Qt::lightGray));

    // A required question whose validity was not yet determined counts as invalid here.
    if (PageRulesManager::shared().isValidationCheck && question.isRequired.value_or(false))
        showValidationState(question.isValidAnswer.value_or(false));
}

// Empties the field when the placeholder is in it, so typing starts on a blank area; a real answer
// is left alone.
void TextViewInputTableViewCell::textViewShouldBeginEditing()
{
    if (showsPlaceholder())
        showText(QString(), secondaryHeading());
}

// Stores the text and its validity on the held question first, then passes that question to the
// view model. Validity is recorded even when no error is shown.
void TextViewInputTableViewCell::textViewDidChange()
{
    // Before the first `configure` there is no question to write to.
    if (!questionObjc)
        return;
    const QString text = inputTextView->toPlainText();
    const bool required = questionObjc->isRequired.value_or(false);
    questionObjc->answer = Answer::string(text);
    questionObjc->isValidAnswer = textAreaAnswerIsValid(required, text);
    // An optional question gets no error display while typing.
    if (PageRulesManager::shared().isValidationCheck && required)
        showValidationState(*questionObjc->isValidAnswer);
    if (viewModel)
        viewModel->updateAnswer(*questionObjc, true, true);
}

// Brings the placeholder back into an empty field. The stored answer is untouched, as `showText`
// bypasses `textViewDidChange`.
void TextViewInputTableViewCell::textViewDidEndEditing()
{
    if (inputTextView->toPlainText().isEmpty())
        showText(placeHolderText, QColor(Qt::lightGray));
}

// The message is chosen from the text in the field at the time of the call.
void TextViewInputTableViewCell::showValidationState(bool isValid)
{
    if (isValid)
        showFieldError(inputTextView, false, QString());
    else
        showFieldError(inputTextView, true, textAreaMessage(inputTextView->toPlainText()));
}

// The filter runs before the editor handles the event, and passing it on to the base class leaves
// the editor's own focus handling in place.
bool TextViewInputTableViewCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == inputTextView) {
        if (event->type() == QEvent::FocusIn)
            textViewShouldBeginEditing();
        else if (event->type() == QEvent::FocusOut)
            textViewDidEndEditing();
    }
    return QuestionTableViewCell::eventFilter(watched, event);
}

} // namespace NimbraPro
