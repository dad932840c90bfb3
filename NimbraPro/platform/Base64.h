#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) straight between bytes and
// QString; fast enough for the multi-megabyte texts of sealed request bodies.
namespace NimbraPro::Base64 {

QString encode(const QByteArray &bytes);
// Strict: the length is a multiple of 4, "=" appears only as the last one or two characters,
// and every other character is in the alphabet (no white space, no line breaks). None otherwise.
std::optional<QByteArray> decode(QStringView text);

} // namespace NimbraPro::Base64
