#pragma once

#include "PageRule.h"
#include "QuestionModel.h"

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

class JsonRecordReader;
class JsonRecordWriter;

// One page of a questionnaire: its rules and its questions in display order. Skip and jump
// rules name pages by `pageUniqueKey`, and the rule bookkeeping files its lists under it.
struct QuestionnairePageModel
{
    std::optional<QString> pageTitle;
    std::optional<qint64> pageIndex;
    std::optional<QString> pageUniqueKey;
    std::optional<QString> pageHashID;
    std::optional<QList<PageRule>> pageRules;
    std::optional<QList<QuestionModel>> questions;

    // Reads the record from the JSON object at the reader; false (the reader tells why) when
    // any member has the wrong kind.
    static bool decode(JsonRecordReader &reader, QuestionnairePageModel &out);
    // Writes the record as a JSON object: present fields in coding order, absent ones left out.
    void encode(JsonRecordWriter &writer) const;

    bool operator==(const QuestionnairePageModel &) const = default;
};

} // namespace NimbraPro
