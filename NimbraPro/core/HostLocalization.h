#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>

namespace NimbraPro {

// The kit's fixed texts (the texts of its own, not the service's phrases) are looked up in the
// translators the host application installed, in the translation context "Nimbra", with the
// English text as the key and as the fallback. Every fixed text is written where it is used as
// QCoreApplication::translate("Nimbra", "...") or, where it is looked up later, marked with
// QT_TRANSLATE_NOOP("Nimbra", "..."), so lupdate finds it: NimbraPro/translations/nimbra.ts
// lists them all, and nimbra_<language>.ts translates them. The kit itself installs no
// translator.

// A host-facing text looked up in the host application's translations (context "Nimbra"),
// the text itself when the host has none.
QString hostLocalizedString(const QString &text);

// A fixed text that is marked with QT_TRANSLATE_NOOP("Nimbra", ...) where it is defined,
// looked up now.
inline QString fixedText(const char *text)
{
    return QCoreApplication::translate("Nimbra", text);
}

// The locale dates are shown in for a language (an ISO code such as "ar"): the host's own
// locale when it speaks that language (the C locale speaks English), so its regional formats
// stay; otherwise the language's. The host's locale when no language is given.
QLocale shownLocale(const QString &languageCode, const QLocale &hostLocale);
// The same for the language in use: the selected one, else the one the host asked for.
QLocale shownLocale();

} // namespace NimbraPro
