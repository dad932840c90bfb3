/*
 * Checks a button that draws its own gradient, border and disabled overlay and can show an
 * activity indicator beside its title. The gradient and corner radius appear with the first
 * layout, so the tests set options, resize, lay out and then inspect the layers. On the main
 * thread showLoading acts at once, whereas hideLoading, disableButton and enableButton are posted
 * and take effect when the virtual clock runs due work. Loading and the overlay are separate
 * states that share the button's enabled flag, which is why the order of calls matters.
 */
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include "support/TestSupport.h"

#include <QFontMetricsF>
#include <QTest>
#include <QThread>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// Looks at direct children alone and recognises the indicator by its tag, so it would also catch a
// second one that activityIndicator() does not return.
int indicatorCount(LoadingButton &button)
{
    int count = 0;
    for (QWidget *child : button.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        count += viewTag(child) == LoadingButton::activityIndicatorTag ? 1 : 0;
    return count;
}

} // namespace

class LoadingButtonTest : public QObject
{
    Q_OBJECT

private slots:
    // Restores default settings and clears the optional border colour before applying the
    // appearance, so a colour set by one test does not show up in the next.
    void init()
    {
        applyAppSettings({});
        configuredPrimaryButtonBorderColor.reset();
        AppConfigAppearance::applyAppearance();
    }

    // The title is drawn in the kit's button font, the one the indicator is placed after.
    void titleInTheKitFont()
    {
        LoadingButton button;
        button.setText(QStringLiteral("Continue"));
        const QFont expected = bundleFont(QStringLiteral("Exo-Regular"), 18);
        QCOMPARE(button.font().pixelSize(), expected.pixelSize());
        QCOMPARE(button.font().family(), expected.family());
    }

    void gradientCornersAndBorderOnFirstLayout_data()
    {
        QTest::addColumn<bool>("eddService");
        QTest::addColumn<double>("cornerSetting");
        QTest::addColumn<double>("radius");
        // The radius is a share of the 50-high button. The questionnaire button takes 20 %, which
        // is 10, and ignores the setting; the others follow it, 50 % giving 25 and 10 % giving 5.
        QTest::newRow("questionnaire button: 20 %") << true << 50.0 << 10.0;
        QTest::newRow("default setting: semicircular ends") << false << 50.0 << 25.0;
        QTest::newRow("configured 10 %") << false << 10.0 << 5.0;
    }

    void gradientCornersAndBorderOnFirstLayout()
    {
        QFETCH(bool, eddService);
        QFETCH(double, cornerSetting);
        QFETCH(double, radius);
        appCornerRadius = cornerSetting;
        LoadingButton button;
        // Has to come before the first layout, which is when the radius is worked out and then
        // kept.
        button.setEddService(eddService);
        QVERIFY(!button.hasGradientLayer());
        button.resize(300, 50);
        button.layoutIfNeeded();
        QVERIFY(button.hasGradientLayer());
        const LoadingButton::GradientLayer &gradient = button.gradientLayer();
        QCOMPARE(gradient.frame, QRectF(0, 0, 300, 50));
        // Both stops have the same colour, so the vertical gradient looks like a flat fill.
        QCOMPARE(gradient.colors, (QList<QColor> { *primaryButtonBackgroundColor, *primaryButtonBackgroundColor }));
        QCOMPARE(gradient.startPoint, QPointF(0.5, 0));
        QCOMPARE(gradient.endPoint, QPointF(0.5, 1));
        QCOMPARE(button.layer()->cornerRadius(), radius);
        QVERIFY(button.layer()->masksToBounds());
        QCOMPARE(button.layer()->borderWidth(), 1.0);
        QCOMPARE(button.layer()->borderColor().alpha(), 0); // no configured border colour
        QCOMPARE(button.palette().color(QPalette::ButtonText), *primaryButtonTextColor);

        // The radius is not computed again on later layouts.
        button.resize(300, 80);
        button.layoutIfNeeded();
        // At a height of 80 the three rows would give 16, 40 and 8 if the radius were worked out
        // again. The gradient frame does follow the new size.
        QCOMPARE(button.layer()->cornerRadius(), radius);
        QCOMPARE(button.gradientLayer().frame, QRectF(0, 0, 300, 80));
        appCornerRadius = 50;
    }

    void configuredBorderColour()
    {
        configuredPrimaryButtonBorderColor = QColor("#FF0000");
        LoadingButton button;
        button.resize(200, 40);
        button.layoutIfNeeded();
        QCOMPARE(button.layer()->borderColor(), QColor("#FF0000"));
    }

