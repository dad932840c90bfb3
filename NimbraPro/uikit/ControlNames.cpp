#include "ControlNames.h"

#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/PhraseManager.h"

namespace NimbraPro::ControlNames {

QString back()
{
    return hostLocalizedString(QStringLiteral("Back"));
}

QString close()
{
    return phraseText(QStringLiteral("289"), hostLocalizedString(QStringLiteral("Cancel")));
}

QString remove()
{
    return hostLocalizedString(QStringLiteral("Remove"));
}

} // namespace NimbraPro::ControlNames
