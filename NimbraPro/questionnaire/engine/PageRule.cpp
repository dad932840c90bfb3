/*
 * Maps one page rule between JSON and its fields. decode() dispatches on each member's key,
 * handing plain members to the reader and the three lists to readRecordList(); encode() writes the
 * same eight keys in a fixed order, so a key changed on one side must be changed on the other.
 */
#include "PageRule.h"

#include "RecordCoding.h"

namespace NimbraPro {

using namespace RecordCoding;

bool PageRule::decode(JsonRecordReader &reader, PageRule &out)
{
    return reader.readObject([&](QByteArrayView key) {
        if (key == "page")
            return reader.readString(out.page);
        if (key == "questions")
            return readRecordList(reader, out.questions);
        if (key == "rule_type")
            return reader.readString(out.ruleType);
        if (key == "skip_pages")
            return readRecordList(reader, out.skipPages);
        if (key == "page_unique_key")
            return reader.readString(out.pageUniqueKey);
        if (key == "show_inner_rule")
            return reader.readBool(out.showInnerRule);
        // Keys match by exact spelling, and this one is in camel case unlike its neighbours.
        if (key == "showHideQuestions")
            return readRecordList(reader, out.showHideQuestions);
        if (key == "jump_to_unique_key")
            return reader.readString(out.jumpPageUniqueKey);
        // Members dropped here are not stored, so encoding the rule again does not bring them
        // back.
        return reader.skipValue();
    });
}

void PageRule::encode(JsonRecordWriter &writer) const
{
    writer.beginObject();
    writer.field("page", page);
    writeRecordList(writer, "questions", questions);
    writer.field("rule_type", ruleType);
    writeRecordList(writer, "skip_pages", skipPages);
    writer.field("page_unique_key", pageUniqueKey);
    writer.field("show_inner_rule", showInnerRule);
    writeRecordList(writer, "showHideQuestions", showHideQuestions);
    writer.field("jump_to_unique_key", jumpPageUniqueKey);
    writer.endObject();
}

} // namespace NimbraPro
