/*
 * Checks the alert shown when the camera may not be used: its title, message and actions, and what
 * each action sets off. The alert is made from a fake camera permission, whose settingsAvailable
 * decides between the wording and action for opening the settings and those for doing it by hand.
 * It is then presented in a test window, virtual time is advanced past the transition, and an
 * action is triggered. The outcome is read from the fake's settingsOpened count and from a flag
 * set by the upload callback.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/CameraPermission.h"
#include "NimbraPro/scenes/capture/CameraAccessAlert.h"

#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

class TestCameraAccessAlert : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each data row too. It matters because phrases are loaded into a PhraseManager
    // shared by the whole process and would otherwise reach later rows.
    void cleanup() { resetKit(); }

    // The two texts differ in their number of steps: three when the app can open the settings,
    // five when the user has to find them. The length counts the whole message in QString
    // characters, so a wording change must be matched here.
    void messages_data()
    {
        QTest::addColumn<bool>("canOpenSettings");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("lastStep");
        QTest::newRow("settings can be opened") << true << 251 << "3. Open this app and try again.";
        QTest::newRow("by hand") << false << 300 << "5. Open this app and try again.";
    }

    // Length, opening and last step together pin the text without repeating it all. The last step
    // must follow a blank line.
    void messages()
    {
        QFETCH(bool, canOpenSettings);
        QFETCH(int, length);
        QFETCH(QString, lastStep);
        const QString text = CameraAccessAlert::message(canOpenSettings);
        QCOMPARE(text.size(), length);
        QVERIFY(text.startsWith(QStringLiteral("It looks like your privacy settings")));
        QVERIFY(text.endsWith(QStringLiteral("\n\n") + lastStep));
    }

    void alertActions_data()
    {
        QTest::addColumn<bool>("canOpenSettings");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("opened");
        QTest::newRow("Go opens the settings") << true << "Go" << 1;
        QTest::newRow("OK only closes") << false << "OK" << 0;
    }

    // With no upload callback the alert has a single action: Go, which opens the settings once, or
    // OK, which leaves them alone.
    void alertActions()
    {
        QFETCH(bool, canOpenSettings);
        QFETCH(QString, action);
        QFETCH(int, opened);
        // Declared before the window on purpose: locals are destroyed in reverse order, so the
        // window goes while the clock and the defaults still exist.
        VirtualClock clock;
        TemporaryDefaults defaults;
        FakeCameraPermission permission(CameraAuthorization::Denied);
        permission.settingsAvailable = canOpenSettings;
        KitWindow window;
        QVERIFY(window.isShown());
        AlertController *alert = CameraAccessAlert::make(permission);
        QCOMPARE(alert->title(), QStringLiteral("Camera Access Needed"));
        QCOMPARE(alert->message(), CameraAccessAlert::message(canOpenSettings));
        QCOMPARE(alert->actionTitles(), QStringList { action });
        window.navigation()->present(alert, true);
        // The alert is presented with animation, and the virtual clock has to be moved by hand for
        // the transition to run before the action is triggered.
        clock.advance(0.5);
        QVERIFY(alert->triggerAction(action));
        clock.advance(0.5);
        QCOMPARE(permission.settingsOpened, opened);
    }

    // Escape closes the alert as its OK does: no upload, no settings.
    void escapeIsOK_data()
    {
        QTest::addColumn<bool>("offersUpload");
        QTest::newRow("OK alone") << false;
        QTest::newRow("with upload") << true;
    }

    void escapeIsOK()
    {
        QFETCH(bool, offersUpload);
        VirtualClock clock;
        TemporaryDefaults defaults;
        FakeCameraPermission permission(CameraAuthorization::Denied);
        permission.settingsAvailable = false;
        KitWindow window;
        QVERIFY(window.isShown());
        bool uploaded = false;
        // A null function stands for no upload on offer. The alert is held in a QPointer because
        // closing may delete it, and the checks below must be able to see that.
        QPointer<AlertController> alert = CameraAccessAlert::make(
            permission, offersUpload ? std::function<void()>([&uploaded] { uploaded = true; }) : nullptr);
        window.navigation()->present(alert, false);
        clock.advance(0.5);
        QVERIFY(alert && alert->isVisible());
        QTest::keyClick(alert, Qt::Key_Escape);
        clock.advance(0.5);
        // Objects released with deleteLater go away only when their event is delivered, and no
        // event loop is running here. After this the alert may be gone or merely hidden, and the
        // next check accepts both.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alert || !alert->isVisible());
        QVERIFY(!window.navigation()->presentedViewController());
        QVERIFY(!uploaded);
        QCOMPARE(permission.settingsOpened, 0);
    }

    void textsComeFromTheService_data()
    {
        QTest::addColumn<bool>("canOpenSettings");
        QTest::addColumn<bool>("phrasesSent");
        QTest::newRow("settings, phrases sent") << true << true;
        QTest::newRow("by hand, phrases sent") << false << true;
        QTest::newRow("by hand, no phrases") << false << false;
    }

    // With phrases loaded, title, steps and upload label come from them; without, the built-in
    // English texts are used. The Go and OK labels stay the same in both cases.
    void textsComeFromTheService()
    {
        QFETCH(bool, canOpenSettings);
        QFETCH(bool, phrasesSent);
        VirtualClock clock;
        TemporaryDefaults defaults;
        KitWindow window;
        QVERIFY(window.isShown());
        if (phrasesSent) {
            // Builds one entry in the form loadPhrases takes: the phrase's id and its translation.
            const auto phrase = [](const char *id, const char *text) {
                return QVariantMap { { "phrase_id", QString::fromLatin1(id) },
                    { "translation", QString::fromUtf8(text) } };
            };
            // The steps are sent with paragraph tags, which must not show up in the alert's plain
            // message.
            PhraseManager::shared().loadPhrases({ phrase(CameraAccessAlert::titlePhrase, "No camera found"),
                phrase(CameraAccessAlert::settingsStepsPhrase, "<p>Allow the camera in the settings.</p>"),
                phrase(CameraAccessAlert::manualStepsPhrase, "<p>Connect a camera and try again.</p>"),
                phrase(CameraAccessAlert::uploadPhrase, "Upload a photo") });
        }
        FakeCameraPermission permission(CameraAuthorization::Denied);
        permission.settingsAvailable = canOpenSettings;
        bool uploaded = false;
        AlertController *alert = CameraAccessAlert::make(permission, [&uploaded] { uploaded = true; });
        const QString steps = canOpenSettings ? QStringLiteral("Allow the camera in the settings.")
                                              : QStringLiteral("Connect a camera and try again.");
        QCOMPARE(
            alert->title(), phrasesSent ? QStringLiteral("No camera found") : QStringLiteral("Camera Access Needed"));
        // Trimmed so that blanks or line breaks around the text do not count.
        QCOMPARE(alert->message().trimmed(), phrasesSent ? steps : CameraAccessAlert::builtInMessage(canOpenSettings));
        const QString upload = phrasesSent ? QStringLiteral("Upload a photo") : QStringLiteral("Upload a file");
        // The upload action comes first and is added to Go or OK, not put in its place.
        QCOMPARE(alert->actionTitles(), (QStringList { upload, canOpenSettings ? "Go" : "OK" }));
        window.navigation()->present(alert, true);
        clock.advance(0.5);
        // Upload must run its callback alone: the settings stay unopened even in the row where Go
        // is offered.
        QVERIFY(alert->triggerAction(upload));
        clock.advance(0.5);
        QVERIFY(uploaded);
        QCOMPARE(permission.settingsOpened, 0);
    }

    // Uses the real permission object instead of the fake. Its answer of false is what selects the
    // by-hand steps and the OK action on a desktop.
    void desktopHasNoSettingsToOpen() { QVERIFY(!QtCameraPermission().canOpenSettings()); }
};

QTEST_MAIN(TestCameraAccessAlert)
#include "tst_cameraaccessalert.moc"
