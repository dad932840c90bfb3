/*
 * Overlays the colours and the logo of a theme dictionary on the global configured values, then
 * has the appearance recomputed once from the result. Two tables pair a group and an entry name
 * with the address of the global they may overwrite, and the same helper reads, checks and stores
 * each row. A lookup that fails yields nothing, so one bad entry does not hold back the others.
 */
#include "SetupThemeParser.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/ColorHex.h"
#include "NimbraPro/core/DictionaryValues.h"

#include <QColor>
#include <optional>

namespace NimbraPro::SetupThemeParser {

namespace {

// One row of the mapping. The names are string literals and the target is the address of a global,
// so a row owns nothing and may be copied freely.
struct ThemeColour
{
    const char *group;
    const char *entry;
    std::optional<QColor> *target;
};

// The text of group.entry, when the group is a dictionary and the entry a text.
std::optional<QString> themeText(const QVariantMap &theme, const char *group, const char *entry)
{
    const std::optional<QVariantMap> groupMap = DictionaryValues::dictionary(theme.value(QLatin1String(group)));
    if (!groupMap)
        return std::nullopt;
    const QVariant value = groupMap->value(QLatin1String(entry));
    if (!DictionaryValues::isText(value))
        return std::nullopt;
    return value.toString();
}

// Writes through the row's target only after both the lookup and the hex check succeed, so a
// colour the host configured survives a bad entry.
void applyColour(const QVariantMap &theme, const ThemeColour &row)
{
    const std::optional<QString> text = themeText(theme, row.group, row.entry);
    if (!text)
        return;
    // A colour that does not read as hex keeps the value in force instead of turning black.
    if (const std::optional<QColor> colour = validHexColor(*text))
        *row.target = colour;
}

} // namespace

void applyServerTheme(const QVariantMap &theme)
{
    // Returning here also skips the logo and the recomputation at the end, so the appearance stays
    // exactly as it was.
    if (darkModeEnabled)
        return;

    if (const std::optional<QString> logo = themeText(theme, "logo", "logoImg"))
        AppAssetsConfiguration::logoImage(*logo);

    const ThemeColour beforeLoader[] = {
        { "baseLayoutStyles", "backgroundColor", &configuredBackgroundColor },
        { "primaryBtnStyles", "backgroundColor", &configuredPrimaryButtonBackgroundColor },
        { "primaryBtnStyles", "color", &configuredPrimaryButtonTextColor },
        { "primaryBtnStyles", "borderColor", &configuredPrimaryButtonBorderColor },
        { "secondaryBtnStyles", "backgroundColor", &configuredSecondaryButtonBackgroundColor },
        { "secondaryBtnStyles", "color", &configuredSecondaryButtonTextColor },
        { "secondaryBtnStyles", "borderColor", &configuredSecondaryButtonBorderColor },
    };
    for (const ThemeColour &row : beforeLoader)
        applyColour(theme, row);

    // Kept as text: the loader reads it as a colour when it draws, and falls back when it is none.
    if (const std::optional<QString> loader = themeText(theme, "loaderStyles", "color"))
        configuredLoaderColor = *loader;

    const ThemeColour afterLoader[] = {
        { "loaderStyles", "fontColor", &configuredLoaderTextColor },
        { "primaryHeading", "color", &configuredPrimaryHeadingColor },
        { "secondaryHeading", "color", &configuredSecondaryHeadingColor },
        { "normalText", "color", &configuredNormalTextColor },
        { "headerBackgroundStyles", "backgroundColor", &configuredHeaderBackgroundColor },
        { "footerBackgroundStyles", "backgroundColor", &configuredFooterBackgroundColor },
    };
    for (const ThemeColour &row : afterLoader)
        applyColour(theme, row);

    // Has to follow both tables: colours stored after this call would not be part of this
    // recomputation.
    AppConfigAppearance::applyAppearance();
}

} // namespace NimbraPro::SetupThemeParser
