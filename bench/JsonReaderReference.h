/*
 * Turns JSON bytes into values in two ways that share no state. parse() checks the whole input as
 * UTF-8 first, then has Reader build one QVariant tree by recursive descent, with an empty
 * optional for anything malformed. RecordReader builds no tree: the caller asks for the kind of
 * value it expects and passes callbacks for members and elements, which must each consume exactly
 * one value. It tracks the path to the current value so that the first failure can say where it
 * happened. Both keep raw pointers into the caller's bytes, which must outlive the reading, and
 * both scan strings eight bytes at a time.
 */
#pragma once

// The kit's JSON readers as they were before they moved onto simdjson, kept here alone as the
// reference the benchmarks measure the library against: the generic reader (into QVariant, one
// top-level text kept as bytes) and the strict record reader.
#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace NimbraPro::Reference {

// The deepest level readValue accepts, with the top value at level 0. A list at level 512 can
// therefore only be empty, since its first element would be at level 513.
constexpr int MaxDepth = 512;

// Tests eight string bytes at once: true when none of them is a quote, a backslash or a control
// character, so the string scanners may step over the whole word. Byte order does not matter, as
// only the presence of a match counts, not its place.
inline bool plainWord(quint64 word)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    // XOR turns a byte equal to the quote into zero, which the zero test below then finds. For
    // 0x22 that gives 0, and (0 - 1) & ~0 is 0xFF with its high bit set; for 'a' (0x61) it gives
    // 0x43, and 0x42 & 0xBC is 0.
    const quint64 quote = word ^ (ones * '"');
    const quint64 backslash = word ^ (ones * '\\');
    // A byte is zero (matched) when (x - 1) & ~x has its high bit.
    const quint64 matches
        = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((word - ones * 0x20) & ~word);
    // A borrow out of a matching byte can mark the byte above it too, but it needs a real match to
    // start from, so the answer for the whole word is exact. Bytes from 0x80 up are not marked,
    // because the ~ terms clear their high bit; multi-byte UTF-8 counts as plain.
    return (matches & highs) == 0;
}

// Recursive-descent reader behind parse(). Each read method starts with m_p on the first byte of
// its value and leaves it just past the last one on success. After a failure m_p may be anywhere,
// so the failure is passed straight up and the reader is not used again.
class Reader
{
public:
    // Copies nothing: `data` and the characters behind `bytesKey` must stay alive until document()
    // returns. `data` is taken as valid UTF-8, which parse() checks beforehand.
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
        // Both conditions are needed: a good value followed by anything but white space, as in "1
        // 2", is refused as a whole. Empty input has already failed in readValue.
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

    // Compares the length first, so memcmp stays inside the input. It does not look at what
    // follows: "trueX" passes here and is refused by the caller, which finds X where a separator
    // or the end must be.
    bool literal(const char *text, qsizetype length)
    {
        if (m_end - m_p < length || std::memcmp(m_p, text, size_t(length)) != 0)
            return false;
        m_p += length;
        return true;
    }

