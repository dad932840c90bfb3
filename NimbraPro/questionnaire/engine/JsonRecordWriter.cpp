#include "JsonRecordWriter.h"

namespace NimbraPro {

namespace {

void appendEscaped(const QString &text, QByteArray &out)
{
    out.append('"');
    const QChar *data = text.constData();
    const qsizetype size = text.size();
    qsizetype index = 0;
    // ASCII runs go straight across; anything else through the UTF-8 encoder.
    while (index < size) {
        const char16_t unit = data[index].unicode();
        if (unit >= 0x80) {
            qsizetype end = index + 1;
            while (end < size && data[end].unicode() >= 0x80)
                ++end;
            out.append(QStringView(data + index, end - index).toUtf8());
            index = end;
            continue;
        }
        switch (unit) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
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
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            if (unit < 0x20) {
                static const char hex[] = "0123456789abcdef";
                const char escaped[] = { '\\', 'u', '0', '0', hex[unit >> 4], hex[unit & 0xF] };
                out.append(escaped, 6);
            } else {
                out.append(char(unit));
            }
        }
        ++index;
    }
    out.append('"');
}

} // namespace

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
    appendEscaped(text, m_out);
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
