/*
 * Turns QVariant trees into JSON text or QJsonObject, and JSON text back into QVariant trees.
 * Writing goes through writeValue and writeObject, which call each other for nested values and
 * append straight to the caller's buffer; toJsonValue and toJsonObject walk the same types by the
 * same rules without making text. Reading opens a JsonInput::Document, lets readValue descend into
 * objects and lists, then requires the end of the text. MaxDepth bounds these walks, counted from
 * 0 at the top, and one value that cannot be converted fails the whole conversion. The size
 * estimate is a separate walk that lets data() reserve its buffer before writing.
 */
#include "JsonSerialization.h"

#include "JsonInput.h"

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

// ReadPadding has to equal the room the parser needs behind a text: JsonInput::Document reads a
// QByteArray in place when it has that much spare capacity at its end, and copies it first when it
// has less.
static_assert(ReadPadding == qsizetype(simdjson::SIMDJSON_PADDING));

namespace {

// --- writing -------------------------------------------------------------------

bool writeValue(const QVariant &value, QByteArray &out, int depth);

// True when no byte of the word is '"', '\\' or below 0x20 (the bytes JSON must escape).
inline bool plainWord(quint64 word)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    // XOR with a repeated character turns a matching byte into zero, so 0x22 ^ 0x22 gives 0 for a
    // quote. The control bytes need no XOR: 0x1F - 0x20 wraps to 0xFF and sets the high bit, while
    // 0x20 - 0x20 gives 0. Bytes of 0x80 and above are cleared by the ~ terms, so multi-byte UTF-8
    // counts as plain.
    const quint64 quote = word ^ (ones * '"');
    const quint64 backslash = word ^ (ones * '\\');
    // A byte is zero (matched) when (x - 1) & ~x has its high bit.
    const quint64 matches
        = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((word - ones * 0x20) & ~word);
    // A borrow can wrongly mark the byte above a match, but it takes a real match lower down to
    // start one, so the test for "no match at all" stays exact. Which byte matched cannot be read
    // from this mask.
    return (matches & highs) == 0;
}

// Appends UTF-8 bytes, escaping what JSON requires.
void appendEscaped(const char *p, qsizetype size, QByteArray &out)
{
    // Bytes from start up to index are plain and not yet written. They go out in one append when
    // an escape or the end is reached, so a text without escapes is copied once.
    qsizetype start = 0;
    qsizetype index = 0;
    while (index < size) {
        if (size - index >= 8) {
            quint64 word;
            // Copied with memcpy because p + index need not be aligned for a 64-bit read.
            std::memcpy(&word, p + index, 8);
            if (plainWord(word)) {
                index += 8;
                continue;
            }
        }
        // Reached for the last seven bytes or fewer, or when the word holds a byte to escape. The
        // loop then moves one byte at a time and tries a whole word again from each new position.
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
        // Steps over the escaped byte, which must not be part of the next run.
        start = ++index;
    }
    out.append(p + start, size - start);
}

// Writes the text with its quotes. It cannot fail: a text that is not valid UTF-16 is still
// written, with replacement characters.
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
        // With a high surrogate at unit 4095 and its low half at 4096, the piece shrinks to 4095
        // units and the pair opens the next piece. Cut apart, the stateless encoder would turn
        // both halves into U+FFFD.
        if (length > 1 && offset + length < view.size() && view.at(offset + length - 1).isHighSurrogate()
            && view.at(offset + length).isLowSurrogate())
            --length;
        const char *end = encoder.appendToBuffer(buffer, view.mid(offset, length));
        appendEscaped(buffer, end - buffer, out);
        offset += length;
    }
    out.append('"');
}

// The number must be finite; writeValue checks that before calling.
void writeDouble(double number, QByteArray &out)
{
    // Whole numbers within the exactly representable range are written without a fraction.
    if (std::floor(number) == number && std::fabs(number) < 9007199254740992.0) {
        // 3.0 is written as 3 and -0.0 as 0. The bound of 2^53 also keeps the cast within qint64.
        out.append(QByteArray::number(qint64(number)));
        return;
    }
    // The shortest digits that read back as the same double, so 0.1 stays 0.1 and no precision is
    // lost.
    out.append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
}

// Members come out in the map's key order, so equal maps give equal text. On failure the text
// written so far stays in out, and the caller has to discard it.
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

