/*
 * Converts a saved profile to a JSON object and back. Both directions spell out the same four
 * keys, so a key changed in one must be changed in the other.
 */
#include "PersistentProfileModel.h"

namespace NimbraPro {

QJsonObject PersistentProfileModel::toJson() const
{
    return { { QStringLiteral("requestID"), requestID }, { QStringLiteral("fullName"), fullName },
        { QStringLiteral("dob"), dob }, { QStringLiteral("documentNumber"), documentNumber } };
}

std::optional<PersistentProfileModel> PersistentProfileModel::fromJson(const QJsonObject &object)
{
    const QJsonValue requestID = object.value(QStringLiteral("requestID"));
    const QJsonValue fullName = object.value(QStringLiteral("fullName"));
    const QJsonValue dob = object.value(QStringLiteral("dob"));
    const QJsonValue documentNumber = object.value(QStringLiteral("documentNumber"));
    // A missing key reads as an undefined value, which is no string, so it is refused just like a
    // null or a number. An empty text is accepted.
    if (!requestID.isString() || !fullName.isString() || !dob.isString() || !documentNumber.isString())
        return std::nullopt;
    return PersistentProfileModel { requestID.toString(), fullName.toString(), dob.toString(),
        documentNumber.toString() };
}

} // namespace NimbraPro
