#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace NimbraPro {

// A saved profile of the person: the outcome of an earlier verification, known by that
// verification's request id. The texts are shown as they come.
class PersistentProfileModel
{
public:
    QString requestID;
    QString fullName;
    QString dob;
    QString documentNumber;

    // {"requestID", "fullName", "dob", "documentNumber"}
    QJsonObject toJson() const;
    // All four keys must hold texts; none otherwise.
    static std::optional<PersistentProfileModel> fromJson(const QJsonObject &object);

    bool operator==(const PersistentProfileModel &other) const = default;
};

} // namespace NimbraPro
