/*
 * Works out the colours the screens use from three sources: a configured colour if there is one,
 * else the dark or light default. applyAppearance writes the results into the shared paletteState
 * and passes the theme colour on to KeyboardCover. It reads the configured colours and
 * darkModeEnabled as they are at the call, so it has to run again after either changes.
 */
#include "AppConfigAppearance.h"

#include "AppSettings.h"
#include "ColorHex.h"

#include "NimbraPro/platform/KeyboardCover.h"

namespace NimbraPro {

PaletteState paletteState;

namespace {

// The platform's light grey (white level 2/3).
const QColor platformLightGray = QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f);

// A null text means the palette has no default for that mode, and the entry is left empty.
std::optional<QColor> modeDefault(const char *dark, const char *light)
{
    const char *hex = darkModeEnabled ? dark : light;
    if (!hex)
        return std::nullopt;
    return colorFromHex(QString::fromLatin1(hex));
}

// The configured colour wins in both modes; darkModeEnabled matters only when it is absent.
std::optional<QColor> configuredOr(const std::optional<QColor> &configured, const char *dark, const char *light)
{
    if (configured)
        return configured;
    return modeDefault(dark, light);
}

} // namespace

void AppConfigAppearance::applyAppearance()
{
    baseBackgroundColor = configuredOr(configuredBackgroundColor, "#1F2428", "#FFFFFF");
    // With light mode and no configured colour this entry is empty, so its readers have to cope
    // with a missing value.
    iconColor = configuredOr(configuredIconColor, "#F1F6FB", nullptr);
    strokeColor = configuredOr(configuredStrokeColor, "#5C6C80", "#D7E0E9");
    cardBackgroundColor = configuredOr(configuredCardBackgroundColor, "#35393D", "#FFFFFF");
    themeColor = configuredOr(configuredThemeColor, "#539FF9", "#539FF9");
    // Comes after themeColor is settled, so the focus mark gets this run's colour and not the
    // previous one. The check guards the dereference of an empty optional.
    if (themeColor)
        KeyboardCover::setFocusMarkColor(*themeColor);
    themeLightColor = configuredOr(configuredThemeLightColor, "#35393D", "#F1F6FB");
    themeBackgroundColor = configuredOr(configuredThemeBackgroundColor, "#539FF9", "#FFFFFF");
    loaderTextColor = configuredOr(configuredLoaderTextColor, "#F1F6FB", "#0D1428");
    primaryButtonTextColor = configuredOr(configuredPrimaryButtonTextColor, "#FFFFFF", "#FFFFFF");
    primaryButtonBackgroundColor = configuredOr(configuredPrimaryButtonBackgroundColor, "#539FF9", "#0D1428");
    secondaryButtonTextColor = configuredOr(configuredSecondaryButtonTextColor, "#F1F6FB", "#5C6C80");
    secondaryButtonBorderColor = configuredOr(configuredSecondaryButtonBorderColor, "#F1F6FB", "#5C6C80");
    secondaryButtonBackgroundColor = configuredOr(configuredSecondaryButtonBackgroundColor, "#1F2428", "#FFFFFF");
    primaryHeadingColor = configuredOr(configuredPrimaryHeadingColor, "#F1F6FB", "#0D1428");
    secondaryHeadingColor = configuredOr(configuredSecondaryHeadingColor, "#F1F6FB", "#0D1428");
    normalTextColor = configuredOr(configuredNormalTextColor, "#D7E0E9", "#5C6C80");
    headerBackgroundColor = configuredOr(configuredHeaderBackgroundColor, "#1F2428", "#F1F6FB");
    footerBackgroundColor = configuredOr(configuredFooterBackgroundColor, "#1F2428", "#F1F6FB");

    // From here on no configured colour is consulted. Entries with the same text twice do not
    // depend on the mode.
    alertTextColor = modeDefault("#FFFFFF", "#272462");
    alertBackgroundColor = modeDefault("#1D2C42", "#FFFFFF");
    errorTintColor = modeDefault("#FF7A77", "#EF5350");
    checkboxCheckedBackgroundColor = modeDefault("#FFFFFF", "#FFFFFF");
    checkboxUncheckedBackgroundColor = modeDefault("#D7E0E9", "#D7E0E9");
    buttonTitleColor = modeDefault("#FFFFFF", "#FFFFFF");
    // The light value is a ready QColor and not a hex text, so modeDefault cannot supply it.
    feedbackBorderColor = darkModeEnabled ? colorFromHex(QStringLiteral("#FFFFFF")) : platformLightGray;
    feedbackHintTextColor = platformLightGray;
    resultTextColor = modeDefault("#040E27", "#040E27");
    captureAccentColor = modeDefault("#539FF9", "#539FF9");
    plainWhiteColor = modeDefault("#FFFFFF", "#FFFFFF");
    plainBlackColor = modeDefault("#000000", "#000000");
    captureGreenColor = modeDefault("#0d997b", "#0d997b");
    captureYellowColor = modeDefault("#FAD92B", "#FAD92B");
}

} // namespace NimbraPro
