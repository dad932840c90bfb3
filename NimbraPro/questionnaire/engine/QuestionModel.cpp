/*
 * Converts one question between JSON and its record, including the nested option lists and the
 * answer. decode() is driven by the keys in the order they arrive, while encode() writes them in
 * its own fixed order. Nested options go through the shared list helpers, which call the option
 * type's own decode and encode, and the answer goes through Answer. The key names are the contract
 * between the two methods and must stay paired.
 */
#include "QuestionModel.h"

#include "RecordCoding.h"

namespace NimbraPro {

using namespace RecordCoding;

// Values go straight into `out`: a key missing from the JSON leaves that field as it was, and a
// failure can leave earlier members filled in. Pass a fresh record, and use it only when the
// result is true.
bool QuestionModel::decode(JsonRecordReader &reader, QuestionModel &out)
{
    return reader.readObject([&](QByteArrayView key) {
        if (key == "question_name")
            return reader.readString(out.questionName);
        if (key == "unique_key")
            return reader.readString(out.uniqueKey);
        if (key == "question_type")
            return reader.readString(out.questionType);
        if (key == "is_kyc")
            return reader.readBool(out.isKyc);
        if (key == "implemented_button_style")
            return reader.readBool(out.implementedButtonStyle);
        if (key == "description_image_url")
            return reader.readString(out.descriptionImageURL);
        if (key == "question_hash_id")
            return reader.readString(out.questionHashID);
        if (key == "is_required")
            return reader.readBool(out.isRequired);
        if (key == "start_range")
            return reader.readInteger(out.startRange);
        if (key == "end_range")
            return reader.readInteger(out.endRange);
        if (key == "description")
            return reader.readString(out.description);
        if (key == "description_image")
            return reader.readString(out.descriptionImage);
        if (key == "is_heading")
            return reader.readBool(out.isHeading);
        if (key == "upload_max_file")
            return reader.readInteger(out.uploadMaxFile);
        // The list is built aside and moved in only when every element was read, so one bad option
        // fails the question without leaving a half-filled list here.
        if (key == "selected_options")
            return readRecordList(reader, out.selectedOptions);
        if (key == "options")
            return readRecordList(reader, out.options);
        if (key == "answer")
            return Answer::read(reader, out.answer);
        if (key == "iso")
            return reader.readString(out.iso);
        if (key == "is_valid_answer")
            return reader.readBool(out.isValidAnswer);
        if (key == "q_id")
            return reader.readInteger(out.qID);
        return reader.skipValue();
    });
}

void QuestionModel::encode(JsonRecordWriter &writer) const
{
    writer.beginObject();
    writer.field("question_name", questionName);
    writer.field("unique_key", uniqueKey);
    writer.field("question_type", questionType);
    writer.field("is_kyc", isKyc);
    writer.field("implemented_button_style", implementedButtonStyle);
    writer.field("description_image_url", descriptionImageURL);
    writer.field("question_hash_id", questionHashID);
    writer.field("is_required", isRequired);
    writer.field("start_range", startRange);
    writer.field("end_range", endRange);
    writer.field("description", description);
    writer.field("description_image", descriptionImage);
    writer.field("is_heading", isHeading);
    writer.field("upload_max_file", uploadMaxFile);
    // An absent list writes no key at all, while an empty one writes an empty array, so the
    // difference survives a round trip.
    writeRecordList(writer, "selected_options", selectedOptions);
    writeRecordList(writer, "options", options);
    Answer::write(writer, "answer", answer);
    writer.field("iso", iso);
    writer.field("is_valid_answer", isValidAnswer);
    // The number is kept in the JSON because PageRulesManager::assignQuestionIDs leaves a page
    // alone when its first question already has one.
    writer.field("q_id", qID);
    writer.endObject();
}

} // namespace NimbraPro
