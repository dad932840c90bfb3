/*
 * Checks how an alert shown through the router looks and how it goes away again. The init slot
 * resets the kit before each test function; a test then creates a virtual clock, shows a host
 * controller and asks for the alert on it. Time has to be advanced by hand before the alert is
 * looked up on the host. Texts, fonts, the button and the colours are then compared.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/ColorHex.h"
#include "NimbraPro/core/NimbraProRouter.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/ViewController.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace NimbraPro;

// The alert with which the kit refuses a host's request.
class RouterTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { resetKit(); }

    void alertInPaletteColours_data();
    void alertInPaletteColours();
    void alertBeforeAnyPalette();
};

void RouterTest::alertInPaletteColours_data()
{
    // clang-format off
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("background");

    QTest::newRow("light") << false << "#272462" << "#FFFFFF";
    QTest::newRow("dark") << true << "#FFFFFF" << "#1D2C42";
    // clang-format on
}

void RouterTest::alertInPaletteColours()
{
    QFETCH(bool, dark);
    QFETCH(QString, text);
    QFETCH(QString, background);
    Testing::VirtualClock clock;
    // The dark flag decides the text and background colours, so the dark row expects #FFFFFF on
    // #1D2C42. The theme colour must reach the tint alone, whichever row runs.
    applyAppSettings({ { "dark_mode_enabled", dark }, { "theme_color", "#123456" } });
    registerBundleFonts();

    ViewController host;
    host.resize(390, 844);
    host.show();
    NimbraProRouter().showAlert(&host, "Invalid Request", "Reference parameter cannot be empty.");
    clock.advance(1.0);

    AlertController *alert = AlertController::find(&host);
    QVERIFY(alert);
    QCOMPARE(alert->title(), QStringLiteral("Invalid Request"));
    QCOMPARE(alert->message(), QStringLiteral("Reference parameter cannot be empty."));
    QCOMPARE(alert->attributedTitle()->text, QStringLiteral("Invalid Request"));
    QCOMPARE(toHexString(alert->attributedTitle()->color), std::optional<QString>(text));
    QCOMPARE(toHexString(alert->attributedMessage()->color), std::optional<QString>(text));
    QCOMPARE(alert->attributedTitle()->font.pixelSize(), 16);
    QCOMPARE(alert->attributedTitle()->font.weight(), QFont::Medium);
    QCOMPARE(alert->attributedMessage()->font.pixelSize(), 14);
    QCOMPARE(alert->attributedMessage()->font.weight(), QFont::Light);
    QCOMPARE(toHexString(alert->contentBackgroundColor()), std::optional<QString>(background));
    QCOMPARE(toHexString(alert->tintColor()), std::optional<QString>("#123456"));
    QCOMPARE(alert->actionTitles(), QStringList({ "OK" }));
    QCOMPARE(alert->actions().front().style(), AlertAction::Style::Cancel);

    QVERIFY(alert->triggerAction("OK"));
    // Triggering OK starts the dismissal; the host may still hold the alert until the clock moves.
    clock.advance(1.0);
    QVERIFY(!AlertController::find(&host));
}

void RouterTest::alertBeforeAnyPalette()
{
    Testing::VirtualClock clock;
    ViewController host;
    host.resize(390, 844);
    host.show();
    NimbraProRouter().showAlert(&host, "Something Missing", "Message");
    // A null host must be tolerated: the call has to return, and the real host must still have its
    // alert afterwards.
    NimbraProRouter().showAlert(nullptr, "Ignored", "Ignored");
    clock.advance(1.0);
    AlertController *alert = AlertController::find(&host);
    QVERIFY(alert);
    // No settings are applied in this test, so this is the colour used without a palette.
    QCOMPARE(toHexString(alert->attributedMessage()->color), std::optional<QString>("#007AFF"));
}

QTEST_MAIN(RouterTest)
#include "tst_router.moc"
