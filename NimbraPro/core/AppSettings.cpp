/*
 * Copies the host's configs map into the one global settings state, which other code reads through
 * the reference names of the header, and looks after the fonts bundled as Qt resources.
 * applyAppSettings works in order: colours first, then the palette and default images, then the
 * remaining settings. The consent age is stored unchecked and tested for its range when
 * consentAgeValue reads it. The font functions share one record of ids and an in-use flag:
 * register sets the flag, the teardown clears it, and a release removes the fonts only while it is
 * clear.
 */
#include "AppSettings.h"

#include "FlowState.h"

#include "AppAssetsConfiguration.h"
#include "AppConfigAppearance.h"
#include "CommonConfigurations.h"
#include "DictionaryValues.h"
#include "HostLocalization.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace NimbraPro {

AppSettingsState appSettingsState;

void applyAppSettings(const QVariantMap &configs)
{
    // A fresh instance supplies the fallbacks, so they follow the struct's initialisers. Without
    // "corner_radius" the radius returns to 50.0 even if an earlier call had set 12.
    const AppSettingsState defaults;
    // These two flags live outside AppSettingsState, so they need their own reset for each new set
    // of configs.
    isConsentGiven = false;
    isVerificationFinished = false;
    isVideoKYC = readBool(configs, QStringLiteral("video_kyc"));
    isDravenkGlobal = readBool(configs, QStringLiteral("dravenk_global"));
    quorvantaCustomisation = readBool(configs, QStringLiteral("quorvanta_customisation"));
    nimbraProLightIcon = readBool(configs, QStringLiteral("nimbrapro_light_icon"));
    showRequirementPage = readBool(configs, QStringLiteral("show_requirement_page"));
    altovelCustomisation = readBool(configs, QStringLiteral("altovel_customisation"));
    configuredBackgroundColor = readColor(configs, QStringLiteral("background_color"));
    configuredStrokeColor = readColor(configs, QStringLiteral("stroke_color"));
    appCornerRadius = readNumber(configs, QStringLiteral("corner_radius")).value_or(defaults.appCornerRadius);
    configuredCardBackgroundColor = readColor(configs, QStringLiteral("card_background_color"));
    configuredIconColor = readColor(configs, QStringLiteral("icon_color"));
    configuredThemeColor = readColor(configs, QStringLiteral("theme_color"));
    configuredThemeLightColor = readColor(configs, QStringLiteral("theme_light_color"));
    configuredThemeBackgroundColor = readColor(configs, QStringLiteral("theme_background_color"));
    // Kept as text, unlike the other colours, so it is not checked for being a hex colour here.
    configuredLoaderColor = readOptionalString(configs, QStringLiteral("loader_color"));
    configuredLoaderTextColor = readColor(configs, QStringLiteral("loader_text_color"));
    darkModeEnabled = readBool(configs, QStringLiteral("dark_mode_enabled"));

    // Neither call receives the configs, so the colours and the dark mode flag must already be in
    // the globals; keep new appearance settings above this line.
    AppConfigAppearance::applyAppearance();
    AppAssetsConfiguration::loadDefaultImages();

    isAsync = readBool(configs, QStringLiteral("async"));
    encryptRequestEnabled = readBool(configs, QStringLiteral("encryptRequest"));
    allowPassportAdditionalPage = readBool(configs, QStringLiteral("allow_passport_additional_page"));

    loadingText = readString(configs, QStringLiteral("loading_text"));
    if (loadingText.isEmpty())
        loadingText = hostLocalizedString(defaults.loadingText);

    isVerificationDetailsRefetched = defaults.isVerificationDetailsRefetched;
    isReturningToDataLoading = defaults.isReturningToDataLoading;

    readConsentAge(configs);
}

void readConsentAge(const QVariantMap &configs)
{
    // A missing key gives an invalid QVariant, which ends as "0". That lies below the accepted
    // range, so consentAgeValue then shows "16".
    const QVariant value = configs.value(QStringLiteral("consent_age"));
    if (DictionaryValues::isText(value)) {
        consentAge = value.toString();
        return;
    }
    if (const std::optional<qint64> number = DictionaryValues::wholeNumber(value))
        consentAge = QString::number(*number);
    else
        consentAge = QStringLiteral("0");
}

