#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace NimbraPro {

// Writes questionnaire records as compact JSON, members in the order they are given. Absent
// optional fields are left out altogether, never written as null.
class JsonRecordWriter
{
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next member (ASCII, as the records list them).
    void key(const char *name);

    void value(const QString &text);
    void value(bool flag);
    void value(qint64 number);
    void value(const QStringList &texts);
    // A text held as Latin-1 bytes. A long one that needs no escaping (a document's Base64) is
    // not copied: it becomes a part of its own (takeParts), shared with whoever holds it.
    void latin1Value(const QByteArray &text);

    // A member with a value when the field is present, nothing when absent.
    template<typename T> void field(const char *name, const std::optional<T> &optional)
    {
        if (optional) {
            key(name);
            value(*optional);
        }
    }

    // What was written, in parts to be sent one after the other.
    QList<QByteArray> takeParts();
    // The same in one piece (the parts copied together).
    QByteArray take();
    void reserve(qsizetype size) { m_out.reserve(size); }

private:
    void separate();

    QList<QByteArray> m_parts;
    QByteArray m_out;
    bool m_first = true;
};

} // namespace NimbraPro
