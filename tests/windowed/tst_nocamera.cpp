/*
 * Opens the capture screen in a real window while camera permission is denied, once in English and
 * once in Arabic. The phrases and the reading direction are set before the window is built. The
 * test then reads the alert presented over the top screen and clicks its upload button to reach
 * the file upload screen. Expected texts come from the same translation list that was loaded into
 * the phrase manager, so both sides of a comparison share one source.
 */
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/CameraPermission.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/SyntheticCameraSource.h"
#include "NimbraPro/scenes/capture/ProofCapturingBuilder.h"
#include "NimbraPro/scenes/review/UploadProofViewController.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/LanguageDirection.h"
#include "simulator/FlowScenarios.h"
#include "support/KitScreenTest.h"
#include "support/X11Session.h"
#include "windowed/WindowedTest.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// The simulated service's text for a phrase in the language.
QString serviceText(const QJsonArray &translations, const QString &id)
{
    // The first entry with the id wins. An unknown id gives an empty string, so a phrase missing
    // from the list shows up as a failed comparison against a non-empty title.
    for (const QJsonValue &entry : translations) {
        if (entry.toObject().value(QStringLiteral("phrase_id")).toString() == id)
            return entry.toObject().value(QStringLiteral("translation")).toString();
    }
    return QString();
}

} // namespace

// A desktop without a camera: the capture screen says so in the service's words and the
// proof can be uploaded from a file instead, with a click on the alert.
class NoCameraTest : public KitScreenTest
{
    Q_OBJECT

    FakeCameraPermission permission { CameraAuthorization::Denied };

    bool showWindow() { return showActive(window->navigation()->window()); }

private slots:
    void init()
    {
        setUpKit();
        X11Input::setIdle([this] { clock->runDue(); });
        useStillCardCamera(&permission);
    }

    void cleanup()
    {
        // The idle callback reaches the kit's clock through this object, so it is taken away
        // before the kit is torn down.
        X11Input::setIdle(nullptr);
        tearDownKit();
        dropCamera();
    }

    void uploadInsteadOfTheCamera_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }

    void uploadInsteadOfTheCamera()
    {
        QFETCH(QString, language);
        const QJsonArray translations = Sim::FlowScenarios::translations(language);
        PhraseManager::shared().loadPhrases(translations.toVariantList());
        // Only the Arabic row gets a language model of its own; English runs with the selection
        // that setUpKit left. The model has to be in place before the direction is applied below.
        if (language == QLatin1String("ar")) {
            selectedLanguage = std::make_shared<LanguageModel>();
            selectedLanguage->float_ = QStringLiteral("right");
            selectedLanguage->isoCode = language;
        }
        applyLanguageDirectionAppearance();
        useIdCardPhotoService();

        window = std::make_unique<KitWindow>();
        QVERIFY(window->isShown());
        window->navigation()->pushViewController(
            ProofCapturingBuilder::build(window->navigation(), VerificationModeType::imageOnly, nullptr), false);
        QVERIFY(showWindow());

        // The service's desktop wording, not a phone's settings steps.
        QPointer<AlertController> alert;
        // The alert is looked up afresh on each try, because it is presented some time after the
        // screen is pushed.
        QVERIFY(settleUntil([&] {
            ViewController *top = window->navigation()->topViewController();
            alert = top ? qobject_cast<AlertController *>(top->presentedViewController()) : nullptr;
            return alert != nullptr;
        }));
        QCOMPARE(alert->title(), serviceText(translations, QStringLiteral("3790")));
        QCOMPARE(alert->message().trimmed(), serviceText(translations, QStringLiteral("3792")));
        // Checked in both rows: the English alert must not be right to left, the Arabic one must
        // be.
        QVERIFY(alert->isRightToLeft() == (language == QLatin1String("ar")));
        X11Input::pump(200);
        QVERIFY(!X11Input::picture(alert, QStringLiteral("nocamera-alert-") + language).isEmpty());

        const QString uploadTitle = serviceText(translations, QStringLiteral("2102"));
        QPushButton *upload = nullptr;
        // Without a button of that text the pointer stays null and the check after the loop ends
        // the test before the click.
        for (QPushButton *button : alert->findChildren<QPushButton *>()) {
            if (button->text() == uploadTitle)
                upload = button;
        }
        QVERIFY(upload);
        QVERIFY2(X11Input::click(upload), qPrintable(X11Input::lastError()));
        // Waits for the alert to be gone as well as for the new screen, so the picture below shows
        // the upload screen uncovered.
        QVERIFY(settleUntil([&] {
            ViewController *top = window->navigation()->topViewController();
            return qobject_cast<UploadProofViewController *>(top) && !top->presentedViewController();
        }));
        X11Input::pump(200);
        QVERIFY(!X11Input::picture(window->navigation(), QStringLiteral("nocamera-upload-") + language).isEmpty());
    }
};

NIMBRA_WINDOWED_TEST_MAIN(NoCameraTest)
#include "tst_nocamera.moc"
