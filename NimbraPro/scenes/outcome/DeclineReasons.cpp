#include "DeclineReasons.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/DocumentType.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/HtmlText.h"

#include <QLocale>
#include <QStringList>

namespace NimbraPro::DeclineReasons {

namespace {

void replaceFirst(QString &text, const QString &placeholder, const QString &value)
{
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0)
        text.replace(at, placeholder.size(), value);
}

QString countryName()
{
    std::optional<CountryModel> country = selectedCountry;
    if (!country) {
        const QLocale locale;
        if (locale.territory() != QLocale::AnyTerritory)
            country = findCountry(QLocale::territoryToCode(locale.territory()));
    }
    if (!country || !country->phraseID)
        return QString();
    return phraseText(*country->phraseID);
}

} // namespace

QString fill(
    const QString &reason, const QString &documentServiceName, const QString &documentName, const QString &countryName)
{
    QString text = reason;
    replaceFirst(text, QStringLiteral("{0}"), documentServiceName);
    replaceFirst(text, QStringLiteral("{1}"), documentName);
    replaceFirst(text, QStringLiteral("{2}"), countryName);
    replaceFirst(text, QStringLiteral(" {3}"), QString());
    return htmlToPlainText(text);
}

Parts split(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return { QString(), text };
    return { parts.at(0) + QLatin1Char(':'), parts.at(1) };
}

QString reasonText(const QString &reason)
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    if (!service)
        return QString();
    return fill(reason, phraseText(QStringLiteral("12")),
        phraseText(documentTypePhraseId(service->verificationDocType)), countryName());
}

} // namespace NimbraPro::DeclineReasons