// Appends one value and returns false for a type not listed here, such as QByteArray, for a number
// that is not finite, and for nesting past MaxDepth. As in writeObject, out then holds an
// unfinished text.
bool writeValue(const QVariant &value, QByteArray &out, int depth)
{
    // A value at exactly MaxDepth is still written; one level deeper fails. This also bounds the
    // recursion.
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
    // Unsigned types are converted separately so that values above the qint64 range keep their
    // digits: 18446744073709551615 is written in full.
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        out.append(QByteArray::number(value.toULongLong()));
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // JSON has no notation for NaN or the infinities.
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
        // A hash has no fixed order. Going through a map sorts the keys, so the same content gives
        // the same text each time.
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return writeObject(map, out, depth);
    }
    case QMetaType::QJsonObject:
        // Qt's own writer takes the whole object, so the depth count does not continue inside it.
        // The same holds for the list and document cases below.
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
        // Unwrapping adds no nesting, so the depth is passed on unchanged.
        return writeValue(json.isNull() ? QVariant::fromValue(nullptr) : json.toVariant(), out, depth);
    }
    default:
        return false;
    }
}

// --- reading -------------------------------------------------------------------

namespace ondemand = JsonInput::ondemand;

// bytesKey names a member of the top object whose text is wanted as a QByteArray. It is empty by
// default and is not handed down to nested values.
std::optional<QVariant> readValue(ondemand::value &value, int depth, QLatin1StringView bytesKey = {});

// Reads the members in the order they stand in the text, each key before its value, since the
// library moves through the text forwards. A fault in any member drops the whole object.
std::optional<QVariant> readObject(ondemand::value &value, int depth, QLatin1StringView bytesKey)
{
    ondemand::object object;
    if (value.get_object().get(object))
        return std::nullopt;
    QVariantMap map;
    for (auto member : object) {
        ondemand::field field;
        if (std::move(member).get(field))
            return std::nullopt;
        std::optional<QString> key = JsonInput::key(field, JsonInput::LoneSurrogates::Keep);
        if (!key)
            return std::nullopt;
        ondemand::json_type type;
        std::optional<QVariant> child;
        if (depth == 0 && !bytesKey.isEmpty() && *key == bytesKey && field.value().type().get(type) == simdjson::SUCCESS
            && type == ondemand::json_type::string) {
            // Taking the bytes directly spares a large text the conversion to UTF-16 and back.
            std::optional<QByteArray> bytes = JsonInput::textBytes(field.value());
            if (bytes)
                child = QVariant(std::move(*bytes));
        } else {
            child = readValue(field.value(), depth + 1);
        }
        if (!child)
            return std::nullopt;
        map.insert(*key, std::move(*child)); // a repeated key keeps its last value
    }
    return QVariant(std::move(map));
}

std::optional<QVariant> readArray(ondemand::value &value, int depth)
{
    ondemand::array array;
    if (value.get_array().get(array))
        return std::nullopt;
    QVariantList list;
    for (auto element : array) {
        ondemand::value item;
        // A fault found while stepping to the next element arrives here as the element's error, so
        // it is checked before the value is used.
        if (std::move(element).get(item))
            return std::nullopt;
        std::optional<QVariant> child = readValue(item, depth + 1);
        if (!child)
            return std::nullopt;
        list.append(std::move(*child));
    }
    return QVariant(std::move(list));
}

std::optional<QVariant> readValue(ondemand::value &value, int depth, QLatin1StringView bytesKey)
{
    ondemand::json_type type;
    // The type is told from the first character of the value; the reads below check the rest of
    // it.
    if (depth > MaxDepth || value.type().get(type))
        return std::nullopt;
    switch (type) {
    case ondemand::json_type::object:
        return readObject(value, depth, bytesKey);
    case ondemand::json_type::array:
        return readArray(value, depth);
    case ondemand::json_type::string: {
        // A lone surrogate written as an escape is kept in the QString. Writing that text again
        // turns it into U+FFFD.
        std::optional<QString> text = JsonInput::text(value, JsonInput::LoneSurrogates::Keep);
        if (!text)
            return std::nullopt;
        return QVariant(std::move(*text));
    }
    case ondemand::json_type::number: {
        JsonInput::Number number;
        // 3 becomes a qlonglong, while 3.0 and 9223372036854775808, one past the qint64 range,
        // become doubles. 1e400 is past the range of double and fails the whole text.
        switch (JsonInput::number(value, number)) {
        case JsonInput::NumberRead::Whole:
            return QVariant(qlonglong(number.whole));
        case JsonInput::NumberRead::Fraction:
            return QVariant(number.fraction);
        default:
            return std::nullopt;
        }
    }
    case ondemand::json_type::boolean: {
        bool flag = false;
        if (value.get_bool().get(flag))
            return std::nullopt;
        return QVariant(flag);
    }
    case ondemand::json_type::null: {
        bool null = false;
        // A token that merely starts like null gives an error or false here; both are refused.
        if (value.is_null().get(null) || !null)
            return std::nullopt;
        // Null is a variant holding nullptr, not an empty QVariant. The writer accepts either.
        return QVariant::fromValue(nullptr);
    }
    }
    return std::nullopt;
}

