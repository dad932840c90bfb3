#include "HostLocalization.h"

#include <QCoreApplication>

namespace NimbraPro {

QString hostLocalizedString(const QString &text)
{
    if (text.isEmpty())
        return text;
    const QByteArray key = text.toUtf8();
    return QCoreApplication::translate("Nimbra", key.constData());
}

} // namespace NimbraPro
