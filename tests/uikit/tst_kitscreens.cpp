/*
 * Lays out a whole service screen in a window, with stepper, button and footer, then opens and
 * closes the standard alerts over it. init builds the state in order: clean globals, temporary
 * defaults and virtual clock, appearance and images, phrases and services, and last the window.
 * The tests move the virtual clock by hand, so transitions finish without real waiting. Each alert
 * has to be closed before the next one is opened.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/StackView.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/SecondaryButtonStyle.h"
#include "NimbraPro/uikit/StepperView.h"
#include "NimbraPro/uikit/SvgLogoView.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace NimbraPro;

namespace {

// Three times as wide as it is high, with the two shapes set in from the edges.
const char *const clientLogoSvg
    = "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='40' viewBox='0 0 120 40'>"
      "<rect x='2' y='6' width='28' height='28' rx='6' fill='#E4572E'/>"
      "<rect x='38' y='12' width='78' height='16' rx='4' fill='#29335C'/></svg>";

} // namespace

// A service screen as the kit lays it out: stepper on top, a secondary button, the footer at
// the bottom, and each of the standard alerts over it. Set NIMBRA_UIKIT2_SNAPSHOTS to a folder
// to keep a picture of each state.
class KitScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerBundleFonts(); }

    void init()
    {
        resetKit();
        m_defaults = std::make_unique<Testing::TemporaryDefaults>();
        m_clock = std::make_unique<Testing::VirtualClock>();
        AppConfigAppearance::applyAppearance();
        AppAssetsConfiguration::loadDefaultImages();
        // The stepper's text comes from the first phrase: {0} is the current step, {1} the number
        // of services, and {2} ends up empty in these tests.
        PhraseManager::shared().loadPhrases(QVariantList {
            QVariantMap { { "phrase_id", "3406" }, { "translation", "Step {0} of {1}{2}" } },
            QVariantMap { { "phrase_id", "1215" }, { "translation", "Document" } },
            QVariantMap { { "phrase_id", "3680" }, { "translation", "Help" } },
        });
        ServicesConfiguration &configuration = ServicesConfiguration::shared();
        // The positions used below, 0 and 1, count on the list being empty after resetKit.
        for (const char *key : { "face", "document", "phone" }) {
            auto service = std::make_shared<ServiceModel>();
            service->key = key;
            configuration.allServices.push_back(service);
        }
        // The first service is done and the second is current, which gives "Step 2 of 3".
        configuration.allServices.at(0)->isVerificationComplete = true;
        configuration.currentService = configuration.allServices.at(1);

        m_screen = new ViewController;
        m_screen->setBackgroundColor(baseBackgroundColor.value_or(QColor(Qt::white)));
        m_kit = std::make_unique<Testing::KitWindow>(m_screen);
        QVERIFY(m_kit->isShown());
        m_kit->navigation()->setNavigationBarHidden(true);
        // A failed check in init makes Qt Test skip the test function that follows, so the tests
        // can rely on a shown window.
        QVERIFY(QTest::qWaitForWindowExposed(m_screen->window()));
    }

    void cleanup()
    {
        // Takes things down in the reverse order of init: the window goes while the clock and
        // defaults still exist, and the globals are reset last.
        m_kit.reset();
        m_clock.reset();
        m_defaults.reset();
        resetKit();
    }

    void serviceScreenWithStepperFooterAndAlerts()
    {
        QCOMPARE(m_screen->size(), QSize(390, 844));
        StepperView *stepper = StepperView::install(m_screen, nullptr);
        auto *button = new QPushButton("Previous", m_screen);
        button->setGeometry(24, 680, 342, 48);
        button->show();
        applySecondaryButtonStyle(button, false);
        // The strip's top is its own height of 60 plus the safe area above the screen's bottom.
        // The geometry below expects 94 in all, so the inset is 34 and the strip ends at 844 - 34
        // = 810.
        PoweredByNimbraProView *footer = addPoweredByFooter(m_screen, 60 + m_screen->safeAreaInsets().bottom());
        QVERIFY(footer);
        m_clock->runDue();

        QCOMPARE(stepper->geometry(), QRect(0, 0, 390, 101));
        QCOMPARE(stepper->servicesLabel->text(), QString("Step 2 of 3"));
        QCOMPARE(footer->geometry(), QRect(0, 844 - 94, 390, 60));
        // The logos sit inside the strip, centred.
        const QRect logos = footer->logosStackView->geometry();
        QVERIFY(QRect(QPoint(0, 0), footer->size()).contains(logos));
        // QRect::center() works in whole numbers, so one point of difference is allowed.
        QVERIFY(qAbs(logos.center().x() - 195) <= 1);
        snapshot("screen");

        QVERIFY(showCancelVerificationAlert(m_screen));
        // The alert is looked at only after the clock has moved on by the full transition.
        m_clock->advance(ViewController::transitionDuration);
        QVERIFY(AlertController::topmost()->contentView()->isVisible());
        snapshot("cancel-alert");
        closeAlert("Cancel");

        QVERIFY(showInternetIssueAlert(m_screen));
        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(AlertController::topmost()->actionTitles(), (QStringList { "Retry", "Exit" }));
        snapshot("internet-alert");
        closeAlert("Retry");

        showOKAlertOnMain(m_screen, "Error", "Something went wrong, please try again.");
        m_clock->advance(ViewController::transitionDuration);
        QVERIFY(AlertController::topmost());
        snapshot("ok-alert");
        closeAlert("OK");
    }

    void whiteLabelFooterWithTheClientsSvgLogo()
    {
        whiteLabelSolutionEnabled = true;
        customLogoSVG = QString::fromLatin1(QByteArray(clientLogoSvg).toBase64());
        StepperView::install(m_screen, nullptr);
        PoweredByNimbraProView *footer = addPoweredByFooter(m_screen, 94);
        QVERIFY(footer);
        m_clock->runDue();
        QVERIFY(footer->svgWebView->isVisible());
        QVERIFY(!footer->poweredByLabel->isVisible());
        // The svg view's geometry is relative to the row, so the row's position is added to get
        // footer coordinates.
        const QRect logo = footer->svgWebView->geometry().translated(footer->logosStackView->pos());
        QVERIFY(QRect(QPoint(0, 0), footer->size()).contains(logo));
        // Centred by what is shown: the client's logo alone.
        QVERIFY(qAbs(footer->logosStackView->geometry().center().x() - 195) <= 1);
        // The row has to stay narrow: the hidden maker's text and logo may not hold space in it.
        QVERIFY(footer->logosStackView->width() < 140);
        snapshot("white-label-footer");
    }

private:
    // Taps the named button and checks that no alert is left. An alert must be on screen, as
    // topmost() is dereferenced at once. A failed QVERIFY returns only from this helper, and the
    // calling test goes on.
    void closeAlert(const QString &button)
    {
        QVERIFY(AlertController::topmost()->triggerAction(button));
        m_clock->advance(ViewController::transitionDuration);
        QVERIFY(!AlertController::topmost());
    }

    // Does nothing unless the variable names a folder. The folder must already exist, since saving
    // does not create it and a failed save fails the test. "screen" becomes uikit2-screen.png.
    void snapshot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("NIMBRA_UIKIT2_SNAPSHOTS");
        if (folder.isEmpty())
            return;
        // Lets pending layout and painting finish before the window is grabbed.
        QCoreApplication::processEvents();
        QVERIFY(m_screen->window()->grab().save(folder + "/uikit2-" + name + ".png"));
    }

    // Members are destroyed in reverse order of declaration, so the window would go before the
    // clock and the defaults here too.
    std::unique_ptr<Testing::TemporaryDefaults> m_defaults;
    std::unique_ptr<Testing::VirtualClock> m_clock;
    std::unique_ptr<Testing::KitWindow> m_kit;
    // Set anew by init and handed to the KitWindow; this class does not delete it.
    ViewController *m_screen = nullptr;
};

QTEST_MAIN(KitScreensTest)
#include "tst_kitscreens.moc"
