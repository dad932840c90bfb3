#include "JsonRecordReader.h"

#include <cmath>
#include <cstring>

namespace NimbraPro {

namespace {

// True when no byte of the word is '"', '\\' or below 0x20.
inline bool plainWord(quint64 word)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    const quint64 quote = word ^ (ones * '"');
    const quint64 backslash = word ^ (ones * '\\');
    const quint64 matches
        = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((word - ones * 0x20) & ~word);
    return (matches & highs) == 0;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUtf8(QByteArray &out, char32_t code)
{
    if (code < 0x80) {
        out.append(char(code));
    } else if (code < 0x800) {
        out.append(char(0xC0 | (code >> 6)));
        out.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(char(0xE0 | (code >> 12)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    } else {
        out.append(char(0xF0 | (code >> 18)));
        out.append(char(0x80 | ((code >> 12) & 0x3F)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    }
}

} // namespace

JsonRecordReader::JsonRecordReader(const QByteArray &bytes)
    : m_p(bytes.constData())
    , m_end(bytes.constData() + bytes.size())
{
    m_path.reserve(16);
}

void JsonRecordReader::skipSpace()
{
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
        ++m_p;
}

bool JsonRecordReader::atEnd()
{
    skipSpace();
    return m_p == m_end;
}

JsonRecordReader::Token JsonRecordReader::peek()
{
    skipSpace();
    if (m_p >= m_end)
        return Token::Invalid;
    switch (*m_p) {
    case '{':
        return Token::Object;
    case '[':
        return Token::Array;
    case '"':
        return Token::String;
    case 't':
        return literalAhead("true", 4) ? Token::True : Token::Invalid;
    case 'f':
        return literalAhead("false", 5) ? Token::False : Token::Invalid;
    case 'n':
        return literalAhead("null", 4) ? Token::Null : Token::Invalid;
    case '-':
        return Token::Number;
    default:
        return (*m_p >= '0' && *m_p <= '9') ? Token::Number : Token::Invalid;
    }
}

bool JsonRecordReader::syntaxError()
{
    m_syntaxError = true;
    return fail(QStringLiteral("The reply is not valid JSON"));
}

bool JsonRecordReader::fail(const QString &description)
{
    if (m_error.isEmpty()) {
        const QString path = codingPath();
        m_error = path.isEmpty() ? description : description + QStringLiteral(" (at ") + path + QLatin1Char(')');
    }
    return false;
}

bool JsonRecordReader::typeMismatch(const char *expected)
{
    if (peek() == Token::Invalid)
        return syntaxError();
    return fail(QStringLiteral("Expected %1").arg(QLatin1String(expected)));
}

bool JsonRecordReader::replaceMismatch(qsizetype pathDepth, const QString &description)
{
    if (m_syntaxError)
        return false;
    m_path.resize(size_t(pathDepth));
    m_error.clear();
    return fail(description);
}

QString JsonRecordReader::codingPath() const
{
    QString path;
    for (const PathStep &step : m_path) {
        if (step.index >= 0) {
            path += QLatin1Char('[') + QString::number(step.index) + QLatin1Char(']');
        } else {
            if (!path.isEmpty())
                path += QLatin1Char('.');
            path += QString::fromUtf8(step.key);
        }
    }
    return path;
}

void JsonRecordReader::pushKey(QByteArrayView key)
{
    if (m_keyInScratch) {
        PathStep step;
        step.owned = key.toByteArray();
        step.key = step.owned;
        m_path.push_back(std::move(step));
        m_path.back().key = m_path.back().owned;
    } else {
        m_path.push_back(PathStep { key, {}, -1 });
    }
}

bool JsonRecordReader::enterNesting()
{
    if (++m_depth > MaxDepth)
        return fail(QStringLiteral("The reply is nested too deeply"));
    return true;
}

bool JsonRecordReader::memberSeparator(char close)
{
    skipSpace();
    if (m_p >= m_end)
        return syntaxError();
    if (*m_p == ',') {
        ++m_p;
        m_closed = false;
        return true;
    }
    if (*m_p != close)
        return syntaxError();
    ++m_p;
    m_closed = true;
    return true;
}

bool JsonRecordReader::readKey(QByteArrayView &key)
{
    skipSpace();
    if (m_p >= m_end || *m_p != '"')
        return syntaxError();
    const char *start = m_p + 1;
    const char *p = start;
    while (p < m_end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
        ++p;
    if (p < m_end && *p == '"') {
        key = QByteArrayView(start, p - start);
        m_keyInScratch = false;
        m_p = p + 1;
    } else {
        if (!readStringBytes(nullptr, &m_keyScratch))
            return false;
        key = m_keyScratch;
        m_keyInScratch = true;
    }
    skipSpace();
    if (m_p >= m_end || *m_p != ':')
        return syntaxError();
    ++m_p;
    skipSpace();
    return true;
}

// Reads the string at m_p (opening quote included) into `text` (as UTF-16) or `utf8`.
bool JsonRecordReader::readStringBytes(QString *text, QByteArray *utf8)
{
    ++m_p; // '"'
    const char *start = m_p;
    while (m_p < m_end) {
        if (m_end - m_p >= 8) {
            quint64 word;
            std::memcpy(&word, m_p, 8);
            if (plainWord(word)) {
                m_p += 8;
                continue;
            }
        }
        const unsigned char c = static_cast<unsigned char>(*m_p);
        if (c == '"' || c == '\\' || c < 0x20)
            break;
        ++m_p;
    }
    if (m_p >= m_end || static_cast<unsigned char>(*m_p) < 0x20)
        return syntaxError();
    if (*m_p == '"') {
        if (text)
            *text = QString::fromUtf8(start, m_p - start);
        if (utf8)
            *utf8 = QByteArray(start, m_p - start);
        ++m_p;
        return true;
    }
    // With escapes: gathered as UTF-8, then converted once.
    QByteArray bytes(start, m_p - start);
    while (m_p < m_end) {
        const unsigned char c = static_cast<unsigned char>(*m_p);
        if (c == '"') {
            ++m_p;
            if (text)
                *text = QString::fromUtf8(bytes);
            if (utf8)
                *utf8 = std::move(bytes);
            return true;
        }
        if (c < 0x20)
            return syntaxError();
        if (c != '\\') {
            bytes.append(char(c));
            ++m_p;
            continue;
        }
        if (++m_p >= m_end)
            return syntaxError();
        switch (*m_p++) {
        case '"':
            bytes.append('"');
            break;
        case '\\':
            bytes.append('\\');
            break;
        case '/':
            bytes.append('/');
            break;
        case 'b':
            bytes.append('\b');
            break;
        case 'f':
            bytes.append('\f');
            break;
        case 'n':
            bytes.append('\n');
            break;
        case 'r':
            bytes.append('\r');
            break;
        case 't':
            bytes.append('\t');
            break;
        case 'u': {
            auto hex4 = [this](char32_t &unit) {
                if (m_end - m_p < 4)
                    return false;
                unit = 0;
                for (int index = 0; index < 4; ++index) {
                    const int digit = hexValue(m_p[index]);
                    if (digit < 0)
                        return false;
                    unit = unit * 16 + char32_t(digit);
                }
                m_p += 4;
                return true;
            };
            char32_t unit = 0;
            if (!hex4(unit))
                return syntaxError();
            // A surrogate pair makes one character; a lone surrogate becomes U+FFFD.
            if (unit >= 0xD800 && unit <= 0xDBFF && m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
                const char *back = m_p;
                m_p += 2;
                char32_t low = 0;
                if (hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    m_p = back;
                    unit = 0xFFFD;
                }
            } else if (unit >= 0xD800 && unit <= 0xDFFF) {
                unit = 0xFFFD;
            }
            appendUtf8(bytes, unit);
            break;
        }
        default:
            return syntaxError();
        }
    }
    return syntaxError();
}

bool JsonRecordReader::scanNumber(bool &integral, QByteArrayView &token)
{
    const char *start = m_p;
    const char *p = m_p;
    if (p < m_end && *p == '-')
        ++p;
    if (p >= m_end)
        return syntaxError();
    if (*p == '0') {
        ++p;
    } else if (*p >= '1' && *p <= '9') {
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
    } else {
        return syntaxError();
    }
    integral = true;
    if (p < m_end && *p == '.') {
        integral = false;
        const char *digits = ++p;
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
        if (p == digits)
            return syntaxError();
    }
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        integral = false;
        ++p;
        if (p < m_end && (*p == '+' || *p == '-'))
            ++p;
        const char *digits = p;
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
        if (p == digits)
            return syntaxError();
    }
    token = QByteArrayView(start, p - start);
    m_p = p;
    return true;
}

bool JsonRecordReader::literalAhead(const char *literal, qsizetype length) const
{
    return m_end - m_p >= length && std::memcmp(m_p, literal, size_t(length)) == 0;
}

bool JsonRecordReader::takeNull()
{
    if (peek() != Token::Null)
        return false;
    m_p += 4;
    return true;
}

bool JsonRecordReader::readString(std::optional<QString> &out)
{
    if (takeNull()) {
        out.reset();
        return true;
    }
    QString text;
    if (!readRequiredString(text))
        return false;
    out = std::move(text);
    return true;
}

bool JsonRecordReader::readRequiredString(QString &out)
{
    if (peek() != Token::String)
        return typeMismatch("a text");
    return readStringBytes(&out, nullptr);
}

bool JsonRecordReader::readBool(std::optional<bool> &out)
{
    if (takeNull()) {
        out.reset();
        return true;
    }
    const Token token = peek();
    if (token == Token::True) {
        m_p += 4;
        out = true;
        return true;
    }
    if (token == Token::False) {
        m_p += 5;
        out = false;
        return true;
    }
    return typeMismatch("a Boolean");
}

bool JsonRecordReader::readInteger(std::optional<qint64> &out)
{
    if (takeNull()) {
        out.reset();
        return true;
    }
    if (peek() != Token::Number)
        return typeMismatch("a whole number");
    bool integral = false;
    QByteArrayView token;
    if (!scanNumber(integral, token))
        return false;
    bool ok = false;
    if (integral) {
        const qint64 whole = token.toLongLong(&ok);
        if (ok) {
            out = whole;
            return true;
        }
    }
    const double number = token.toDouble(&ok);
    // Whole values only, within [-2^63, 2^63).
    if (!ok || !std::isfinite(number) || std::floor(number) != number || number < -9223372036854775808.0
        || number >= 9223372036854775808.0) {
        return fail(QStringLiteral("Expected a whole number within 64 bits"));
    }
    out = qint64(number);
    return true;
}

bool JsonRecordReader::skipValue()
{
    switch (peek()) {
    case Token::Object:
        return readObject([this](QByteArrayView) { return skipValue(); });
    case Token::Array:
        return readArray([this](qsizetype) { return skipValue(); });
    case Token::String:
        return readStringBytes(nullptr, nullptr);
    case Token::Number: {
        bool integral = false;
        QByteArrayView token;
        return scanNumber(integral, token);
    }
    case Token::True:
    case Token::False: {
        std::optional<bool> ignored;
        return readBool(ignored);
    }
    case Token::Null:
        return takeNull();
    case Token::Invalid:
        break;
    }
    return syntaxError();
}

} // namespace NimbraPro