// Any kind of value may stand at the top, not just an object. The result holds copies, so data may
// go away once this returns.
std::optional<QVariant> readDocument(const QByteArray &data, QLatin1StringView bytesKey = {})
{
    JsonInput::Document document(data);
    ondemand::value *root = document.root();
    if (!root)
        return std::nullopt;
    std::optional<QVariant> value = readValue(*root, 0, bytesKey);
    // The end can be checked only after the value has been read whole. It refuses texts such as
    // {"a":1} 2, where something follows the first value.
    if (!value || !document.atEnd())
        return std::nullopt;
    return value;
}

} // namespace

bool isValidUtf8(const QByteArray &bytes)
{
    return JsonInput::isValidUtf8(bytes.constData(), size_t(bytes.size()));
}

void releaseReaderBuffers()
{
    JsonInput::releaseThreadBuffers();
}

// Runs the real writer into a buffer that is thrown away, so the answer matches what writing would
// do, at the cost of a full write.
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
    // The same limit and count as in writeValue, so both refuse the same depth of nested maps and
    // lists.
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
        // Up to 9223372036854775807 the number stays an exact integer. Above that it becomes a
        // double and may be rounded: 18446744073709551615 turns into 18446744073709551616.
        if (number <= qulonglong(std::numeric_limits<qint64>::max()))
            return QJsonValue(qint64(number));
        return QJsonValue(double(number));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return std::nullopt;
        // The same test as in writeDouble; the two must change together, or the object and the
        // text would differ.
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
        // A document that is not null holds either an object or a list.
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

// One value that cannot be converted fails the whole object; no partial object is returned.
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

namespace {

// What the writer makes of the value, in bytes, when its texts are ASCII without escapes (a
// proof's Base64 is): exact for those, a guess for the rest, which the buffer grows for.
qsizetype estimatedValueSize(const QVariant &value, int depth);

// The 2 is for the braces, the 4 for a key's quotes, its colon and a comma. {"a":"bc"} gives 2 + 1
// + 4 + 4 = 11 for 10 bytes written, as the last member has no comma.
qsizetype estimatedObjectSize(const QVariantMap &map, int depth)
{
    qsizetype size = 2;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        size += it.key().size() + 4 + estimatedValueSize(it.value(), depth + 1);
    return size;
}

qsizetype estimatedValueSize(const QVariant &value, int depth)
{
    // The writer fails at this depth, so nothing needs to be counted; the check also ends the
    // recursion.
    if (depth > MaxDepth)
        return 0;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().size() + 2;
    case QMetaType::QStringList: {
        qsizetype size = 2;
        const QStringList texts = value.toStringList();
        for (const QString &text : texts)
            size += text.size() + 3;
        return size;
    }
    case QMetaType::QVariantList: {
        qsizetype size = 2;
        const QVariantList elements = value.toList();
        for (const QVariant &element : elements)
            size += estimatedValueSize(element, depth + 1) + 1;
        return size;
    }
    case QMetaType::QVariantMap:
        return estimatedObjectSize(value.toMap(), depth);
    default:
        // Enough for the longest shortest-form double, such as -2.2250738585072014e-308 with 24
        // characters. Hashes and the QJson types land here too, and their text may be far longer.
        return 24; // a number, a Boolean, null
    }
}

} // namespace

qsizetype estimatedSize(const QVariantMap &dictionary)
{
    return estimatedObjectSize(dictionary, 0);
}

// Adds to what out already holds. When it returns false, part of the object may have been added,
// so a caller that keeps the buffer must cut it back to its former size.
bool append(const QVariantMap &dictionary, QByteArray &out)
{
    return writeObject(dictionary, out, 0);
}

std::optional<QByteArray> data(const QVariantMap &dictionary)
{
    // Sized once: a multi-megabyte proof is not copied again each time the text outgrows it.
    QByteArray out;
    out.reserve(estimatedSize(dictionary));
    // A failed write leaves its unfinished text in the local buffer, which is dropped here.
    if (!writeObject(dictionary, out, 0))
        return std::nullopt;
    return out;
}

std::optional<QVariant> parse(const QByteArray &data)
{
    return readDocument(data);
}

// Like the plain parse, except that the top object's member named bytesKey comes back as a
// QByteArray when it is a text.
std::optional<QVariant> parse(const QByteArray &data, QLatin1StringView bytesKey)
{
    return readDocument(data, bytesKey);
}

std::optional<QVariantMap> parseObject(const QByteArray &data)
{
    std::optional<QVariant> value = readDocument(data);
    // The text is read in full before its kind is checked, so a valid list or a bare number also
    // gives nothing, just as a malformed text does.
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

} // namespace NimbraPro::JsonSerialization
