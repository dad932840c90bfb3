#pragma once

#include <QString>

namespace NimbraPro {

// One document type a service offers, as the service spells it ("id_card", ...).
class SupportedTypesModel
{
public:
    QString supportedTypeText;
    bool isBackRequire = false;
};

} // namespace NimbraPro
