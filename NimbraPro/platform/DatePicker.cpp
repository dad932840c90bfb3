/*
 * Keeps a calendar's selection within optional bounds, and ties such a calendar and a Done bar to
 * the editing of a text field. The bound setters store their value, with an invalid date counting
 * as no bound, and applyRange() passes the resulting range to QCalendarWidget. The picker's
 * dateChanged() comes from the clicked and activated signals, so setDate() does not cause it.
 */
#include "DatePicker.h"

#include "DoneToolbar.h"
#include "TextField.h"

#include <QPushButton>

namespace NimbraPro {

namespace {

// QCalendarWidget's own outer bounds stand for "no bound".
const QDate earliest(100, 1, 1);
const QDate latest(9999, 12, 31);

} // namespace

DatePicker::DatePicker(QWidget *parent)
    : QCalendarWidget(parent)
{
    setObjectName(QStringLiteral("datePicker"));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    setDateRange(earliest, latest);
    // A click on a day outside the bounds reports nothing.
    connect(this, &QCalendarWidget::clicked, this, [this](const QDate &date) {
        if (date.isValid() && date >= minimumDate().value_or(earliest) && date <= maximumDate().value_or(latest))
            emit dateChanged(selectedDate());
    });
    connect(this, &QCalendarWidget::activated, this, [this](const QDate &) { emit dateChanged(selectedDate()); });
}

void DatePicker::setDate(const QDate &date)
{
    if (!date.isValid())
        return;
    setSelectedDate(std::clamp(date, m_minimum.value_or(earliest), m_maximum.value_or(latest)));
}

void DatePicker::setMinimumDate(const std::optional<QDate> &date)
{
    m_minimum = date && date->isValid() ? date : std::nullopt;
    applyRange();
}

void DatePicker::setMaximumDate(const std::optional<QDate> &date)
{
    m_maximum = date && date->isValid() ? date : std::nullopt;
    applyRange();
}

void DatePicker::applyRange()
{
    QDate lower = m_minimum.value_or(earliest);
    QDate upper = m_maximum.value_or(latest);
    if (upper < lower)
        upper = lower; // the newer bound wins, as on the phone
    // QCalendarWidget pins the selection into the new range itself.
    setDateRange(lower, upper);
}

DateInputPanel::DateInputPanel(TextField *field)
    : QObject(field)
    , m_field(field)
    , m_picker(new DatePicker)
    , m_toolbar(new DoneToolbar)
{
    field->setInputAccessoryView(m_toolbar);
    field->setInputView(m_picker);
    connect(m_toolbar, &DoneToolbar::doneTapped, this, &DateInputPanel::tapDone);
}

void DateInputPanel::tapDone()
{
    // A doneTapped() handler may delete the field, and this panel with it as its child. The guard
    // is tested first, so m_field is not read from a destroyed panel.
    QPointer<DateInputPanel> self = this;
    emit doneTapped(m_picker ? m_picker->date() : QDate());
    if (self && m_field)
        m_field->resignFirstResponder();
}

} // namespace NimbraPro
