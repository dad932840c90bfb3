#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Type tests for values of dictionaries that come from the host or from JSON replies
// (QJsonObject::toVariantMap: texts, bools, qlonglong/double numbers, lists, maps, null).
namespace NimbraPro::DictionaryValues {

bool isText(const QVariant &value);
bool isBoolean(const QVariant &value);
// A numeric value; a Boolean is not a number.
bool isNumber(const QVariant &value);
// The value of a number that is a whole number within the 64-bit range.
std::optional<qint64> wholeNumber(const QVariant &value);
// A text-keyed dictionary (QVariantMap, QVariantHash or QJsonObject).
std::optional<QVariantMap> dictionary(const QVariant &value);
// A list whose every element is text (an empty list counts).
std::optional<QStringList> textList(const QVariant &value);
// A list whose every element is a dictionary (an empty list counts).
std::optional<QList<QVariantMap>> dictionaryList(const QVariant &value);
// The text, or the empty text when the value is no text.
QString text(const QVariant &value);

} // namespace NimbraPro::DictionaryValues
