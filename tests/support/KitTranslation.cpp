/*
 * Ties a translation file's installation in the application to an object's lifetime.
 */
#include "KitTranslation.h"

#include <QCoreApplication>

namespace NimbraPro::Testing {

KitTranslation::KitTranslation(const QString &language)
{
    // "ar" looks for nimbra_ar.qm; when loading fails, nothing is installed and m_installed stays
    // false.
    if (m_translator.load(QStringLiteral("nimbra_") + language, QStringLiteral(NIMBRA_TRANSLATIONS_DIR)))
        m_installed = QCoreApplication::installTranslator(&m_translator);
}

KitTranslation::~KitTranslation()
{
    if (m_installed)
        QCoreApplication::removeTranslator(&m_translator);
}

} // namespace NimbraPro::Testing
