#pragma once

#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/ServiceModel.h"
#include "NimbraPro/core/ServicesConfiguration.h"

#include <QTest>
#include <QWidget>
#include <memory>

namespace NimbraPro::Testing {

// The two rows a windowed test runs in: "left" to right, and "right" to left.
inline void addDirectionRows()
{
    QTest::addColumn<QString>("direction");
    QTest::newRow("left to right") << QStringLiteral("left");
    QTest::newRow("right to left") << QStringLiteral("right");
}

// How a row names a direction: "left to right" or "right to left".
inline const char *directionName(const char *direction)
{
    return qstrcmp(direction, "right") == 0 ? "right to left" : "left to right";
}

// Chooses the kit's language for a direction: Arabic for "right", English for "left".
inline void useLanguageOfDirection(const QString &direction)
{
    auto language = std::make_shared<LanguageModel>();
    language->isoCode = direction == QLatin1String("right") ? QStringLiteral("ar") : QStringLiteral("en");
    language->float_ = direction;
    selectedLanguage = language;
}

// The only and current service: an identity card, photographed (or uploaded instead).
inline void useIdCardPhotoService()
{
    auto service = std::make_shared<ServiceModel>();
    service->key = QStringLiteral("document");
    service->service = ServiceType::document;
    service->verificationDocType = DocumentType::idCard;
    service->rawDataObject = QVariantMap();
    service->verificationMode = VerificationModeType::imageOnly;
    service->isOnline = true;
    service->isOffline = true;
    ServicesConfiguration::shared().allServices = { service };
    ServicesConfiguration::shared().currentService = service;
}

// Shows `top` exposed and active, so the X server sends it the keys typed next.
inline bool showActive(QWidget *top)
{
    if (!top || !QTest::qWaitForWindowExposed(top))
        return false;
    top->activateWindow();
    return QTest::qWaitForWindowActive(top);
}

} // namespace NimbraPro::Testing
