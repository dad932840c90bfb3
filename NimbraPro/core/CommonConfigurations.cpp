/*
 * Looks up one key and converts its value only when the stored type suits the reader, so a wrong
 * type mostly acts like a missing key instead of being coerced. flagValue has three outcomes,
 * which lets the two Boolean readers share their rules and differ only in the fallback.
 */
#include "CommonConfigurations.h"

#include "ColorHex.h"
#include "DictionaryValues.h"

namespace NimbraPro {

namespace {

// The flag value of a text, a Boolean or a number that is exactly 0 or 1; nothing otherwise.
std::optional<bool> flagValue(const QVariant &value)
{
    // A text is always an answer: "yes" or "" gives false, not nothing, so even
    // readBoolDefaultTrue returns false for it.
    if (DictionaryValues::isText(value)) {
        const QString lowered = value.toString().toLower();
        return lowered == QLatin1String("true") || lowered == QLatin1String("1");
    }
    if (DictionaryValues::isBoolean(value))
        return value.toBool();
    // Other numbers, such as 2 or 0.5, fall through to nothing and take the reader's fallback.
    if (DictionaryValues::isNumber(value)) {
        const double number = value.toDouble();
        if (number == 0.0)
            return false;
        if (number == 1.0)
            return true;
    }
    return std::nullopt;
}

} // namespace

QString readString(const QVariantMap &dictionary, const QString &key)
{
    return DictionaryValues::text(dictionary.value(key));
}

std::optional<QString> readOptionalString(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (!DictionaryValues::isText(value))
        return std::nullopt;
    return value.toString();
}

bool readBool(const QVariantMap &dictionary, const QString &key)
{
    return flagValue(dictionary.value(key)).value_or(false);
}

bool readBoolDefaultTrue(const QVariantMap &dictionary, const QString &key)
{
    return flagValue(dictionary.value(key)).value_or(true);
}

VerificationModeType readVerificationMode(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (!DictionaryValues::isText(value))
        return VerificationModeType::imageOnly;
    return verificationModeFromString(value.toString());
}

std::optional<QColor> readColor(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (DictionaryValues::isText(value)) {
        const QString text = value.toString();
        // The added "#" is trimmed again by validHexColor, so "FF8000" and "#FF8000" both give
        // 255, 128, 0.
        return validHexColor(text.contains(u'#') ? text : QLatin1Char('#') + text);
    }
    // The exact type is compared so that QVariant does not convert other values to a colour; an
    // invalid QColor counts as missing.
    if (value.typeId() == QMetaType::QColor) {
        const QColor color = value.value<QColor>();
        if (color.isValid())
            return color;
    }
    return std::nullopt;
}

std::optional<double> readNumber(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (!DictionaryValues::isNumber(value))
        return std::nullopt;
    return value.toDouble();
}

} // namespace NimbraPro
