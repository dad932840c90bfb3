#pragma once

#include "QuestionnaireDataModel.h"

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

class JsonRecordReader;
class JsonRecordWriter;

// The "data" object of a questionnaire reply; only `data`, the questionnaires, is sent back.
struct MainEDDDataClass
{
    std::optional<bool> errorStatus;
    std::optional<QString> message;
    std::optional<qint64> kyiRequest;
    std::optional<QString> version;
    std::optional<QList<QuestionnaireDataModel>> data;

    // Reads the record from the JSON object at the reader; false (the reader tells why) when
    // any member has the wrong kind.
    static bool decode(JsonRecordReader &reader, MainEDDDataClass &out);
    // Writes the record as a JSON object: present fields in coding order, absent ones left out.
    void encode(JsonRecordWriter &writer) const;

    bool operator==(const MainEDDDataClass &) const = default;
};

} // namespace NimbraPro
