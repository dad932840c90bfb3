/*
 * Runs the questionnaire row whose answer is a date, chosen in a picker panel attached to a text
 * field. configure copies the question, shows its stored text and gives the picker its range and
 * starting date. Done then writes the date to the field, into the cell's copy of the question and
 * on to the view model. The field refuses edits, so its text comes from those two steps alone.
 * Errors show only for required questions while the page rules are in validation mode.
 */
#include "DateSelectTableViewCell.h"

#include "EDDServiceViewModel.h"
#include "QuestionCellRules.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/platform/DatePicker.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QDateTime>
#include <QHBoxLayout>

namespace NimbraPro {

namespace {

QColor dateSecondaryHeading()
{
    return secondaryHeadingColor.value_or(QColor(0x34, 0x40, 0x54));
}

} // namespace

DateSelectTableViewCell::DateSelectTableViewCell(QWidget *parent)
    : QuestionTableViewCell(parent)
{
    dateFieldTopView = new QWidget(contentView());
    dateFieldTopView->setObjectName(QStringLiteral("dateFieldTopView"));
    // Keeps the calendar mark at the right end even when the application runs right to left.
    dateFieldTopView->setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(dateFieldTopView);
    row->setContentsMargins(0, 0, 0, 0);
    inputTextField = new TextField(dateFieldTopView);
    inputTextField->setObjectName(QStringLiteral("inputTextField"));
    inputTextField->setMinimumHeight(44);
    inputTextField->setLeftPadding(10);
    // Nothing typed or pasted reaches the answer: the picker is the field's only writer.
    inputTextField->setChangeFilter([](TextField &, const TextRange &, const QString &) { return false; });
    row->addWidget(inputTextField);
    inputLayout()->addWidget(dateFieldTopView);
    // The calendar mark inside the field's right end; it only decorates, the field opens the
    // picker.
    auto *inside = new QHBoxLayout(inputTextField);
    inside->setContentsMargins(0, 0, 14, 0);
    inside->addStretch(1);
    calendarIcon = new ImageView(calendarImage.at(QSizeF(18, 18)), inputTextField);
    calendarIcon->setObjectName(QStringLiteral("calendarIcon"));
    calendarIcon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    calendarIcon->setFixedSize(18, 18);
    // Clicks on the mark fall through to the field, which opens the picker.
    calendarIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(calendarIcon, 0, Qt::AlignVCenter);
    inputTextField->setRightPadding(40);
    datePanel = new DateInputPanel(inputTextField);
    // Affects only how the picker displays dates; the stored text is always written in ISO form.
    datePanel->datePicker()->setLocale(shownLocale());
    connect(datePanel, &DateInputPanel::doneTapped, this,
        &DateSelectTableViewCell::incorporationDatePickerDoneButtonTapped);
}

void DateSelectTableViewCell::configure(const QuestionModel &question, EDDServiceViewModel *model)
{
    errorMessageLabel->hide();
    questionObjc = question;
    viewModel = model;
    setTitle(question, dateSecondaryHeading());
    inputTextField->setPlaceholderText(QCoreApplication::translate("Nimbra", "Select Date"));
    inputTextField->setPlaceholderColor(QColor(Qt::lightGray));
    inputTextField->setTextColor(dateSecondaryHeading());
    inputTextField->layer()->setBorderWidth(1);
    inputTextField->layer()->setBorderColor(strokeColor.value_or(QColor(0xD0, 0xD5, 0xDD)));
    setCornerRadius(inputTextField, 20);
    if (calendarIcon->image().isNull())
        calendarIcon->setImage(calendarImage.at(QSizeF(18, 18)));
    calendarIcon->setTemplate(iconColor.has_value());
    if (iconColor)
        calendarIcon->setTintColor(*iconColor);
    setDescriptionImage(question);
    setDescription(question);

    // The day is the local one, since fromMSecsSinceEpoch gives local time by default.
    const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::nowMs()).date();
    // Set on each configure, so the limit moves with the clock: no earliest date, and a latest one
    // 200 years from today.
    datePanel->datePicker()->setMinimumDate(std::nullopt);
    datePanel->datePicker()->setMaximumDate(today.addYears(200));
    // A missing answer or a list answer reads as empty text, which leaves the placeholder showing.
    const QString stored = question.answer && question.answer->isString() ? question.answer->text() : QString();
    inputTextField->setText(stored);
    // The picker opens on the stored date, so Done alone never changes it.
    const QDate storedDate = QDate::fromString(stored, Qt::ISODate);
    // Text that is no ISO date stays visible in the field as it is, while the picker falls back to
    // today.
    datePanel->datePicker()->setDate(storedDate.isValid() ? storedDate : today);

    // A required question without a verdict yet counts as invalid here.
    if (PageRulesManager::shared().isValidationCheck && question.isRequired.value_or(false))
        showValidationState(question.isValidAnswer.value_or(false));
}

void DateSelectTableViewCell::incorporationDatePickerDoneButtonTapped(const QDate &date)
{
    // ISO, Gregorian, ASCII digits: what the service reads, whatever the device shows.
    inputTextField->setText(date.toString(Qt::ISODate));
    // Without a question the date is still shown in the field, but nothing is stored or sent.
    if (!questionObjc)
        return;
    questionObjc->answer = Answer::string(inputTextField->text());
    questionObjc->isValidAnswer = true;
    // Takes away a required error that configure may have shown earlier.
    if (PageRulesManager::shared().isValidationCheck && questionObjc->isRequired.value_or(false))
        showValidationState(true);
    if (viewModel)
        viewModel->updateAnswer(*questionObjc, true, false);
}

// showFieldError takes an error flag, hence the inverted argument.
void DateSelectTableViewCell::showValidationState(bool isValid)
{
    showFieldError(inputTextField, !isValid, isValid ? QString() : fixedText(QuestionCellRules::RequiredMessage));
}

} // namespace NimbraPro
