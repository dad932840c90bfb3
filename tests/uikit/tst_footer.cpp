/*
 * Builds the footer strip under different global settings and checks where it lands, which logos
 * and texts it shows, and in what order. The settings are plain globals, so a test sets them first
 * and then creates the footer, directly or through addPoweredByFooter, and reads the outcome from
 * its public parts. The init and cleanup slots reset those globals around each test. The last test
 * covers the base64 decoder for the custom svg logo on its own.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/StackView.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/SvgLogoView.h"
#include "NimbraPro/uikit/ViewHelpers.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QTest>

using namespace NimbraPro;

namespace {

// One solid red rectangle fills the whole viewBox, so a pixel from the middle of the drawing has a
// known colour.
const char *const logoSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="80" height="40" viewBox="0 0 80 40">)"
                            R"(<rect width="80" height="40" fill="#FF0000"/></svg>)";

// Turns a row of views into their object names, so that its order can be compared with a plain
// list.
QStringList names(const QList<QWidget *> &views)
{
    QStringList result;
    for (QWidget *view : views)
        result << view->objectName();
    return result;
}

} // namespace

class FooterTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The reset comes first, because applying the appearance and loading the images fill state
        // that it would clear. The tests dereference image slots such as logoImage, which needs
        // the default images loaded.
        resetKit();
        m_clock = std::make_unique<Testing::VirtualClock>();
        AppConfigAppearance::applyAppearance();
        AppAssetsConfiguration::loadDefaultImages();
    }

    void cleanup()
    {
        m_clock.reset();
        resetKit();
    }

    // The number passed to addPoweredByFooter is the distance from the screen's bottom to the
    // strip's top, not the strip's height. With 55 the top is at 844 - 55 = 789, and the 60 high
    // strip ends at 849, 5 below the screen's edge.
    void placedAcrossTheBottomOfThePhoneScreen()
    {
        QWidget screen;
        screen.resize(390, 844);
        PoweredByNimbraProView *footer = addPoweredByFooter(&screen, 55);
        QVERIFY(footer);
        QCOMPARE(footer->parentWidget(), &screen);
        QCOMPARE(footer->geometry(), QRect(0, 844 - 55, 390, 60));
        QCOMPARE(findSubview(&screen, 909), footer);
        QVERIFY(footer->areLogosCentred());
        // QRectF keeps the half point that QRect::center() would round away; half of 390 is 195.
        QVERIFY(qAbs(QRectF(footer->logosStackView->geometry()).center().x() - 195) <= 0.5);
        QVERIFY(!isFooterHidden);

        // The width follows the view; the top was fixed when the footer was added.
        screen.resize(430, 932);
        // Qt delivers a hidden widget's resize event only when it is shown, so the new width
        // reaches the footer here. The top stays at 789 and does not become 932 - 55 = 877.
        screen.show();
        QCOMPARE(footer->geometry(), QRect(0, 789, 430, 60));
        QVERIFY(qAbs(QRectF(footer->logosStackView->geometry()).center().x() - 215) <= 0.5);
    }

    void makerTextAndLogoWithoutACustomLogo()
    {
        // init has already applied the appearance once, so the new colour needs a second
        // applyAppearance before the footer is built.
        configuredFooterBackgroundColor = QColor("#E0E0E0");
        AppConfigAppearance::applyAppearance();
        PoweredByNimbraProView footer;
        QCOMPARE(footer.backgroundColor(), QColor("#E0E0E0"));
        QCOMPARE(footer.poweredByLabel->text(), QString("© Powered by"));
        // The footer itself is not shown here, so isVisible() would be false for each part.
        // isHidden() tells whether a part was hidden on its own.
        QVERIFY(!footer.poweredByLabel->isHidden());
        QVERIFY(!footer.nimbraProLogo->isHidden());
        QCOMPARE(footer.nimbraProLogo->image(), *logoImage);
        QVERIFY(footer.customLogo->isHidden());
        QVERIFY(footer.svgWebView->isHidden());
        QCOMPARE(footer.widthForLogo->constant(), 0.0);
    }

    void lightMakerLogo()
    {
        nimbraProLightIcon = true;
        PoweredByNimbraProView footer;
        QCOMPARE(footer.nimbraProLogo->image(), *logoWhiteImage);
        // If both slots held the same picture, the comparison above would pass whichever one was
        // chosen.
        QVERIFY(footer.nimbraProLogo->image() != *logoImage);
    }

    void whiteLabelWithoutLogoShowsNoFooter()
    {
        whiteLabelSolutionEnabled = true;
        QWidget screen;
        screen.resize(390, 844);
        // White label takes away the maker's part, and with no client logo set the call returns
        // null, adds no view and raises the global isFooterHidden flag.
        QVERIFY(!addPoweredByFooter(&screen, 55));
        QVERIFY(!findSubview(&screen, 909));
        QVERIFY(isFooterHidden);

        // The next verification's set-up decides again: without white label its screens get
        // the footer and keep its space.
        whiteLabelSolutionEnabled = false;
        QWidget later;
        later.resize(390, 844);
        QVERIFY(addPoweredByFooter(&later, 55));
        QVERIFY(!isFooterHidden);
    }

    void whiteLabelWithCustomImageShowsOnlyTheClientsLogo()
    {
        whiteLabelSolutionEnabled = true;
        QImage image(100, 100, QImage::Format_ARGB32);
        image.fill(Qt::darkGreen);
        customLogoImage = image;
        QWidget screen;
        screen.resize(390, 844);
        PoweredByNimbraProView *footer = addPoweredByFooter(&screen, 55);
        QVERIFY(footer);
        QVERIFY(footer->poweredByLabel->isHidden());
        QVERIFY(footer->nimbraProLogo->isHidden());
        QVERIFY(!footer->customLogo->isHidden());
        QCOMPARE(footer->customLogo->image(), image);
        QVERIFY(!isFooterHidden);
    }

    // The logo's width is 40 times the picture's width divided by its height, so a tall 50 by 100
    // picture gets 40 × 50 / 100 = 20.
    void customImageWidthFollowsItsShape_data()
    {
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<double>("width");
        QTest::newRow("twice as wide") << QSize(200, 100) << 80.0; // the 40-point frame × 2
        QTest::newRow("square keeps the layout") << QSize(100, 100) << 40.0;
        QTest::newRow("tall") << QSize(50, 100) << 20.0;
    }

    void customImageWidthFollowsItsShape()
    {
        // The type named in QFETCH has to match the column's type exactly, or Qt Test aborts.
        QFETCH(QSize, imageSize);
        QFETCH(double, width);
        QImage image(imageSize, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        customLogoImage = image;
        PoweredByNimbraProView footer;
        QCOMPARE(footer.widthForLogo->constant(), width);
        QVERIFY(footer.svgWebView->isHidden());
        QVERIFY(!footer.poweredByLabel->isHidden()); // not white label: the maker's text stays
    }

    void customSvgWinsAndIsDrawnNatively()
    {
        // Both kinds of client logo are set at once, to show which one takes precedence.
        customLogoSVG = QString::fromLatin1(QByteArray(logoSvg).toBase64());
        QImage image(200, 100, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        customLogoImage = image;
        PoweredByNimbraProView footer;
        QVERIFY(!footer.svgWebView->isHidden());
        QCOMPARE(accessibilityIdentifier(footer.svgWebView), QString("svgViewFooter"));
        QVERIFY(footer.customLogo->isHidden());
        // The 200 by 100 picture alone would give a width of 80; 0 shows that it was not used for
        // the layout.
        QCOMPARE(footer.widthForLogo->constant(), 0.0);
        QVERIFY(footer.svgWebView->hasDocument());
        const QImage drawn = footer.svgWebView->renderedImage();
        QVERIFY(!drawn.isNull());
        QCOMPARE(QColor(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), QColor("#FF0000"));
        QCOMPARE(footer.nimbraProLogo->image(), *logoImage);
    }

    // With the client's logo the strip still shows the maker's text and logo, side by side
    // and whole, in both directions.
    void customLogoAndMakerLogoBothShow_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::newRow("left to right") << QStringLiteral("left");
        QTest::newRow("right to left") << QStringLiteral("right");
    }

    void customLogoAndMakerLogoBothShow()
    {
        QFETCH(QString, direction);
        selectedLanguage = std::make_shared<LanguageModel>();
        selectedLanguage->float_ = direction;
        customLogoSVG = QString::fromLatin1(QByteArray(logoSvg).toBase64());
        QWidget screen;
        screen.resize(390, 844);
        // With 60, equal to the strip's height, the whole strip lies on the screen, from 784 to
        // 844.
        PoweredByNimbraProView *footer = addPoweredByFooter(&screen, 60);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCoreApplication::processEvents();
        // A null rectangle intersects nothing, so the first part passes the overlap check below.
        QRect previous;
        for (QWidget *part : { static_cast<QWidget *>(footer->svgWebView),
                 static_cast<QWidget *>(footer->poweredByLabel), static_cast<QWidget *>(footer->nimbraProLogo) }) {
            // The parts sit in nested stacks, so their positions are mapped to the footer before
            // they are compared.
            const QRect shown(part->mapTo(footer, QPoint()), part->size());
            QVERIFY2(part->isVisible() && footer->rect().contains(shown) && part->width() > 10,
                qPrintable(part->objectName()
                    + QStringLiteral(" at %1,%2 %3x%4")
                          .arg(shown.x())
                          .arg(shown.y())
                          .arg(shown.width())
                          .arg(shown.height())));
            QVERIFY2(!shown.intersects(previous), qPrintable(part->objectName()));
            previous = shown;
        }
        // The maker's logo is drawn, not left blank.
        const QImage picture = footer->grab().toImage();
        const QRect logo(footer->nimbraProLogo->mapTo(footer, QPoint()), footer->nimbraProLogo->size());
        // The corner pixel stands for the strip's background; a pixel of the logo's area that
        // differs from it counts as drawn.
        const QColor background = picture.pixelColor(2, 2);
        int inked = 0;
        // QRect's bottom() and right() are the last row and column inside, hence <=. The loop
        // walks in points and the grabbed picture is in device pixels: at a ratio of 2, point 10
        // is read at pixel 20.
        for (int y = logo.top(); y <= logo.bottom(); ++y) {
            for (int x = logo.left(); x <= logo.right(); ++x)
                inked
                    += picture.pixelColor(x * picture.devicePixelRatio(), y * picture.devicePixelRatio()) != background;
        }
        // More than a tenth of the sampled points must be drawn, so a few stray pixels are not
        // enough.
        QVERIFY2(inked > logo.width() * logo.height() / 10, qPrintable(QString::number(inked)));
    }

    void svgThatIsNotBase64StopsFilling()
    {
        // The right-to-left language is set only so that a skipped step can be seen: the maker's
        // row below keeps its left-to-right order because filling stopped before the reversal.
        selectedLanguage = std::make_shared<LanguageModel>();
        selectedLanguage->float_ = "right";
        customLogoSVG = QStringLiteral("abc");
        PoweredByNimbraProView footer;
        QVERIFY(!footer.svgWebView->isHidden()); // visible but empty
        QVERIFY(!footer.svgWebView->hasDocument());
        QVERIFY(footer.nimbraProLogo->image().isNull()); // the rest of the filling is skipped
        QCOMPARE(names(footer.poweredByStack->arrangedSubviews()), (QStringList { "poweredByLabel", "nimbraProLogo" }));
    }

    void rightToLeftReversesBothRows()
    {
        selectedLanguage = std::make_shared<LanguageModel>();
        selectedLanguage->float_ = "right";
        PoweredByNimbraProView footer;
        QCOMPARE(names(footer.poweredByStack->arrangedSubviews()), (QStringList { "nimbraProLogo", "poweredByLabel" }));
        // Hidden views stay in the arranged list, so svgWebView and customLogo appear here though
        // no client logo is set.
        QCOMPARE(names(footer.logosStackView->arrangedSubviews()),
            (QStringList { "mainStackForNimbraLogo", "centralView", "svgWebView", "customLogo" }));
    }

    void base64AsTheLogoIsSent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QByteArray>("bytes");
        // PHN2 decodes to "<sv" and Zz4= to "g>".
        QTest::newRow("plain") << "PHN2Zz4=" << true << QByteArray("<svg>");
        QTest::newRow("line breaks and blanks skipped") << "PHN2\r\nZz4= " << true << QByteArray("<svg>");
        QTest::newRow("unknown characters skipped") << "PH*N2Z!z4=" << true << QByteArray("<svg>");
        // Empty text is a success with no bytes, which differs from a failure, where the optional
        // has no value.
        QTest::newRow("empty") << "" << true << QByteArray();
        QTest::newRow("incomplete group") << "abc" << false << QByteArray();
        QTest::newRow("padding inside") << "PH=2Zz4=" << false << QByteArray();
        // The angle brackets are skipped as unknown, which leaves "svg", three characters and so
        // an incomplete group.
        QTest::newRow("raw svg text") << "<svg>" << false << QByteArray();
    }

    void base64AsTheLogoIsSent()
    {
        QFETCH(QString, text);
        QFETCH(bool, decodes);
        QFETCH(QByteArray, bytes);
        const std::optional<QByteArray> decoded = decodeBase64IgnoringUnknownCharacters(text);
        QCOMPARE(decoded.has_value(), decodes);
        // Reading an optional without a value is undefined, so the bytes are compared only for
        // text that decodes.
        if (decodes)
            QCOMPARE(*decoded, bytes);
    }

private:
    std::unique_ptr<Testing::VirtualClock> m_clock;
};

QTEST_MAIN(FooterTest)
#include "tst_footer.moc"
