#pragma once

#include <QString>
#include <QTranslator>

namespace NimbraPro::Testing {

// The kit's translation of its fixed texts into `language` ("ar"), as the build compiles it,
// installed on the test's application while this lives, as a host installs it.
class KitTranslation
{
public:
    explicit KitTranslation(const QString &language);
    ~KitTranslation();
    KitTranslation(const KitTranslation &) = delete;
    KitTranslation &operator=(const KitTranslation &) = delete;

    bool isInstalled() const { return m_installed; }

private:
    QTranslator m_translator;
    bool m_installed = false;
};

} // namespace NimbraPro::Testing
