#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace NimbraPro {

struct AppSettingsState
{
    // Settings from the host's configs dictionary, rewritten by every applyAppSettings call
    // (a missing key writes the fallback).
    bool isVideoKYC = false;
    bool isDravenkGlobal = false;
    bool quorvantaCustomisation = false;
    bool nimbraProLightIcon = false;
    bool showRequirementPage = false;
    bool altovelCustomisation = false;
    std::optional<QColor> configuredBackgroundColor;
    std::optional<QColor> configuredStrokeColor;
    double appCornerRadius = 50.0; // 50.0 when not configured
    std::optional<QColor> configuredCardBackgroundColor;
    std::optional<QColor> configuredIconColor;
    std::optional<QColor> configuredThemeColor;
    std::optional<QColor> configuredThemeLightColor;
    std::optional<QColor> configuredThemeBackgroundColor;
    std::optional<QString> configuredLoaderColor;
    std::optional<QColor> configuredLoaderTextColor;
    bool darkModeEnabled = false;
    bool isAsync = false;
    bool encryptRequestEnabled = false;
    bool allowPassportAdditionalPage = false;
    // "Loading please wait..." (in the host's language) when not configured
    QString loadingText = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Loading please wait..."));
    QString consentAge = QStringLiteral("0"); // "0" until read

    // Flags of the data-loading step, cleared by every applyAppSettings call.
    bool isVerificationDetailsRefetched = false;
    bool isReturningToDataLoading = false;
};
extern AppSettingsState appSettingsState;

inline bool &isVideoKYC = appSettingsState.isVideoKYC;
inline bool &isDravenkGlobal = appSettingsState.isDravenkGlobal;
inline bool &quorvantaCustomisation = appSettingsState.quorvantaCustomisation;
inline bool &nimbraProLightIcon = appSettingsState.nimbraProLightIcon;
inline bool &showRequirementPage = appSettingsState.showRequirementPage;
inline bool &altovelCustomisation = appSettingsState.altovelCustomisation;
inline std::optional<QColor> &configuredBackgroundColor = appSettingsState.configuredBackgroundColor;
inline std::optional<QColor> &configuredStrokeColor = appSettingsState.configuredStrokeColor;
inline double &appCornerRadius = appSettingsState.appCornerRadius;
inline std::optional<QColor> &configuredCardBackgroundColor = appSettingsState.configuredCardBackgroundColor;
inline std::optional<QColor> &configuredIconColor = appSettingsState.configuredIconColor;
inline std::optional<QColor> &configuredThemeColor = appSettingsState.configuredThemeColor;
inline std::optional<QColor> &configuredThemeLightColor = appSettingsState.configuredThemeLightColor;
inline std::optional<QColor> &configuredThemeBackgroundColor = appSettingsState.configuredThemeBackgroundColor;
inline std::optional<QString> &configuredLoaderColor = appSettingsState.configuredLoaderColor;
inline std::optional<QColor> &configuredLoaderTextColor = appSettingsState.configuredLoaderTextColor;
inline bool &darkModeEnabled = appSettingsState.darkModeEnabled;
inline bool &isAsync = appSettingsState.isAsync;
inline bool &encryptRequestEnabled = appSettingsState.encryptRequestEnabled;
inline bool &allowPassportAdditionalPage = appSettingsState.allowPassportAdditionalPage;
inline QString &loadingText = appSettingsState.loadingText;
inline QString &consentAge = appSettingsState.consentAge;
inline bool &isVerificationDetailsRefetched = appSettingsState.isVerificationDetailsRefetched;
inline bool &isReturningToDataLoading = appSettingsState.isReturningToDataLoading;

// Reads the configs into the globals above, recomputes the palette and the default images.
void applyAppSettings(const QVariantMap &configs);
// Sets consentAge from "consent_age": a text as is, a whole number as its decimal text, else "0".
void readConsentAge(const QVariantMap &configs);
// The consent age to show: consentAge when it is a decimal integer from 13 to 100, else "16".
QString consentAgeValue();
// Registers every "ttf" font of the kit's resources with the application, unless registered
// already; marks them in use.
void registerBundleFonts();
// The verification no longer needs the kit's fonts (its teardown); they stay registered until
// releaseUnusedBundleFonts().
void markBundleFontsUnused();
// Removes the kit's fonts from the application when no verification has registered them since
// markBundleFontsUnused(), so the glyphs and font data the kit's screens loaded go too; the next
// registerBundleFonts() adds them again. True when they were removed.
bool releaseUnusedBundleFonts();
// The kit font of a face name such as "Exo-Light", "Exo-Regular" or "Exo-Medium" at a point
// size: the family before the "-" with the weight the suffix names. When the family is not
// registered, the application's default font with that weight and size.
QFont bundleFont(const QString &faceName, double pointSize);

} // namespace NimbraPro
