#pragma once

#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/ServiceModel.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/CameraPermission.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/SyntheticCameraSource.h"
#include "NimbraPro/server/RequestLog.h"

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

// For init(), after the kit's own set-up: the synthetic camera showing a still card behind
// `permission`, the request-log records dropped, the consent given and its screen left out.
inline void useStillCardCamera(CameraPermission *permission)
{
    RequestLog::shared().setTransport([](const QJsonObject &) {});
    CameraPermission::install(permission);
    CameraSource::installFactory(
        [] { return std::make_unique<SyntheticCameraSource>(SyntheticCameraSource::Scene::StillCard, 10); });
    removeConsentScreenEnabled = true;
    isConsentGiven = true;
}

// For cleanup(), after the kit's own tear-down: the camera let go and its installs undone.
inline void dropCamera()
{
    CameraSession::shared().release();
    CameraSource::installFactory({});
    CameraPermission::install(nullptr);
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
