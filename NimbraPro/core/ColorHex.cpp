/*
 * Converts hex text to QColor and back. The lenient colorFromHex and the strict isHexColorText
 * start from the same trimming, so a text that passes the check is parsed in the form that was
 * checked. colorFromHex takes the number from scanHex and the layout from characterCount, two
 * independent readings of one text; validHexColor puts the strict check in front of it.
 */
#include "ColorHex.h"

#include <QTextBoundaryFinder>

#include <limits>

namespace NimbraPro {

namespace {

bool isAlphanumeric(char32_t scalar)
{
    return QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar);
}

// The text without the non-alphanumeric scalars at either end.
QString trimmedHex(const QString &hex)
{
    // Whole scalars are needed here: a letter beyond the basic plane is two UTF-16 units, and
    // neither half would count as a letter.
    const QList<uint> scalars = hex.toUcs4();
    qsizetype first = 0;
    qsizetype last = scalars.size();
    while (first < last && !isAlphanumeric(scalars.at(first)))
        ++first;
    while (last > first && !isAlphanumeric(scalars.at(last - 1)))
        --last;
    const QList<uint> kept = scalars.mid(first, last - first);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

// Characters as the user perceives them (grapheme clusters).
qsizetype characterCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

int hexDigitValue(QChar character)
{
    const char16_t c = character.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Reads a hex number from the start of the text: an optional 0x/0X prefix, then digits up to
// the first other character; 0 when there are none. Saturates instead of overflowing.
quint64 scanHex(const QString &text)
{
    qsizetype index = 0;
    while (index < text.size() && text.at(index).isSpace())
        ++index;
    // The prefix is skipped only when a hex digit follows; otherwise the scan reads the "0" and
    // stops at the "x". It still counts towards the length in colorFromHex: "0x1234" has six
    // characters and gives red 0, green 0x12, blue 0x34.
    if (index + 2 < text.size() && text.at(index) == u'0' && (text.at(index + 1) == u'x' || text.at(index + 1) == u'X')
        && hexDigitValue(text.at(index + 2)) >= 0) {
        index += 2;
    }
    quint64 value = 0;
    for (; index < text.size(); ++index) {
        const int digit = hexDigitValue(text.at(index));
        if (digit < 0)
            break;
        // Tested before the shift, which would otherwise push set bits out at the top. Sixteen
        // significant digits fit; a seventeenth saturates.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return std::numeric_limits<quint64>::max();
        value = (value << 4) | quint64(digit);
    }
    return value;
}

} // namespace

QColor colorFromHex(const QString &hex)
{
    const QString trimmed = trimmedHex(hex);
    const quint64 value = scanHex(trimmed);
    int alpha = 255;
    int red = 0;
    int green = 0;
    int blue = 0;
    // The length counts characters, not digits read: "12G" has three, but its value is 0x12, so
    // red is 0, green 17 and blue 34.
    switch (characterCount(trimmed)) {
    case 8:
        alpha = int((value >> 24) & 0xFF);
        red = int((value >> 16) & 0xFF);
        green = int((value >> 8) & 0xFF);
        blue = int(value & 0xFF);
        break;
    case 6:
        red = int((value >> 16) & 0xFF);
        green = int((value >> 8) & 0xFF);
        blue = int(value & 0xFF);
        break;
    // Multiplying by 17 doubles a digit, as 0xF becomes 0xFF: "F80" gives 255, 136, 0.
    case 3:
        red = int((value >> 8) & 0xF) * 17;
        green = int((value >> 4) & 0xF) * 17;
        blue = int(value & 0xF) * 17;
        break;
    default:
        break;
    }
    return QColor(red, green, blue, alpha);
}

std::optional<QString> toHexString(const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    const QRgba64 rgba = color.rgba64();
    // Component × 255, truncated: integer arithmetic on the 16-bit channels avoids the
    // rounding noise of the floating-point accessors.
    const auto toByte = [](quint16 channel) { return int(quint32(channel) * 255u / 65535u); };
    // An 8-bit channel v is stored as v × 257, so toByte returns exactly v: 128 is 32896 and comes
    // back as 128. The zero fill keeps two digits for values below 16.
    return QStringLiteral("#%1%2%3")
        .arg(toByte(rgba.red()), 2, 16, QLatin1Char('0'))
        .arg(toByte(rgba.green()), 2, 16, QLatin1Char('0'))
        .arg(toByte(rgba.blue()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

bool isHexColorText(const QString &hex)
{
    const QString trimmed = trimmedHex(hex);
    // This counts UTF-16 units, not graphemes, but the loop below admits only ASCII digits, for
    // which both counts agree.
    if (trimmed.size() != 3 && trimmed.size() != 6 && trimmed.size() != 8)
        return false;
    for (const QChar character : trimmed) {
        if (hexDigitValue(character) < 0)
            return false;
    }
    return true;
}

std::optional<QColor> validHexColor(const QString &hex)
{
    if (!isHexColorText(hex))
        return std::nullopt;
    return colorFromHex(hex);
}

} // namespace NimbraPro
