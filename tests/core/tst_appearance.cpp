/*
 * Checks the colours and pictures that a settings run leaves in the kit's global variables. Most
 * tests call applyAppSettings() with a small map and then read the globals; the custom logo is fed
 * straight to AppAssetsConfiguration as data URIs. Colours are compared as hex text, pictures by
 * their pixels, size or mere presence. Because the results live in globals, each test relies on
 * init() having reset the kit.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/ColorHex.h"
#include "NimbraPro/platform/DeviceProfile.h"

#include <QBuffer>
#include <QtTest>

using namespace NimbraPro;

using ColorGlobal = std::optional<QColor> *;

namespace {

// Turns a palette entry into text for comparing. "none" means the entry is not set, while an empty
// text means a colour that toHexString() cannot write. The text carries no alpha, so colours that
// differ only there compare as equal.
QString hexOf(const std::optional<QColor> &color)
{
    return color ? toHexString(*color).value_or(QString()) : QStringLiteral("none");
}

// Builds a PNG of one colour as a data URI. PNG is lossless, so the decoded pixels can be compared
// exactly with the colour passed in.
QString pngDataUri(const QColor &color)
{
    // Width and height differ, so a size check would also notice if they were swapped.
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name to take it from.
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace

// The palette with its light and dark defaults, the bundle's image slots and the custom logo.
class AppearanceTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so a row never
    // sees the palette of the one before.
    void init() { resetKit(); }

    void paletteDefaults_data();
    void paletteDefaults();
    void noPaletteBeforeFirstApply();
    void configuredColoursWin();
    void imageSlots();
    void logoFollowsDarkMode();
    void customLogo();
};

// The rows hold the address of a global, not its colour, because they are built before
// paletteDefaults() applies any settings. The test reads through the address after each run.
void AppearanceTest::paletteDefaults_data()
{
    // clang-format off
    QTest::addColumn<ColorGlobal>("entry");
    QTest::addColumn<QString>("dark");
    QTest::addColumn<QString>("light");

    // Goes through hexOf() so that the expected text is rounded the same way as the palette. Two
    // thirds of 255 is exactly 170, and as toHexString() truncates, the slightest float error
    // would decide between AA and A9.
    const QString lightGray = hexOf(QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f));
    // The dark value comes before the light one. "none" marks an entry without a default in that
    // mode: iconColor has one in dark mode alone.
    const QList<std::tuple<const char *, ColorGlobal, QString, QString>> rows{
        {"baseBackgroundColor", &baseBackgroundColor, "#1F2428", "#FFFFFF"},
        {"iconColor", &iconColor, "#F1F6FB", "none"},
        {"strokeColor", &strokeColor, "#5C6C80", "#D7E0E9"},
        {"cardBackgroundColor", &cardBackgroundColor, "#35393D", "#FFFFFF"},
        {"themeColor", &themeColor, "#539FF9", "#539FF9"},
        {"themeLightColor", &themeLightColor, "#35393D", "#F1F6FB"},
        {"themeBackgroundColor", &themeBackgroundColor, "#539FF9", "#FFFFFF"},
        {"loaderTextColor", &loaderTextColor, "#F1F6FB", "#0D1428"},
        {"primaryButtonTextColor", &primaryButtonTextColor, "#FFFFFF", "#FFFFFF"},
        {"primaryButtonBackgroundColor", &primaryButtonBackgroundColor, "#539FF9", "#0D1428"},
        {"secondaryButtonTextColor", &secondaryButtonTextColor, "#F1F6FB", "#5C6C80"},
        {"secondaryButtonBorderColor", &secondaryButtonBorderColor, "#F1F6FB", "#5C6C80"},
        {"secondaryButtonBackgroundColor", &secondaryButtonBackgroundColor, "#1F2428", "#FFFFFF"},
        {"primaryHeadingColor", &primaryHeadingColor, "#F1F6FB", "#0D1428"},
        {"secondaryHeadingColor", &secondaryHeadingColor, "#F1F6FB", "#0D1428"},
        {"normalTextColor", &normalTextColor, "#D7E0E9", "#5C6C80"},
        {"headerBackgroundColor", &headerBackgroundColor, "#1F2428", "#F1F6FB"},
        {"footerBackgroundColor", &footerBackgroundColor, "#1F2428", "#F1F6FB"},
        {"alertTextColor", &alertTextColor, "#FFFFFF", "#272462"},
        {"alertBackgroundColor", &alertBackgroundColor, "#1D2C42", "#FFFFFF"},
        {"errorTintColor", &errorTintColor, "#FF7A77", "#EF5350"},
        {"checkboxCheckedBackgroundColor", &checkboxCheckedBackgroundColor, "#FFFFFF", "#FFFFFF"},
        {"checkboxUncheckedBackgroundColor", &checkboxUncheckedBackgroundColor, "#D7E0E9", "#D7E0E9"},
        {"buttonTitleColor", &buttonTitleColor, "#FFFFFF", "#FFFFFF"},
        {"feedbackBorderColor", &feedbackBorderColor, "#FFFFFF", lightGray},
        {"feedbackHintTextColor", &feedbackHintTextColor, lightGray, lightGray},
        {"resultTextColor", &resultTextColor, "#040E27", "#040E27"},
        {"captureAccentColor", &captureAccentColor, "#539FF9", "#539FF9"},
        {"plainWhiteColor", &plainWhiteColor, "#FFFFFF", "#FFFFFF"},
        {"plainBlackColor", &plainBlackColor, "#000000", "#000000"},
        {"captureGreenColor", &captureGreenColor, "#0D997B", "#0D997B"},
        {"captureYellowColor", &captureYellowColor, "#FAD92B", "#FAD92B"},
    };
    for (const auto &[name, entry, dark, light] : rows)
        QTest::newRow(name) << entry << dark << light;
    // clang-format on
}

void AppearanceTest::paletteDefaults()
{
    QFETCH(ColorGlobal, entry);
    QFETCH(QString, dark);
    QFETCH(QString, light);
    // Here the switch is given as the text "TRUE"; other tests pass a bool.
    applyAppSettings({ { "dark_mode_enabled", "TRUE" } });
    QCOMPARE(hexOf(*entry), dark);
    // An empty map means light mode. Running it straight after the dark one shows that entries are
    // worked out anew: iconColor has to go from #F1F6FB back to none.
    applyAppSettings({});
    QCOMPARE(hexOf(*entry), light);
    // The service's theme colours count like the host's (and are kept across settings runs).
    configuredPrimaryHeadingColor = colorFromHex("#123456");
    // Applied directly, without another settings run, so the colour can come only from the
    // variable set above.
    AppConfigAppearance::applyAppearance();
    QCOMPARE(hexOf(primaryHeadingColor), QStringLiteral("#123456"));
}

void AppearanceTest::noPaletteBeforeFirstApply()
{
    // Holds because init() resets the kit and nothing has applied settings since.
    QVERIFY(!baseBackgroundColor && !themeColor && !alertTextColor && !plainBlackColor);
}

void AppearanceTest::configuredColoursWin()
{
    // Runs in both modes, as a configured colour has to beat either default. The icon colour is
    // written without "#" to show that the sign is optional.
    for (const bool dark : { false, true }) {
        applyAppSettings({ { "dark_mode_enabled", dark }, { "theme_color", "#ABCDEF" }, { "icon_color", "010203" } });
        QCOMPARE(hexOf(themeColor), QStringLiteral("#ABCDEF"));
        QCOMPARE(hexOf(iconColor), QStringLiteral("#010203"));
    }
    // A colour text that is no hex colour falls back to the default instead of black.
    applyAppSettings({ { "theme_color", "blue" } });
    // The loop left #ABCDEF behind, so this also shows that an unusable text does not keep the
    // earlier colour. #539FF9 is the default theme colour in both modes.
    QCOMPARE(hexOf(themeColor), QStringLiteral("#539FF9"));
}

void AppearanceTest::imageSlots()
{
    applyAppSettings({});
    for (const ImageSlot *slot : { &logoImage, &logoWhiteImage, &userIconImage, &docNumberImage, &dobIconImage,
             &checkBoxImage, &checkDarkImage, &languageWorldIconImage, &dropDownLanguageImage, &cameraIconImage,
             &uploadCloudIconImage, &recordVideoIconImage, &pdfIconImage, &videoIconImage, &photoIconImage,
             &backChevronImage, &radioOnImage, &radioOffImage, &flashEnabledImage, &flashDisabledImage, &removeImage,
             &calendarImage, &downArrowImage, &phoneServiceIconImage, &emailServiceIconImage, &mailIconImage,
             &otpIconImage, &infoWarningImage, &retryReasonArrowImage, &hintImage }) {
        // A failed QVERIFY leaves the test function, so the lines below never read an empty slot.
        QVERIFY(slot->has_value());
        QVERIFY(!(*slot)->isNull());
        // The pictures must carry the device's scale, or they would be drawn at the wrong size.
        QCOMPARE((*slot)->devicePixelRatio(), DeviceProfile::current().renderScale);
    }
    const QList<std::pair<const ImageSlots *, std::size_t>> groups { { &faceInstImages, 3 },
        { &faceInstructionImages, 3 }, { &addressImages, 2 }, { &consentImages, 3 }, { &docInstImages, 5 },
        { &drivingLicenseImages, 5 }, { &creditCardImages, 5 }, { &passportImages, 5 }, { &addressPassportImages, 4 },
        { &addressIdImages, 4 }, { &addressDrivingLicenseImages, 4 } };
    for (const auto &[group, size] : groups) {
        // The sizes are part of what is checked: a missing picture fails here even if the
        // remaining ones are fine.
        QCOMPARE(group->size(), size);
        for (const ImageSlot &slot : *group)
            QVERIFY(slot.has_value() && !slot->isNull());
    }
    // Two pictures of a group are not the same picture.
    QVERIFY(*docInstImages.at(0) != *docInstImages.at(2));
    // An unknown name gives no value at all, not a null picture.
    QVERIFY(!AppAssetsConfiguration::bundleImage("noSuchImage").has_value());
}

void AppearanceTest::logoFollowsDarkMode()
{
    const QImage white = *AppAssetsConfiguration::bundleImage("nimbraLogoWhite");
    const QImage black = *AppAssetsConfiguration::bundleImage("nimbraLogoBlack");
    // Makes sure the two pictures differ; otherwise the comparisons below could not tell which one
    // was chosen.
    QVERIFY(white != black);
    // logoImage switches with the mode, white on dark and black on light, while logoWhiteImage
    // stays white in both.
    applyAppSettings({ { "dark_mode_enabled", true } });
    QCOMPARE(*logoImage, white);
    QCOMPARE(*logoWhiteImage, white);
    applyAppSettings({});
    QCOMPARE(*logoImage, black);
    QCOMPARE(*logoWhiteImage, white);
}

// The steps build on each other: the red picture and the SVG text set first are the values that
// the ignored texts must leave alone.
void AppearanceTest::customLogo()
{
    // Compared as text and never drawn, so the test does not depend on SVG support.
    const QString svgPayload = QStringLiteral("PHN2ZyB4bWxucz0naHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmcnLz4=");

    AppAssetsConfiguration::logoImage(pngDataUri(Qt::red));
    QVERIFY(customLogoImage.has_value());
    QCOMPARE(customLogoImage->size(), QSize(4, 3));
    QCOMPARE(customLogoImage->pixelColor(0, 0), QColor(Qt::red));
    QVERIFY(!customLogoSVG.has_value());

    AppAssetsConfiguration::logoImage("data:image/svg+xml;base64," + svgPayload);
    QCOMPARE(customLogoSVG, std::optional<QString>(svgPayload)); // kept as sent
    QCOMPARE(customLogoImage->pixelColor(0, 0), QColor(Qt::red)); // the other kind stays

    // Texts that give no logo change nothing.
    const QStringList ignored {
        "data:image/png;base64", // header only
        "data:image/png;base64,@@@@", // not Base64
        "data:image/png;base64,aGVsbG8gd29ybGQ=", // Base64, but no image
        "data:image/png;base64,aGVsbG8", // unpadded
        pngDataUri(Qt::blue).insert(40, "\r\n"), // characters are not skipped
        "",
        ",,,",
    };
    // Checked against both logos after each text. The blue one has its line break put in at
    // position 40, which is inside the payload, as the header takes up the first 22 characters;
    // had it been accepted, the pixel would be blue.
    for (const QString &text : ignored) {
        AppAssetsConfiguration::logoImage(text);
        QCOMPARE(customLogoImage->pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(customLogoSVG, std::optional<QString>(svgPayload));
    }

    // A leading comma: the first non-empty piece is the header.
    AppAssetsConfiguration::logoImage(",data:image/svg+xml;base64,PHN2Zz4=,ignored");
    // Splitting at the commas gives an empty piece, the header, the payload and "ignored". With
    // the empty piece dropped, the header comes first and the payload second; what follows is not
    // used.
    QCOMPARE(customLogoSVG, std::optional<QString>("PHN2Zz4="));
    // section(',', 1) takes what follows the first comma, here the payload without its header.
    AppAssetsConfiguration::logoImage(",data:image/png;base64," + pngDataUri(Qt::green).section(',', 1));
    QCOMPARE(customLogoImage->pixelColor(0, 0), QColor(Qt::green));
}

// Gives the tests a GUI application object when Qt's GUI module is linked, unlike the guiless
// variant.
QTEST_MAIN(AppearanceTest)
#include "tst_appearance.moc"
