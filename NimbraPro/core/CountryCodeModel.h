/*
 * Holds one dialling-code country and declares its conversion to and from JSON.
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace NimbraPro {

// One country of the dialling-code list.
struct CountryCodeModel
{
    // Optional fields tell an absent value from an empty text, and the defaulted comparison does
    // too: no iso differs from "".
    std::optional<QString> iso;
    std::optional<QString> nicename;
    std::optional<int> phonecode;
    std::optional<QString> othername;
    std::optional<QString> localName;
    std::optional<QString> phraseId;
    std::optional<QString> countryPhraseId;
    std::optional<QString> exampleNumber;
    std::optional<QString> countryPhrase;

    bool operator==(const CountryCodeModel &) const = default;

    QJsonObject toJson() const;
    static CountryCodeModel fromJson(const QJsonObject &object);
};

} // namespace NimbraPro
