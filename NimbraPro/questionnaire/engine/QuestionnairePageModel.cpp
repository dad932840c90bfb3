/*
 * Carries one page between JSON and its record, passing rules and questions to their own types
 * through the shared list helpers. decode() and encode() must agree on the key names.
 */
#include "QuestionnairePageModel.h"

#include "RecordCoding.h"

namespace NimbraPro {

using namespace RecordCoding;

bool QuestionnairePageModel::decode(JsonRecordReader &reader, QuestionnairePageModel &out)
{
    return reader.readObject([&](QByteArrayView key) {
        if (key == "page_title")
            return reader.readString(out.pageTitle);
        if (key == "page_index")
            return reader.readInteger(out.pageIndex);
        if (key == "page_unique_key")
            return reader.readString(out.pageUniqueKey);
        if (key == "page_hash_id")
            return reader.readString(out.pageHashID);
        // JSON null leaves the rules absent, whereas an empty array gives a present but empty
        // list; code using them has to handle both.
        if (key == "page_rules")
            return readRecordList(reader, out.pageRules);
        if (key == "questions")
            return readRecordList(reader, out.questions);
        return reader.skipValue();
    });
}

void QuestionnairePageModel::encode(JsonRecordWriter &writer) const
{
    writer.beginObject();
    writer.field("page_title", pageTitle);
    writer.field("page_index", pageIndex);
    writer.field("page_unique_key", pageUniqueKey);
    writer.field("page_hash_id", pageHashID);
    writeRecordList(writer, "page_rules", pageRules);
    writeRecordList(writer, "questions", questions);
    writer.endObject();
}

} // namespace NimbraPro
