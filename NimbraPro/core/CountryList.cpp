#include "CountryList.h"

namespace NimbraPro::CountryListText {

bool lessByCodePoints(const QString &left, const QString &right)
{
    // UCS-4, not UTF-16 units: a character beyond the basic plane sorts after U+FFFF.
    const QList<uint> leftPoints = left.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> rightPoints = right.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(
        leftPoints.cbegin(), leftPoints.cend(), rightPoints.cbegin(), rightPoints.cend());
}

bool containsIgnoringCase(const QString &text, const QString &searched)
{
    return text.normalized(QString::NormalizationForm_C)
        .contains(searched.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive);
}

} // namespace NimbraPro::CountryListText
