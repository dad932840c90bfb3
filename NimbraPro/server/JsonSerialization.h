#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Dictionaries in and out of JSON the way the service expects them. A dictionary is written
// only when every value in it is one JSON can hold: texts, finite numbers, Booleans, null,
// and lists and dictionaries of these. Anything else (dates, raw bytes, images, NaN) fails
// the whole dictionary instead of being turned silently into null.
//
// Request bodies carry multi-megabyte proofs, so writing and reading go straight between
// QVariant values and UTF-8 text, without an intermediate JSON document.
namespace NimbraPro::JsonSerialization {

bool isValidJSONValue(const QVariant &value);
bool isValidJSONObject(const QVariantMap &dictionary);

// The dictionary as a JSON object; none when a value cannot be written.
std::optional<QJsonObject> jsonObject(const QVariantMap &dictionary);

// Appends `text` as a quoted JSON string in UTF-8 (a lone surrogate becomes U+FFFD).
void appendString(const QString &text, QByteArray &out);
// Compact UTF-8 JSON text of the dictionary (keys in QVariantMap order, "/" not escaped);
// none when a value cannot be written.
std::optional<QByteArray> data(const QVariantMap &dictionary);
// The same appended to `out`; false (with `out` holding part of it) when a value cannot be
// written.
bool append(const QVariantMap &dictionary, QByteArray &out);
// The bytes data() writes for the dictionary when its texts are ASCII without escapes, a guess
// otherwise: what a caller reserves to write it into one buffer sized once.
qsizetype estimatedSize(const QVariantMap &dictionary);

// Any JSON value in the bytes (objects, arrays, texts, numbers, Booleans, null) as a QVariant:
// objects become QVariantMap, arrays QVariantList, whole numbers that fit qlonglong, other
// numbers double, null QVariant::fromValue(nullptr). White space may surround the value.
// None when the bytes are no JSON (including invalid UTF-8 and nesting deeper than
// MaxDepth).
std::optional<QVariant> parse(const QByteArray &data);
// The same, with the text under `bytesKey` in the top-level object kept as its UTF-8 bytes
// (a QByteArray): a multi-megabyte sealed text is never widened to UTF-16.
std::optional<QVariant> parse(const QByteArray &data, QLatin1StringView bytesKey);
// The same, for bytes that must hold a JSON object.
std::optional<QVariantMap> parseObject(const QByteArray &data);
// Bytes the reader may read past the end of a text: one held in a byte array with this much
// room after it is read in place, any other one is copied first.
inline constexpr qsizetype ReadPadding = 64;

// The reader keeps a parser per thread, with buffers as large as the largest text it read;
// this lets the calling thread's go (the verification's teardown).
void releaseReaderBuffers();

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(const QByteArray &bytes);

constexpr int MaxDepth = 512;

} // namespace NimbraPro::JsonSerialization
