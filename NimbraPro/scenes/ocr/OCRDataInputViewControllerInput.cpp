// Typing: the checks while typing and at the end of editing, the address and its placeholder.
#include "OCRDataInputViewController.h"

#include "OCRDateField.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/uikit/NimbraExtendedUITextView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace NimbraPro {

namespace {

// The alpha is 255 * 0.846 = 215.73, cut to 215 by the conversion to int.
const QColor addressBorderColour(239, 241, 246, int(255 * 0.846));

// Read on each call, so a stroke colour that is set later still takes effect; the fixed colour is
// used only while none is set.
QColor strokeColour()
{
    return strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9));
}

// A date field's frame is the view around it.
QWidget *borderedViewOf(QWidget *input)
{
    // A date field without a parent has no frame, so its own border is used.
    if (qobject_cast<OCRDateField *>(input) && input->parentWidget())
        return input->parentWidget();
    return input;
}

// For a date field this is the stored value, which may differ from the text shown. setTextOf() is
// its counterpart, and the two must be used together so that a shown text is not written back as a
// value.
QString textOf(TextField *field)
{
    if (auto *date = qobject_cast<OCRDateField *>(field))
        return date->value();
    return field->text();
}

void setTextOf(TextField *field, const QString &text)
{
    if (auto *date = qobject_cast<OCRDateField *>(field))
        date->setValue(text);
    else
        field->setText(text);
}

} // namespace

// Leaves the label's text alone, unlike showDateError(), so the label must already hold the right
// message.
void OCRDataInputViewController::showError(QWidget *bordered, QLabel *errorLabel)
{
    ViewLayer::of(borderedViewOf(bordered))->setBorderColor(QColor(Qt::red));
    errorLabel->show();
}

// The address has its own border colour, so it is told apart by pointer. Passing a view around it
// instead would give it the common stroke colour.
void OCRDataInputViewController::showNormal(QWidget *bordered, QLabel *errorLabel)
{
    ViewLayer::of(borderedViewOf(bordered))
        ->setBorderColor(bordered == addressTxt ? addressBorderColour : strokeColour());
    errorLabel->hide();
}

// With limitLength the length test replaces the test for an empty text. The lower bound is fixed
// at 3: for a company name, " ab " trims to 2 characters and shows the error, while "abc" passes.
// The text itself is not changed, so the caret stays put while the user types.
void OCRDataInputViewController::checkWhileTyping(TextField *field, QLabel *errorLabel, bool limitLength, int maxLength)
{
    const QString text = field->text();
    bool ok = !text.isEmpty();
    if (limitLength) {
        const int length = OCRFormRules::userCharacterCount(text.trimmed());
        ok = length >= 3 && length <= maxLength;
    }
    if (ok)
        showNormal(field, errorLabel);
    else
        showError(field, errorLabel);
}

// Trims the field in place, then accepts any remaining text, an N/A row or a null text. It also
// sets the look, so calling it is not a mere query.
bool OCRDataInputViewController::validateRequired(TextField *field, bool isNA, QLabel *errorLabel)
{
    const QString text = textOf(field);
    const QString trimmed = OCRFormRules::trimmedBlanks(text);
    if (trimmed != text)
        setTextOf(field, trimmed);
    // isNull() is asked of the untrimmed text: in Qt a null string and an empty one compare equal
    // but are distinct here. A value that was not set at all passes, one that was emptied does
    // not.
    const bool ok = !trimmed.isEmpty() || isNA || text.isNull();
    if (ok)
        showNormal(field, errorLabel);
    else
        showError(field, errorLabel);
    return ok;
}

// Trims in place even when the row is N/A, though the length then no longer matters. Both bounds
// are inclusive.
bool OCRDataInputViewController::validateLength(int min, int max, TextField *field, bool isNA, QLabel *errorLabel)
{
    const QString text = field->text();
    const QString trimmed = OCRFormRules::trimmedBlanks(text);
    if (trimmed != text)
        field->setText(trimmed);
    const int length = OCRFormRules::userCharacterCount(trimmed);
    const bool ok = isNA || (length >= min && length <= max);
    if (ok)
        showNormal(field, errorLabel);
    else
        showError(field, errorLabel);
    return ok;
}

QString OCRDataInputViewController::addressText() const
{
    return addressTxt->toPlainText();
}

