/*
 * Walks a JSON text once, front to back, over simdjson's on-demand parser and gives its values to
 * the record decoders with strict checks of their kind. One value is current at a time:
 * beginObject or beginArray enters it, nextMember or nextElement makes the next child current, and
 * a read method takes it. An entered object or list has to be walked to its end, which is what
 * pops its frame and nesting level. A path of keys and indices is kept alongside for error
 * messages, and the first failure recorded is the one told.
 */
#include "JsonRecordReader.h"

#include "NimbraPro/server/JsonInput.h"

#include <cmath>

namespace NimbraPro {

namespace ondemand = JsonInput::ondemand;

struct JsonRecordReader::State
{
    explicit State(const QByteArray &bytes)
        : document(bytes)
    { }

    JsonInput::Document document;
    // The value the next read takes.
    ondemand::value current;
    // Stays false when the document yields no root value; peek then answers Invalid, and reading
    // ends in a syntax error.
    bool hasCurrent = false;
    // The kind of `current`, once looked at.
    Token token = Token::Invalid;
    // Has to be cleared whenever `current` is replaced, or the new value would be judged by the
    // kind of the one before it.
    bool peeked = false;

    // An object or list being read: where its iteration stands.
    struct Frame
    {
        ondemand::object_iterator members;
        ondemand::array_iterator elements;
        // -1 until the first child is asked for. From 0 on there is an earlier child whose path
        // step must be popped and whose iterator must be moved on.
        qsizetype index = -1;
    };
    std::vector<Frame> frames;
};

JsonRecordReader::JsonRecordReader(const QByteArray &bytes)
    : m_state(std::make_unique<State>(bytes))
{
    m_path.reserve(16);
    m_state->frames.reserve(16);
    if (ondemand::value *root = m_state->document.root()) {
        m_state->current = *root;
        m_state->hasCurrent = true;
    }
}

JsonRecordReader::~JsonRecordReader() = default;

bool JsonRecordReader::atEnd()
{
    return m_state->document.atEnd();
}

JsonRecordReader::Token JsonRecordReader::peek()
{
    // A value is looked at several times before it is read (null? the kind expected?).
    if (!m_state->peeked) {
        m_state->token = kindOfCurrent();
        m_state->peeked = true;
    }
    return m_state->token;
}

JsonRecordReader::Token JsonRecordReader::kindOfCurrent()
{
    if (!m_state->hasCurrent)
        return Token::Invalid;
    ondemand::value &value = m_state->current;
    ondemand::json_type type;
    if (value.type().get(type))
        return Token::Invalid;
    switch (type) {
    case ondemand::json_type::object:
        return Token::Object;
    case ondemand::json_type::array:
        return Token::Array;
    case ondemand::json_type::string:
        return Token::String;
    case ondemand::json_type::number:
        return Token::Number;
    case ondemand::json_type::boolean: {
        // The library tells the type from the first character alone, so the whole token is
        // compared: "trux" starts like a Boolean but comes out as Invalid.
        const std::string_view token = JsonInput::token(value);
        return token == "true" ? Token::True : token == "false" ? Token::False : Token::Invalid;
    }
    case ondemand::json_type::null:
        return JsonInput::token(value) == "null" ? Token::Null : Token::Invalid;
    }
    return Token::Invalid;
}

bool JsonRecordReader::syntaxError()
{
    // Remembered so that replaceMismatch leaves this message alone: broken text must not be
    // reported as a wrong kind.
    m_syntaxError = true;
    return fail(QStringLiteral("The reply is not valid JSON"));
}

bool JsonRecordReader::fail(const QString &description)
{
    // The first failure wins, so callers further out can fail again without hiding the cause. The
    // path is added at this moment, while it still leads to the value at fault.
    if (m_error.isEmpty()) {
        const QString path = codingPath();
        m_error = path.isEmpty() ? description : description + QStringLiteral(" (at ") + path + QLatin1Char(')');
    }
    return false;
}

bool JsonRecordReader::typeMismatch(const char *expected)
{
    // An Invalid kind means that the text is broken, not that a well-formed value has the wrong
    // kind.
    if (peek() == Token::Invalid)
        return syntaxError();
    return fail(QStringLiteral("Expected %1").arg(QLatin1String(expected)));
}

bool JsonRecordReader::replaceMismatch(qsizetype pathDepth, const QString &description)
{
    if (m_syntaxError)
        return false;
    // The path is cut back and the error cleared before fail is called, because fail keeps an
    // existing message and builds the new one from the path. With a depth of 2, data.answer[3] is
    // reported as data.answer.
    m_path.resize(size_t(pathDepth));
    m_error.clear();
    return fail(description);
}

QString JsonRecordReader::codingPath() const
{
    // The keys "data" and "pages", the index 2 and the key "name" give data.pages[2].name: a dot
    // goes before a key unless it comes first, and none before an index.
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

bool JsonRecordReader::enterNesting()
{
    // Counts the levels open now, not the objects and lists seen. Decoding and skipping recurse
    // once per level, so the limit keeps a deeply nested text from using up the stack.
    if (++m_depth > MaxDepth)
        return fail(QStringLiteral("The reply is nested too deeply"));
    return true;
}

bool JsonRecordReader::beginObject()
{
    if (peek() != Token::Object)
        return typeMismatch("an object");
    if (!enterNesting())
        return false;
    ondemand::object object;
    // The order matters: a frame is pushed only once get_object has succeeded, and begin then
    // writes the iterator straight into that frame.
    if (m_state->current.get_object().get(object) || object.begin().get(m_state->frames.emplace_back().members)) {
        return syntaxError();
    }
    return true;
}

bool JsonRecordReader::nextMember(QByteArrayView &key)
{
    State::Frame &frame = m_state->frames.back();
    // The former member's step is dropped only now, not after its value was read, so a failure in
    // that value still had the full path.
    if (frame.index >= 0) {
        m_path.pop_back();
        ++frame.members;
    }
    ++frame.index;
    // simdjson's on-demand iterators ignore the right side of != and tell whether anything is
    // left, so comparing the iterator with itself is the test for the end. `frame` refers into the
    // vector and must not be used after the pop.
    if (!(frame.members != frame.members)) {
        m_state->frames.pop_back();
        leaveNesting();
        // An iteration the library gave up on ends too: that is a fault of the text.
        return m_state->document.alive() ? false : syntaxError();
    }
    simdjson::simdjson_result<ondemand::field> member = *frame.members;
    if (member.error())
        return syntaxError();
    ondemand::field &field = member.value_unsafe();
    // Taken first: reading the key lets go of it.
    const char *raw = field.key().raw();
    std::string_view utf8;
    simdjson::error_code error = simdjson::SUCCESS;
    if (const std::optional<std::string_view> plain = JsonInput::plainKey(field))
        utf8 = *plain;
    else
        error = field.unescaped_key().get(utf8);
    if (!error) {
        // Built in place: a step built apart and copied in cost a stall per member.
        m_path.emplace_back().key = QByteArrayView(utf8.data(), qsizetype(utf8.size()));
    } else {
        // A key with a lone surrogate escape, decoded apart.
        const std::optional<QString> decoded = error == simdjson::STRING_ERROR
            ? JsonInput::decodeEscapedText(raw, JsonInput::LoneSurrogates::Replace)
            : std::nullopt;
        if (!decoded)
            return syntaxError();
        PathStep step;
        // The decoded key has no bytes in the parser's buffers to point to, so the step owns them
        // and the view is taken from the step once it is in the path.
        step.owned = decoded->toUtf8();
        m_path.push_back(std::move(step));
        m_path.back().key = m_path.back().owned;
    }
    // To be used only until the next nextMember call, which pops the step behind it.
    key = m_path.back().key;
    m_state->current = field.value();
    m_state->peeked = false;
    return true;
}

bool JsonRecordReader::beginArray()
{
    if (peek() != Token::Array)
        return typeMismatch("a list");
    if (!enterNesting())
        return false;
    ondemand::array array;
    if (m_state->current.get_array().get(array) || array.begin().get(m_state->frames.emplace_back().elements))
        return syntaxError();
    return true;
}

bool JsonRecordReader::nextElement(qsizetype &index)
{
    State::Frame &frame = m_state->frames.back();
    if (frame.index >= 0) {
        m_path.pop_back();
        ++frame.elements;
    }
    // On the call that ends the list, `index` holds the number of elements: 3 after a list of
    // three.
    index = ++frame.index;
    if (!(frame.elements != frame.elements)) {
        m_state->frames.pop_back();
        leaveNesting();
        return m_state->document.alive() ? false : syntaxError();
    }
    m_state->peeked = false;
    simdjson::simdjson_result<ondemand::value> element = *frame.elements;
    if (element.error())
        return syntaxError();
    m_state->current = element.value_unsafe();
    // Added only once the element could be had, so an element the parser fails on is reported at
    // the list and not under its index.
    m_path.emplace_back().index = index;
    return true;
}

bool JsonRecordReader::takeNull()
{
    // False without an error means that the value is something else and still unread, so the
    // caller can go on to read it.
    if (peek() != Token::Null)
        return false;
    bool null = false;
    if (m_state->current.is_null().get(null) || !null)
        return syntaxError();
    return true;
}

bool JsonRecordReader::readString(std::optional<QString> &out)
{
    // Null clears `out`, while a failed read leaves it as it was.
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
    // Null is not accepted here, so a null inside a list of texts is a mismatch, not an empty
    // entry.
    if (peek() != Token::String)
        return typeMismatch("a text");
    std::optional<QString> text = JsonInput::text(m_state->current, JsonInput::LoneSurrogates::Replace);
    if (!text)
        return syntaxError();
    out = std::move(*text);
    return true;
}

bool JsonRecordReader::readBool(std::optional<bool> &out)
{
    if (takeNull()) {
        out.reset();
        return true;
    }
    const Token token = peek();
    if (token != Token::True && token != Token::False)
        return typeMismatch("a Boolean");
    bool flag = false;
    if (m_state->current.get_bool().get(flag))
        return syntaxError();
    out = flag;
    return true;
}

bool JsonRecordReader::readInteger(std::optional<qint64> &out)
{
    if (takeNull()) {
        out.reset();
        return true;
    }
    if (peek() != Token::Number)
        return typeMismatch("a whole number");
    JsonInput::Number number;
    switch (JsonInput::number(m_state->current, number)) {
    case JsonInput::NumberRead::Whole:
        out = number.whole;
        return true;
    case JsonInput::NumberRead::Fraction:
        // Whole values only, within [-2^63, 2^63).
        if (std::floor(number.fraction) == number.fraction && number.fraction >= -9223372036854775808.0
            && number.fraction < 9223372036854775808.0) {
            // A value of 4.0 is taken as 4, while 4.5 goes on to the error below. The upper bound
            // is exclusive because 2^63 exists as a double but does not fit qint64, and converting
            // it would be undefined.
            out = qint64(number.fraction);
            return true;
        }
        break;
    case JsonInput::NumberRead::OutOfRange:
        break;
    case JsonInput::NumberRead::Malformed:
        return syntaxError();
    }
    // Reached by numbers that are well formed but not whole or out of range; the text itself is
    // sound, so this is no syntax error.
    return fail(QStringLiteral("Expected a whole number within 64 bits"));
}

bool JsonRecordReader::skipValue()
{
    // A skipped value is still read through, so broken text under an unknown key fails the reply
    // too. Objects and lists call back into this method for each child.
    switch (peek()) {
    case Token::Object:
        return readObject([this](QByteArrayView) { return skipValue(); });
    case Token::Array:
        return readArray([this](qsizetype) { return skipValue(); });
    case Token::String:
        return JsonInput::isText(m_state->current) || syntaxError();
    case Token::Number: {
        JsonInput::Number number;
        // Only the form of the number counts here: one too large for 64 bits is no fault when
        // nobody asks for its value.
        return JsonInput::number(m_state->current, number) != JsonInput::NumberRead::Malformed || syntaxError();
    }
    case Token::True:
    case Token::False: {
        std::optional<bool> ignored;
        return readBool(ignored);
    }
    case Token::Null:
        return takeNull();
    case Token::Invalid:
        // Callers that meet an Invalid token come here on purpose, to have the syntax error
        // recorded.
        break;
    }
    return syntaxError();
}

} // namespace NimbraPro
