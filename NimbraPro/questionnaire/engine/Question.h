#pragma once

#include "ExpectedAnswerUnion.h"

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

class JsonRecordReader;
class JsonRecordWriter;

// One condition of a page rule (not a question of the questionnaire): the answer of the question
// `uniqueKey` compared with `expectedAnswer` under `questionOperator`, joined to the next
// condition by `condition`. `name`, `type`, `showquestion`, `optionsExist` and
// `conditionDisabled` are carried but play no part in the rules.
struct Question
{
    std::optional<QString> name;
    std::optional<QString> type;
    std::optional<QString> questionOperator;
    std::optional<QString> condition;
    std::optional<QString> uniqueKey;
    std::optional<bool> showquestion;
    std::optional<bool> optionsExist;
    std::optional<ExpectedAnswerUnion> expectedAnswer;
    std::optional<bool> conditionDisabled;

    // Reads the record from the JSON object at the reader; false (the reader tells why) when
    // any member has the wrong kind.
    static bool decode(JsonRecordReader &reader, Question &out);
    // Writes the record as a JSON object: present fields in coding order, absent ones left out.
    void encode(JsonRecordWriter &writer) const;

    bool operator==(const Question &) const = default;
};

} // namespace NimbraPro
