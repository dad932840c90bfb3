#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace NimbraPro {

// Settings from the host's configs dictionary, rewritten by every applyAppSettings call
// (a missing key writes the fallback).
extern bool isVideoKYC;
extern bool isDravenkGlobal;
extern bool quorvantaCustomisation;
extern bool nimbraProLightIcon;
extern bool showRequirementPage;
extern bool altovelCustomisation;
extern std::optional<QColor> configuredBackgroundColor;
extern std::optional<QColor> configuredStrokeColor;
extern double appCornerRadius; // 50.0 when not configured
extern std::optional<QColor> configuredCardBackgroundColor;
extern std::optional<QColor> configuredIconColor;
extern std::optional<QColor> configuredThemeColor;
extern std::optional<QColor> configuredThemeLightColor;
extern std::optional<QColor> configuredThemeBackgroundColor;
extern std::optional<QString> configuredLoaderColor;
extern std::optional<QColor> configuredLoaderTextColor;
extern bool darkModeEnabled;
extern bool isAsync;
extern bool encryptRequestEnabled;
extern bool allowPassportAdditionalPage;
extern QString loadingText; // "Loading please wait..." when not configured
extern QString consentAge;  // "0" until read

// Flags of the data-loading step, cleared by every applyAppSettings call.
extern bool isVerificationDetailsRefetched;
extern bool isReturningToDataLoading;

// Reads the configs into the globals above, recomputes the palette and the default images.
void applyAppSettings(const QVariantMap &configs);
// Sets consentAge from "consent_age": a text as is, a whole number as its decimal text, else "0".
void readConsentAge(const QVariantMap &configs);
// The consent age to show: consentAge when it is a decimal integer from 13 to 100, else "16".
QString consentAgeValue();
// Registers every "ttf" font of the kit's resources with the application once per process.
void registerBundleFonts();
// The kit font of a face name such as "Exo-Light", "Exo-Regular" or "Exo-Medium" at a point
// size: the family before the "-" with the weight the suffix names. When the family is not
// registered, the application's default font with that weight and size.
QFont bundleFont(const QString &faceName, double pointSize);

} // namespace NimbraPro
