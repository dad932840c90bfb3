#include "JsonSerialization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QMetaType>
#include <QStringConverter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace NimbraPro::JsonSerialization {

namespace {

// --- writing -------------------------------------------------------------------

bool writeValue(const QVariant &value, QByteArray &out, int depth);

// True when no byte of the word is '"', '\\' or below 0x20 (the bytes JSON must escape).
inline bool plainWord(quint64 word)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    const quint64 quote = word ^ (ones * '"');
    const quint64 backslash = word ^ (ones * '\\');
    // A byte is zero (matched) when (x - 1) & ~x has its high bit.
    const quint64 matches
        = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((word - ones * 0x20) & ~word);
    return (matches & highs) == 0;
}

// Appends UTF-8 bytes, escaping what JSON requires.
void appendEscaped(const char *p, qsizetype size, QByteArray &out)
{
    qsizetype start = 0;
    qsizetype index = 0;
    while (index < size) {
        if (size - index >= 8) {
            quint64 word;
            std::memcpy(&word, p + index, 8);
            if (plainWord(word)) {
                index += 8;
                continue;
            }
        }
        const unsigned char c = static_cast<unsigned char>(p[index]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++index;
            continue;
        }
        out.append(p + start, index - start);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char escaped[] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF] };
            out.append(escaped, 6);
        }
        }
        start = ++index;
    }
    out.append(p + start, size - start);
}

void writeString(const QString &text, QByteArray &out)
{
    // Encoded piece by piece through a small buffer, so a multi-megabyte text costs the output
    // and nothing more; room for an ASCII text is made up front. A piece never ends between the
    // two halves of a surrogate pair, and no state carries over from one piece to the next, so
    // a piece takes at most three bytes per UTF-16 unit (a lone surrogate becomes U+FFFD).
    constexpr qsizetype piece = 4096;
    char buffer[3 * piece];
    out.reserve(out.size() + text.size() + 2);
    out.append('"');
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QStringView view(text);
    for (qsizetype offset = 0; offset < view.size();) {
        qsizetype length = std::min(piece, view.size() - offset);
        if (length > 1 && offset + length < view.size() && view.at(offset + length - 1).isHighSurrogate()
            && view.at(offset + length).isLowSurrogate())
            --length;
        const char *end = encoder.appendToBuffer(buffer, view.mid(offset, length));
        appendEscaped(buffer, end - buffer, out);
        offset += length;
    }
    out.append('"');
}

void writeDouble(double number, QByteArray &out)
{
    // Whole numbers within the exactly representable range are written without a fraction.
    if (std::floor(number) == number && std::fabs(number) < 9007199254740992.0) {
        out.append(QByteArray::number(qint64(number)));
        return;
    }
    out.append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
}

bool writeObject(const QVariantMap &map, QByteArray &out, int depth)
{
    out.append('{');
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        writeString(it.key(), out);
        out.append(':');
        if (!writeValue(it.value(), out, depth + 1))
            return false;
    }
    out.append('}');
    return true;
}

