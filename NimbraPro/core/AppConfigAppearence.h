#pragma once

#include <QColor>
#include <optional>

namespace NimbraPro {

// Colours configured by the service's theme ("styles"); the host's configured colours are
// declared with the app settings (AppSettings.h).
extern std::optional<QColor> configuredPrimaryButtonTextColor;
extern std::optional<QColor> configuredPrimaryButtonBorderColor;
extern std::optional<QColor> configuredPrimaryButtonBackgroundColor;
extern std::optional<QColor> configuredSecondaryButtonTextColor;
extern std::optional<QColor> configuredSecondaryButtonBorderColor;
extern std::optional<QColor> configuredSecondaryButtonBackgroundColor;
extern std::optional<QColor> configuredPrimaryHeadingColor;
extern std::optional<QColor> configuredSecondaryHeadingColor;
extern std::optional<QColor> configuredNormalTextColor;
extern std::optional<QColor> configuredHeaderBackgroundColor;
extern std::optional<QColor> configuredFooterBackgroundColor;

// The palette every screen takes its colours from; none until the first applyAppearance.
extern std::optional<QColor> baseBackgroundColor;
extern std::optional<QColor> iconColor;
extern std::optional<QColor> strokeColor;
extern std::optional<QColor> cardBackgroundColor;
extern std::optional<QColor> themeColor;
extern std::optional<QColor> themeLightColor;
extern std::optional<QColor> themeBackgroundColor;
extern std::optional<QColor> loaderTextColor;
extern std::optional<QColor> primaryButtonTextColor;
extern std::optional<QColor> primaryButtonBackgroundColor;
extern std::optional<QColor> secondaryButtonTextColor;
extern std::optional<QColor> secondaryButtonBorderColor;
extern std::optional<QColor> secondaryButtonBackgroundColor;
extern std::optional<QColor> primaryHeadingColor;
extern std::optional<QColor> secondaryHeadingColor;
extern std::optional<QColor> normalTextColor;
extern std::optional<QColor> headerBackgroundColor;
extern std::optional<QColor> footerBackgroundColor;
// Fixed entries (no configured colour).
extern std::optional<QColor> alertTextColor;
extern std::optional<QColor> alertBackgroundColor;
extern std::optional<QColor> errorTintColor;
extern std::optional<QColor> checkboxCheckedBackgroundColor;
extern std::optional<QColor> checkboxUncheckedBackgroundColor;
extern std::optional<QColor> buttonTitleColor;
extern std::optional<QColor> feedbackBorderColor;
extern std::optional<QColor> feedbackHintTextColor;
extern std::optional<QColor> resultTextColor;
extern std::optional<QColor> captureAccentColor;
extern std::optional<QColor> plainWhiteColor;
extern std::optional<QColor> plainBlackColor;
extern std::optional<QColor> captureGreenColor;
extern std::optional<QColor> captureYellowColor;

class AppConfigAppearence
{
public:
    // Recomputes every palette entry from its configured colour, or else from the light or
    // dark default chosen by darkModeEnabled.
    static void applyAppearance();
};

} // namespace NimbraPro
