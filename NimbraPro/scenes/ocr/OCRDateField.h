#pragma once

#include "NimbraPro/platform/TextField.h"

namespace NimbraPro {

// A date input of the OCR form. It holds the date as the service takes it ("yyyy-MM-dd", a
// card's "yyyy-MM", "N/A", or the text the service sent) and shows it as the user reads it:
// a date in the locale's own words and digits. The user does not type into it; the pickers
// and the N/A switches write it.
class OCRDateField : public TextField
{
    Q_OBJECT
public:
    explicit OCRDateField(QWidget *parent = nullptr);

    QString value() const { return m_value; }
    void setValue(const QString &value);

    // How `value` shows in `locale`: a full date or a card's month and year in the locale's
    // form; any other text as it is.
    static QString shownText(const QString &value, const QLocale &locale);

private:
    QString m_value;
};

} // namespace NimbraPro