bool writeValue(const QVariant &value, QByteArray &out, int depth)
{
    if (depth > MaxDepth)
        return false;
    switch (value.typeId()) {
    case QMetaType::UnknownType: // an empty QVariant stands for null
    case QMetaType::Nullptr:
        out.append("null");
        return true;
    case QMetaType::QString:
        writeString(value.toString(), out);
        return true;
    case QMetaType::Bool:
        out.append(value.toBool() ? "true" : "false");
        return true;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        out.append(QByteArray::number(value.toLongLong()));
        return true;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        out.append(QByteArray::number(value.toULongLong()));
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;
        writeDouble(number, out);
        return true;
    }
    case QMetaType::QStringList: {
        out.append('[');
        const QStringList list = value.toStringList();
        for (qsizetype index = 0; index < list.size(); ++index) {
            if (index > 0)
                out.append(',');
            writeString(list.at(index), out);
        }
        out.append(']');
        return true;
    }
    case QMetaType::QVariantList: {
        out.append('[');
        const QVariantList list = value.toList();
        for (qsizetype index = 0; index < list.size(); ++index) {
            if (index > 0)
                out.append(',');
            if (!writeValue(list.at(index), out, depth + 1))
                return false;
        }
        out.append(']');
        return true;
    }
    case QMetaType::QVariantMap:
        return writeObject(value.toMap(), out, depth);
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return writeObject(map, out, depth);
    }
    case QMetaType::QJsonObject:
        out.append(QJsonDocument(value.toJsonObject()).toJson(QJsonDocument::Compact));
        return true;
    case QMetaType::QJsonArray:
        out.append(QJsonDocument(value.toJsonArray()).toJson(QJsonDocument::Compact));
        return true;
    case QMetaType::QJsonDocument: {
        const QJsonDocument document = value.toJsonDocument();
        if (document.isNull())
            return false;
        out.append(document.toJson(QJsonDocument::Compact));
        return true;
    }
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        if (json.isUndefined())
            return false;
        return writeValue(json.isNull() ? QVariant::fromValue(nullptr) : json.toVariant(), out, depth);
    }
    default:
        return false;
    }
}

// --- reading -------------------------------------------------------------------

class Reader
{
public:
    explicit Reader(const QByteArray &data, QLatin1StringView bytesKey = {})
        : m_p(data.constData())
        , m_end(data.constData() + data.size())
        , m_bytesKey(bytesKey)
    { }

    std::optional<QVariant> document()
    {
        skipSpace();
        std::optional<QVariant> value = readValue(0);
        skipSpace();
        if (!value || m_p != m_end)
            return std::nullopt;
        return value;
    }

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool literal(const char *text, qsizetype length)
    {
        if (m_end - m_p < length || std::memcmp(m_p, text, size_t(length)) != 0)
            return false;
        m_p += length;
        return true;
    }

    std::optional<QVariant> readValue(int depth)
    {
        if (m_p >= m_end || depth > MaxDepth)
            return std::nullopt;
        switch (*m_p) {
        case '{':
            return readObject(depth);
        case '[':
            return readArray(depth);
        case '"': {
            std::optional<QString> text = readString();
            if (!text)
                return std::nullopt;
            return QVariant(std::move(*text));
        }
        case 't':
            if (literal("true", 4))
                return QVariant(true);
            return std::nullopt;
        case 'f':
            if (literal("false", 5))
                return QVariant(false);
            return std::nullopt;
        case 'n':
            if (literal("null", 4))
                return QVariant::fromValue(nullptr);
            return std::nullopt;
        default:
            return readNumber();
        }
    }

