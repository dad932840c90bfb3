#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace NimbraPro {

// One country (or state) offered for business verification.
struct KYBCountryModel
{
    std::optional<QString> iso;
    std::optional<QString> kybCountryState;

    bool operator==(const KYBCountryModel &) const = default;

    QJsonObject toJson() const;
    static KYBCountryModel fromJson(const QJsonObject &object);
};

} // namespace NimbraPro
