#pragma once

#include "VerificationModeType.h"

#include <QColor>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace NimbraPro {

// Typed readers for the host's request and configs dictionaries and the set-up's "request".
// They never fail: a missing key, a value of another type or an empty dictionary (the
// stand-in for "no dictionary") gives the reader's fallback.

// The value when it is text, else "".
QString readString(const QVariantMap &dictionary, const QString &key);
// The value when it is text, else nothing.
std::optional<QString> readOptionalString(const QVariantMap &dictionary, const QString &key);
// A text that, lower-cased, is "true" or "1"; a Boolean; a number that is exactly 0 or 1.
// Anything else, or a missing key: false.
bool readBool(const QVariantMap &dictionary, const QString &key);
// As readBool for texts, Booleans and 0/1 numbers; anything else or a missing key: true.
bool readBoolDefaultTrue(const QVariantMap &dictionary, const QString &key);
// verificationModeFromString of a text; anything else or a missing key: imageOnly.
VerificationModeType readVerificationMode(const QVariantMap &dictionary, const QString &key);
// A hex colour text (with or without "#"), or a QColor value; anything else: nothing.
// A text that is no hex colour also gives nothing, so the caller's default applies.
std::optional<QColor> readColor(const QVariantMap &dictionary, const QString &key);
// A number's value; anything else (texts and Booleans included): nothing.
std::optional<double> readNumber(const QVariantMap &dictionary, const QString &key);

} // namespace NimbraPro
