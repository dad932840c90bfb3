#pragma once

#include "MainEDDDataClass.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

namespace NimbraPro {

class JsonRecordReader;
class JsonRecordWriter;

// A questionnaire reply as a whole, as the set-up stores it in the questionnaire services.
class EDDAPIDataModel
{
public:
    std::optional<bool> error;
    std::optional<QString> message;
    std::optional<MainEDDDataClass> data;

    // Reads the record from the JSON object at the reader; false (the reader tells why) when
    // any member has the wrong kind.
    static bool decode(JsonRecordReader &reader, EDDAPIDataModel &out);
    // Writes the record as a JSON object: present fields in coding order, absent ones left out.
    void encode(JsonRecordWriter &writer) const;

    bool operator==(const EDDAPIDataModel &) const = default;

    // The record held in the bytes of a reply; none when they are no JSON object, are not
    // valid UTF-8 or break any reading rule, with the reason (and where) in `error`. Nothing
    // of a half-read reply is kept.
    static std::optional<EDDAPIDataModel> fromJson(const QByteArray &bytes, QString *error = nullptr);
    // The same, shared, as the set-up stores it in the questionnaire services.
    static std::shared_ptr<EDDAPIDataModel> sharedFromJson(const QByteArray &bytes, QString *error = nullptr);
    // Compact JSON of the whole record.
    QByteArray toJson() const;
    // The "questionnaire" list of the set-data body: the record's "data"."data" list as JSON,
    // written once, in parts to be sent one after the other (each document's data URI a part of
    // its own, shared with the answer that holds it). None when the record has no such list
    // (nothing is to be sent then).
    std::optional<QList<QByteArray>> questionnairesForSubmission() const;
};

} // namespace NimbraPro