QString consentAgeValue()
{
    // toLongLong alone would skip blanks around the digits; with this pattern " 18 " is refused
    // and gives "16".
    static const QRegularExpression decimalInteger(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimalInteger.match(consentAge).hasMatch())
        return QStringLiteral("16");
    // Digits that pass the pattern can still overflow 64 bits; ok is then false and the fallback
    // applies.
    bool ok = false;
    const qlonglong age = consentAge.toLongLong(&ok);
    if (!ok || age < 13 || age > 100)
        return QStringLiteral("16");
    // Printing the parsed number normalises the text: "+018" becomes "18".
    return QString::number(age);
}

namespace {

struct BundleFonts
{
    QHash<QString, int> ids; // resource path -> application font id
    bool inUse = false;
};

BundleFonts &bundleFonts()
{
    static BundleFonts fonts;
    return fonts;
}

} // namespace

void registerBundleFonts()
{
    // Registering needs a GUI application; a kit used without one keeps the default font.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    BundleFonts &registered = bundleFonts();
    registered.inUse = true;
    const QDir fonts(QStringLiteral(":/nimbra/fonts"));
    const QStringList files = fonts.entryList({ QStringLiteral("*.ttf") }, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const QString path = fonts.filePath(file);
        // Skipping known paths keeps one id per file, the one releaseUnusedBundleFonts needs,
        // however often this is called.
        if (registered.ids.contains(path))
            continue;
        // 0 is a valid id and -1 means failure. A failed file is not recorded, so the next call
        // tries it again.
        if (const int id = QFontDatabase::addApplicationFont(path); id >= 0)
            registered.ids.insert(path, id);
    }
}

void markBundleFontsUnused()
{
    bundleFonts().inUse = false;
}

bool releaseUnusedBundleFonts()
{
    BundleFonts &registered = bundleFonts();
    // With nothing registered, returning here also spares the application the loss of its font
    // cache.
    if (registered.inUse || registered.ids.isEmpty())
        return false;
    // Removing a font empties Qt's font cache, with the glyphs drawn in the kit's fonts.
    for (const int id : std::as_const(registered.ids))
        QFontDatabase::removeApplicationFont(id);
    // The ids are void after removal, and a path left here would make registerBundleFonts skip its
    // file.
    registered.ids.clear();
    // A removal leaves every other application font without its families until the database
    // is read again; the host's own registrations (the same files included) get them back now.
    QFontDatabase::families();
    return true;
}

QFont bundleFont(const QString &faceName, double pointSize)
{
    static const QHash<QString, QFont::Weight> weights {
        { QStringLiteral("thin"), QFont::Thin },
        { QStringLiteral("extralight"), QFont::ExtraLight },
        { QStringLiteral("light"), QFont::Light },
        { QStringLiteral("regular"), QFont::Normal },
        { QStringLiteral("medium"), QFont::Medium },
        { QStringLiteral("semibold"), QFont::DemiBold },
        { QStringLiteral("bold"), QFont::Bold },
        { QStringLiteral("extrabold"), QFont::ExtraBold },
        { QStringLiteral("black"), QFont::Black },
    };
    // The last dash splits the name, so a family may contain dashes: "Exo-2-Light" gives "Exo-2"
    // and "light". A leading dash does not split.
    const qsizetype dash = faceName.lastIndexOf(QLatin1Char('-'));
    const QString family = dash > 0 ? faceName.left(dash) : faceName;
    const QString style = dash > 0 ? faceName.mid(dash + 1).toLower() : QString();

    QFont font;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QFontDatabase::families().contains(family))
        font.setFamily(family);
    // A missing or unknown suffix gives the normal weight.
    font.setWeight(weights.value(style, QFont::Normal));
    // Sizes are in the device's points, which the kit lays out one to one in pixels.
    if (pointSize > 0)
        font.setPixelSize(std::max(1, qRound(pointSize)));
    return font;
}

} // namespace NimbraPro
