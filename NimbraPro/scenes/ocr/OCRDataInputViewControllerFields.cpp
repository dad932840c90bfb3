// The rows: filling them from the field list, the N/A switches, nationality and card number.
#include "OCRDataInputViewController.h"

#include "OCRDateField.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/CountryList.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/uikit/NimbraExtendedUITextView.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QLabel>
#include <QPushButton>

namespace NimbraPro {

namespace {

// A country without a phrase id gives an empty name. nationalityNames() leaves such an entry out
// of the list.
QString nationalityName(const CountryModel &country)
{
    return country.phraseID ? phraseText(*country.phraseID) : QString();
}

} // namespace

// Shows a row for each type in the list and fills it. It hides no row, so a type missing from the
// list leaves its row as it was, and if a type occurs twice the later value wins. The loop runs
// over its own copy of the list, because showNationality() calls back into the view model.
void OCRDataInputViewController::fillFields()
{
    const std::vector<OCRFieldModelPtr> fields = m_viewModel->getFieldsArray();
    for (const OCRFieldModelPtr &field : fields) {
        if (!field)
            continue;
        const QString &value = field->value;
        switch (field->type) {
        case InputTypeOCR::fullName:
            fullNameUiView->show();
            fullNameTxt->setText(value);
            break;
        case InputTypeOCR::firstName:
            firstNameView->show();
            firstNameTxt->setText(value);
            break;
        case InputTypeOCR::middleName:
            middleNameView->show();
            middleNameTxt->setText(value);
            break;
        case InputTypeOCR::lastName:
            lastNameView->show();
            lastNameTxt->setText(value);
            break;
        case InputTypeOCR::businessName:
            businessNameView->show();
            businessNameTxt->setText(value);
            break;
        case InputTypeOCR::companyName:
            companyNameView->show();
            companyNameTxt->setText(value);
            break;
        case InputTypeOCR::companyRegistrationNumber:
            companyRegistrationNoView->show();
            companyRegistNoTxt->setText(value);
            break;
        case InputTypeOCR::dod:
            dobView->show();
            dobTxt->setValue(value);
            break;
        case InputTypeOCR::expiryDate:
            expiryDateView->show();
            expiryDateTxt->setValue(value);
            break;
        case InputTypeOCR::issueData:
            issueDateView->show();
            issueDateTxt->setValue(value);
            break;
        case InputTypeOCR::incorporationDate:
            incorporationDateView->show();
            incorporationDateTxt->setValue(value);
            break;
        case InputTypeOCR::docNumber:
            idNumberView->show();
            showDocumentNumber(value);
            break;
        case InputTypeOCR::gender:
            genderView->show();
            // The stored gender is first mapped to its display form and then passed through
            // shownText(), so the field's text must not be taken for the stored value.
            genderTxt->setText(shownText(OCRFormRules::genderShownText(value)));
            break;
        case InputTypeOCR::address:
            addressView->show();
            setAddressText(value, false);
            break;
        case InputTypeOCR::nationality:
            nationalityView->show();
            showNationality(value);
            break;
        }
    }
}

// Three cases: a plain document number goes in as it is; a card number goes in masked when N/A
// inputs are allowed; otherwise it is split over the card fields. The choice of view comes first,
// so the right one is visible even when no number can be shown.
void OCRDataInputViewController::showDocumentNumber(const QString &value)
{
    const bool inParts = m_viewModel->isCreditDebitDoc() && !allowNAOCRInputs;
    nonCreditedView->setVisible(!inParts);
    creditCardNumberView->setVisible(inParts);
    if (!m_viewModel->isCreditDebitDoc()) {
        idNumberTxt->setText(value);
        return;
    }
    // With no masked form the number is not usable as a card number here, and the fields keep
    // their present text.
    const std::optional<QString> masked = OCRFormRules::maskedCardNumber(value);
    if (!masked)
        return;
    if (!inParts) {
        idNumberTxt->setText(*masked);
        return;
    }
    // Example: 1234567890123456 puts 1234 in the first field and 56 in the last. The ten asterisks
    // between are fixed text and do not follow the length of the number.
    firstFourTextField->setText(value.left(4));
    lastTwoTextField->setText(value.right(2));
    asteriskTextField->setText(QStringLiteral("**********"));
}

// The field and the view model's country change together here. Clearing one alone would leave a
// country selected behind an empty field, or a name with no country to save.
void OCRDataInputViewController::setNationalityText(const std::optional<CountryModel> &country)
{
    if (!country) {
        nationalityTxt->setText(QString());
        m_viewModel->setNationalCountry(std::nullopt);
        return;
    }
    nationalityTxt->setText(nationalityName(*country));
    m_viewModel->setNationalCountry(country);
}

// Builds the names for the picker in the order of entries(). Since empty names are dropped, a
// position in this list need not match a position in entries().
QStringList OCRDataInputViewController::nationalityNames()
{
    const auto englishName = [](const CountryModel &country) { return country.name; };
    CountryList<CountryModel> countries(englishName, englishName);
    countries.load(allowedCountries);
    QStringList names;
    for (const CountryModel &country : countries.entries()) {
        // Both sort and search key are not at stake here: the English name is only what
        // CountryList is given, while the list returned holds the phrase texts.
        if (const QString name = nationalityName(country); !name.isEmpty())
            names << name;
    }
    return names;
}

void OCRDataInputViewController::showNationality(const QString &value)
{
    setNationalityText(OCRFormRules::findNationality(value));
}

// Looks the picked country up again by its code, then shows and stores the entry found, not the
// picked one. With nothing picked the field stays as it was.
void OCRDataInputViewController::showPickedNationality()
{
    const std::optional<CountryModel> picked = m_viewModel->nationalCountry();
    if (!picked)
        return;
    // A picked entry without a code cannot be sent: the field stays empty.
    const std::optional<CountryModel> found = OCRFormRules::findNationality(picked->isoCode.value_or(QString()));
    if (!found) {
        setNationalityText(std::nullopt);
        return;
    }
    nationalityTxt->setText(nationalityName(*found));
    textFieldDidChange(nationalityTxt);
    // textFieldDidChange() has no branch for the nationality field, so this call is what clears or
    // sets its error look.
    validateRequired(nationalityTxt, isNotApplicable(nationalityTag), nationalityError);
    m_viewModel->setNationalCountry(found);
}

// The switch is looked up by tag on every call and no pointer is kept. The result is null when the
// view found is not a CustomSwitch, so callers must test it. The cast is needed because this
// method is const and the search takes a non-const view.
CustomSwitch *OCRDataInputViewController::naSwitch(int tag) const
{
    return qobject_cast<CustomSwitch *>(findSubview(const_cast<OCRDataInputViewController *>(this), tag));
}

// A row without a switch counts as applicable, so its checks stay in force.
bool OCRDataInputViewController::isNotApplicable(int tag) const
{
    const CustomSwitch *found = naSwitch(tag);
    return found && found->isSwitchTrue;
}

// The first entry of the type wins, and a type that is not in the list gives a null string.
// switchToggled() uses this to refill a row when its N/A switch goes off.
QString OCRDataInputViewController::storedValue(InputTypeOCR type)
{
    for (const OCRFieldModelPtr &field : m_viewModel->getFieldsArray()) {
        if (field && field->type == type)
            return field->value;
    }
    return {};
}

// Overwrites the field's content, so a value that is to come back later must be saved first. A
// date field takes the raw N/A text as its value, while other fields take the text made for
// display.
void OCRDataInputViewController::showNotApplicable(TextField *field, QLabel *errorLabel)
{
    if (auto *date = qobject_cast<OCRDateField *>(field))
        date->setValue(naFieldTxt);
    else
        field->setText(shownText(naFieldTxt));
    field->setEnabled(false);
    errorLabel->hide();
    field->setTextColor(normalTextColor.value_or(QColor(0x5C, 0x6C, 0x80)));
    ViewLayer::of(field)->setBorderColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
}

// The address is made read-only instead of disabled. eventFilter() tests that state and then
// leaves the N/A text alone when focus comes and goes.
void OCRDataInputViewController::showNotApplicable(NimbraExtendedUITextView *textView, QLabel *errorLabel)
{
    setAddressText(shownText(naFieldTxt), false);
    textView->setReadOnly(true);
    errorLabel->hide();
    textView->layer()->setBorderColor(QColor(239, 241, 246, int(255 * 0.846)));
}

// Put the restored text in before calling this: the look is chosen from what the field holds now,
// so the N/A text would pass as a value.
void OCRDataInputViewController::restoreApplicable(TextField *field, QLabel *errorLabel)
{
    field->setEnabled(true);
    if (field->text().isEmpty())
        showError(field, errorLabel);
    else
        showNormal(field, errorLabel);
}

void OCRDataInputViewController::restoreApplicable(NimbraExtendedUITextView *textView, QLabel *errorLabel)
{
    textView->setReadOnly(false);
    if (addressText().isEmpty()) {
        showError(textView, errorLabel);
    } else {
        textView->layer()->setBorderColor(QColor(239, 241, 246, int(255 * 0.846)));
        errorLabel->hide();
    }
}

// Switching on saves the row's value to the view model and then covers it with the N/A text;
// switching off fetches it back with storedValue(). The tag leads to one of four groups: plain
// fields, dates, the address or the nationality. A tag outside them changes nothing.
void OCRDataInputViewController::switchToggled(bool isOn, int tag)
{
    struct Plain
    {
        InputTypeOCR type;
        TextField *field;
        QLabel *error;
    };
    // Also carries the frame around the date field and a pointer to the selected date member, so
    // one branch can serve all three dates.
    struct Dated
    {
        InputTypeOCR type;
        OCRDateField *field;
        QWidget *border;
        QLabel *error;
        std::optional<QDate> *selected;
    };
    auto plainOf = [this](int which) -> std::optional<Plain> {
        switch (which) {
        case fullNameTag:
            return Plain { InputTypeOCR::fullName, fullNameTxt, fullNameError };
        case firstNameTag:
            return Plain { InputTypeOCR::firstName, firstNameTxt, firstNameError };
        case lastNameTag:
            return Plain { InputTypeOCR::lastName, lastNameTxt, lastNameError };
        case middleNameTag:
            return Plain { InputTypeOCR::middleName, middleNameTxt, middleNameError };
        case docNumberTag:
            return Plain { InputTypeOCR::docNumber, idNumberTxt, idNumberError };
        case genderTag:
            return Plain { InputTypeOCR::gender, genderTxt, genderError };
        default:
            return std::nullopt;
        }
    };
    auto datedOf = [this](int which) -> std::optional<Dated> {
        switch (which) {
        case dobTag:
            return Dated { InputTypeOCR::dod, dobTxt, dobBorderView, dobDateError, &selectedDobDate };
        case issueDateTag:
            return Dated { InputTypeOCR::issueData, issueDateTxt, issueDataBorderView, issueDateError,
                &selectedIssueDate };
        case expiryDateTag:
            return Dated { InputTypeOCR::expiryDate, expiryDateTxt, expiryDataBorderView, expiryDateError,
                &selectedExpiryDate };
        default:
            return std::nullopt;
        }
    };

    if (const std::optional<Plain> plain = plainOf(tag)) {
        if (isOn) {
            // The save has to come before showNotApplicable(), which replaces the text. An empty
            // field is not saved, so the value stored earlier remains the one to come back.
            if (!plain->field->text().isEmpty())
                m_viewModel->updateField(plain->field->text(), plain->type);
            showNotApplicable(plain->field, plain->error);
        } else if (tag == middleNameTag) {
            // Optional: no error look either way.
            plain->field->setEnabled(true);
            plain->field->setText(storedValue(plain->type));
        } else {
            plain->field->setText(storedValue(plain->type));
            restoreApplicable(plain->field, plain->error);
        }
        return;
    }
    if (const std::optional<Dated> dated = datedOf(tag)) {
        if (isOn) {
            // A date marked N/A must not linger as a selected date. Switching off does not set it
            // again here; crossDateChecksPass() parses it from the field.
            dated->selected->reset();
            if (!dated->field->value().isEmpty())
                m_viewModel->updateField(dated->field->value(), dated->type);
            showNotApplicable(dated->field, dated->error);
        } else {
            dated->field->setEnabled(true);
            dated->field->setValue(storedValue(dated->type));
        }
        // showNotApplicable() colours the border of the field itself, but a date's visible frame
        // is the view around it. This brings that frame and the label into line with the field's
        // value in both directions.
        showDateFieldState(dated->field, dated->border, dated->error);
        return;
    }
    if (tag == addressTag) {
        if (isOn) {
            if (!addressText().isEmpty())
                m_viewModel->updateField(addressText(), InputTypeOCR::address);
            showNotApplicable(addressTxt, addressError);
        } else {
            setAddressText(storedValue(InputTypeOCR::address), false);
            restoreApplicable(addressTxt, addressError);
        }
        return;
    }
    if (tag == nationalityTag) {
        if (isOn) {
            if (!nationalityTxt->text().isEmpty()) {
                // Saves the lower-case country code and not the name on display, because
                // showNationality() turns the stored value back into a country. A missing country
                // or code is saved as an empty string.
                const std::optional<CountryModel> country = m_viewModel->nationalCountry();
                const QString code = country ? country->isoCode.value_or(QString()).toLower() : QString();
                m_viewModel->updateField(code, InputTypeOCR::nationality);
            }
            showNotApplicable(nationalityTxt, nationalityError);
            // The list opens through this button, by mouse and by keyboard alike, so disabling the
            // field alone would still let a country be picked over the N/A text.
            nationalityBtn->setEnabled(false);
        } else {
            nationalityBtn->setEnabled(true);
            // Sets the text and the view model's country together, and must precede
            // restoreApplicable(), which judges the text.
            showNationality(storedValue(InputTypeOCR::nationality));
            restoreApplicable(nationalityTxt, nationalityError);
        }
    }
}

// Acts only from the fifth character on: 12345 is cut to 1234 and the field gives up the focus.
// Exactly four characters leave the focus where it is.
void OCRDataInputViewController::firstFourEditingChanged()
{
    if (firstFourTextField->characterCount() > 4) {
        firstFourTextField->setText(firstFourTextField->text().left(4));
        firstFourTextField->resignFirstResponder();
    }
}

// Same rule with a limit of two: 123 becomes 12 and editing ends.
void OCRDataInputViewController::lastTwoEditingChanged()
{
    if (lastTwoTextField->characterCount() > 2) {
        lastTwoTextField->setText(lastTwoTextField->text().left(2));
        lastTwoTextField->resignFirstResponder();
    }
}

} // namespace NimbraPro
