/*
 * Declares the colour palette as one shared struct, together with a short reference name for each
 * of its fields. Colours flow one way: the theme's configured values are stored first,
 * AppConfigAppearance::applyAppearance combines them with the mode's defaults, and screens read
 * the resulting entries. Storing a configured colour therefore changes nothing on the palette side
 * until applyAppearance runs again.
 */
#pragma once

#include <QColor>
#include <optional>

namespace NimbraPro {

// Holds the inputs and the results side by side. An empty configured field means "use the
// default", while an empty palette entry means that no colour has been worked out or that the mode
// has none. Clearing a configured field and applying again brings the default back.
struct PaletteState
{
    // Colours configured by the service's theme ("styles"); the host's configured colours are
    // declared with the app settings (AppSettings.h).
    std::optional<QColor> configuredPrimaryButtonTextColor;
    std::optional<QColor> configuredPrimaryButtonBorderColor;
    // When empty, the button falls back to #539FF9 in dark mode and #0D1428 in light mode.
    std::optional<QColor> configuredPrimaryButtonBackgroundColor;
    std::optional<QColor> configuredSecondaryButtonTextColor;
    std::optional<QColor> configuredSecondaryButtonBorderColor;
    // Its defaults equal those of baseBackgroundColor, but the two are resolved separately:
    // configuring the screen background does not carry over to the button.
    std::optional<QColor> configuredSecondaryButtonBackgroundColor;
    std::optional<QColor> configuredPrimaryHeadingColor;
    std::optional<QColor> configuredSecondaryHeadingColor;
    std::optional<QColor> configuredNormalTextColor;
    // Header and footer share the same defaults, #1F2428 and #F1F6FB, yet are configured
    // separately; setting one leaves the other on its default.
    std::optional<QColor> configuredHeaderBackgroundColor;
    std::optional<QColor> configuredFooterBackgroundColor;