    std::optional<QVariant> readObject(int depth)
    {
        ++m_p; // '{'
        QVariantMap map;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return QVariant(map);
        }
        while (true) {
            skipSpace();
            if (m_p >= m_end || *m_p != '"')
                return std::nullopt;
            std::optional<QString> key = readString();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (m_p >= m_end || *m_p != ':')
                return std::nullopt;
            ++m_p;
            skipSpace();
            std::optional<QVariant> value
                = depth == 0 && !m_bytesKey.isEmpty() && *key == m_bytesKey && m_p < m_end && *m_p == '"'
                ? readStringBytes()
                : readValue(depth + 1);
            if (!value)
                return std::nullopt;
            map.insert(*key, std::move(*value)); // a repeated key keeps its last value
            skipSpace();
            if (m_p >= m_end)
                return std::nullopt;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != '}')
                return std::nullopt;
            ++m_p;
            return QVariant(map);
        }
    }

    std::optional<QVariant> readArray(int depth)
    {
        ++m_p; // '['
        QVariantList list;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return QVariant(list);
        }
        while (true) {
            skipSpace();
            std::optional<QVariant> value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            list.append(std::move(*value));
            skipSpace();
            if (m_p >= m_end)
                return std::nullopt;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != ']')
                return std::nullopt;
            ++m_p;
            return QVariant(list);
        }
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    std::optional<char16_t> readHex4()
    {
        if (m_end - m_p < 4)
            return std::nullopt;
        int value = 0;
        for (int index = 0; index < 4; ++index) {
            const int digit = hexValue(m_p[index]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        m_p += 4;
        return char16_t(value);
    }

    std::optional<QString> readString()
    {
        ++m_p; // '"'
        const char *start = m_p;
        // Plain run: no escape, no control character.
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
            return std::nullopt;
        if (*m_p == '"') {
            QString text = QString::fromUtf8(start, m_p - start);
            ++m_p;
            return text;
        }
        // With escapes: decode piece by piece.
        QString text = QString::fromUtf8(start, m_p - start);
        while (m_p < m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return text;
            }
            if (c < 0x20)
                return std::nullopt;
            if (c != '\\') {
                const char *run = m_p;
                while (m_p < m_end && *m_p != '"' && *m_p != '\\' && static_cast<unsigned char>(*m_p) >= 0x20)
                    ++m_p;
                text += QString::fromUtf8(run, m_p - run);
                continue;
            }
            if (++m_p >= m_end)
                return std::nullopt;
            switch (*m_p++) {
            case '"':
                text += QLatin1Char('"');
                break;
            case '\\':
                text += QLatin1Char('\\');
                break;
            case '/':
                text += QLatin1Char('/');
                break;
            case 'b':
                text += QLatin1Char('\b');
                break;
            case 'f':
                text += QLatin1Char('\f');
                break;
            case 'n':
                text += QLatin1Char('\n');
                break;
            case 'r':
                text += QLatin1Char('\r');
                break;
            case 't':
                text += QLatin1Char('\t');
                break;
            case 'u': {
                const std::optional<char16_t> unit = readHex4();
                if (!unit)
                    return std::nullopt;
                text += QChar(*unit);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // A text as its UTF-8 bytes. Escapes other than \u are undone byte by byte; a text with
    // \u escapes goes through QString.
    std::optional<QVariant> readStringBytes()
    {
        const char *const opening = m_p;
        ++m_p; // '"'
        QByteArray bytes;
        const char *run = m_p;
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
            if (c < 0x20)
                return std::nullopt;
            if (c == '"') {
                if (bytes.isEmpty())
                    bytes = QByteArray(run, m_p - run);
                else
                    bytes.append(run, m_p - run);
                ++m_p;
                return QVariant(std::move(bytes));
            }
            if (c != '\\') {
                ++m_p;
                continue;
            }
            bytes.append(run, m_p - run);
            if (m_end - m_p < 2)
                return std::nullopt;
            const char escaped = m_p[1];
            static constexpr char from[] = "\"\\/bfnrt";
            static constexpr char to[] = "\"\\/\b\f\n\r\t";
            const char *found = std::strchr(from, escaped);
            if (!found || escaped == 0) {
                if (escaped != 'u')
                    return std::nullopt;
                m_p = opening;
                std::optional<QString> text = readString();
                if (!text)
                    return std::nullopt;
                return QVariant(text->toUtf8());
            }
            bytes.append(to[found - from]);
            m_p += 2;
            run = m_p;
        }
        return std::nullopt;
    }

    std::optional<QVariant> readNumber()
    {
        const char *start = m_p;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p >= m_end)
            return std::nullopt;
        if (*m_p == '0') {
            ++m_p;
        } else if (*m_p >= '1' && *m_p <= '9') {
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        } else {
            return std::nullopt;
        }
        bool integral = true;
        if (m_p < m_end && *m_p == '.') {
            integral = false;
            ++m_p;
            const char *digits = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            if (m_p == digits)
                return std::nullopt;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            const char *digits = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            if (m_p == digits)
                return std::nullopt;
        }
        const QByteArray token = QByteArray::fromRawData(start, m_p - start);
        if (integral) {
            bool ok = false;
            const qlonglong whole = token.toLongLong(&ok);
            if (ok)
                return QVariant(whole);
        }
        bool ok = false;
        const double number = token.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return std::nullopt;
        return QVariant(number);
    }

    const char *m_p;
    const char *m_end;
    QLatin1StringView m_bytesKey;
};

} // namespace

bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int index = 2; index < length; ++index) {
            if (p[index] < 0x80 || p[index] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

bool isValidJSONValue(const QVariant &value)
{
    QByteArray scratch;
    return writeValue(value, scratch, 0);
}

bool isValidJSONObject(const QVariantMap &dictionary)
{
    return data(dictionary).has_value();
}

namespace {

std::optional<QJsonObject> toJsonObject(const QVariantMap &map, int depth);

// The value as the JSON writer would write it and a JSON reader read it back, built directly:
// whole numbers within the exactly representable range become integers.
std::optional<QJsonValue> toJsonValue(const QVariant &value, int depth)
{
    if (depth > MaxDepth)
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QJsonValue(QJsonValue::Null);
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QJsonValue(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort: {
        const qulonglong number = value.toULongLong();
        if (number <= qulonglong(std::numeric_limits<qint64>::max()))
            return QJsonValue(qint64(number));
        return QJsonValue(double(number));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return std::nullopt;
        if (std::floor(number) == number && std::fabs(number) < 9007199254740992.0)
            return QJsonValue(qint64(number));
        return QJsonValue(number);
    }
    case QMetaType::QStringList:
        return QJsonValue(QJsonArray::fromStringList(value.toStringList()));
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &element : value.toList()) {
            std::optional<QJsonValue> converted = toJsonValue(element, depth + 1);
            if (!converted)
                return std::nullopt;
            array.append(*converted);
        }
        return QJsonValue(array);
    }
    case QMetaType::QVariantMap: {
        std::optional<QJsonObject> object = toJsonObject(value.toMap(), depth);
        return object ? std::optional<QJsonValue>(QJsonValue(*object)) : std::nullopt;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        std::optional<QJsonObject> object = toJsonObject(map, depth);
        return object ? std::optional<QJsonValue>(QJsonValue(*object)) : std::nullopt;
    }
    case QMetaType::QJsonObject:
        return QJsonValue(value.toJsonObject());
    case QMetaType::QJsonArray:
        return QJsonValue(value.toJsonArray());
    case QMetaType::QJsonDocument: {
        const QJsonDocument document = value.toJsonDocument();
        if (document.isNull())
            return std::nullopt;
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        if (json.isUndefined())
            return std::nullopt;
        return json;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QJsonObject> toJsonObject(const QVariantMap &map, int depth)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        std::optional<QJsonValue> converted = toJsonValue(it.value(), depth + 1);
        if (!converted)
            return std::nullopt;
        object.insert(it.key(), *converted);
    }
    return object;
}

} // namespace

void appendString(const QString &text, QByteArray &out)
{
    writeString(text, out);
}

std::optional<QJsonObject> jsonObject(const QVariantMap &dictionary)
{
    return toJsonObject(dictionary, 0);
}

std::optional<QByteArray> data(const QVariantMap &dictionary)
{
    QByteArray out;
    if (!writeObject(dictionary, out, 0))
        return std::nullopt;
    return out;
}

std::optional<QVariant> parse(const QByteArray &data)
{
    if (!isValidUtf8(data))
        return std::nullopt;
    return Reader(data).document();
}

std::optional<QVariant> parse(const QByteArray &data, QLatin1StringView bytesKey)
{
    if (!isValidUtf8(data))
        return std::nullopt;
    return Reader(data, bytesKey).document();
}

std::optional<QVariantMap> parseObject(const QByteArray &data)
{
    if (!isValidUtf8(data))
        return std::nullopt;
    return parseObjectFromValidUtf8(data);
}

std::optional<QVariantMap> parseObjectFromValidUtf8(const QByteArray &data)
{
    std::optional<QVariant> value = Reader(data).document();
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

} // namespace NimbraPro::JsonSerialization
