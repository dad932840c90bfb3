#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

class JsonRecordReader;
class JsonRecordWriter;

// A question named by a hide or show rule; a missing key stands for the empty key.
struct ShowHideQuestion
{
    std::optional<QString> name;
    std::optional<QString> uniqueKey;

    // Reads the record from the JSON object at the reader; false (the reader tells why) when
    // any member has the wrong kind.
    static bool decode(JsonRecordReader &reader, ShowHideQuestion &out);
    // Writes the record as a JSON object: present fields in coding order, absent ones left out.
    void encode(JsonRecordWriter &writer) const;

    bool operator==(const ShowHideQuestion &) const = default;
};

} // namespace NimbraPro
