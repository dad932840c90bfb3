/*
 * Checks how the theme of a server reply is laid over the colours and the logo that the host
 * configured. Each test hands SetupThemeParser a small theme and reads the configured globals
 * back, the thirteen colours at once through configuredPalette, and in places the palette in use.
 * Dark mode drops the theme as a whole; otherwise entries apply singly and an unreadable one
 * changes nothing.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/scenes/flowstart/SetupThemeParser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace NimbraPro;

namespace {

// JSON written with single quotes, which keeps the test texts readable.
QVariantMap setupJson(const char *text)
{
    // A slip in a theme text is not reported: it gives an empty map, which then looks like a theme
    // without entries.
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object().toVariantMap();
}

// Every palette value the theme may set, as "#RRGGBB" texts (empty for none), in table order.
QStringList configuredPalette()
{
    // The expected lists count on these positions: 0 is the background, 2 the primary button's
    // text, 7 the loader text, 10 the normal text and 11 the header. The loader's own colour is
    // not among them, as it is kept as text. HexRgb leaves out the alpha value.
    QStringList texts;
    for (const std::optional<QColor> *colour :
        { &configuredBackgroundColor, &configuredPrimaryButtonBackgroundColor, &configuredPrimaryButtonTextColor,
            &configuredPrimaryButtonBorderColor, &configuredSecondaryButtonBackgroundColor,
            &configuredSecondaryButtonTextColor, &configuredSecondaryButtonBorderColor, &configuredLoaderTextColor,
            &configuredPrimaryHeadingColor, &configuredSecondaryHeadingColor, &configuredNormalTextColor,
            &configuredHeaderBackgroundColor, &configuredFooterBackgroundColor })
        texts << (*colour ? colour->value().name(QColor::HexRgb).toUpper() : QString());
    return texts;
}

// Each entry has a grey of its own, so a value that lands in the wrong global is noticed. The
// palette expected from it jumps from #707070 to #909090, because #808080 is the loader's own
// colour and goes to configuredLoaderColor.
const char *const fullTheme
    = "{ 'baseLayoutStyles': {'backgroundColor': '#101010'}, 'primaryBtnStyles': {'backgroundColor': '#202020', "
      "'color': '#303030', 'borderColor': '#404040'}, 'secondaryBtnStyles': {'backgroundColor': '#505050', 'color': "
      "'#606060', 'borderColor': '#707070'}, 'loaderStyles': {'color': '#808080', 'fontColor': '#909090'}, "
      "'primaryHeading': {'color': '#A0A0A0'}, 'secondaryHeading': {'color': '#B0B0B0'}, 'normalText': {'color': "
      "'#C0C0C0'}, 'headerBackgroundStyles': {'backgroundColor': '#D0D0D0'}, 'footerBackgroundStyles': "
      "{'backgroundColor': '#E0E0E0'} }";

} // namespace

class SetupThemeTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetKit();
        // Two host colours, at positions 0 and 7 of the palette. A row that still finds them there
        // shows that the theme left those entries alone.
        applyAppSettings({ { "background_color", "#ABCDEF" }, { "loader_text_color", "#123456" } });
    }

    void lightModeAppliesEveryEntry()
    {
        SetupThemeParser::applyServerTheme(setupJson(fullTheme));
        QCOMPARE(configuredPalette(),
            QStringList({ "#101010", "#202020", "#303030", "#404040", "#505050", "#606060", "#707070", "#909090",
                "#A0A0A0", "#B0B0B0", "#C0C0C0", "#D0D0D0", "#E0E0E0" }));
        // loaderStyles feeds two settings: "color" is the loader's own, kept as text, and
        // "fontColor" is the colour of the loader text.
        QCOMPARE(configuredLoaderColor, std::optional<QString>("#808080"));
        // The palette in use follows at once.
        QCOMPARE(baseBackgroundColor, std::optional<QColor>(QColor("#101010")));
        QCOMPARE(primaryButtonTextColor, std::optional<QColor>(QColor("#303030")));
        QCOMPARE(loaderTextColor, std::optional<QColor>(QColor("#909090")));
        QCOMPARE(footerBackgroundColor, std::optional<QColor>(QColor("#E0E0E0")));
    }

    void darkModeIgnoresTheTheme()
    {
        applyAppSettings({ { "dark_mode_enabled", true }, { "background_color", "#ABCDEF" } });
        // Read after the dark settings are in place, so that a difference could only come from the
        // two theme calls.
        const QStringList before = configuredPalette();
        const std::optional<QColor> primary = primaryButtonBackgroundColor;
        SetupThemeParser::applyServerTheme(setupJson(fullTheme));
        SetupThemeParser::applyServerTheme(setupJson("{'logo': {'logoImg': 'data:image/svg+xml;base64,PHN2Zy8+'}}"));
        QCOMPARE(configuredPalette(), before);
        QCOMPARE(primaryButtonBackgroundColor, primary);
        // Neither the host nor a theme gave this colour here, so it is the kit's own value for
        // dark mode.
        QCOMPARE(primaryButtonBackgroundColor, std::optional<QColor>(QColor("#539FF9")));
        QVERIFY(!configuredLoaderColor);
        QVERIFY(!customLogoSVG);
    }

    void entriesApplyOneByOne_data()
    {
        QTest::addColumn<QByteArray>("theme");
        QTest::addColumn<QStringList>("palette");
        const QString host = "#ABCDEF";
        const QString hostLoader = "#123456";
        // A group may be incomplete: the button's text colour is set while its background and
        // border stay unset.
        QTest::newRow("only the primary text")
            << QByteArray("{'primaryBtnStyles': {'color': '#FF0000'}}")
            << QStringList({ host, "", "#FF0000", "", "", "", "", hostLoader, "", "", "", "", "" });
        // Each of the three digits is doubled, so 0F0 becomes 00FF00.
        QTest::newRow("short hex") << QByteArray("{'normalText': {'color': '#0F0'}}")
                                   << QStringList(
                                          { host, "", "", "", "", "", "", hostLoader, "", "", "#00FF00", "", "" });
        // Eight digits are read with alpha first: 80 is the alpha and 0000FF the colour. Read the
        // other way round, the palette would show #800000.
        QTest::newRow("alpha hex, no hash")
            << QByteArray("{'headerBackgroundStyles': {'backgroundColor': '800000FF'}}")
            << QStringList({ host, "", "", "", "", "", "", hostLoader, "", "", "", "#0000FF", "" });
        // Five digits, a colour name, digits outside hex and an empty text are all refused. QColor
        // itself would accept "red", so the parser has to be stricter than QColor's own reading.
        QTest::newRow("bad colours keep what was there")
            << QByteArray("{'baseLayoutStyles': {'backgroundColor': '#12345'}, 'primaryBtnStyles': {'color': 'red', "
                          "'backgroundColor': '#GGGGGG'}, 'loaderStyles': {'fontColor': ''}}")
            << QStringList({ host, "", "", "", "", "", "", hostLoader, "", "", "", "", "" });
        // The wrong type can sit at either level: a number as the colour, or a text or list where
        // the group's map belongs.
        QTest::newRow("entries of other types")
            << QByteArray(
                   "{'primaryBtnStyles': {'color': 255}, 'normalText': '#FFFFFF', 'secondaryHeading': ['#FFFFFF']}")
            << QStringList({ host, "", "", "", "", "", "", hostLoader, "", "", "", "", "" });
    }

    void entriesApplyOneByOne()
    {
        QFETCH(QByteArray, theme);
        QFETCH(QStringList, palette);
        SetupThemeParser::applyServerTheme(setupJson(theme.constData()));
        QCOMPARE(configuredPalette(), palette);
        // Nothing unreadable turns black.
        QVERIFY(primaryButtonTextColor != std::optional<QColor>(QColor(Qt::black)));
    }

    void aLaterThemeOverridesEntryByEntry()
    {
        SetupThemeParser::applyServerTheme(setupJson(fullTheme));
        SetupThemeParser::applyServerTheme(setupJson("{'primaryBtnStyles': {'color': '#FFFFFF'}}"));
        QCOMPARE(configuredPrimaryButtonTextColor, std::optional<QColor>(QColor("#FFFFFF")));
        // The second theme names the same group but not its background, so the value of the first
        // one stays. A theme is laid over the earlier one and does not replace it.
        QCOMPARE(configuredPrimaryButtonBackgroundColor, std::optional<QColor>(QColor("#202020")));
    }

    void theLoaderColourIsKeptAsText()
    {
        // Drawn natively, the loader reads it as a colour only when it is one.
        SetupThemeParser::applyServerTheme(setupJson("{'loaderStyles': {'color': '#ef5350; stroke: url(x)'}}"));
        // The whole text is expected back, including what follows the semicolon.
        QCOMPARE(configuredLoaderColor, std::optional<QString>("#ef5350; stroke: url(x)"));
    }

    void logos_data()
    {
        // The media type decides which of the two slots is filled: SVG data goes to customLogoSVG,
        // a bitmap to customLogoImage, and the other slot stays empty.
        QTest::addColumn<QString>("dataUri");
        QTest::addColumn<bool>("svg");
        QTest::addColumn<bool>("image");
        QTest::newRow("svg") << "data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciLz4="
                             << true << false;
        QTest::newRow("png")
            << "data:image/png;base64,"
               "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="
            << false << true;
        // Without a comma there is no payload to decode, so neither slot is filled.
        QTest::newRow("no payload") << "data:image/png;base64" << false << false;
    }

    void logos()
    {
        QFETCH(QString, dataUri);
        QFETCH(bool, svg);
        QFETCH(bool, image);
        SetupThemeParser::applyServerTheme({ { "logo", QVariantMap { { "logoImg", dataUri } } } });
        QCOMPARE(customLogoSVG.has_value(), svg);
        QCOMPARE(customLogoImage.has_value(), image);
    }
};

QTEST_MAIN(SetupThemeTest)
#include "tst_setuptheme.moc"
