#include "ControlNames.h"

#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"

#include <QCoreApplication>
#include <QTranslator>
#include <map>
#include <memory>

namespace NimbraPro::ControlNames {

namespace {

// The kit's translation of its fixed texts into `language`, read once from its resources; none
// when it ships no translation of that language. Never installed on the application: the
// host's translators stay as the host set them.
const QTranslator *kitTranslation(const QString &language)
{
    static std::map<QString, std::unique_ptr<QTranslator>> loaded;
    auto found = loaded.find(language);
    if (found == loaded.end()) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(QStringLiteral(":/nimbra/translations/nimbra_") + language + QStringLiteral(".qm")))
            translator.reset();
        found = loaded.emplace(language, std::move(translator)).first;
    }
    return found->second.get();
}

} // namespace

QString inShownLanguage(const char *text)
{
    const QString language = (selectedLanguage ? selectedLanguage->isoCode : languageCode).toLower();
    if (language == QLatin1String("en"))
        return QString::fromUtf8(text);
    if (!language.isEmpty()) {
        if (const QTranslator *own = kitTranslation(language)) {
            const QString translated = own->translate("Nimbra", text);
            if (!translated.isEmpty())
                return translated;
        }
    }
    return QCoreApplication::translate("Nimbra", text);
}

QString back()
{
    return inShownLanguage(QT_TRANSLATE_NOOP("Nimbra", "Back"));
}

QString close()
{
    return phraseText(QStringLiteral("289"), inShownLanguage(QT_TRANSLATE_NOOP("Nimbra", "Cancel")));
}

QString remove()
{
    return inShownLanguage(QT_TRANSLATE_NOOP("Nimbra", "Remove"));
}

QString clear()
{
    return inShownLanguage(QT_TRANSLATE_NOOP("Nimbra", "Clear"));
}

QString stop()
{
    return inShownLanguage(QT_TRANSLATE_NOOP("Nimbra", "Stop"));
}

QString flash()
{
    return inShownLanguage(QT_TRANSLATE_NOOP("Nimbra", "Flash"));
}

} // namespace NimbraPro::ControlNames
