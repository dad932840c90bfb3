/*
 * Maps one record between JSON keys and fields. decode() picks a reader by key, so members may
 * come in any order, while encode() writes them in a fixed one.
 */
#include "MainEDDDataClass.h"

#include "RecordCoding.h"

namespace NimbraPro {

using namespace RecordCoding;

// Fields are filled as their members arrive, so after a failure `out` may hold part of a record.
bool MainEDDDataClass::decode(JsonRecordReader &reader, MainEDDDataClass &out)
{
    return reader.readObject([&](QByteArrayView key) {
        if (key == "message")
            return reader.readString(out.message);
        if (key == "kyi_request")
            return reader.readInteger(out.kyiRequest);
        if (key == "version")
            return reader.readString(out.version);
        if (key == "data")
            return readRecordList(reader, out.data);
        if (key == "error_status")
            return reader.readBool(out.errorStatus);
        // The callback must consume the value even under an unlisted key, or the reader would not
        // stand at the next member.
        return reader.skipValue();
    });
}

void MainEDDDataClass::encode(JsonRecordWriter &writer) const
{
    writer.beginObject();
    writer.field("message", message);
    writer.field("kyi_request", kyiRequest);
    writer.field("version", version);
    writeRecordList(writer, "data", data);
    writer.field("error_status", errorStatus);
    writer.endObject();
}

} // namespace NimbraPro
