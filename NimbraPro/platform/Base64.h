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
// The bytes' array has room for `spare` bytes more after them (a reader that reads past the
// end reads them in place).
std::optional<QByteArray> decode(const QByteArray &text, qsizetype spare = 0);
std::optional<QByteArray> decode(QStringView text, qsizetype spare = 0);
// The same in the text's own buffer when no other array shares it (a copy otherwise): a
// caller that hands its text over (std::move) saves a buffer the size of the bytes.
std::optional<QByteArray> decode(QByteArray &&text, qsizetype spare = 0);
// Lenient, as QByteArray::fromBase64 by default: every character outside the alphabet (line
// breaks, "=" anywhere) is skipped. Reads the text in place, so a long one is never copied.
QByteArray decodeSkipping(QStringView text);

} // namespace NimbraPro::Base64
