/*
 * Translates host texts and chooses the locale for display, preferring the host's own when
 * languages agree.
 */
#include "HostLocalization.h"

#include "LanguageModel.h"
#include "RequestObjectConfiguration.h"

#include <QCoreApplication>

namespace NimbraPro {

QString hostLocalizedString(const QString &text)
{
    if (text.isEmpty())
        return text;
    // The bytes need a named owner, since translate reads them through a bare pointer.
    const QByteArray key = text.toUtf8();
    return QCoreApplication::translate("Nimbra", key.constData());
}

QLocale shownLocale(const QString &languageCode, const QLocale &hostLocale)
{
    if (languageCode.isEmpty())
        return hostLocale;
    const QLocale language(languageCode.toLower());
    if (language.language() == QLocale::C)
        return hostLocale; // a code Qt does not know
    const QLocale::Language hostLanguage
        = hostLocale.language() == QLocale::C ? QLocale::English : hostLocale.language();
    // Keeps the host's regional formats: "en" on an en_GB host stays en_GB, while "de" there gives
    // German.
    return hostLanguage == language.language() ? hostLocale : language;
}

QLocale shownLocale()
{
    const QString code = selectedLanguage ? selectedLanguage->isoCode : languageCode;
    return shownLocale(code, QLocale());
}

} // namespace NimbraPro