    std::optional<QVariant> readValue(int depth)
    {
        // The single place where nesting is bounded, which keeps hostile or broken input from
        // using up the stack through readObject and readArray.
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
            // JSON null becomes a QVariant holding nullptr, so it stays distinct from the empty
            // optional that means failure.
            if (literal("null", 4))
                return QVariant::fromValue(nullptr);
            return std::nullopt;
        default:
            // Any other first byte goes to readNumber, which refuses what is neither a digit nor a
            // minus sign. That also catches a ']' after a trailing comma in a list.
            return readNumber();
        }
    }

    std::optional<QVariant> readObject(int depth)
    {
        ++m_p; // '{'
        QVariantMap map;
        skipSpace();
        // The empty object is settled before the loop, because the loop demands a key each time
        // round. This is also why {"a":1,} fails: after the comma a '}' is not accepted.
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
            // Only a member of the top object can be kept as bytes, and only when its value is a
            // text. The same key deeper down, or with a number or null as its value, goes through
            // readValue as usual.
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

    // Works as readObject does, without keys: the empty list is handled up front, and after each
    // comma another value must follow.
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

    // The value of one hexadecimal digit in either case, or -1, which callers must test before
    // using the result.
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

    // Expects m_p on the opening quote and does not check it. A text without escapes is converted
    // in one go; at the first backslash the second loop takes over with what has been read so far.
    std::optional<QString> readString()
    {
        ++m_p; // '"'
        const char *start = m_p;
        // Plain run: no escape, no control character.
        while (m_p < m_end) {
            // The word test needs eight readable bytes; near the end of the input the byte loop
            // does the work alone. memcpy makes the load valid at any alignment. A word that is
            // not plain is walked byte by byte up to the byte that stopped it.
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
        // The plain run ended at the end of the input, a control character, a quote or a
        // backslash. The first two are errors, since JSON does not allow raw control characters in
        // a text.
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
                // A run ends only at an ASCII byte, and those do not occur inside a multi-byte
                // UTF-8 sequence, so each piece converted here holds whole characters.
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
        // Start of the stretch not yet copied into `bytes`. It is copied at each escape and at the
        // closing quote, so plain stretches are moved in blocks rather than byte by byte.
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
                // `bytes` is empty only if no escape came before, as each escape adds at least one
                // byte. The whole text is then a single copy of the input.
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
            // The backslash and the letter after it must both be there before m_p[1] is read.
            if (m_end - m_p < 2)
                return std::nullopt;
            const char escaped = m_p[1];
            // The two tables run in parallel: the position of the letter in `from` is that of its
            // byte in `to`. For \n, strchr finds 'n' at index 5, and to[5] is the line feed.
            static constexpr char from[] = "\"\\/bfnrt";
            static constexpr char to[] = "\"\\/\b\f\n\r\t";
            const char *found = std::strchr(from, escaped);
            // strchr also finds the terminating zero of the table, so a zero byte after the
            // backslash has to be ruled out by itself.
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

    // Follows the JSON grammar by hand and leaves only the conversion to Qt. The result is a
    // qlonglong for a token without fraction or exponent that fits, otherwise a double: 1 is
    // whole, 1.0 and 1e2 are doubles.
    std::optional<QVariant> readNumber()
    {
        const char *start = m_p;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p >= m_end)
            return std::nullopt;
        // A leading zero stands alone. In "01" the number ends after the 0, and the caller then
        // fails on the 1.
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
            // At least one digit must follow the point, so "1." is refused; the exponent below has
            // the same rule.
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
        // Wraps the input bytes without copying them; the token is used only for the two
        // conversions below.
        const QByteArray token = QByteArray::fromRawData(start, m_p - start);
        if (integral) {
            bool ok = false;
            const qlonglong whole = token.toLongLong(&ok);
            // A whole number beyond 64 bits is not an error here: 9223372036854775808 fails
            // toLongLong and is read as a double below, with the precision a double has.
            if (ok)
                return QVariant(whole);
        }
        bool ok = false;
        const double number = token.toDouble(&ok);
        // A number too large for a double, such as 1e999, fails the document instead of becoming
        // infinity.
        if (!ok || !std::isfinite(number))
            return std::nullopt;
        return QVariant(number);
    }

    // The next byte to read. It stays at or below m_end, and each method compares the two before
    // it dereferences.
    const char *m_p;
    const char *m_end;
    // Key of the top-level text to keep as UTF-8 bytes. While it is empty, readObject sends each
    // member through readValue.
    QLatin1StringView m_bytesKey;
};

// Checks the bytes strictly: no overlong forms, no encoded surrogates, nothing above U+10FFFF, no
// sequence cut off at the end. Empty input is valid.
inline bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        // Skips ASCII eight bytes at a time. A word with a high bit set anywhere leaves the loop,
        // and the code below then advances by one character before words are tried again.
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
        // Bounds for the second byte, which some lead bytes narrow. Later bytes always have the
        // full range 0x80 to 0xBF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After E0 a second byte below A0 would be an overlong form; after ED one above 9F
            // would encode a surrogate (U+D800 to U+DFFF).
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // After F0 a second byte below 90 would be overlong; after F4 one above 8F would lie
            // past U+10FFFF.
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            // Lead bytes that cannot start a character: a lone continuation byte (80 to BF), C0
            // and C1, which only make overlong forms, and F5 and up.
            return false;
        }
        // The length test comes first, so p[1] and the bytes after it are read only when the
        // sequence fits in the input.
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

// Validation has to come before the reading: Reader converts with QString::fromUtf8, which
// replaces bad sequences rather than reporting them. The returned value owns its texts and bytes
// and does not depend on `data`.
inline std::optional<QVariant> parse(const QByteArray &data, QLatin1StringView bytesKey = {})
{
    if (!isValidUtf8(data))
        return std::nullopt;
    return Reader(data, bytesKey).document();
}

