/*
 * Reads loosely typed QVariant values strictly: a value counts only if its stored type fits, never
 * because QVariant could convert it. The list readers first bring the accepted container types to
 * one QVariantList and then test each element, so a single unsuitable element rejects the whole
 * list. Failure is reported as none, except in text(), which gives an empty text.
 */
#include "DictionaryValues.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace NimbraPro::DictionaryValues {

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool isBoolean(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool;
}

// Tests the stored type alone, so the text "5" is no number, and a Boolean falls to the default
// although QVariant could convert it to 0 or 1.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

std::optional<qint64> wholeNumber(const QVariant &value)
{
    if (!isNumber(value))
        return std::nullopt;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // 9.2e18 lies just under 2^63, about 9.223e18, because converting a double beyond the
        // qint64 range is undefined. 12.0 gives 12, while 12.5, NaN and infinities give none.
        if (!std::isfinite(number) || number != std::trunc(number) || number < -9.2e18 || number > 9.2e18)
            return std::nullopt;
        return qint64(number);
    }
    // Unsigned values that may be 64 bits wide can exceed qint64 and would turn negative in the
    // conversion. UInt and UShort always fit, so they take the plain path below.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        bool ok = false;
        const qulonglong number = value.toULongLong(&ok);
        if (!ok || number > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    return value.toLongLong();
}

std::optional<QVariantMap> dictionary(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return value.toMap();
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    case QMetaType::QJsonObject:
        return value.toJsonObject().toVariantMap();
    // A QJsonValue is a wrapper that may hold anything, so its content decides: an object is
    // converted, while an array, text or null gives none.
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        if (json.isObject())
            return json.toObject().toVariantMap();
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

namespace {

std::optional<QVariantList> list(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList:
        return value.toList();
    case QMetaType::QStringList: {
        QVariantList items;
        // Each text is wrapped in a QVariant so that textList can apply the same element test to
        // every source.
        for (const QString &item : value.toStringList())
            items.append(item);
        return items;
    }
    case QMetaType::QJsonArray:
        return value.toJsonArray().toVariantList();
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        if (json.isArray())
            return json.toArray().toVariantList();
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QStringList> textList(const QVariant &value)
{
    const std::optional<QVariantList> items = list(value);
    if (!items)
        return std::nullopt;
    QStringList texts;
    texts.reserve(items->size());
    for (const QVariant &item : *items) {
        // Nothing is skipped: ["a", 1] gives none rather than ["a"], so a caller never receives a
        // silently shortened list.
        if (!isText(item))
            return std::nullopt;
        texts.append(item.toString());
    }
    return texts;
}

std::optional<QList<QVariantMap>> dictionaryList(const QVariant &value)
{
    const std::optional<QVariantList> items = list(value);
    if (!items)
        return std::nullopt;
    QList<QVariantMap> dictionaries;
    dictionaries.reserve(items->size());
    for (const QVariant &item : *items) {
        // Elements may be any of the forms dictionary() accepts, even mixed within one list.
        std::optional<QVariantMap> entry = dictionary(item);
        if (!entry)
            return std::nullopt;
        dictionaries.append(*entry);
    }
    return dictionaries;
}

QString text(const QVariant &value)
{
    return isText(value) ? value.toString() : QString();
}

} // namespace NimbraPro::DictionaryValues
