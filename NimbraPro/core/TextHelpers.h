#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

class QJsonParseError;

namespace NimbraPro {

// Plain text of server HTML (tags dropped, character references decoded); nothing
// the HTML refers to is loaded.
QString htmlToString(const QString &text);

enum class JSONError {
    notArray, // never reported
    notNSDictionary, // valid JSON whose top level is no object
};

// The JSON object in the text. For valid JSON whose top level is anything else (an array, a
// number, a text, a literal) `error` gets notNSDictionary; for invalid JSON `parseError` gets
// the reader's error. Both give nothing.
std::optional<QVariantMap> toJSONDictionary(
    const QString &text, std::optional<JSONError> *error = nullptr, QJsonParseError *parseError = nullptr);

// The flag of a two-letter country code as two regional indicator symbols ("gb" and "GB"
// alike; "an" shows the flag of "nl"); nothing for other lengths or letters beyond "z".
std::optional<QString> flagEmoji(const QString &code);

// The text after the last "/" (the whole text without one; "" after a trailing "/").
QString lastComponentAfterSlash(const QString &text);

} // namespace NimbraPro
