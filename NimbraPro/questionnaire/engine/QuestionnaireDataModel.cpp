/*
 * Reads and writes a whole questionnaire as JSON, from its own fields down through pages, rules
 * and questions. Each level delegates to the record type below it, so one call here covers the
 * entire tree.
 */
#include "QuestionnaireDataModel.h"

#include "RecordCoding.h"

namespace NimbraPro {

using namespace RecordCoding;

bool QuestionnaireDataModel::decode(JsonRecordReader &reader, QuestionnaireDataModel &out)
{
    return reader.readObject([&](QByteArrayView key) {
        if (key == "questionnaire_hash")
            return reader.readString(out.questionnaireHash);
        if (key == "questionnaire_title")
            return reader.readString(out.questionnaireTitle);
        if (key == "description")
            return reader.readString(out.description);
        if (key == "at_least_one_question")
            return reader.readBool(out.atLeastOneQuestion);
        if (key == "weightage")
            return reader.readString(out.weightage);
        // A failure in any nested page, rule or question comes back through this call and fails
        // the whole questionnaire; no partial page list is stored.
        if (key == "pages")
            return readRecordList(reader, out.pages);
        return reader.skipValue();
    });
}

void QuestionnaireDataModel::encode(JsonRecordWriter &writer) const
{
    writer.beginObject();
    writer.field("questionnaire_hash", questionnaireHash);
    writer.field("questionnaire_title", questionnaireTitle);
    writer.field("description", description);
    writer.field("at_least_one_question", atLeastOneQuestion);
    writer.field("weightage", weightage);
    // List order is kept in both directions, so the pages come back in the sequence they were
    // written.
    writeRecordList(writer, "pages", pages);
    writer.endObject();
}

} // namespace NimbraPro
