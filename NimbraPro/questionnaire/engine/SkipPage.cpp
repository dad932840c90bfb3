/*
 * Maps the page named by a skip rule to and from JSON, using the same two keys both ways. Members
 * with other keys are passed over when reading and are not written back.
 */
#include "SkipPage.h"

#include "RecordCoding.h"

namespace NimbraPro {

using namespace RecordCoding;

bool SkipPage::decode(JsonRecordReader &reader, SkipPage &out)
{
    return reader.readObject([&](QByteArrayView key) {
        if (key == "page_title")
            return reader.readString(out.pageTitle);
        if (key == "page_unique_key")
            return reader.readString(out.pageUniqueKey);
        return reader.skipValue();
    });
}

void SkipPage::encode(JsonRecordWriter &writer) const
{
    writer.beginObject();
    writer.field("page_title", pageTitle);
    writer.field("page_unique_key", pageUniqueKey);
    writer.endObject();
}

} // namespace NimbraPro
