#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

class JsonRecordReader;
class JsonRecordWriter;

// One option of a question. `isSelected` is a local flag: never read from or written to JSON.
struct Option
{
    std::optional<QString> name;
    std::optional<QString> value;
    std::optional<QString> optionHashID;
    std::optional<QString> createdAt;
    std::optional<bool> isSelected;

    // Reads the record from the JSON object at the reader; false (the reader tells why) when
    // any member has the wrong kind.
    static bool decode(JsonRecordReader &reader, Option &out);
    // Writes the record as a JSON object: present fields in coding order, absent ones left out.
    void encode(JsonRecordWriter &writer) const;

    bool operator==(const Option &) const = default;
};

} // namespace NimbraPro
