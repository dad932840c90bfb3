#include "Base64.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <array>
#include <cstring>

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

bool inAlphabet(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

char16_t unit(QChar c)
{
    return c.unicode();
}

char16_t unit(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}

// Characters handed to OpenSSL at a time: whole quads, and a Latin-1 copy of UTF-16 text this
// size at most, instead of one the size of the text.
constexpr qsizetype runLength = 16 * 1024;

// Strict decoding over OpenSSL's decoder. That decoder refuses every character outside the
// alphabet inside a run, but takes white space at a run's ends and "=" anywhere, so the ends
// of each run and the padding are checked here. `latin1(from, count, buffer)` gives the
// characters [from, from + count) as Latin-1 bytes (in `buffer`, or where they already are).
// The bytes go to `out` (room for length / 4 * 3); their number is returned, -1 for no Base64.
// Qt's strict decoder would do all of it alone, but bench_envelope (target at most 2x raw
// OpenSSL) measured a 5 MB envelope sealed and opened in 58 ms with it against 10.5 ms raw
// (5.1x); through OpenSSL's decoder it takes 17 ms (1.7x).
template<typename Text, typename Latin1> qsizetype decodeStrictly(const Text &text, unsigned char *out, Latin1 latin1)
{
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return -1;
    if (length == 0)
        return 0;
    qsizetype padding = 0;
    while (padding < 3 && unit(text.at(length - 1 - padding)) == u'=')
        ++padding;
    // No "=" but the padding.
    if (padding > 2 || text.first(length - padding).contains(typename Text::value_type('=')))
        return -1;
    char buffer[runLength];
    // Every quad but a padded last one, run by run.
    const qsizetype plain = padding ? length - 4 : length;
    for (qsizetype from = 0; from < plain; from += runLength) {
        const int count = int(std::min(runLength, plain - from));
        const auto *run = reinterpret_cast<const unsigned char *>(latin1(from, count, buffer));
        if (!inAlphabet(run[0]) || !inAlphabet(run[count - 1])
            || EVP_DecodeBlock(out + from / 4 * 3, run, count) != count / 4 * 3)
            return -1;
    }
    if (padding) {
        // The last quad with its padding as zero bits ("A"), of which only the data is kept.
        char quad[4];
        for (int index = 0; index < 4; ++index) {
            const char16_t c = unit(text.at(plain + index));
            if (index < 4 - padding && !inAlphabet(c))
                return -1;
            quad[index] = index < 4 - padding ? char(c) : 'A';
        }
        unsigned char last[3];
        if (EVP_DecodeBlock(last, reinterpret_cast<const unsigned char *>(quad), 4) != 3)
            return -1;
        std::memcpy(out + plain / 4 * 3, last, size_t(3 - padding));
    }
    return length / 4 * 3 - padding;
}

// A new array for what `length` characters decode to, with `spare` bytes of room after them.
QByteArray decodedRoom(qsizetype length, qsizetype spare)
{
    QByteArray bytes;
    bytes.reserve(length / 4 * 3 + spare);
    bytes.resize(length / 4 * 3);
    return bytes;
}

std::optional<QByteArray> finished(QByteArray bytes, qsizetype size)
{
    if (size < 0)
        return std::nullopt;
    bytes.truncate(size);
    return bytes;
}

} // namespace

std::optional<QByteArray> decode(const QByteArray &text, qsizetype spare)
{
    QByteArray bytes = decodedRoom(text.size(), spare);
    const qsizetype size = decodeStrictly(QByteArrayView(text), reinterpret_cast<unsigned char *>(bytes.data()),
        [&text](qsizetype from, int, char *) { return text.constData() + from; });
    return finished(std::move(bytes), size);
}

std::optional<QByteArray> decode(QByteArray &&text, qsizetype spare)
{
    if (!text.isDetached())
        return decode(std::as_const(text), spare);
    // Each run is copied out before its bytes are written, and they end before the next run.
    char *data = text.data();
    const qsizetype size = decodeStrictly(QByteArrayView(data, text.size()), reinterpret_cast<unsigned char *>(data),
        [data](qsizetype from, int count, char *buffer) {
            return static_cast<char *>(std::memcpy(buffer, data + from, size_t(count)));
        });
    std::optional<QByteArray> bytes = finished(std::move(text), size);
    if (bytes && bytes->capacity() - bytes->size() < spare)
        bytes->reserve(bytes->size() + spare);
    return bytes;
}

std::optional<QByteArray> decode(QStringView text, qsizetype spare)
{
    // Characters past Latin-1 become "?" and those of Latin-1 past ASCII stay out of the
    // alphabet, so both are refused like any other stray character.
    QByteArray bytes = decodedRoom(text.size(), spare);
    QByteArray run;
    const qsizetype size = decodeStrictly(
        text, reinterpret_cast<unsigned char *>(bytes.data()), [&text, &run](qsizetype from, int count, char *) {
            run = text.mid(from, count).toLatin1(); // Qt's vectorised conversion
            return run.constData();
        });
    return finished(std::move(bytes), size);
}

QByteArray decodeSkipping(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    char run[runLength];
    qsizetype filled = 0;
    // `count` characters of the run, a multiple of four: whole groups of three bytes.
    const auto flush = [&](qsizetype count) {
        const qsizetype at = bytes.size();
        bytes.resize(at + count / 4 * 3);
        EVP_DecodeBlock(reinterpret_cast<unsigned char *>(bytes.data()) + at,
            reinterpret_cast<const unsigned char *>(run), int(count));
    };
    static const auto alphabet = [] {
        std::array<bool, 128> table {};
        for (char16_t c = 0; c < 128; ++c)
            table[c] = inAlphabet(c);
        return table;
    }();
    for (const QChar c : text) {
        // Every character is written, and kept only when it is in the alphabet: no branch to
        // mispredict on the line breaks.
        const char16_t u = c.unicode();
        run[filled] = char(u);
        filled += u < 128 && alphabet[u];
        if (filled == runLength) {
            flush(filled);
            filled = 0;
        }
    }
    const qsizetype whole = filled / 4 * 4;
    if (whole)
        flush(whole);
    // Two or three characters left over carry one or two whole bytes; the bits past them are
    // dropped, as Qt drops them.
    const qsizetype rest = filled - whole;
    if (rest >= 2) {
        char quad[4] = { 'A', 'A', 'A', 'A' };
        std::memcpy(quad, run + whole, size_t(rest));
        unsigned char last[3];
        EVP_DecodeBlock(last, reinterpret_cast<const unsigned char *>(quad), 4);
        bytes.append(reinterpret_cast<const char *>(last), rest - 1);
    }
    return bytes;
}

} // namespace NimbraPro::Base64
