#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace NimbraPro {

// Reads questionnaire records straight from the bytes of a reply, one value at a time, so a
// whole number, a fraction and a Boolean stay three different things (a generic JSON tree
// would blur the first two). The reading is strict: the first value of the wrong kind fails
// the whole reply, and nothing is coerced. Members under keys a record does not list are
// checked for well-formed JSON and dropped.
//
// A record reads itself with readObject(), giving a callback that takes each member's key and
// reads (or skips) its value with the typed readers below; every reader returns false after
// a failure, and error() then names what failed and where.
class JsonRecordReader
{
public:
    enum class Token { Object, Array, String, Number, True, False, Null, Invalid };

    // `bytes` must stay alive and unchanged while the reader is used.
    explicit JsonRecordReader(const QByteArray &bytes);
    ~JsonRecordReader();
    JsonRecordReader(const JsonRecordReader &) = delete;
    JsonRecordReader &operator=(const JsonRecordReader &) = delete;

    // Whether only white space is left; call it once the top record has been read.
    bool atEnd();

    // The kind of the next value, without consuming it.
    Token peek();

    // Reads an object: for each member, `member(key)` must read or skip the value. A repeated
    // key is read again, so its last value wins.
    template<typename Member> bool readObject(Member &&member)
    {
        if (!beginObject())
            return false;
        QByteArrayView key;
        while (nextMember(key)) {
            if (!member(key))
                return false;
        }
        return !failed();
    }

    // Reads a list: for each element, `element(index)` must read or skip it.
    template<typename Element> bool readArray(Element &&element)
    {
        if (!beginArray())
            return false;
        qsizetype index = 0;
        while (nextElement(index)) {
            if (!element(index))
                return false;
        }
        return !failed();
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
    qsizetype pathDepth() const { return qsizetype(m_path.size()); }

    bool failed() const { return !m_error.isEmpty(); }
    // What failed, with the coding path of the value ("data.data[0].pages[1]...").
    QString error() const { return m_error; }
    QString codingPath() const;

    static constexpr int MaxDepth = 512;

private:
    // The members and elements of the object or list at hand, one at a time: each step ends
    // the previous one; false once none is left (or on a failure, which failed() tells).
    bool beginObject();
    bool nextMember(QByteArrayView &key);
    bool beginArray();
    bool nextElement(qsizetype &index);
    Token kindOfCurrent();
    bool enterNesting();
    void leaveNesting() { --m_depth; }
    bool syntaxError();
    bool m_syntaxError = false;

    // One step of the coding path: a member key (a view into the reader's texts, or `owned`
    // for a key decoded apart) or a list index.
    struct PathStep
    {
        QByteArrayView key;
        QByteArray owned;
        qsizetype index = -1;
    };

    struct State;
    std::unique_ptr<State> m_state;
    int m_depth = 0;
    std::vector<PathStep> m_path;
    QString m_error;
};

} // namespace NimbraPro
