#include "Base64.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace NimbraPro::Base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 12-bit value as its two characters, as two UTF-16 code units in memory order.
std::array<quint32, 4096> pairTable()
{
    std::array<quint32, 4096> table {};
    for (quint32 value = 0; value < 4096; ++value) {
        const char16_t pair[2] = { char16_t(alphabet[value >> 6]), char16_t(alphabet[value & 63]) };
        std::memcpy(&table[value], pair, sizeof pair);
    }
    return table;
}

// 0..63 for alphabet characters, 0xFF for every other character below 128.
constexpr std::array<quint8, 128> decodingTable()
{
    std::array<quint8, 128> table {};
    for (auto &entry : table)
        entry = 0xFF;
    for (int index = 0; index < 64; ++index)
        table[static_cast<unsigned char>(alphabet[index])] = quint8(index);
    return table;
}

constexpr std::array<quint8, 128> sextets = decodingTable();

// Large texts are split over a few threads; each writes its own part of the output.
constexpr qsizetype parallelFrom = 1 << 20;

// Runs work(first, last) over [0, units) split into a few parts on threads of their own when
// the range is large (multi-megabyte payloads); small ranges run at once on the caller's
// thread. The parts write disjoint parts of one output, and all have ended on return.
template<typename Work> void forEachParallelPart(qsizetype units, qsizetype largeFrom, Work work)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype wanted = std::min<qsizetype>(std::min(cores, 4u), units / std::max<qsizetype>(1, largeFrom / 4));
    const qsizetype parts = units < largeFrom ? 1 : std::max<qsizetype>(1, wanted);
    if (parts <= 1) {
        work(qsizetype(0), units);
        return;
    }
    std::vector<std::thread> threads;
    const qsizetype step = (units + parts - 1) / parts;
    for (qsizetype first = step; first < units; first += step) {
        const qsizetype last = std::min(units, first + step);
        try {
            threads.emplace_back(work, first, last);
        } catch (const std::system_error &) {
            work(first, last); // no thread to be had: do that part here
        }
    }
    work(qsizetype(0), std::min(units, step));
    for (std::thread &thread : threads)
        thread.join();
}

// Encodes the 3-byte groups [first, last) of `in`.
void encodeGroups(const unsigned char *in, char *out, qsizetype first, qsizetype last)
{
    static const std::array<quint32, 4096> pairs = pairTable();
    in += first * 3;
    out += first * 8;
    for (qsizetype group = first; group < last; ++group) {
        const quint32 value = (quint32(in[0]) << 16) | (quint32(in[1]) << 8) | in[2];
        std::memcpy(out, &pairs[value >> 12], 4);
        std::memcpy(out + 4, &pairs[value & 0xFFF], 4);
        in += 3;
        out += 8;
    }
}

// Decodes the 4-character groups [first, last); false when a character is outside the alphabet.
bool decodeGroups(const char16_t *in, unsigned char *out, qsizetype first, qsizetype last)
{
    quint64 high = 0;
    quint32 invalid = 0;
    out += first * 3;
    for (qsizetype group = first; group < last; ++group) {
        quint64 word;
        std::memcpy(&word, in + group * 4, 8);
        high |= word;
        const quint32 a = sextets[word & 0x7F];
        const quint32 b = sextets[(word >> 16) & 0x7F];
        const quint32 c = sextets[(word >> 32) & 0x7F];
        const quint32 d = sextets[(word >> 48) & 0x7F];
        invalid |= a | b | c | d;
        const quint32 value = (a << 18) | (b << 12) | (c << 6) | d;
        out[0] = static_cast<unsigned char>(value >> 16);
        out[1] = static_cast<unsigned char>(value >> 8);
        out[2] = static_cast<unsigned char>(value);
        out += 3;
    }
    // Characters of 128 and above show in `high`, others outside the alphabet in `invalid`.
    return !(invalid & 0xC0) && !(high & 0xFF80FF80FF80FF80ull);
}

} // namespace

QString encode(const QByteArray &bytes)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    QString text(4 * ((size + 2) / 3), Qt::Uninitialized);
    auto *out = reinterpret_cast<char *>(text.data());
    const qsizetype groups = size / 3;
    forEachParallelPart(
        groups, parallelFrom, [in, out](qsizetype first, qsizetype last) { encodeGroups(in, out, first, last); });
    const qsizetype rest = size - groups * 3;
    if (rest > 0) {
        auto *tail = reinterpret_cast<char16_t *>(out) + groups * 4;
        const qsizetype index = groups * 3;
        const quint32 group = (quint32(in[index]) << 16) | (rest == 2 ? quint32(in[index + 1]) << 8 : 0);
        tail[0] = char16_t(alphabet[(group >> 18) & 63]);
        tail[1] = char16_t(alphabet[(group >> 12) & 63]);
        tail[2] = rest == 2 ? char16_t(alphabet[(group >> 6) & 63]) : u'=';
        tail[3] = u'=';
    }
    return text;
}

std::optional<QByteArray> decode(QStringView text)
{
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return std::nullopt;
    if (length == 0)
        return QByteArray();
    const char16_t *in = text.utf16();
    int padding = 0;
    if (in[length - 1] == u'=')
        padding = in[length - 2] == u'=' ? 2 : 1;
    QByteArray bytes(length / 4 * 3 - padding, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(bytes.data());
    const qsizetype fullGroups = (length - (padding ? 4 : 0)) / 4;
    std::atomic<bool> valid { true };
    forEachParallelPart(fullGroups, parallelFrom, [in, out, &valid](qsizetype first, qsizetype last) {
        if (!decodeGroups(in, out, first, last))
            valid = false;
    });
    if (!valid)
        return std::nullopt;
    if (padding) {
        const char16_t *g = in + fullGroups * 4;
        const auto sextet = [](char16_t c) -> quint32 { return c < 128 ? sextets[c] : 0xFF; };
        const quint32 a = sextet(g[0]);
        const quint32 b = sextet(g[1]);
        const quint32 c = padding == 1 ? sextet(g[2]) : 0;
        if ((a | b | c) & 0xC0)
            return std::nullopt;
        const quint32 value = (a << 18) | (b << 12) | (c << 6);
        out += fullGroups * 3;
        out[0] = static_cast<unsigned char>(value >> 16);
        if (padding == 1)
            out[1] = static_cast<unsigned char>(value >> 8);
    }
    return bytes;
}

} // namespace NimbraPro::Base64
