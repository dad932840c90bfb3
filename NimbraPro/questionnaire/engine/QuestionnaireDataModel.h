#pragma once

#include "QuestionnairePageModel.h"

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

class JsonRecordReader;
class JsonRecordWriter;

// One questionnaire: its pages in order.
struct QuestionnaireDataModel
{
    std::optional<QString> questionnaireHash;
    std::optional<QString> questionnaireTitle;
    std::optional<QString> description;
    std::optional<bool> atLeastOneQuestion;
    std::optional<QString> weightage;
    std::optional<QList<QuestionnairePageModel>> pages;

    // Reads the record from the JSON object at the reader; false (the reader tells why) when
    // any member has the wrong kind.
    static bool decode(JsonRecordReader &reader, QuestionnaireDataModel &out);
    // Writes the record as a JSON object: present fields in coding order, absent ones left out.
    void encode(JsonRecordWriter &writer) const;

    bool operator==(const QuestionnaireDataModel &) const = default;
};

} // namespace NimbraPro
