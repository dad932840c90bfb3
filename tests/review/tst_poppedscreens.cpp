/*
 * Runs one scenario on three screens: push the screen, show a cancel alert over it, let the screen
 * pop itself and check that the alert is gone as well. buildPopped and leave hold what differs
 * between the screens, and the test body is the same for all. Camera and permission are replaced
 * before the window is made, so the capture screen runs without a device. QPointer shows whether
 * screen and alert were really destroyed and not just hidden.
 */
#include "review/ReviewFixture.h"

#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/CameraPermission.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/SyntheticCameraSource.h"
#include "NimbraPro/scenes/capture/ProofCapturingBuilder.h"
#include "NimbraPro/scenes/capture/ProofCapturingViewController.h"
#include "NimbraPro/scenes/outcome/ResultBuilder.h"
#include "NimbraPro/scenes/outcome/ResultViewController.h"
#include "NimbraPro/scenes/review/ProofPreviewBuilder.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QScopeGuard>
#include <QtTest>

using namespace NimbraPro;

// Screens that leave by being popped while an alert shows over them: the alert goes with them
// instead of staying over the next screen with the handlers of a screen that is gone.
class PoppedScreensTest : public QObject
{
    Q_OBJECT

public:
    enum class PoppedScreen { preview, capture, result };
    // Makes the enum known to the meta-object system, so it can be a data column and appear by
    // name in messages.
    Q_ENUM(PoppedScreen)

private:
    static ViewController *buildPopped(NavigationController *navigation, PoppedScreen which)
    {
        switch (which) {
        case PoppedScreen::preview: {
            auto proof = std::make_shared<SelectedProofModel>();
            proof->takenFromCamera = true;
            proof->selectedMode = VerificationModeType::imageOnly;
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(Qt::blue);
            proof->selectedImage = image;
            return ProofPreviewBuilder::build(navigation, proof, nullptr, false, QString());
        }
        case PoppedScreen::capture:
            return ProofCapturingBuilder::build(navigation, VerificationModeType::imageOnly, nullptr);
        case PoppedScreen::result:
            // Built without a reply or handlers: the test only needs a screen that can be popped.
            return ResultBuilder::build(navigation, QString(), nullptr, true, std::nullopt, nullptr, nullptr);
        }
        // Every case above returns, so this is reached only with a value outside the enum; the
        // test then stops at its QVERIFY.
        return nullptr;
    }

    // What makes the screen pop itself.
    static void leave(ViewController *screen, PoppedScreen which)
    {
        // The casts are not checked, so screen has to come from buildPopped with the same value.
        // The preview leaves through its view model, the other two by being handed the output that
        // their view model would send.
        switch (which) {
        case PoppedScreen::preview:
            qobject_cast<ProofPreviewViewController *>(screen)->viewModel().retakeProof();
            break;
        case PoppedScreen::capture:
            qobject_cast<ProofCapturingViewController *>(screen)->handleOutput(
                { ProofCapturingOutput::Kind::dismissSelf, QString(), 0, false });
            break;
        case PoppedScreen::result:
            qobject_cast<ResultViewController *>(screen)->handleOutput(
                { ResultOutput::Case::dismissSelf, {}, {}, false });
            break;
        }
    }

private slots:
    void alertGoesWithThePoppedScreen_data()
    {
        QTest::addColumn<PoppedScreen>("which");
        QTest::newRow("proof preview") << PoppedScreen::preview;
        QTest::newRow("capture") << PoppedScreen::capture;
        QTest::newRow("result") << PoppedScreen::result;
    }

    void alertGoesWithThePoppedScreen()
    {
        QFETCH(PoppedScreen, which);
        FakeCameraPermission permission(CameraAuthorization::Authorized);
        CameraPermission::install(&permission);
        CameraSource::installFactory(
            [] { return std::make_unique<SyntheticCameraSource>(SyntheticCameraSource::Scene::StillCard, 10); });
        // Declared before the fixture and after permission, so it runs once the window is gone but
        // while the fake permission still exists. It also runs when a failed check ends the test
        // early, which keeps the fakes out of the next row.
        auto restore = qScopeGuard([] {
            CameraSession::shared().release();
            CameraSource::installFactory({});
            CameraPermission::install(nullptr);
        });
        ReviewFixture fixture;
        isConsentGiven = true;
        fixture.useService(ServiceType::document);
        NavigationController *navigation = fixture.window.navigation();
        ViewController *below = navigation->topViewController();
        // Becomes null when the screen is deleted, which is what the check after leaving relies
        // on.
        QPointer<ViewController> screen = buildPopped(navigation, which);
        QVERIFY(screen);
        navigation->pushViewController(screen, false);
        fixture.advance(0.3);
        QCOMPARE(navigation->topViewController(), screen.data());
        // The capture screen opens with its instructions over it.
        if (ViewController *sheet = navigation->presentedViewController()) {
            // Closed first, so that the alert is the only thing presented over the screen.
            sheet->dismiss(false);
            fixture.advance(0.1);
        }

        bool handlerRan = false;
        QPointer<AlertController> alert = showCancelVerificationAlert(screen, {}, [&handlerRan] { handlerRan = true; });
        fixture.advance(0.1);
        QVERIFY(alert);

        leave(screen, which);
        // Leaves time for the pop and for deletions that wait for the event loop.
        fixture.advance(0.5);
        QVERIFY(!screen);
        QCOMPARE(navigation->topViewController(), below);
        QVERIFY(!alert);
        QVERIFY(!navigation->presentedViewController());
        // The alert must close without running its handler, which would act for a screen that no
        // longer exists.
        QVERIFY(!handlerRan);
    }
};

QTEST_MAIN(PoppedScreensTest)
#include "tst_poppedscreens.moc"