    void showLoadingPutsOneIndicatorAfterTheTitle()
    {
        VirtualClock clock;
        LoadingButton button;
        button.setText("Continue");
        button.resize(300, 50);
        button.showLoading();
        // The repeated call must not leave a second indicator behind.
        button.showLoading();
        QVERIFY(!button.isEnabled());
        QCOMPARE(indicatorCount(button), 1);
        ActivityIndicatorView *indicator = button.activityIndicator();
        QVERIFY(indicator->isAnimating());
        QVERIFY(!indicator->isHidden());
        // Half the title's width, measured in the font the button draws with. In another font the
        // expected position would drift from the real one.
        const double half = QFontMetricsF(bundleFont("Exo-Regular", 18)).horizontalAdvance("Continue") / 2;
        // The title is centred at 150, so the indicator starts half a title width plus a gap of 3
        // to the right. Its 20-point square is centred vertically at (50 - 20) / 2 = 15.
        QCOMPARE(indicator->geometry(), QRect(int(std::lround(150 + half + 3)), 15, 20, 20));
        QCOMPARE(indicator->color(), *primaryButtonTextColor);
        // The phase follows the virtual clock, so a tenth of a second of advanced time is enough
        // to turn the indicator without any real waiting.
        const int phase = indicator->phase();
        clock.advance(0.1);
        QVERIFY(indicator->phase() != phase);

        button.hideLoading();
        QVERIFY(!button.isEnabled()); // posted
        clock.runDue();
        QVERIFY(button.isEnabled());
        QVERIFY(!indicator->isAnimating());
        QVERIFY(indicator->isHidden());
        QCOMPARE(indicatorCount(button), 1); // stays until the next showLoading
    }

    void showLoadingFromAnotherThreadRunsOnTheMainThread()
    {
        VirtualClock clock;
        LoadingButton button;
        button.resize(300, 50);
        // The lambda holds the button by reference, so the worker is waited for before the button
        // can go out of scope.
        QThread *worker = QThread::create([&button] { button.showLoading(); });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        // The worker finishing does not mean the indicator exists: the work still has to be
        // carried out on the main thread, so the test waits for its result.
        QVERIFY(waitUntil([&button] { return button.activityIndicator() != nullptr; }));
        QVERIFY(!button.isEnabled());
        // Qt widgets must be created and used on the main thread, so the indicator has to belong
        // to it and not to the worker.
        QCOMPARE(button.activityIndicator()->thread(), QThread::currentThread());
    }

    void emptyTitlePutsTheIndicatorJustRightOfTheCentre()
    {
        LoadingButton button;
        button.resize(300, 50);
        button.showLoading();
        // An empty title has no width, leaving the centre and the gap: 150 + 0 + 3 = 153.
        QCOMPARE(button.activityIndicator()->x(), 153);
    }

    void hideLoadingWithoutLoadingOnlyEnables()
    {
        VirtualClock clock;
        LoadingButton button;
        button.setEnabled(false);
        button.hideLoading();
        clock.runDue();
        QVERIFY(button.isEnabled());
        // Hiding must cope with an indicator that was never made, and must not create one.
        QCOMPARE(indicatorCount(button), 0);
    }

    void disableAndEnable()
    {
        VirtualClock clock;
        LoadingButton button;
        button.resize(300, 50);
        button.disableButton();
        QVERIFY(button.isEnabled()); // posted, even on the main thread
        clock.runDue();
        // Disabling a second time must be harmless: the single enableButton below still removes
        // the overlay completely.
        button.disableButton();
        clock.runDue();
        QVERIFY(!button.isEnabled());
        const LoadingButton::OverlayLayer &overlay = button.disableLayer();
        QVERIFY(overlay.installed);
        QCOMPARE(overlay.frame, QRectF(0, 0, 300, 50));
        QCOMPARE(overlay.cornerRadius, 10.0);
        QColor white = *plainWhiteColor;
        white.setAlphaF(0.4f);
        QCOMPARE(overlay.backgroundColor, white);
        // The border is taken away while the overlay is in place and comes back at width 1 once
        // the button is enabled.
        QCOMPARE(button.layer()->borderWidth(), 0.0);

        button.enableButton();
        clock.runDue();
        QVERIFY(button.isEnabled());
        QVERIFY(!button.disableLayer().installed);
        QCOMPARE(button.layer()->borderWidth(), 1.0);
    }

    void flagsAreIndependent()
    {
        VirtualClock clock;
        LoadingButton button;
        button.resize(300, 50);
        button.disableButton();
        clock.runDue();
        // hideLoading enables the button with the overlay still in place ...
        button.hideLoading();
        clock.runDue();
        QVERIFY(button.isEnabled());
        QVERIFY(button.disableLayer().installed);
        // ... and enableButton does not stop a running indicator.
        button.showLoading();
        button.enableButton();
        clock.runDue();
        QVERIFY(button.activityIndicator()->isAnimating());
        // A hideLoading posted before a showLoading runs after it and stops its indicator.
        button.hideLoading();
        button.showLoading();
        clock.runDue();
        QVERIFY(!button.activityIndicator()->isAnimating());
    }

    void paintsTheGradientAndOverlay()
    {
        VirtualClock clock;
        LoadingButton button;
        button.resize(200, 50);
        // grab renders the button without showing it. The point lies in the middle of the width,
        // away from the rounded ends, and there is no title to draw over it.
        const QColor fill = button.grab().toImage().pixelColor(100, 10);
        QCOMPARE(fill, *primaryButtonBackgroundColor);
        button.disableButton();
        clock.runDue();
        const QColor greyed = button.grab().toImage().pixelColor(100, 10);
        // The overlay is white at 40 %, so it lightens the fill. This comparison needs a primary
        // colour darker than white, since white could not get any lighter.
        QVERIFY(greyed.lightness() > fill.lightness());
    }
};

QTEST_MAIN(LoadingButtonTest)
#include "tst_loadingbutton.moc"
