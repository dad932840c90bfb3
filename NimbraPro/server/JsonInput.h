#pragma once

#include <QByteArray>
#include <QString>

// As the library was built (its pkg-config flags say so).
#ifndef SIMDJSON_THREADS_ENABLED
#define SIMDJSON_THREADS_ENABLED 1
#endif
#include <simdjson.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

// What the kit's two JSON readers share: a document read with the calling thread's parser, and
// the texts and numbers of its values taken the way both readers want them. Included only by
// the readers' own files, so the library's large header stays out of the rest of the kit.
namespace NimbraPro::JsonInput {

namespace ondemand = simdjson::ondemand;

// One JSON text, read lazily value by value. The bytes must stay alive and unchanged while it
// is read. Invalid UTF-8, an unclosed text and control characters in a text fail it at once;
// other faults show while its values are read.
class Document
{
public:
    explicit Document(const QByteArray &bytes);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // The top value; null when the bytes hold no value at all.
    ondemand::value *root();
    // Whether nothing but white space follows the top value, once that has been read whole.
    bool atEnd();
    // False once the library gave up on the text (an iteration it ended on a fault).
    bool alive() { return m_ok && m_document.is_alive(); }

    struct Reader;

private:
    enum class Top { None, Container, Scalar };
    Top open(const char *data, size_t size, size_t capacity);

    Reader *m_reader = nullptr;
    std::unique_ptr<Reader> m_ownReader;
    ondemand::document m_document;
    ondemand::value m_root;
    // A scalar at the top is read as the only element of a list around it.
    ondemand::array m_wrapper;
    ondemand::array_iterator m_wrapperIt;
    bool m_wrapped = false;
    bool m_ok = false;
};

// The value's token as it stands in the text, without the white space after it.
inline std::string_view token(ondemand::value &value)
{
    std::string_view raw = value.raw_json_token();
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' || raw.back() == '\t'))
        raw.remove_suffix(1);
    return raw;
}

// A text the library refuses only for a lone surrogate written as an escape (such as "\ud83d")
// is decoded here with it kept as it is, or replaced by U+FFFD.
enum class LoneSurrogates { Keep, Replace };

// The value's text as it stands in the bytes, when it is a text without escapes. (Inline, as
// the few helpers below: they run for every value.)
inline std::optional<std::string_view> plainText(ondemand::value &value)
{
    // The token runs from the opening quote to the closing one; the library has checked that
    // it closes and holds no control character or invalid UTF-8.
    const std::string_view whole = token(value);
    if (whole.size() < 2 || whole.front() != '"' || whole.back() != '"'
        || std::memchr(whole.data() + 1, '\\', whole.size() - 2)) {
        return std::nullopt;
    }
    return whole.substr(1, whole.size() - 2);
}
// The value's text; none when it is no text or a malformed one.
std::optional<QString> escapedText(ondemand::value &value, LoneSurrogates surrogates);
inline std::optional<QString> text(ondemand::value &value, LoneSurrogates surrogates)
{
    // A text without escapes is taken straight from the bytes, without the library's copy.
    if (const std::optional<std::string_view> plain = plainText(value))
        return QString::fromUtf8(plain->data(), qsizetype(plain->size()));
    return escapedText(value, surrogates);
}
// Whether the value is a well-formed text.
bool isEscapedText(ondemand::value &value);
inline bool isText(ondemand::value &value)
{
    return plainText(value) || isEscapedText(value);
}
// The value's text as UTF-8 bytes, taken as they stand when the text holds no escape.
std::optional<QByteArray> textBytes(ondemand::value &value);
// The member's key as it stands in the text, when it holds no escape.
inline std::optional<std::string_view> plainKey(ondemand::field &field)
{
    // The library has checked that the text closes: with no escape before it, the first quote
    // is the closing one.
    const char *start = field.key().raw();
    const char *end = start;
    while (*end != '"' && *end != '\\')
        ++end;
    if (*end != '"')
        return std::nullopt;
    return std::string_view(start, size_t(end - start));
}
// The member's key; none when malformed. Call it once: reading the key lets go of it.
std::optional<QString> key(ondemand::field &field, LoneSurrogates surrogates);
// A text decoded from the character after its opening quote (a key's raw()), escapes and all.
std::optional<QString> decodeEscapedText(const char *afterQuote, LoneSurrogates surrogates);

enum class NumberRead {
    Whole, // within qint64: `whole`
    Fraction, // any other finite value: `fraction`
    OutOfRange, // well-formed, but past the range of double, or so small it would read as 0
    Malformed,
};
struct Number
{
    qint64 whole = 0;
    double fraction = 0;
};
NumberRead fractionNumber(ondemand::value &value, Number &out);
inline NumberRead number(ondemand::value &value, Number &out)
{
    // Most numbers are whole: tried as such first, then as a double (a fraction, or a whole
    // number past 64 bits).
    int64_t whole = 0;
    if (value.get_int64().get(whole) == simdjson::SUCCESS) {
        out.whole = whole;
        return NumberRead::Whole;
    }
    return fractionNumber(value, out);
}

// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(const char *data, size_t size);

// Lets go of the calling thread's parser and buffers (they grow with the largest text read).
void releaseThreadBuffers();

} // namespace NimbraPro::JsonInput
