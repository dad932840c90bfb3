#pragma once

#include "Question.h"
#include "ShowHideQuestion.h"
#include "SkipPage.h"

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

class JsonRecordReader;
class JsonRecordWriter;

// One rule of a page: its conditions (`questions`) and one effect by `ruleType` ("hide", "show",
// "skip" or "jump"; any other type is carried and never evaluated). `page`, `pageUniqueKey` and
// `showInnerRule` are carried only. The key "showHideQuestions" is camel case on the wire.
struct PageRule
{
    std::optional<QString> page;
    std::optional<QList<Question>> questions;
    std::optional<QString> ruleType;
    std::optional<QList<SkipPage>> skipPages;
    std::optional<QString> pageUniqueKey;
    std::optional<bool> showInnerRule;
    std::optional<QString> jumpPageUniqueKey;
    std::optional<QList<ShowHideQuestion>> showHideQuestions;

    // Reads the record from the JSON object at the reader; false (the reader tells why) when
    // any member has the wrong kind.
    static bool decode(JsonRecordReader &reader, PageRule &out);
    // Writes the record as a JSON object: present fields in coding order, absent ones left out.
    void encode(JsonRecordWriter &writer) const;

    bool operator==(const PageRule &) const = default;
};

} // namespace NimbraPro
