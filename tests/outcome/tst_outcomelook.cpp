/*
 * Opens the retry, automatic retry and decline screens with realistic texts and checks how they
 * look in both reading directions. A test first installs the set-up and the language, then
 * openOutcome() builds a declined status and pushes the chosen screen into a fresh window, and the
 * checks read the widgets that result. One test saves a picture and runs the demo's look check;
 * the other looks at the side on which the texts start. Language, services and assets are shared
 * state, so init() and cleanup() prepare and drop them around each row.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/scenes/outcome/DeclineResultBuilder.h"
#include "NimbraPro/scenes/outcome/RetryServiceBuilder.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/LanguageDirection.h"
#include "demo/LookCheck.h"
#include "support/KitScreenTest.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QStyle>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// Reasons as the service words them, in the language of the set-up.
QVariantMap outcomeLookReasons(bool arabic)
{
    // Two reasons for the document and one for the face, so that a service with several lines and
    // a service with a single line appear together.
    const QStringList document = arabic
        ? QStringList { QStringLiteral("الصورة غير واضحة، يرجى التقاط صورة أوضح للمستند"),
              QStringLiteral("انتهت صلاحية المستند") }
        : QStringList { QStringLiteral("The picture is blurry, please take a sharper picture of the document"),
              QStringLiteral("The document has expired") };
    const QStringList face = arabic ? QStringList { QStringLiteral("الوجه غير ظاهر بالكامل في الصورة") }
                                    : QStringList { QStringLiteral("The face is not fully visible in the picture") };
    // The keys have to equal the names listed under retry_services in outcomeLookStatus(), as they
    // tie the reasons to a service.
    return { { "document", document }, { "face", face } };
}

// The status is declined in both cases; hasRetry is what separates a retry from a final decline.
VerificationStatusModelPtr outcomeLookStatus(bool arabic, bool hasRetry)
{
    return VerificationStatusModel::fromData({ { "status", "verification.declined" }, { "has_retry", hasRetry },
        { "retry_services", QStringList { "document", "face" } }, { "reason", outcomeLookReasons(arabic) } });
}

} // namespace

// The retry and decline screens are not on the demo's walk: the same look check, on each of
// them with the set-up's texts at the kit's phone size, left to right and right to left.
class OutcomeLookTest : public KitScreenTest
{
    Q_OBJECT

private:
    // The simulator's realistic set-up (services, theme, phrases), its texts in Arabic or
    // English.
    void useSetup(bool arabic)
    {
        // Comes first, because the loop below searches the services that this set-up loads.
        QVERIFY(applyRealisticSetup(arabic));
        // A new model for each call, so nothing from an earlier row's language is carried over.
        selectedLanguage = std::make_shared<LanguageModel>();
        selectedLanguage->isoCode = arabic ? "ar" : "en";
        selectedLanguage->float_ = arabic ? "right" : "left";
        applyLanguageDirectionAppearance();
        // Makes the document the current service; without one the check after the loop stops the
        // set-up before the pointer is used.
        for (const ServiceModelPtr &service : ServicesConfiguration::shared().allServices) {
            if (service->key == QLatin1String("document"))
                ServicesConfiguration::shared().currentService = service;
        }
        QVERIFY(ServicesConfiguration::shared().currentService);
        ServicesConfiguration::shared().currentService->verificationDocType = DocumentType::passport;
    }

private slots:
    // Once for the whole run: fonts belong to the application and not to a single test.
    void initTestCase() { registerBundleFonts(); }

    void init()
    {
        setUpKit();
        // An empty transport takes the log entries and sends them nowhere.
        RequestLog::shared().setTransport([](const QJsonObject &) {});
        AppAssetsConfiguration::loadDefaultImages();
        encryptedId = QStringLiteral("enc-look");
    }

    void cleanup()
    {
        tearDownKit();
        // The language is global, so it is dropped here and the next test starts without a
        // direction left over.
        selectedLanguage.reset();
    }

private:
    // One of the screens over the data-loading screen, which hides the navigation bar.
    ViewController *openOutcome(const QString &screen, bool arabic)
    {
        window = std::make_unique<KitWindow>();
        // A null result tells the caller that no window came up; both tests check it before they
        // use the controller.
        if (!window->isShown())
            return nullptr;
        window->navigation()->setNavigationBarHidden(true);
        // Only the decline screen gets a status without retry; both retry screens get one with it.
        const VerificationStatusModelPtr status = outcomeLookStatus(arabic, screen != "decline");
        // The automatic retry is handed the document's reasons directly and has its last argument
        // set. The plain retry gets an empty list there and has just the reasons inside the
        // status.
        ViewController *controller = screen == "decline"
            ? DeclineResultBuilder::build(window->navigation(), status)
            : RetryServiceBuilder::build(window->navigation(),
                screen == "automatic retry" ? outcomeLookReasons(arabic).value("document").toStringList()
                                            : QStringList(),
                status, {}, {}, screen == "automatic retry");
        window->navigation()->pushViewController(controller, false);
        // Pushed without animation, then given time to lay itself out before anything is measured
        // or grabbed.
        settle(1.0);
        return controller;
    }

    static void addOutcomeRows()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("arabic");
        // Three screens in two directions make six rows, for example "decline, right to left". The
        // screen name is also the value that openOutcome() compares, so the spelling has to agree.
        for (const char *screen : { "retry", "automatic retry", "decline" }) {
            QTest::addRow("%s, left to right", screen) << QString::fromLatin1(screen) << false;
            QTest::addRow("%s, right to left", screen) << QString::fromLatin1(screen) << true;
        }
    }

private slots:
    void screensLookFinished_data() { addOutcomeRows(); }

    void screensLookFinished()
    {
        QFETCH(QString, screen);
        QFETCH(bool, arabic);
        useSetup(arabic);
        ViewController *controller = openOutcome(screen, arabic);
        QVERIFY(controller);
        ViewController *root = ViewController::kitWindowRootViewController();
        QVERIFY(root);
        // The look check and the pictures are meant for this size; another window size would make
        // both say something else.
        QCOMPARE(root->size(), QSize(390, 844));
        QCOMPARE(controller->isRightToLeft(), arabic);

        // Blanks become hyphens: "automatic retry" in Arabic gives outcome-automatic-retry-ar.png.
        // Direction and screen are both in the name, so rows do not overwrite each other's
        // picture.
        const QString picture
            = QStringLiteral("outcome-%1-%2.png").arg(QString(screen).replace(' ', '-'), arabic ? "ar" : "en");
        QDir().mkpath(QStringLiteral("pictures"));
        // Saved before the check, so a failing row leaves its picture behind to look at. The
        // folder is relative to the working directory.
        root->grab().save(QDir(QStringLiteral("pictures")).filePath(picture));
        const QStringList problems = Demo::lookProblems(root, topMostViewController(root));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Service names, the instructions and the reasons start on the side the language reads
    // from.
    void reasonTextsStartOnTheLanguageSide_data() { addOutcomeRows(); }

    void reasonTextsStartOnTheLanguageSide()
    {
        QFETCH(QString, screen);
        QFETCH(bool, arabic);
        useSetup(arabic);
        ViewController *controller = openOutcome(screen, arabic);
        QVERIFY(controller);
        // The physical side on the screen, which is why the label's alignment has to be resolved
        // before it is compared.
        const Qt::Alignment side = arabic ? Qt::AlignRight : Qt::AlignLeft;
        int checked = 0;
        for (QLabel *label : controller->findChildren<QLabel *>()) {
            const QString name = label->objectName();
            // Visibility is judged relative to the controller, so a label counts when neither it
            // nor a parent below the controller is hidden.
            if (!label->isVisibleTo(controller)
                || !(name == "serviceLabel" || name == "instructionsLabel" || name.startsWith("reasonLabel")))
                continue;
            // Qt mirrors a plain AlignLeft in a right-to-left widget, so such a label really shows
            // at the right. Comparing the stored alignment would report it as wrong.
            const Qt::Alignment shown = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
            QVERIFY2(shown & side, qPrintable(name + ": " + label->text()));
            ++checked;
        }
        // Keeps the test from passing when the loop matched nothing, for example after an object
        // name was changed.
        QVERIFY(checked >= 3);
    }
};

QTEST_MAIN(OutcomeLookTest)
#include "tst_outcomelook.moc"
