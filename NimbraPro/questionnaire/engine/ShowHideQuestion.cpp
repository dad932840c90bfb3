/*
 * Translates a question reference, a name and a unique key, to and from a JSON object. Absent
 * fields are not written, and decode() skips members it does not know.
 */
#include "ShowHideQuestion.h"

#include "RecordCoding.h"

namespace NimbraPro {

using namespace RecordCoding;

bool ShowHideQuestion::decode(JsonRecordReader &reader, ShowHideQuestion &out)
{
    return reader.readObject([&](QByteArrayView key) {
        if (key == "name")
            return reader.readString(out.name);
        if (key == "unique_key")
            return reader.readString(out.uniqueKey);
        return reader.skipValue();
    });
}

void ShowHideQuestion::encode(JsonRecordWriter &writer) const
{
    writer.beginObject();
    writer.field("name", name);
    writer.field("unique_key", uniqueKey);
    writer.endObject();
}

} // namespace NimbraPro
