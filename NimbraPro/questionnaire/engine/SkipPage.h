#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

class JsonRecordReader;
class JsonRecordWriter;

// A page named by a skip rule; a missing key stands for the empty key.
struct SkipPage
{
    std::optional<QString> pageTitle;
    std::optional<QString> pageUniqueKey;

    // Reads the record from the JSON object at the reader; false (the reader tells why) when
    // any member has the wrong kind.
    static bool decode(JsonRecordReader &reader, SkipPage &out);
    // Writes the record as a JSON object: present fields in coding order, absent ones left out.
    void encode(JsonRecordWriter &writer) const;

    bool operator==(const SkipPage &) const = default;
};

} // namespace NimbraPro
