/*
 * Keeps a date as the service's text and shows it in the locale's wording. setValue() writes both
 * together, and the stored text is never worked out from the shown one.
 */
#include "OCRDateField.h"

#include "OCRFormRules.h"

#include "NimbraPro/core/HostLocalization.h"

#include <QRegularExpression>

namespace NimbraPro {

OCRDateField::OCRDateField(QWidget *parent)
    : TextField(parent)
{
    // Refuses every typed edit, which would change the shown text but not m_value.
    setChangeFilter([](TextField &, const TextRange &, const QString &) { return false; });
}

void OCRDateField::setValue(const QString &value)
{
    m_value = value;
    setText(shownText(value, shownLocale()));
}

QString OCRDateField::shownText(const QString &value, const QLocale &locale)
{
    if (const std::optional<QDate> date = OCRFormRules::parseWireDate(value))
        return OCRFormRules::shownDateText(*date, locale);
    if (value == OCRFormRules::notApplicableText)
        return hostLocalizedString(value);
    static const QRegularExpression monthYear(QStringLiteral("^([0-9]{4})-([0-9]{2})$"));
    const QRegularExpressionMatch match = monthYear.match(value);
    if (match.hasMatch()) {
        // The day 1 only completes the date and is not shown: "2027-03" reads "March 2027" in
        // English. "2027-13" gives no valid date and is shown unchanged.
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), 1);
        if (date.isValid())
            return locale.toString(date, QStringLiteral("MMMM yyyy"));
    }
    return value;
}

} // namespace NimbraPro
