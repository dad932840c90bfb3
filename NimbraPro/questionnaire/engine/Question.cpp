/*
 * Maps one rule condition to and from a JSON object, with the same key names in both directions.
 * decode() hands each member to the reader call that fits its field, and encode() writes the
 * fields in a fixed order. A field added to one needs its counterpart in the other, or its value
 * is lost on a round trip.
 */
#include "Question.h"

#include "RecordCoding.h"

namespace NimbraPro {

using namespace RecordCoding;

bool Question::decode(JsonRecordReader &reader, Question &out)
{
    return reader.readObject([&](QByteArrayView key) {
        if (key == "name")
            return reader.readString(out.name);
        if (key == "type")
            return reader.readString(out.type);
        if (key == "operator")
            return reader.readString(out.questionOperator);
        if (key == "condition")
            return reader.readString(out.condition);
        if (key == "unique_key")
            return reader.readString(out.uniqueKey);
        if (key == "showquestion")
            return reader.readBool(out.showquestion);
        if (key == "options_exist")
            return reader.readBool(out.optionsExist);
        // The expected answer has its own reader and writer because its type is a union rather
        // than a plain string, flag or integer.
        if (key == "expected_answer")
            return ExpectedAnswerUnion::read(reader, out.expectedAnswer);
        if (key == "condition_disabled")
            return reader.readBool(out.conditionDisabled);
        // Unknown members are stepped over, so additional keys do not make the record fail.
        return reader.skipValue();
    });
}

void Question::encode(JsonRecordWriter &writer) const
{
    writer.beginObject();
    writer.field("name", name);
    writer.field("type", type);
    writer.field("operator", questionOperator);
    writer.field("condition", condition);
    writer.field("unique_key", uniqueKey);
    writer.field("showquestion", showquestion);
    writer.field("options_exist", optionsExist);
    ExpectedAnswerUnion::write(writer, "expected_answer", expectedAnswer);
    writer.field("condition_disabled", conditionDisabled);
    writer.endObject();
}

} // namespace NimbraPro