// Pull reader driven by its caller, meant for one pass over one reply. Methods return false on
// failure and callbacks must hand that false back up; a failed read leaves the path and depth as
// they were at the failure. Read the top record, check atEnd(), and take error() if either fails.
class RecordReader
{
public:
    // What peek() sees ahead. Invalid covers the end of the input as well as a byte that starts no
    // JSON value.
    enum class Token { Object, Array, String, Number, True, False, Null, Invalid };

    // `bytes` must be valid UTF-8 and stay alive while the reader is used.
    explicit RecordReader(const QByteArray &bytes);

    // Whether only white space is left; call it once the top record has been read.
    bool atEnd();

    // The kind of the next value, without consuming it.
    Token peek();

    // Reads an object: for each member, `member(key)` must read or skip the value. A repeated
    // key is read again, so its last value wins.
    template<typename Member> bool readObject(Member &&member)
    {
        if (peek() != Token::Object)
            return typeMismatch("an object");
        if (!enterNesting())
            return false;
        // peek() has already skipped white space, so m_p is on the brace itself.
        ++m_p; // '{'
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            leaveNesting();
            return true;
        }
        for (;;) {
            QByteArrayView key;
            if (!readKey(key))
                return false;
            // The path step is pushed before the member is read so that a failure inside it names
            // this key, and popped only on success.
            pushKey(key);
            // `key` may be a view into m_keyScratch, which a nested object with an escaped key
            // overwrites. A callback should compare the key before it reads the value and copy it
            // if it needs it afterwards.
            if (!member(key))
                return false;
            m_path.pop_back();
            if (!memberSeparator('}'))
                return false;
            // m_closed was set by the memberSeparator call just above. It is shared by all levels,
            // so it must be tested before anything else is read.
            if (m_closed) {
                leaveNesting();
                return true;
            }
        }
    }

    // Reads a list: for each element, `element(index)` must read or skip it.
    template<typename Element> bool readArray(Element &&element)
    {
        if (peek() != Token::Array)
            return typeMismatch("a list");
        if (!enterNesting())
            return false;
        ++m_p; // '['
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            leaveNesting();
            return true;
        }
        for (qsizetype index = 0;; ++index) {
            // An index of 0 or more marks the step as a list element; codingPath() writes it as
            // [0], [1] and so on.
            m_path.push_back(PathStep { {}, {}, index });
            if (!element(index))
                return false;
            m_path.pop_back();
            if (!memberSeparator(']'))
                return false;
            if (m_closed) {
                leaveNesting();
                return true;
            }
        }
    }

    // Typed readers of optional fields: null leaves the field absent, a value of another
    // kind fails.
    bool readString(std::optional<QString> &out);
    bool readBool(std::optional<bool> &out);
    // A JSON number with a whole value within the signed 64-bit range (1, 1.0 and 1e2 are
    // whole; 1.5 and "1" are not).
    bool readInteger(std::optional<qint64> &out);
    // Reads one text; fails on anything else (null included).
    bool readRequiredString(QString &out);
    // Whether the next value is null; consumes it when it is.
    bool takeNull();
    // Checks and drops one value of any kind.
    bool skipValue();

    // Fails the reading with `description` at the current path.
    bool fail(const QString &description);
    // Fails with "Expected <expected> ..." for the value at the current path.
    bool typeMismatch(const char *expected);

    // For values read in two ways (the answer and expected-answer unions): after the first
    // way failed, replaces a kind mismatch found below the value at `pathDepth` by
    // `description` at that value. A syntax error stays as it is.
    bool replaceMismatch(qsizetype pathDepth, const QString &description);
    // Take this before reading a value in its first way and hand it to replaceMismatch if that way
    // fails: it is the number of steps leading to the value.
    qsizetype pathDepth() const { return qsizetype(m_path.size()); }

    // Goes by the text of the error, so a description passed to fail() must not be empty.
    bool failed() const { return !m_error.isEmpty(); }
    // What failed, with the coding path of the value ("data.data[0].pages[1]...").
    QString error() const { return m_error; }
    QString codingPath() const;

    // How many objects and lists may be open at once, counted from 1: the 513th nested one fails.
    static constexpr int MaxDepth = 512;

