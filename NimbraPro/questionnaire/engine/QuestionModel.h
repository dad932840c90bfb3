#pragma once

#include "Answer.h"
#include "Option.h"

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

class JsonRecordReader;
class JsonRecordWriter;

// One question of a page. `qID` is its order on the page, from 1.
struct QuestionModel
{
    std::optional<QString> questionName;
    std::optional<QString> uniqueKey;
    std::optional<QString> questionType;
    std::optional<bool> isKyc;
    std::optional<bool> implementedButtonStyle;
    std::optional<QString> descriptionImageURL;
    std::optional<QString> questionHashID;
    std::optional<bool> isRequired;
    std::optional<qint64> startRange;
    std::optional<qint64> endRange;
    std::optional<QString> description;
    std::optional<QString> descriptionImage;
    std::optional<bool> isHeading;
    std::optional<qint64> uploadMaxFile;
    std::optional<QList<Option>> selectedOptions;
    std::optional<QList<Option>> options;
    std::optional<Answer> answer;
    std::optional<QString> iso;
    std::optional<bool> isValidAnswer;
    std::optional<qint64> qID;

    // Reads the record from the JSON object at the reader; false (the reader tells why) when
    // any member has the wrong kind.
    static bool decode(JsonRecordReader &reader, QuestionModel &out);
    // Writes the record as a JSON object: present fields in coding order, absent ones left out.
    void encode(JsonRecordWriter &writer) const;

    bool operator==(const QuestionModel &) const = default;
};

} // namespace NimbraPro
