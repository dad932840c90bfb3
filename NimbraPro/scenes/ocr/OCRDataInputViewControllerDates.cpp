// Dates: the pickers, what their Done writes, and the cross-date checks of Next.
#include "OCRDataInputViewController.h"

#include "OCRDateField.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/DatePicker.h"
#include "NimbraPro/platform/PickerView.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ViewLayer.h"

#include <QLabel>

namespace NimbraPro {

using OCRFormRules::DateField;

namespace {

// Goes through Clock instead of asking Qt for the current time, so the pickers and the date checks
// in this file share one source. fromMSecsSinceEpoch() yields local time, which makes today() the
// local calendar day.
QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(Clock::nowMs());
}

QDate today()
{
    return now().date();
}

} // namespace

// Can run more than once: a panel that exists is kept, with its one doneTapped connection, and
// only its locale, limits and start date are set again.
void OCRDataInputViewController::setupDatePickers()
{
    // The panel pointer comes in by reference so that the member itself is filled. Creating it
    // only when null also keeps one tap on Done from running the handler twice.
    auto make = [this](DateInputPanel *&panel, OCRDateField *field,
                    void (OCRDataInputViewController::*done)(const QDate &)) {
        if (!panel) {
            panel = new DateInputPanel(field);
            connect(panel, &DateInputPanel::doneTapped, this, [this, done](const QDate &date) { (this->*done)(date); });
        }
    };
    make(dobDatePicker, dobTxt, &OCRDataInputViewController::dobDatePickerDoneButtonTapped);
    make(issueDatePicker, issueDateTxt, &OCRDataInputViewController::issueDatePickerDoneButtonTapped);
    // A card document gets no expiry panel here, so expiryDatePicker can stay null and has to be
    // tested before it is configured below. monthYearChanged() writes the expiry value from its
    // own picker.
    if (!m_viewModel->isCreditDebitDoc())
        make(expiryDatePicker, expiryDateTxt, &OCRDataInputViewController::expiryDatePickerDoneButtonTapped);
    make(incorporationDatePicker, incorporationDateTxt,
        &OCRDataInputViewController::incorporationDatePickerDoneButtonTapped);

    configureDatePicker(dobDatePicker, dobTxt, DateField::dateOfBirth);
    configureDatePicker(issueDatePicker, issueDateTxt, DateField::issueDate);
    if (expiryDatePicker)
        configureDatePicker(expiryDatePicker, expiryDateTxt, DateField::expiryDate);
    configureDatePicker(incorporationDatePicker, incorporationDateTxt, DateField::incorporationDate);
}

// Opens the calendar on the date already in the field, or on the default for this kind of date
// when the field is empty.
void OCRDataInputViewController::configureDatePicker(DateInputPanel *picker, OCRDateField *field, DateField kind)
{
    DatePicker *calendar = picker->datePicker();
    calendar->setLocale(shownLocale());
    const QString start = field->value().isEmpty() ? OCRFormRules::defaultDateText(kind, today()) : field->value();
    // Future dates are refused by the checks, not by the picker.
    calendar->setMinimumDate(std::nullopt);
    // The upper limit moves with the clock: on 10 May 2024 the last date on offer would be 10 May
    // 2224.
    calendar->setMaximumDate(today().addYears(200));
    // A value that does not parse as a date, as an N/A text would not, leaves the calendar on the
    // date it had.
    if (const std::optional<QDate> date = OCRFormRules::parseWireDate(start))
        calendar->setDate(*date);
}

// Filled by position: birth, issue, expiry, incorporation. Reordering the members of FormDates
// without changing this line would swap dates silently, as all four have the same type. The values
// are the stored ones, not the texts shown.
OCRFormRules::FormDates OCRDataInputViewController::formDates() const
{
    return { dobTxt->value(), issueDateTxt->value(), expiryDateTxt->value(), incorporationDateTxt->value() };
}

// The frame and the label are separate widgets, so both have to change together here and in
// showDateNormal().
void OCRDataInputViewController::showDateError(QWidget *borderView, QLabel *errorLabel, const QString &phraseId)
{
    errorLabel->setText(phraseText(phraseId));
    ViewLayer::of(borderView)->setBorderColor(QColor(Qt::red));
    errorLabel->show();
}

// Hides the label but leaves its text, which showDateError() replaces before it shows the label
// again.
void OCRDataInputViewController::showDateNormal(QWidget *borderView, QLabel *errorLabel)
{
    ViewLayer::of(borderView)->setBorderColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
    errorLabel->hide();
}

// The check runs before the field is written, so formDates() still holds the previous birth date
// and the new one is passed on its own. A failed check does not stop the write: the field takes
// the picked date and shows the error beside it. textFieldDidChange() has no branch for date
// fields, so it leaves that error standing.
void OCRDataInputViewController::dobDatePickerDoneButtonTapped(const QDate &date)
{
    selectedDobDate = date;
    if (const auto failure = OCRFormRules::pickedDateCheck(DateField::dateOfBirth, date, formDates(), now()))
        showDateError(dobBorderView, dobDateError, failure->phraseId);
    else
        showDateNormal(dobBorderView, dobDateError);
    dobTxt->setValue(OCRFormRules::wireDateText(date));
    textFieldDidChange(dobTxt);
    dobTxt->setTextColor(normalTextColor.value_or(QColor(0x5C, 0x6C, 0x80)));
}