private:
    void skipSpace();
    bool literalAhead(const char *literal, qsizetype length) const;
    bool readKey(QByteArrayView &key);
    bool readStringBytes(QString *text, QByteArray *utf8);
    bool scanNumber(bool &integral, QByteArrayView &token);
    bool memberSeparator(char close);
    bool enterNesting();
    void leaveNesting() { --m_depth; }
    bool syntaxError();
    // Set by syntaxError() and not cleared again, so replaceMismatch can tell malformed input from
    // a value of the wrong kind.
    bool m_syntaxError = false;

    // One step of the coding path: a member key (a view into the reply, or `owned` for a key
    // written with escapes) or a list index.
    struct PathStep
    {
        // What codingPath() prints for a member. It points into the reply for a plain key and into
        // `owned` for one with escapes.
        QByteArrayView key;
        QByteArray owned;
        qsizetype index = -1;
    };
    void pushKey(QByteArrayView key);

    const char *m_p;
    const char *m_end;
    // The last memberSeparator result: true when it consumed the closing bracket, false when it
    // consumed a comma.
    bool m_closed = false;
    int m_depth = 0;
    // Holds the latest key that had escapes, decoded; the next such key replaces it.
    QByteArray m_keyScratch;
    bool m_keyInScratch = false;
    // Steps from the top record to the value being read, one per open member or element.
    std::vector<PathStep> m_path;
    QString m_error;
};

namespace detail {

// True when no byte of the word is '"', '\\' or below 0x20.
inline bool plainWordR(quint64 word)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    const quint64 quote = word ^ (ones * '"');
    const quint64 backslash = word ^ (ones * '\\');
    // The same test as plainWord above. For a line feed, the last term gives 0x0A - 0x20 = 0xEA,
    // and 0xEA & 0xF5 is 0xE0, whose high bit marks the byte as a control character.
    const quint64 matches
        = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((word - ones * 0x20) & ~word);
    return (matches & highs) == 0;
}

inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Encodes one code point in one to four bytes. The caller must have replaced surrogates, which are
// not filtered here. U+1F600 takes the last branch and gives F0 9F 98 80.
inline void appendUtf8(QByteArray &out, char32_t code)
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

} // namespace detail

inline RecordReader::RecordReader(const QByteArray &bytes)
    : m_p(bytes.constData())
    , m_end(bytes.constData() + bytes.size())
{
    // Room for 16 steps up front, so records of ordinary depth do not make the vector grow while
    // they are read.
    m_path.reserve(16);
}

inline void RecordReader::skipSpace()
{
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
        ++m_p;
}

inline bool RecordReader::atEnd()
{
    skipSpace();
    return m_p == m_end;
}

// Skips white space as a side effect, so after it m_p is on the value's first byte; the readers
// rely on that. A number is recognised by its first byte alone, and scanNumber checks the rest.
inline RecordReader::Token RecordReader::peek()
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

inline bool RecordReader::syntaxError()
{
    // Set even if an earlier error keeps its text, since fail() stores only the first one.
    m_syntaxError = true;
    return fail(QStringLiteral("The reply is not valid JSON"));
}

inline bool RecordReader::fail(const QString &description)
{
    // The first failure wins: callers further up may fail again while returning, and that must not
    // hide the original place. The path is written out now, as later calls may change it. Always
    // returns false, so it can be returned directly.
    if (m_error.isEmpty()) {
        const QString path = codingPath();
        m_error = path.isEmpty() ? description : description + QStringLiteral(" (at ") + path + QLatin1Char(')');
    }
    return false;
}

inline bool RecordReader::typeMismatch(const char *expected)
{
    // Input that is not JSON at this point is reported as a syntax error, not as a wrong kind of
    // value, and replaceMismatch then leaves it alone.
    if (peek() == Token::Invalid)
        return syntaxError();
    return fail(QStringLiteral("Expected %1").arg(QLatin1String(expected)));
}

inline bool RecordReader::replaceMismatch(qsizetype pathDepth, const QString &description)
{
    if (m_syntaxError)
        return false;
    // Cuts the path back to the value itself, dropping steps left by the failed attempt deeper
    // down. The old error has to be cleared too, or fail() would keep it.
    m_path.resize(size_t(pathDepth));
    m_error.clear();
    return fail(description);
}

inline QString RecordReader::codingPath() const
{
    QString path;
    for (const PathStep &step : m_path) {
        if (step.index >= 0) {
            path += QLatin1Char('[') + QString::number(step.index) + QLatin1Char(']');
        } else {
            // A dot goes between a key and what comes before it but not at the start, and indexes
            // get none: data, then index 0, then pages gives data[0].pages.
            if (!path.isEmpty())
                path += QLatin1Char('.');
            path += QString::fromUtf8(step.key);
        }
    }
    return path;
}

