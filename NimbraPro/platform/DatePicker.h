#pragma once

#include "DoneToolbar.h"
#include "TextField.h"

#include <QCalendarWidget>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <optional>

namespace NimbraPro {

// The phone's date picker in its inline style: a month calendar. Dates outside the minimum and
// maximum cannot be chosen; without them any date can.
class DatePicker : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);

    QDate date() const { return selectedDate(); }
    // A date outside the bounds is pinned to the nearer bound.
    void setDate(const QDate &date);

    std::optional<QDate> minimumDate() const { return m_minimum; }
    void setMinimumDate(const std::optional<QDate> &date);
    std::optional<QDate> maximumDate() const { return m_maximum; }
    void setMaximumDate(const std::optional<QDate> &date);

signals:
    // The user picked a date.
    void dateChanged(const QDate &date);

private:
    void applyRange();

    std::optional<QDate> m_minimum;
    std::optional<QDate> m_maximum;
};

// A date picker with a Done bar as a text field's input view: it shows at the bottom of the kit
// window while the field is edited, in place of the keyboard, and is reported to the keyboard
// notifications as the keyboard. Done tells doneTapped() and ends the editing unless the
// handler keeps it going (the handler runs first, with the picked date).
class DateInputPanel : public QObject
{
    Q_OBJECT
public:
    // The panel belongs to the field.
    explicit DateInputPanel(TextField *field);

    TextField *textField() const { return m_field; }
    DatePicker *datePicker() const { return m_picker; }
    DoneToolbar *toolbar() const { return m_toolbar; }

    // Taps Done as the user would.
    void tapDone();

signals:
    void doneTapped(const QDate &date);

private:
    QPointer<TextField> m_field;
    QPointer<DatePicker> m_picker;
    QPointer<DoneToolbar> m_toolbar;
};

} // namespace NimbraPro
