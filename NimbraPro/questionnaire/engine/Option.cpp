/*
 * Reads and writes one option record, choosing the field by exact key when decoding and using the
 * same four keys when encoding; the creation time stays plain text and is not parsed.
 */
#include "Option.h"

#include "RecordCoding.h"

namespace NimbraPro {

using namespace RecordCoding;

// A key missing from the JSON leaves its field untouched, so pass a fresh `out` if absent members
// are to read as unset.
bool Option::decode(JsonRecordReader &reader, Option &out)
{
    return reader.readObject([&](QByteArrayView key) {
        if (key == "name")
            return reader.readString(out.name);
        if (key == "value")
            return reader.readString(out.value);
        if (key == "option_hash_id")
            return reader.readString(out.optionHashID);
        if (key == "created_at")
            return reader.readString(out.createdAt);
        return reader.skipValue();
    });
}

void Option::encode(JsonRecordWriter &writer) const
{
    writer.beginObject();
    writer.field("name", name);
    writer.field("value", value);
    writer.field("option_hash_id", optionHashID);
    writer.field("created_at", createdAt);
    writer.endObject();
}

} // namespace NimbraPro
