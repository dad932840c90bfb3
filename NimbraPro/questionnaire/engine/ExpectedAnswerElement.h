#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

class JsonRecordReader;
class JsonRecordWriter;

// One element of a rule condition's expected-answer list; a missing name stands for the empty text.
struct ExpectedAnswerElement
{
    std::optional<QString> name;

    // Reads the record from the JSON object at the reader; false (the reader tells why) when
    // any member has the wrong kind.
    static bool decode(JsonRecordReader &reader, ExpectedAnswerElement &out);
    // Writes the record as a JSON object: present fields in coding order, absent ones left out.
    void encode(JsonRecordWriter &writer) const;

    bool operator==(const ExpectedAnswerElement &) const = default;
};

} // namespace NimbraPro
