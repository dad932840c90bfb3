#pragma once

#include "QuestionTableViewCell.h"

class QDate;

namespace NimbraPro {

class DateInputPanel;
class ImageView;
class TextField;

// The row of a "datetime" question: a field that only the date picker writes (Done), as an
// ISO date ("yyyy-MM-dd", Gregorian, ASCII digits) whatever the device's locale. The picker
// opens on the stored date, so Done without a move keeps it.
class DateSelectTableViewCell : public QuestionTableViewCell
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("DateSelectTableViewCell");

    explicit DateSelectTableViewCell(QWidget *parent = nullptr);

    QWidget *dateFieldTopView = nullptr;
    TextField *inputTextField = nullptr;
    ImageView *calendarIcon = nullptr;
    DateInputPanel *datePanel = nullptr;

    void configure(const QuestionModel &question, EDDServiceViewModel *viewModel);
    // Done on the picker with its date.
    void incorporationDatePickerDoneButtonTapped(const QDate &date);
    void showValidationState(bool isValid);
};

} // namespace NimbraPro
