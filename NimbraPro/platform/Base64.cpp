#include "Base64.h"

#include <QString>

#include <algorithm>

#include <openssl/evp.h>

namespace NimbraPro::Base64 {

QByteArray encode(const QByteArray &bytes)
{
    QByteArray text;
    appendEncoded(bytes, text);
    return text;
}

void appendEncoded(const QByteArray &bytes, QByteArray &out)
{
    const qsizetype start = out.size();
    out.resize(start + encodedSize(bytes.size()));
    auto *to = reinterpret_cast<unsigned char *>(out.data()) + start;
    const auto *from = reinterpret_cast<const unsigned char *>(bytes.constData());
    // OpenSSL takes int lengths: whole groups of three bytes at a time.
    constexpr qsizetype chunk = 3 * (1 << 28);
    for (qsizetype offset = 0; offset < bytes.size(); offset += chunk) {
        const int length = int(std::min(chunk, bytes.size() - offset));
        to += EVP_EncodeBlock(to, from + offset, length);
    }
}

namespace {

constexpr auto strict = QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors;

std::optional<QByteArray> decoded(QByteArray::FromBase64Result result)
{
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

} // namespace

// Qt refuses characters outside the alphabet and misplaced padding; unpadded text it would
// take, so the length is checked here.
std::optional<QByteArray> decode(const QByteArray &text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    return decoded(QByteArray::fromBase64Encoding(text, strict));
}

std::optional<QByteArray> decode(QStringView text)
{
    // Characters past Latin-1 become "?" and those of Latin-1 past ASCII stay out of the
    // alphabet, so both are refused like any other stray character.
    if (text.size() % 4 != 0)
        return std::nullopt;
    return decoded(QByteArray::fromBase64Encoding(text.toLatin1(), strict)); // decoded in place
}

} // namespace NimbraPro::Base64