inline void RecordReader::pushKey(QByteArrayView key)
{
    if (m_keyInScratch) {
        PathStep step;
        // An escaped key needs its own copy, because m_keyScratch changes with the next such key
        // while this step is still on the path.
        step.owned = key.toByteArray();
        step.key = step.owned;
        m_path.push_back(std::move(step));
        // Taken again once the step is in the vector, so that the view refers to the bytes of the
        // stored step and not to those of the local one.
        m_path.back().key = m_path.back().owned;
    } else {
        m_path.push_back(PathStep { key, {}, -1 });
    }
}

inline bool RecordReader::enterNesting()
{
    // Counts up before the test; each successful call is matched by leaveNesting() when the
    // container closes.
    if (++m_depth > MaxDepth)
        return fail(QStringLiteral("The reply is nested too deeply"));
    return true;
}

inline bool RecordReader::memberSeparator(char close)
{
    skipSpace();
    // Input that ends inside a container is malformed, as is any byte here other than a comma or
    // the right closing bracket: '}' does not close a list.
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

inline bool RecordReader::readKey(QByteArrayView &key)
{
    skipSpace();
    if (m_p >= m_end || *m_p != '"')
        return syntaxError();
    const char *start = m_p + 1;
    // Scans with a local pointer, so m_p is still on the opening quote if the key turns out to
    // need the slow path.
    const char *p = start;
    while (p < m_end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
        ++p;
    if (p < m_end && *p == '"') {
        // The usual case: the key is a view into the reply and nothing is copied.
        key = QByteArrayView(start, p - start);
        m_keyInScratch = false;
        m_p = p + 1;
    } else {
        // Reached on an escape, a control character or the end of the input. The key is read again
        // from its quote, and the last two fail in there.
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
inline bool RecordReader::readStringBytes(QString *text, QByteArray *utf8)
{
    // Expects m_p on the opening quote. Either output may be null; with both null, as in
    // skipValue, the text is still checked in full, escapes included.
    ++m_p; // '"'
    const char *start = m_p;
    while (m_p < m_end) {
        if (m_end - m_p >= 8) {
            quint64 word;
            std::memcpy(&word, m_p, 8);
            if (detail::plainWordR(word)) {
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
            // Reads four hexadecimal digits into `unit` and moves m_p only if all are good, so a
            // failed try leaves the position where it was.
            auto hex4 = [this](char32_t &unit) {
                if (m_end - m_p < 4)
                    return false;
                unit = 0;
                for (int index = 0; index < 4; ++index) {
                    const int digit = detail::hexValue(m_p[index]);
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
            detail::appendUtf8(bytes, unit);
            break;
        }
        default:
            return syntaxError();
        }
    }
    // The input ended before the closing quote.
    return syntaxError();
}

inline bool RecordReader::scanNumber(bool &integral, QByteArrayView &token)
{
    // Scans on a local pointer and moves m_p only when the token is complete. The token is a view
    // into the reply, and `integral` is false as soon as there is a point or an exponent, even in
    // 1.0.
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

inline bool RecordReader::literalAhead(const char *literal, qsizetype length) const
{
    return m_end - m_p >= length && std::memcmp(m_p, literal, size_t(length)) == 0;
}

inline bool RecordReader::takeNull()
{
    if (peek() != Token::Null)
        return false;
    // peek() has put m_p on the n and matched all four letters, so the step stays inside the
    // input.
    m_p += 4;
    return true;
}

inline bool RecordReader::readString(std::optional<QString> &out)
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

inline bool RecordReader::readRequiredString(QString &out)
{
    // A null ends up here as a mismatch; readString takes null out before it calls this.
    if (peek() != Token::String)
        return typeMismatch("a text");
    return readStringBytes(&out, nullptr);
}

inline bool RecordReader::readBool(std::optional<bool> &out)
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

inline bool RecordReader::readInteger(std::optional<qint64> &out)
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
    // Plain integers are converted directly, which keeps all 64 bits: 9007199254740993 would lose
    // its last digit as a double. Only 1.0, 1e2 and the like, or an integer that does not fit, go
    // on to the double below.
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
        // 1.5 fails because floor changes it; 9223372036854775808 fails because it equals the
        // upper bound, which is excluded. The test must come before the cast, which is undefined
        // for a double out of range.
        return fail(QStringLiteral("Expected a whole number within 64 bits"));
    }
    out = qint64(number);
    return true;
}

inline bool RecordReader::skipValue()
{
    switch (peek()) {
    case Token::Object:
        // Goes through the same readers as wanted values, so skipped parts get the same syntax and
        // depth checks, and an error in them carries its path.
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
        // readBool is used only to step over the literal; its result is dropped.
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

} // namespace NimbraPro::Reference