// Judges the trimmed text in either mode; writeBack only decides whether the trimmed form also
// replaces what the view holds.
bool OCRDataInputViewController::validateAddress(int minLength, int maxLength, bool isNA, bool writeBack)
{
    const QString text = addressText();
    const QString trimmed = OCRFormRules::trimmedBlanks(text);
    // While typing the text stays as typed, so a space at its end can be followed by a word.
    if (writeBack && trimmed != text)
        setAddressText(trimmed, false);
    const int length = OCRFormRules::userCharacterCount(trimmed);
    // The placeholder is real text in the view, so without the last comparison it would count as
    // an address once it is long enough.
    const bool ok = isNA || (length >= minLength && length <= maxLength && trimmed != addressPlaceholderText);
    if (ok)
        showNormal(addressTxt, addressError);
    else
        showError(addressTxt, addressError);
    return ok;
}

// Tests only that something is there. Whether it is a date, and fits the others, is for the date
// checks.
bool OCRDataInputViewController::isDateFilled(OCRDateField *field, bool isNA) const
{
    return !field->value().isEmpty() || isNA;
}

// Hands over the frame directly, where the other checks pass the input and let borderedViewOf()
// find it.
void OCRDataInputViewController::showDateFieldState(OCRDateField *field, QWidget *borderView, QLabel *errorLabel)
{
    if (field->value().isEmpty())
        showError(borderView, errorLabel);
    else
        showNormal(borderView, errorLabel);
}

// Uses &= so that each visible row is checked and coloured even after one has failed; && would
// stop at the first. Hidden rows do not count. The business name has no N/A switch, and the middle
// name is absent because it is optional.
bool OCRDataInputViewController::validateNameFields()
{
    bool ok = true;
    if (!fullNameUiView->isHidden())
        ok &= validateRequired(fullNameTxt, isNotApplicable(fullNameTag), fullNameError);
    if (!firstNameView->isHidden())
        ok &= validateRequired(firstNameTxt, isNotApplicable(firstNameTag), firstNameError);
    if (!lastNameView->isHidden())
        ok &= validateRequired(lastNameTxt, isNotApplicable(lastNameTag), lastNameError);
    if (!businessNameView->isHidden())
        ok &= validateRequired(businessNameTxt, false, businessNameError);
    return ok;
}

// A hidden row passes. A number in one field only has to be present, while a split card number
// needs exactly 4 and 2 characters. With 123 and 45 the first field turns red, the last stays
// normal and the shared error is shown.
bool OCRDataInputViewController::validateDocumentNumber()
{
    if (idNumberView->isHidden())
        return true;
    const bool na = isNotApplicable(docNumberTag);
    if (!m_viewModel->isCreditDebitDoc() || allowNAOCRInputs)
        return validateRequired(idNumberTxt, na, idNumberError);

    // Both parts share one error label, so the second call can hide what the first has shown. That
    // is why the label is shown again at the end. The first result can be dropped, as an empty
    // first field also fails the count of 4.
    validateRequired(firstFourTextField, na, idNumberErrorCredit);
    const bool lastPassed = validateRequired(lastTwoTextField, na, idNumberErrorCredit);
    const bool firstComplete = firstFourTextField->characterCount() == 4;
    const bool lastComplete = lastTwoTextField->characterCount() == 2;
    if (lastPassed && firstComplete && lastComplete)
        return true;
    if (!firstComplete)
        ViewLayer::of(firstFourTextField)->setBorderColor(QColor(Qt::red));
    if (!lastPassed || !lastComplete)
        ViewLayer::of(lastTwoTextField)->setBorderColor(QColor(Qt::red));
    idNumberErrorCredit->show();
    return false;
}

// Picks the check by field. Date fields and the nationality have no branch, so a call for them
// does nothing, and the Done handlers of the dates count on that to keep their error. Either part
// of a card number has the pair checked as a whole.
void OCRDataInputViewController::textFieldDidChange(TextField *field)
{
    if (field == firstNameTxt)
        checkWhileTyping(field, firstNameError, false, 0);
    else if (field == fullNameTxt)
        checkWhileTyping(field, fullNameError, false, 0);
    else if (field == middleNameTxt)
        return;
    else if (field == lastNameTxt)
        checkWhileTyping(field, lastNameError, false, 0);
    else if (field == idNumberTxt)
        checkWhileTyping(field, idNumberError, false, 0);
    else if (field == businessNameTxt)
        checkWhileTyping(field, businessNameError, false, 0);
    else if (field == companyNameTxt)
        checkWhileTyping(field, companyNameError, true, 120);
    else if (field == companyRegistNoTxt)
        checkWhileTyping(field, companyRegistNoError, true, 60);
    else if (field == genderTxt)
        validateRequired(field, isNotApplicable(genderTag), genderError);
    else if (field == firstFourTextField || field == lastTwoTextField)
        validateDocumentNumber();
}

