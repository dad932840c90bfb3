#include "JsonRecordWriter.h"

#include "NimbraPro/server/JsonSerialization.h"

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

} // namespace NimbraPro
