#pragma once

#include <QString>

namespace NimbraPro {

// One document type a service offers, as the service spells it ("id_card", ...).
class SupportedTypesModel
{
public:
    QString supportedtypeText;
    bool isBackRequire = false;
};

} // namespace NimbraPro
