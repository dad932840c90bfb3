#include "ControlNames.h"

#include "NimbraPro/core/PhraseManager.h"

#include <QCoreApplication>

namespace NimbraPro::ControlNames {

QString back()
{
    return QCoreApplication::translate("Nimbra", "Back");
}

QString close()
{
    return phraseText(QStringLiteral("289"), QCoreApplication::translate("Nimbra", "Cancel"));
}

QString remove()
{
    return QCoreApplication::translate("Nimbra", "Remove");
}

} // namespace NimbraPro::ControlNames
