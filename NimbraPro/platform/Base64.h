#pragma once

#include <QByteArray>
#include <QStringView>
#include <optional>

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), on OpenSSL's codec.
namespace NimbraPro::Base64 {

// The Base64 text of the bytes, as ASCII bytes.
QByteArray encode(const QByteArray &bytes);
// Appends the Base64 text of the bytes to `out` (reserve encodedSize first to grow it once).
void appendEncoded(const QByteArray &bytes, QByteArray &out);
constexpr qsizetype encodedSize(qsizetype bytes)
{
    return 4 * ((bytes + 2) / 3);
}
// Strict: the length is a multiple of 4, "=" appears only as the last one or two characters,
// and every other character is in the alphabet (no white space, no line breaks). None otherwise.
std::optional<QByteArray> decode(const QByteArray &text);
std::optional<QByteArray> decode(QStringView text);
// Lenient, as QByteArray::fromBase64 by default: every character outside the alphabet (line
// breaks, "=" anywhere) is skipped. Reads the text in place, so a long one is never copied.
QByteArray decodeSkipping(QStringView text);

} // namespace NimbraPro::Base64
