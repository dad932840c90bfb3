#include "JsonInput.h"

#include <cstring>

namespace NimbraPro::JsonInput {

// The parser keeps its buffers between texts (they grow to the largest text read); a buffer
// takes the copies of texts that lack the padding the parser reads past their end.
struct Document::Reader
{
    ondemand::parser parser;
    std::unique_ptr<char[]> buffer;
    size_t bufferSize = 0;
    bool busy = false;

    char *room(size_t size)
    {
        if (bufferSize < size) {
            buffer.reset();
            buffer.reset(new char[size]);
            bufferSize = size;
        }
        return buffer.get();
    }
};

namespace {

thread_local Document::Reader threadReader;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool readHex4(const char *&p, char16_t &unit)
{
    int value = 0;
    for (int index = 0; index < 4; ++index) {
        const int digit = hexDigit(p[index]);
        if (digit < 0)
            return false;
        value = value * 16 + digit;
    }
    p += 4;
    unit = char16_t(value);
    return true;
}

// Decodes the text starting after its opening quote. The library has checked that it closes,
// holds no control character and is valid UTF-8; the escapes are checked here.
std::optional<QString> decodeText(const char *p, LoneSurrogates surrogates)
{
    QString out;
    const char *run = p;
    for (;;) {
        const char c = *p;
        if (c == '"') {
            out += QString::fromUtf8(run, p - run);
            return out;
        }
        if (c != '\\') {
            ++p;
            continue;
        }
        out += QString::fromUtf8(run, p - run);
        ++p;
        switch (*p++) {
        case '"':
            out += QLatin1Char('"');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        case '/':
            out += QLatin1Char('/');
            break;
        case 'b':
            out += QLatin1Char('\b');
            break;
        case 'f':
            out += QLatin1Char('\f');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'u': {
            char16_t unit = 0;
            if (!readHex4(p, unit))
                return std::nullopt;
            if (surrogates == LoneSurrogates::Keep || !QChar::isSurrogate(unit)) {
                out += QChar(unit);
                break;
            }
            char16_t low = 0;
            const char *afterLow = p + 2;
            if (QChar::isHighSurrogate(unit) && p[0] == '\\' && p[1] == 'u' && readHex4(afterLow, low)
                && QChar::isLowSurrogate(low)) {
                out += QChar(unit);
                out += QChar(low);
                p = afterLow;
            } else {
                out += QChar(QChar::ReplacementCharacter);
            }
            break;
        }
        default:
            return std::nullopt;
        }
        run = p;
    }
}

// The characters of a JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isNumberToken(std::string_view text)
{
    size_t at = 0;
    const auto digits = [&] {
        const size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at > start;
    };
    if (at < text.size() && text[at] == '-')
        ++at;
    if (at < text.size() && text[at] == '0')
        ++at;
    else if (!(at < text.size() && text[at] >= '1' && text[at] <= '9') || !digits())
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    return at == text.size();
}

} // namespace

Document::Document(const QByteArray &bytes)
{
    // A reader of this thread still busy (a text read while another is) leaves this one its own.
    if (threadReader.busy) {
        m_ownReader = std::make_unique<Reader>();
        m_reader = m_ownReader.get();
    } else {
        m_reader = &threadReader;
    }
    m_reader->busy = true;

    const size_t size = size_t(bytes.size());
    const size_t spare = size_t(const_cast<QByteArray &>(bytes).data_ptr().freeSpaceAtEnd());
    Top top;
    if (spare >= simdjson::SIMDJSON_PADDING) {
        top = open(bytes.constData(), size, size + spare);
    } else {
        char *copy = m_reader->room(size + simdjson::SIMDJSON_PADDING);
        std::memcpy(copy, bytes.constData(), size);
        // Zeros after the text, as after a QByteArray's: no closing bracket past the end.
        std::memset(copy + size, 0, simdjson::SIMDJSON_PADDING);
        top = open(copy, size, size + simdjson::SIMDJSON_PADDING);
    }
    m_ok = top == Top::Container;
    if (top != Top::Scalar)
        return;

    // A scalar at the top is read as a list's only element: the library reads a top-level
    // number from a short copy, which cut long whole numbers short and refused numbers of more
    // than about a thousand characters.
    char *wrapped = m_reader->room(size + 2 + simdjson::SIMDJSON_PADDING);
    wrapped[0] = '[';
    std::memcpy(wrapped + 1, bytes.constData(), size);
    wrapped[size + 1] = ']';
    std::memset(wrapped + size + 2, 0, simdjson::SIMDJSON_PADDING);
    m_wrapped = true;
    if (m_reader->parser.iterate(simdjson::padded_string_view(wrapped, size + 2, size + 2 + simdjson::SIMDJSON_PADDING))
            .get(m_document)
        || m_document.get_array().get(m_wrapper) || m_wrapper.begin().get(m_wrapperIt) || !(m_wrapperIt != m_wrapperIt)
        || (*m_wrapperIt).get(m_root)) {
        return;
    }
    m_ok = true;
}

Document::~Document()
{
    m_reader->busy = false;
}

Document::Top Document::open(const char *data, size_t size, size_t capacity)
{
    if (m_reader->parser.iterate(simdjson::padded_string_view(data, size, capacity)).get(m_document))
        return Top::None;
    ondemand::json_type type;
    if (m_document.type().get(type))
        return Top::None;
    if (type != ondemand::json_type::object && type != ondemand::json_type::array)
        return Top::Scalar;
    // The top object or list is started as such first, for the library's checks that it closes
    // at the end of the text (a value taken from the document skips them, and an unclosed list
    // was then read past the end), and then taken again from the start as a value.
    if (type == ondemand::json_type::object) {
        ondemand::object object;
        if (m_document.get_object().get(object))
            return Top::None;
    } else {
        ondemand::array array;
        if (m_document.get_array().get(array))
            return Top::None;
    }
    m_document.rewind();
    return m_document.get_value().get(m_root) == simdjson::SUCCESS ? Top::Container : Top::None;
}

ondemand::value *Document::root()
{
    return m_ok ? &m_root : nullptr;
}

bool Document::atEnd()
{
    if (!m_ok)
        return false;
    if (m_wrapped) {
        ++m_wrapperIt;
        if (m_wrapperIt != m_wrapperIt)
            return false; // a second value, or an error
    }
    return m_document.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

std::optional<QString> escapedText(ondemand::value &value, LoneSurrogates surrogates)
{
    std::string_view utf8;
    const simdjson::error_code error = value.get_string().get(utf8);
    if (!error)
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    ondemand::raw_json_string raw;
    if (error != simdjson::STRING_ERROR || value.get_raw_json_string().get(raw))
        return std::nullopt;
    return decodeText(raw.raw(), surrogates);
}

bool isEscapedText(ondemand::value &value)
{
    std::string_view utf8;
    const simdjson::error_code error = value.get_string().get(utf8);
    if (!error)
        return true;
    ondemand::raw_json_string raw;
    return error == simdjson::STRING_ERROR && !value.get_raw_json_string().get(raw)
        && decodeText(raw.raw(), LoneSurrogates::Keep).has_value();
}

std::optional<QByteArray> textBytes(ondemand::value &value)
{
    if (const std::optional<std::string_view> plain = plainText(value))
        return QByteArray(plain->data(), qsizetype(plain->size()));
    std::string_view utf8;
    const simdjson::error_code error = value.get_string().get(utf8);
    if (!error)
        return QByteArray(utf8.data(), qsizetype(utf8.size()));
    ondemand::raw_json_string escaped;
    if (error != simdjson::STRING_ERROR || value.get_raw_json_string().get(escaped))
        return std::nullopt;
    const std::optional<QString> decoded = decodeText(escaped.raw(), LoneSurrogates::Keep);
    return decoded ? std::optional<QByteArray>(decoded->toUtf8()) : std::nullopt;
}

std::optional<QString> key(ondemand::field &field, LoneSurrogates surrogates)
{
    if (const std::optional<std::string_view> plain = plainKey(field))
        return QString::fromUtf8(plain->data(), qsizetype(plain->size()));
    // Taken first: reading the key lets go of it.
    const char *raw = field.key().raw();
    std::string_view utf8;
    const simdjson::error_code error = field.unescaped_key().get(utf8);
    if (!error)
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    if (error != simdjson::STRING_ERROR)
        return std::nullopt;
    return decodeText(raw, surrogates);
}

NumberRead fractionNumber(ondemand::value &value, Number &out)
{
    double fraction = 0;
    if (value.get_double().get(fraction) != simdjson::SUCCESS)
        return isNumberToken(token(value)) ? NumberRead::OutOfRange : NumberRead::Malformed;
    if (fraction == 0) {
        // A value too small for a double reads as 0: refused, as a zero it is not.
        for (const char c : token(value)) {
            if (c == 'e' || c == 'E')
                break;
            if (c >= '1' && c <= '9')
                return NumberRead::OutOfRange;
        }
    }
    out.fraction = fraction;
    return NumberRead::Fraction;
}

std::optional<QString> decodeEscapedText(const char *afterQuote, LoneSurrogates surrogates)
{
    return decodeText(afterQuote, surrogates);
}

bool isValidUtf8(const char *data, size_t size)
{
    return simdjson::validate_utf8(data, size);
}

void releaseThreadBuffers()
{
    if (threadReader.busy)
        return;
    threadReader.parser = ondemand::parser();
    threadReader.buffer.reset();
    threadReader.bufferSize = 0;
}

} // namespace NimbraPro::JsonInput
