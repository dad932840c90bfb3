/*
 * Tests the strip at the top of the verification screens: which step it counts, its texts and
 * colours, how far the bar fills, how it mirrors for right-to-left languages and where its buttons
 * report. The tests fill the kit's global configuration first, then build a StepperView and call
 * setupUI(), which reads that state. The step text is written one turn later, so the clock's
 * runDue() has to come before it is checked. As the state is global, the kit is reset before and
 * after each test.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/uikit/ProgressView.h"
#include "NimbraPro/uikit/StepperView.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>

using namespace NimbraPro;

namespace {

// Each call makes a separate object, so two services with the same key are equal by key and not by
// pointer.
ServiceModelPtr service(const QString &key, bool complete = false)
{
    auto model = std::make_shared<ServiceModel>();
    model->key = key;
    model->isVerificationComplete = complete;
    return model;
}

// Notes the calls in order, so one list comparison checks both which button reported and when.
class StepperRecordingDelegate : public QObject, public StepperViewDelegate
{
public:
    void backButtonTapped() override { calls << "back"; }
    void helpButtonTapped() override { calls << "help"; }
    QStringList calls;
};

} // namespace

// The kit state, the phrases and the clock are set up anew for each test and each data row.
class StepperTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetKit();
        m_clock = std::make_unique<Testing::VirtualClock>();
        // Loaded after resetKit(), so the texts start from a clean state. Phrase 3406 has a third
        // placeholder that must vanish, as the expected "Step 2 of 3" shows. Phrase 3281 carries
        // markup that must not reach the label.
        PhraseManager::shared().loadPhrases(QVariantList {
            QVariantMap { { "phrase_id", "3406" }, { "translation", "Step {0} of {1}{2}" } },
            QVariantMap { { "phrase_id", "1215" }, { "translation", "Document" } },
            QVariantMap { { "phrase_id", "7625" }, { "translation", "Face" } },
            QVariantMap { { "phrase_id", "3281" }, { "translation", "Business <i>details</i>" } },
            QVariantMap { { "phrase_id", "3680" }, { "translation", "Help" } },
        });
    }

    void cleanup()
    {
        m_clock.reset();
        resetKit();
    }

    // The step is the number of complete services, plus one if there is a current service that is
    // not complete yet. One complete and the second current gives 1 + 1 = 2 of 3, while a current
    // service that is itself the complete one stays at 1.
    void stepCounting_data()
    {
        QTest::addColumn<QList<bool>>("complete");
        QTest::addColumn<int>("current"); // index, -1 for none
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("total");
        QTest::addColumn<float>("progress");
        QTest::newRow("fresh, first current") << QList<bool> { false, false, false } << 0 << 1 << 3 << 1.0f / 3;
        QTest::newRow("first done, second current") << QList<bool> { true, false, false } << 1 << 2 << 3 << 2.0f / 3;
        QTest::newRow("current already complete counts once")
            << QList<bool> { true, false, false } << 0 << 1 << 3 << 1.0f / 3;
        QTest::newRow("no current, none complete") << QList<bool> { false, false, false } << -1 << 0 << 3 << 0.0f;
        QTest::newRow("no current, two complete") << QList<bool> { true, true, false } << -1 << 2 << 3 << 2.0f / 3;
        QTest::newRow("all complete") << QList<bool> { true, true } << 1 << 2 << 2 << 1.0f;
        // The total is zero here, so the progress has to be set to 0 and not divided.
        QTest::newRow("no services") << QList<bool> {} << -1 << 0 << 0 << 0.0f;
    }

    void stepCounting()
    {
        QFETCH(QList<bool>, complete);
        QFETCH(int, current);
        QFETCH(int, step);
        QFETCH(int, total);
        QFETCH(float, progress);
        // Three keys cover the longest row; a longer list of services would need more, as at()
        // requires a valid index.
        const QStringList keys { "email_verify", "document", "face" };
        std::vector<ServiceModelPtr> services;
        for (int index = 0; index < complete.size(); ++index)
            services.push_back(service(keys.at(index), complete.at(index)));
        // The current service is a copy with the same key, as the configuration hands it out.
        const ServiceModelPtr currentService = current >= 0 ? service(keys.at(current), complete.at(current)) : nullptr;

        const StepperPosition position = stepperPosition(services, currentService);
        QCOMPARE(position.step, step);
        QCOMPARE(position.total, total);
        const float computed = stepperProgress(position.step, position.total);
        // Dividing 0 by 0 would give NaN, so the row without services is checked for a finite
        // result before the value is compared.
        QVERIFY(std::isfinite(computed));
        QCOMPARE(computed, progress);
    }

    void setupFillsTheStripAndTheStepFollows()
    {
        ServicesConfiguration &configuration = ServicesConfiguration::shared();
        // Face is complete and document is current, which makes 1 + 1 = step 2 of 3.
        configuration.allServices = { service("face", true), service("document"), service("kyb") };
        configuration.currentService = configuration.allServices.at(1);
        configuredThemeColor = QColor("#AA0011");
        configuredHeaderBackgroundColor = QColor("#FFEEDD");
        configuredPrimaryHeadingColor = QColor("#101010");
        configuredSecondaryHeadingColor = QColor("#202020");
        // Comes after the colours are assigned and before setupUI(), so the stepper finds them
        // applied.
        AppConfigAppearance::applyAppearance();

        StepperView stepper;
        // A text setupUI() would not produce, which shows whether the step label has been written
        // yet.
        stepper.servicesLabel->setText("layout text");
        stepper.setupUI();
        QCOMPARE(stepper.servicesLabel->text(), QString("layout text")); // one turn later
        QCOMPARE(stepper.serviceLabel->text(), QString("Document"));
        QCOMPARE(stepper.serviceLabel->font().pixelSize(), 16);
        QCOMPARE(stepper.serviceLabel->palette().color(QPalette::WindowText), QColor("#101010"));
        QCOMPARE(stepper.helpButton->text(), QString("Help"));
        QCOMPARE(stepper.helpButton->font().pixelSize(), 15);
        QCOMPARE(stepper.helpButton->palette().color(QPalette::Active, QPalette::ButtonText), QColor("#AA0011"));
        QCOMPARE(stepper.stepperProgressBar->progressTintColor(), QColor("#AA0011"));
        QCOMPARE(stepper.backgroundColor(), QColor("#FFEEDD"));

        m_clock->runDue();
        QCOMPARE(stepper.servicesLabel->text(), QString("Step 2 of 3"));
        QCOMPARE(stepper.stepperProgressBar->progress(), 2.0f / 3);
        // The step text takes the secondary heading colour at half opacity. The expected colour is
        // made with setAlphaF() because QColor compares the exact stored alpha.
        QColor stepColor("#202020");
        stepColor.setAlphaF(0.5f);
        QCOMPARE(stepper.servicesLabel->palette().color(QPalette::WindowText), stepColor);

        // After the service is done and the next one current, the same stepper moves on.
        configuration.completeCurrentService();
        configuration.currentService = configuration.allServices.at(2);
        stepper.setupUI();
        m_clock->runDue();
        QCOMPARE(stepper.servicesLabel->text(), QString("Step 3 of 3"));
        QCOMPARE(stepper.serviceLabel->text(), QString("BUSINESS DETAILS")); // the KYB name in capitals
    }

    // Nothing is configured after init(), so the list is empty and no service is current. The
    // stepper must still show a text and an empty bar.
    void emptyServiceListShowsNoProgress()
    {
        StepperView stepper;
        stepper.setupUI();
        m_clock->runDue();
        QCOMPARE(stepper.servicesLabel->text(), QString("Step 0 of 0"));
        QCOMPARE(stepper.stepperProgressBar->progress(), 0.0f);
        QCOMPARE(stepper.serviceLabel->text(), QString()); // no current service, no name
    }

    // The bar fills from where the reader starts.
    void progressFillsFromTheReadingStart_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    void progressFillsFromTheReadingStart()
    {
        QFETCH(bool, rightToLeft);
        ProgressView bar;
        bar.resize(100, 4);
        bar.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        bar.setProgressTintColor(Qt::red);
        bar.setTrackTintColor(Qt::blue);
        // Of 100 pixels, 30 are filled: x 0 to 29 from the left, or 70 to 99 from the right. The
        // samples at 10 and 90 therefore swap colours with the direction, and 50 is track in both.
        bar.setProgress(0.3f);
        const QImage picture = bar.grab().toImage();
        const QColor left = picture.pixelColor(10, 2);
        const QColor right = picture.pixelColor(90, 2);
        QCOMPARE(left == QColor(Qt::red), !rightToLeft);
        QCOMPARE(right == QColor(Qt::red), rightToLeft);
        QCOMPARE(picture.pixelColor(50, 2), QColor(Qt::blue));
    }

    void languageDirection_data()
    {
        QTest::addColumn<QString>("direction"); // empty: no language selected
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("none selected") << QString() << false;
        QTest::newRow("left") << "left" << false;
        QTest::newRow("right") << "right" << true;
    }

    void languageDirection()
    {
        QFETCH(QString, direction);
        QFETCH(bool, rightToLeft);
        if (!direction.isEmpty()) {
            selectedLanguage = std::make_shared<LanguageModel>();
            selectedLanguage->float_ = direction;
        }
        StepperView stepper;
        // Taken before setupUI(), which may replace the image, so that the turned arrow can be
        // compared with the original.
        const QImage layoutArrow = stepper.backImage->image();
        stepper.setupUI();
        m_clock->runDue();
        const Qt::Alignment nameSide = stepper.serviceLabel->alignment() & Qt::AlignHorizontal_Mask;
        const Qt::Alignment stepSide = stepper.servicesLabel->alignment() & Qt::AlignHorizontal_Mask;
        // The strip is mirrored: in a right-to-left language the service name moves to the right
        // and the step text to the left.
        QCOMPARE(bool(nameSide & Qt::AlignRight), rightToLeft);
        QCOMPARE(bool(stepSide & Qt::AlignLeft), rightToLeft);
        // The half turn is noted in the property as pi, and the picture itself is turned by 180
        // degrees too.
        QCOMPARE(stepper.backImage->property("rotation").toDouble(), rightToLeft ? M_PI : 0.0);
        QCOMPARE(stepper.backImage->image() == layoutArrow, !rightToLeft);
        if (rightToLeft)
            QCOMPARE(stepper.backImage->image(), layoutArrow.transformed(QTransform().rotate(180)));
    }

    void backArrowTint_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light, no icon colour") << false;
        QTest::newRow("dark, default icon colour") << true;
    }

    // In dark mode the default appearance supplies an icon colour, so the arrow becomes the kit's
    // chevron, drawn as a tinted template. In light mode there is no such colour, and the arrow
    // from the layout stays as it is.
    void backArrowTint()
    {
        QFETCH(bool, dark);
        darkModeEnabled = dark;
        AppConfigAppearance::applyAppearance();
        // The dark row dereferences backChevronImage below, so the default images have to be
        // loaded by then.
        AppAssetsConfiguration::loadDefaultImages();
        StepperView stepper;
        const QImage layoutArrow = stepper.backImage->image();
        // Two null images would compare equal, and the light row would then pass without an arrow.
        QVERIFY(!layoutArrow.isNull());
        stepper.setupUI();
        QCOMPARE(stepper.backImage->isTemplate(), dark);
        if (dark) {
            QCOMPARE(stepper.backImage->tintColor(), QColor("#F1F6FB"));
            QCOMPARE(stepper.backImage->image(), *backChevronImage);
        } else {
            QCOMPARE(stepper.backImage->image(), layoutArrow);
        }
    }

    void buttonsGoToTheDelegate()
    {
        StepperView stepper;
        stepper.backButton->click(); // no delegate: nothing happens
        // On the heap, so the test can destroy it while the stepper lives on.
        auto delegate = std::make_unique<StepperRecordingDelegate>();
        stepper.setDelegate(delegate.get());
        stepper.backButton->click();
        stepper.helpButton->click();
        QCOMPARE(delegate->calls, (QStringList { "back", "help" }));
        delegate.reset();
        QVERIFY(!stepper.delegate()); // held weakly
        // A click after the delegate has gone must simply do nothing; reaching the end of the test
        // is the check.
        stepper.helpButton->click();
    }

    void installedAcrossTheTopOfTheScreen()
    {
        ViewController screen;
        screen.resize(390, 844);
        StepperRecordingDelegate delegate;
        // The screen becomes the parent and so owns the stepper; the test must not delete it.
        StepperView *stepper = StepperView::install(&screen, &delegate);
        QCOMPARE(stepper->parentWidget(), &screen);
        // The strip begins in the corner, spans the screen's width and is 47 + 54 = 101 high.
        QCOMPARE(stepper->geometry(), QRect(0, 0, 390, 47 + 54));
        QCOMPARE(stepper->delegate(), &delegate);
        screen.resize(420, 844);
        screen.show(); // a hidden screen hears of its new size when it is shown
        QCOMPARE(stepper->width(), 420);
        // The test never calls setupUI() itself, so the step text appearing here shows that
        // install() has done so.
        m_clock->runDue();
        QCOMPARE(stepper->servicesLabel->text(), QString("Step 0 of 0"));
    }

private:
    std::unique_ptr<Testing::VirtualClock> m_clock;
};

QTEST_MAIN(StepperTest)
#include "tst_stepper.moc"
