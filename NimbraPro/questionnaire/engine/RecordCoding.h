#pragma once

#include "JsonRecordReader.h"
#include "JsonRecordWriter.h"

#include <QList>
#include <optional>

// Reading and writing of optional record fields and record lists, shared by the questionnaire
// records. A record type T offers `static bool decode(JsonRecordReader &, T &)` and
// `void encode(JsonRecordWriter &) const`.
namespace NimbraPro::RecordCoding {

// An optional record: null leaves it absent, anything but an object fails.
template<typename T> bool readRecord(JsonRecordReader &reader, std::optional<T> &out)
{
    if (reader.takeNull()) {
        out.reset();
        return true;
    }
    T record;
    if (!T::decode(reader, record))
        return false;
    out = std::move(record);
    return true;
}

// An optional list of records: null leaves it absent; every element must be an object (a null
// element fails too).
template<typename T> bool readRecordList(JsonRecordReader &reader, std::optional<QList<T>> &out)
{
    if (reader.takeNull()) {
        out.reset();
        return true;
    }
    QList<T> list;
    const bool ok = reader.readArray([&](qsizetype) {
        list.emplaceBack();
        return T::decode(reader, list.last());
    });
    if (!ok)
        return false;
    out = std::move(list);
    return true;
}

template<typename T> void writeRecord(JsonRecordWriter &writer, const char *key, const std::optional<T> &record)
{
    if (!record)
        return;
    writer.key(key);
    record->encode(writer);
}

template<typename T>
void writeRecordList(JsonRecordWriter &writer, const char *key, const std::optional<QList<T>> &list)
{
    if (!list)
        return;
    writer.key(key);
    writer.beginArray();
    for (const T &record : *list)
        record.encode(writer);
    writer.endArray();
}

} // namespace NimbraPro::RecordCoding
