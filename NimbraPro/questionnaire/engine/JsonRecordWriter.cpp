/*
 * Builds the JSON text in m_out, with one flag, m_first, deciding where commas go. Opening
 * brackets and key() set the flag so that what follows takes no comma; closing brackets and
 * separate() clear it. The caller must pair each begin with its end and give each key one value. A
 * long plain text moves what was written so far into m_parts, and take() or takeParts() then hands
 * over the result.
 */
#include "JsonRecordWriter.h"

#include "NimbraPro/server/JsonSerialization.h"

#include <algorithm>
#include <utility>

namespace NimbraPro {

void JsonRecordWriter::separate()
{
    if (!m_first)
        m_out.append(',');
    m_first = false;
}

void JsonRecordWriter::beginObject()
{
    separate();
    m_out.append('{');
    m_first = true;
}

void JsonRecordWriter::endObject()
{
    m_out.append('}');
    // The closed object was itself an element, so its next sibling needs a comma. This also
    // matters after an empty object, where the flag is still true.
    m_first = false;
}

void JsonRecordWriter::beginArray()
{
    separate();
    m_out.append('[');
    m_first = true;
}

void JsonRecordWriter::endArray()
{
    m_out.append(']');
    m_first = false;
}

void JsonRecordWriter::key(const char *name)
{
    separate();
    m_out.append('"');
    m_out.append(name);
    m_out.append("\":");
    m_first = true; // the value that follows takes no comma
}

void JsonRecordWriter::value(const QString &text)
{
    separate();
    JsonSerialization::appendString(text, m_out);
}

void JsonRecordWriter::value(bool flag)
{
    separate();
    m_out.append(flag ? "true" : "false");
}

void JsonRecordWriter::value(qint64 number)
{
    separate();
    m_out.append(QByteArray::number(number));
}

void JsonRecordWriter::value(const QStringList &texts)
{
    beginArray();
    for (const QString &text : texts)
        value(text);
    endArray();
}

void JsonRecordWriter::latin1Value(const QByteArray &text)
{
    separate();
    // Below this, a copy costs less than a part of its own.
    constexpr qsizetype SharedBytes = 64 * 1024;
    // A byte of 0x80 or above fails this test whether char is signed or not, and so goes through
    // the conversion to QString.
    const bool plain = std::all_of(text.cbegin(), text.cend(),
        [](char character) { return character >= 0x20 && character < 0x7f && character != '"' && character != '\\'; });
    if (text.size() < SharedBytes || !plain) {
        JsonSerialization::appendString(QString::fromLatin1(text), m_out);
        return;
    }
    m_out.append('"');
    // The opening quote ends the part before the text and the closing quote begins the part after
    // it, so the parts joined in order form one JSON string.
    m_parts.append(std::exchange(m_out, QByteArray()));
    m_parts.append(text);
    m_out.append('"');
}

QList<QByteArray> JsonRecordWriter::takeParts()
{
    QList<QByteArray> parts = std::exchange(m_parts, {});
    parts.append(std::exchange(m_out, QByteArray()));
    return parts;
}

QByteArray JsonRecordWriter::take()
{
    if (m_parts.isEmpty())
        return std::move(m_out);
    return takeParts().join();
}

} // namespace NimbraPro