// Works as the birth date handler does, but first reads the expiry and birth dates back from their
// fields, so the selected dates match what the form holds. Either becomes nullopt when its text
// does not parse.
void OCRDataInputViewController::issueDatePickerDoneButtonTapped(const QDate &date)
{
    selectedIssueDate = date;
    const OCRFormRules::FormDates dates = formDates();
    selectedExpiryDate = OCRFormRules::parseWireDate(dates.expiryDate);
    selectedDobDate = OCRFormRules::parseWireDate(dates.dateOfBirth);
    if (const auto failure = OCRFormRules::pickedDateCheck(DateField::issueDate, date, dates, now()))
        showDateError(issueDataBorderView, issueDateError, failure->phraseId);
    else
        showDateNormal(issueDataBorderView, issueDateError);
    issueDateTxt->setValue(OCRFormRules::wireDateText(date));
    textFieldDidChange(issueDateTxt);
    issueDateTxt->setTextColor(normalTextColor.value_or(QColor(0x5C, 0x6C, 0x80)));
}

// Only the issue date is read back here. As with the other pickers, the date is written whether or
// not it passes, and the error is judged against the values from before the write.
void OCRDataInputViewController::expiryDatePickerDoneButtonTapped(const QDate &date)
{
    selectedExpiryDate = date;
    const OCRFormRules::FormDates dates = formDates();
    selectedIssueDate = OCRFormRules::parseWireDate(dates.issueDate);
    if (const auto failure = OCRFormRules::pickedDateCheck(DateField::expiryDate, date, dates, now()))
        showDateError(expiryDataBorderView, expiryDateError, failure->phraseId);
    else
        showDateNormal(expiryDataBorderView, expiryDateError);
    expiryDateTxt->setValue(OCRFormRules::wireDateText(date));
    expiryDateTxt->setTextColor(normalTextColor.value_or(QColor(0x5C, 0x6C, 0x80)));
    textFieldDidChange(expiryDateTxt);
}

// Reads no other selected date back from the form, unlike the issue and expiry handlers.
void OCRDataInputViewController::incorporationDatePickerDoneButtonTapped(const QDate &date)
{
    selectedIncorporationDate = date;
    if (const auto failure = OCRFormRules::pickedDateCheck(DateField::incorporationDate, date, formDates(), now()))
        showDateError(incorporationDataBorderView, incorporationDateError, failure->phraseId);
    else
        showDateNormal(incorporationDataBorderView, incorporationDateError);
    incorporationDateTxt->setValue(OCRFormRules::wireDateText(date));
    incorporationDateTxt->setTextColor(normalTextColor.value_or(QColor(0x5C, 0x6C, 0x80)));
    textFieldDidChange(incorporationDateTxt);
}

// Takes the picker's text as the stored value and runs no check. The value is judged later, in
// crossDateChecksPass().
void OCRDataInputViewController::monthYearChanged()
{
    expiryDateTxt->setValue(monthYearPicker->text());
}

// Reads all four selected dates afresh from the fields, because a value can also get there without
// a picker, for example through fillFields(). Returns true only when crossDateCheck() reports no
// failure, and otherwise marks the one field it names.
bool OCRDataInputViewController::crossDateChecksPass()
{
    const OCRFormRules::FormDates dates = formDates();
    selectedDobDate = OCRFormRules::parseWireDate(dates.dateOfBirth);
    selectedExpiryDate = OCRFormRules::parseWireDate(dates.expiryDate);
    selectedIssueDate = OCRFormRules::parseWireDate(dates.issueDate);
    selectedIncorporationDate = OCRFormRules::parseWireDate(dates.incorporationDate);

    // The checks run in a fixed order; those before the first failure give their field back
    // its normal look.
    const std::optional<OCRFormRules::DateCheckFailure> failure = OCRFormRules::crossDateCheck(dates, now());
    // Position of the failed check in the fixed order; 7 lies past the last one and means that all
    // passed. Example: an issue date failing with phrase 3441 gives 4, so the birth and expiry
    // fields may return to normal, while the incorporation field keeps the look it had.
    int failedAt = 7;
    if (failure) {
        const QString &phrase = failure->phraseId;
        switch (failure->field) {
        case DateField::dateOfBirth:
            failedAt = 1;
            break;
        case DateField::expiryDate:
            failedAt = 2;
            break;
        case DateField::issueDate:
            // The issue date is tested at three positions and the phrase id tells them apart. The
            // resets below compare with 1, 2, 5 and 6, so 3, 4 and 5 have the same effect there.
            failedAt = phrase == QLatin1String("1462") ? 3 : phrase == QLatin1String("3441") ? 4 : 5;
            break;
        case DateField::incorporationDate:
            failedAt = 6;
            break;
        }
    }
    if (failedAt > 1 && selectedDobDate)
        showDateNormal(dobBorderView, dobDateError);
    // A check that compares two dates clears the error only when both were parsed. With one
    // missing, nothing was compared and the field keeps its look.
    if (failedAt > 2 && selectedExpiryDate && selectedIssueDate)
        showDateNormal(expiryDataBorderView, expiryDateError);
    if (failedAt > 5 && selectedIssueDate && selectedDobDate)
        showDateNormal(issueDataBorderView, issueDateError);
    if (failedAt > 6 && selectedIncorporationDate)
        showDateNormal(incorporationDataBorderView, incorporationDateError);
    if (!failure)
        return true;
    // Only the first failure is shown. The resets above cannot have touched this field, since each
    // needs a position beyond that field's own checks.
    switch (failure->field) {
    case DateField::dateOfBirth:
        showDateError(dobBorderView, dobDateError, failure->phraseId);
        break;
    case DateField::expiryDate:
        showDateError(expiryDataBorderView, expiryDateError, failure->phraseId);
        break;
    case DateField::issueDate:
        showDateError(issueDataBorderView, issueDateError, failure->phraseId);
        break;
    case DateField::incorporationDate:
        showDateError(incorporationDataBorderView, incorporationDateError, failure->phraseId);
        break;
    }
    return false;
}

} // namespace NimbraPro
