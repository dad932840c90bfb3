/*
 * Turns the bytes of a questionnaire reply into a record and back. fromJson checks the encoding,
 * lets decode fill a model member by member and hands it out only when the text ends after the
 * object. Unknown members are skipped while reading, so toJson does not bring them back.
 */
#include "EDDAPIDataModel.h"

#include "RecordCoding.h"

#include "NimbraPro/server/JsonSerialization.h"

namespace NimbraPro {

using namespace RecordCoding;

bool EDDAPIDataModel::decode(JsonRecordReader &reader, EDDAPIDataModel &out)
{
    return reader.readObject([&](QByteArrayView key) {
        if (key == "error")
            return reader.readBool(out.error);
        if (key == "message")
            return reader.readString(out.message);
        if (key == "data")
            return readRecord(reader, out.data);
        return reader.skipValue();
    });
}

void EDDAPIDataModel::encode(JsonRecordWriter &writer) const
{
    writer.beginObject();
    writer.field("error", error);
    writer.field("message", message);
    writeRecord(writer, "data", data);
    writer.endObject();
}

std::optional<EDDAPIDataModel> EDDAPIDataModel::fromJson(const QByteArray &bytes, QString *error)
{
    if (!JsonSerialization::isValidUtf8(bytes)) {
        if (error)
            *error = QStringLiteral("The reply is not valid UTF-8");
        return std::nullopt;
    }
    JsonRecordReader reader(bytes);
    EDDAPIDataModel model;
    // Text after the object fails the reply as well: fail notes the reason and returns false, so
    // its negation leads into this branch. If decode failed, its own reason is the one reported.
    if (!decode(reader, model) || (!reader.atEnd() && !reader.fail(QStringLiteral("The reply is not valid JSON")))) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return model;
}

std::shared_ptr<EDDAPIDataModel> EDDAPIDataModel::sharedFromJson(const QByteArray &bytes, QString *error)
{
    std::optional<EDDAPIDataModel> model = fromJson(bytes, error);
    // A failed read gives a null pointer, with the reason in `error` as fromJson left it.
    return model ? std::make_shared<EDDAPIDataModel>(std::move(*model)) : nullptr;
}

QByteArray EDDAPIDataModel::toJson() const
{
    JsonRecordWriter writer;
    encode(writer);
    return writer.take();
}

std::optional<QList<QByteArray>> EDDAPIDataModel::questionnairesForSubmission() const
{
    // A missing list gives none, but a list that is present and empty still gives the JSON text
    // [].
    if (!data || !data->data)
        return std::nullopt;
    JsonRecordWriter writer;
    writer.beginArray();
    for (const QuestionnaireDataModel &questionnaire : *data->data)
        questionnaire.encode(writer);
    writer.endArray();
    return writer.takeParts();
}

} // namespace NimbraPro
