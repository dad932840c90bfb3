/*
 * Reads and writes an expected-answer element as a JSON object with the member "name"; other
 * members are skipped, and a null name reads as absent.
 */
#include "ExpectedAnswerElement.h"

#include "RecordCoding.h"

namespace NimbraPro {

using namespace RecordCoding;

bool ExpectedAnswerElement::decode(JsonRecordReader &reader, ExpectedAnswerElement &out)
{
    return reader.readObject([&](QByteArrayView key) {
        if (key == "name")
            return reader.readString(out.name);
        return reader.skipValue();
    });
}

void ExpectedAnswerElement::encode(JsonRecordWriter &writer) const
{
    writer.beginObject();
    writer.field("name", name);
    writer.endObject();
}

} // namespace NimbraPro