void OCRDataInputViewController::textFieldDidChangeSelection(TextField *field)
{
    // Only the caret the user moves: a text the screen writes into a field it is not editing
    // is checked elsewhere.
    if (m_checkingSelection || !field->isEditing())
        return;
    // The checks can write a trimmed text back, which may move the caret and lead here again. The
    // flag ends that loop.
    m_checkingSelection = true;
    textFieldDidChange(field);
    m_checkingSelection = false;
}

// The date fields are left out: a picked date always passes, and the check would hide the
// error its picker has just shown.
void OCRDataInputViewController::textFieldDidEndEditing(TextField *field)
{
    // Leaving an empty field changes nothing, so merely passing through a form does not turn its
    // fields red.
    if (textOf(field).isEmpty())
        return;
    // Unlike most checks while typing, these trim the field in place and take the N/A switch into
    // account. The length limits for the company fields have to match those in
    // textFieldDidChange(), or a text could pass while typed and fail on leaving.
    if (field == firstNameTxt)
        validateRequired(field, isNotApplicable(firstNameTag), firstNameError);
    else if (field == lastNameTxt)
        validateRequired(field, isNotApplicable(lastNameTag), lastNameError);
    else if (field == idNumberTxt)
        validateRequired(field, isNotApplicable(docNumberTag), idNumberError);
    else if (field == genderTxt)
        validateRequired(field, isNotApplicable(genderTag), genderError);
    else if (field == nationalityTxt)
        validateRequired(field, isNotApplicable(nationalityTag), nationalityError);
    else if (field == companyNameTxt)
        validateLength(3, 120, field, false, companyNameError);
    else if (field == companyRegistNoTxt)
        validateLength(3, 60, field, false, companyRegistNoError);
}

// setPlainText() signals the change before it returns, so the flag is up just for that call and
// marks the text as written by the screen. The colour is set each time, because otherwise a real
// address would keep the grey of the placeholder.
void OCRDataInputViewController::setAddressText(const QString &text, bool placeholder)
{
    m_settingAddress = true;
    addressTxt->setPlainText(text);
    m_settingAddress = false;
    const QColor colour = placeholder ? QColor(Qt::lightGray) : normalTextColor.value_or(QColor(0x5C, 0x6C, 0x80));
    QPalette palette = addressTxt->palette();
    palette.setColor(QPalette::Text, colour);
    addressTxt->setPalette(palette);
}

// Takes the placeholder away before typing starts. Other text is set again unchanged, which gives
// it the normal colour.
void OCRDataInputViewController::addressDidBeginEditing()
{
    const QString text = addressText();
    setAddressText(text == addressPlaceholderText ? QString() : text, false);
}

// Checks at each change with the bounds 6 and 1000: "12 Elm" has 6 characters and passes, "12 El"
// does not.
void OCRDataInputViewController::addressDidChange()
{
    validateAddress(6, 1000, isNotApplicable(addressTag), false);
}

// Only a truly empty text brings the placeholder back; one made of spaces stays.
void OCRDataInputViewController::addressDidEndEditing()
{
    if (addressText().isEmpty())
        setAddressText(addressPlaceholderText, true);
}

bool OCRDataInputViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The two fields chosen from a list open it from the keyboard too, as a drop-down does:
    // Space, Down or Alt+Down.
    if ((watched == genderTxt || watched == nationalityTxt) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Arrow keys can carry the keypad modifier, which would make the comparisons below fail,
        // so it is masked out.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool opens = (modifiers == Qt::NoModifier && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Down))
            || (modifiers == Qt::AltModifier && key->key() == Qt::Key_Down);
        QPushButton *button = watched == genderTxt ? genderBtn : nationalityBtn;
        // Clicking the button takes the same path as the mouse, and a button disabled by N/A stays
        // shut. Returning true keeps the key from the field; in other cases the event goes on to
        // the base class.
        if (opens && button && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    // A read-only address is one marked N/A, whose text must not be handled as typed input. Focus
    // events are not consumed, since the view needs them itself.
    if (watched == addressTxt && !addressTxt->isReadOnly()) {
        if (event->type() == QEvent::FocusIn)
            addressDidBeginEditing();
        else if (event->type() == QEvent::FocusOut)
            addressDidEndEditing();
    }
    return ViewController::eventFilter(watched, event);
}

} // namespace NimbraPro