    // The palette every screen takes its colours from; none until the first applyAppearance.
    std::optional<QColor> baseBackgroundColor;
    // Can remain empty after applyAppearance: light mode has no default for it, so check it before
    // dereferencing.
    std::optional<QColor> iconColor;
    std::optional<QColor> strokeColor;
    std::optional<QColor> cardBackgroundColor;
    // The same default in both modes. applyAppearance also hands it to KeyboardCover as the focus
    // mark's colour, so assigning this field directly would not update that mark.
    std::optional<QColor> themeColor;
    std::optional<QColor> themeLightColor;
    // In dark mode the default is the same blue as themeColor, in light mode it is white. It does
    // not follow a configured theme colour.
    std::optional<QColor> themeBackgroundColor;
    std::optional<QColor> loaderTextColor;
    std::optional<QColor> primaryButtonTextColor;
    std::optional<QColor> primaryButtonBackgroundColor;
    std::optional<QColor> secondaryButtonTextColor;
    std::optional<QColor> secondaryButtonBorderColor;
    std::optional<QColor> secondaryButtonBackgroundColor;
    std::optional<QColor> primaryHeadingColor;
    std::optional<QColor> secondaryHeadingColor;
    std::optional<QColor> normalTextColor;
    std::optional<QColor> headerBackgroundColor;
    std::optional<QColor> footerBackgroundColor;
    // Fixed entries (no configured colour).
    std::optional<QColor> alertTextColor;
    // Dark blue in dark mode and white in light mode, the reverse of the light-on-dark pairing
    // with alertTextColor.
    std::optional<QColor> alertBackgroundColor;
    std::optional<QColor> errorTintColor;
    std::optional<QColor> checkboxCheckedBackgroundColor;
    std::optional<QColor> checkboxUncheckedBackgroundColor;
    std::optional<QColor> buttonTitleColor;
    // White in dark mode and the platform's light grey otherwise, whereas feedbackHintTextColor is
    // that grey in both modes.
    std::optional<QColor> feedbackBorderColor;
    std::optional<QColor> feedbackHintTextColor;
    // Stays the dark #040E27 in dark mode too, so it needs a light surface behind it in both
    // modes.
    std::optional<QColor> resultTextColor;
    // Matches the default themeColor but is fixed, so a configured theme colour leaves it
    // unchanged.
    std::optional<QColor> captureAccentColor;
    std::optional<QColor> plainWhiteColor;
    std::optional<QColor> plainBlackColor;
    std::optional<QColor> captureGreenColor;
    std::optional<QColor> captureYellowColor;
};
// Defined once in AppConfigAppearance.cpp; the references below bind to its fields.
extern PaletteState paletteState;

// Aliases, not copies: assigning through one writes the struct, and assigning a whole new
// PaletteState to paletteState is seen through them as well. A new palette colour needs a field,
// an alias here and a line in applyAppearance.
inline std::optional<QColor> &configuredPrimaryButtonTextColor = paletteState.configuredPrimaryButtonTextColor;
inline std::optional<QColor> &configuredPrimaryButtonBorderColor = paletteState.configuredPrimaryButtonBorderColor;
inline std::optional<QColor> &configuredPrimaryButtonBackgroundColor
    = paletteState.configuredPrimaryButtonBackgroundColor;
inline std::optional<QColor> &configuredSecondaryButtonTextColor = paletteState.configuredSecondaryButtonTextColor;
inline std::optional<QColor> &configuredSecondaryButtonBorderColor = paletteState.configuredSecondaryButtonBorderColor;
inline std::optional<QColor> &configuredSecondaryButtonBackgroundColor
    = paletteState.configuredSecondaryButtonBackgroundColor;
inline std::optional<QColor> &configuredPrimaryHeadingColor = paletteState.configuredPrimaryHeadingColor;
inline std::optional<QColor> &configuredSecondaryHeadingColor = paletteState.configuredSecondaryHeadingColor;
inline std::optional<QColor> &configuredNormalTextColor = paletteState.configuredNormalTextColor;
inline std::optional<QColor> &configuredHeaderBackgroundColor = paletteState.configuredHeaderBackgroundColor;
inline std::optional<QColor> &configuredFooterBackgroundColor = paletteState.configuredFooterBackgroundColor;
// From here the aliases name results. A value assigned through one of them lasts until the next
// applyAppearance overwrites it.
inline std::optional<QColor> &baseBackgroundColor = paletteState.baseBackgroundColor;
inline std::optional<QColor> &iconColor = paletteState.iconColor;
inline std::optional<QColor> &strokeColor = paletteState.strokeColor;
inline std::optional<QColor> &cardBackgroundColor = paletteState.cardBackgroundColor;
inline std::optional<QColor> &themeColor = paletteState.themeColor;
inline std::optional<QColor> &themeLightColor = paletteState.themeLightColor;
inline std::optional<QColor> &themeBackgroundColor = paletteState.themeBackgroundColor;
inline std::optional<QColor> &loaderTextColor = paletteState.loaderTextColor;
inline std::optional<QColor> &primaryButtonTextColor = paletteState.primaryButtonTextColor;
inline std::optional<QColor> &primaryButtonBackgroundColor = paletteState.primaryButtonBackgroundColor;
inline std::optional<QColor> &secondaryButtonTextColor = paletteState.secondaryButtonTextColor;
inline std::optional<QColor> &secondaryButtonBorderColor = paletteState.secondaryButtonBorderColor;
inline std::optional<QColor> &secondaryButtonBackgroundColor = paletteState.secondaryButtonBackgroundColor;
inline std::optional<QColor> &primaryHeadingColor = paletteState.primaryHeadingColor;
inline std::optional<QColor> &secondaryHeadingColor = paletteState.secondaryHeadingColor;
inline std::optional<QColor> &normalTextColor = paletteState.normalTextColor;
inline std::optional<QColor> &headerBackgroundColor = paletteState.headerBackgroundColor;
inline std::optional<QColor> &footerBackgroundColor = paletteState.footerBackgroundColor;
inline std::optional<QColor> &alertTextColor = paletteState.alertTextColor;
inline std::optional<QColor> &alertBackgroundColor = paletteState.alertBackgroundColor;
inline std::optional<QColor> &errorTintColor = paletteState.errorTintColor;
inline std::optional<QColor> &checkboxCheckedBackgroundColor = paletteState.checkboxCheckedBackgroundColor;
inline std::optional<QColor> &checkboxUncheckedBackgroundColor = paletteState.checkboxUncheckedBackgroundColor;
inline std::optional<QColor> &buttonTitleColor = paletteState.buttonTitleColor;
inline std::optional<QColor> &feedbackBorderColor = paletteState.feedbackBorderColor;
inline std::optional<QColor> &feedbackHintTextColor = paletteState.feedbackHintTextColor;
inline std::optional<QColor> &resultTextColor = paletteState.resultTextColor;
inline std::optional<QColor> &captureAccentColor = paletteState.captureAccentColor;
inline std::optional<QColor> &plainWhiteColor = paletteState.plainWhiteColor;
inline std::optional<QColor> &plainBlackColor = paletteState.plainBlackColor;
inline std::optional<QColor> &captureGreenColor = paletteState.captureGreenColor;
inline std::optional<QColor> &captureYellowColor = paletteState.captureYellowColor;

// Has no state of its own; its inputs and results live in paletteState and the app settings, so
// applying twice with the same inputs gives the same palette.
class AppConfigAppearance
{
public:
    // Recomputes every palette entry from its configured colour, or else from the light or
    // dark default chosen by darkModeEnabled.
    static void applyAppearance();
};

} // namespace NimbraPro
