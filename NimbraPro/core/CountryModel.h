#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace NimbraPro {

// One allowed country of the set-up. Parsed entries have every field set; decoded ones may not.
struct CountryModel
{
    std::optional<QString> isoCode;
    std::optional<QString> name;
    std::optional<QString> nationality;
    std::optional<QString> phraseID;
    std::optional<QString> localName;
    std::optional<QString> localNameCountry;
    std::optional<QString> countryPhraseId;

    bool operator==(const CountryModel &) const = default;

    // Encoded with the field names as keys; absent fields are left out.
    QJsonObject toJson() const;
    // Fields that are missing or not text stay none.
    static CountryModel fromJson(const QJsonObject &object);
};

} // namespace NimbraPro
