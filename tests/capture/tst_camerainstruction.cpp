/*
 * Tests the camera instruction sheet at two levels: the view model alone, with its outputs caught
 * by a lambda, and the whole screen presented in a test window. The current service in
 * ServicesConfiguration selects the panel and its pictures, and PhraseManager supplies the texts,
 * so both are set before the sheet is opened. Timers and transitions follow a virtual clock that
 * the tests advance by hand. A sheet shown automatically asks to be dismissed every four seconds
 * and tells its delegate when it has closed; one opened by the user stays and tells nobody.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/BundleImages.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/PanGestureRecognizer.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/scenes/capture/CameraInstructionBuilder.h"
#include "NimbraPro/scenes/capture/CameraInstructionViewController.h"
#include "NimbraPro/scenes/capture/CameraInstructionViewModelImpl.h"

#include "support/KitTranslation.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// Counts the calls instead of setting a flag, so that a second notice for the same sheet would be
// noticed.
class ClosedCounter final : public CameraInstructionShowDelegate
{
public:
    void cameraInstructionClosed() override { ++closed; }
    int closed = 0;
};

// Replaces the shared current service with a new one. Call it before openSheet or
// showInstructions, which depend on it; the document type matters only for services that show a
// document.
void setService(ServiceType type, DocumentType kind = DocumentType::idCard)
{
    auto service = std::make_shared<ServiceModel>();
    service->service = type;
    service->verificationDocType = kind;
    ServicesConfiguration::shared().currentService = service;
}

// Turns a map of phrase id to text into the list of entries that PhraseManager loads.
void loadPhrases(const QMap<QString, QString> &phrases)
{
    QVariantList list;
    for (auto it = phrases.begin(); it != phrases.end(); ++it)
        list << QVariantMap { { QStringLiteral("phrase_id"), it.key() },
            { QStringLiteral("translation"), it.value() } };
    PhraseManager::shared().loadPhrases(list);
}

} // namespace

class TestCameraInstruction : public QObject
{
    Q_OBJECT

    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<TemporaryDefaults> defaults;
    std::unique_ptr<KitWindow> window;
    ClosedCounter delegate;
    // Clears itself when the screen is deleted, which is how the tests recognise a sheet that has
    // really closed.
    QPointer<CameraInstructionViewController> screen;

    // Presents the sheet as the app would and lets the transition finish. Half a second of virtual
    // time has passed on return, and it counts toward the four seconds of an automatic sheet.
    void openSheet(bool userInitiated)
    {
        window = std::make_unique<KitWindow>();
        QVERIFY(window->isShown());
        screen = qobject_cast<CameraInstructionViewController *>(
            CameraInstructionBuilder::build(window->navigation(), userInitiated, &delegate));
        QVERIFY(screen);
        screen->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverCurrentContext);
        window->navigation()->present(screen, true);
        clock->advance(0.5); // loaded at 0, shown after the transition
    }

private slots:
    // Gives each test and each data row a fresh clock and defaults. The delegate is a member that
    // outlives the single test, so its count is set back by hand.
    void init()
    {
        resetKit();
        clock = std::make_unique<VirtualClock>();
        defaults = std::make_unique<TemporaryDefaults>();
        delegate.closed = 0;
    }

    // The window and its screens go first, while the clock and the defaults they were used with
    // still exist. The shared state is reset last, when no screen is left.
    void cleanup()
    {
        window.reset();
        clock.reset();
        defaults.reset();
        resetKit();
    }

    // An empty output means that nothing may be emitted. That holds for the phone and e-mail
    // services, which have no camera instructions, and for a service without a type.
    void panelPerService_data()
    {
        QTest::addColumn<std::optional<ServiceType>>("service");
        QTest::addColumn<std::optional<CameraInstructionOutput>>("output");
        using O = CameraInstructionOutput;
        QTest::newRow("face") << std::optional(ServiceType::face) << std::optional(O::faceInstructions);
        QTest::newRow("document") << std::optional(ServiceType::document) << std::optional(O::documentInstructions);
        QTest::newRow("document two") << std::optional(ServiceType::documentTwo)
                                      << std::optional(O::documentTwoInstructions);
        QTest::newRow("address") << std::optional(ServiceType::address) << std::optional(O::addressInstructions);
        QTest::newRow("consent") << std::optional(ServiceType::consent) << std::optional(O::consentInstructions);
        QTest::newRow("phone") << std::optional(ServiceType::phone) << std::optional<O>();
        QTest::newRow("e-mail") << std::optional(ServiceType::emailVerify) << std::optional<O>();
        QTest::newRow("no type") << std::optional<ServiceType>() << std::optional<O>();
    }

    void panelPerService()
    {
        QFETCH(std::optional<ServiceType>, service);
        QFETCH(std::optional<CameraInstructionOutput>, output);
        auto model = std::make_shared<ServiceModel>();
        model->service = service;
        ServicesConfiguration::shared().currentService = model;
        // The view model is tested without a screen: a bare router, no delegate, and an output
        // handler that records the last value.
        CameraInstructionViewModelImpl viewModel(std::make_unique<CameraInstructionRouter>(), false, nullptr);
        std::optional<CameraInstructionOutput> emitted;
        viewModel.output = [&](CameraInstructionOutput value) { emitted = value; };
        viewModel.showInstructions();
        // Compares two optionals, so an emission where none is expected fails just as a wrong
        // panel does.
        QCOMPARE(emitted, output);
    }

    // The timer repeats for as long as the sheet is there. The handler here only counts and
    // dismisses nothing, so requests come at 4.0 and 8.0 seconds.
    void automaticSheetDismissesEveryFourSeconds()
    {
        setService(ServiceType::face);
        CameraInstructionViewModelImpl viewModel(std::make_unique<CameraInstructionRouter>(), false, &delegate);
        int dismissals = 0;
        viewModel.output = [&](CameraInstructionOutput value) {
            if (value == CameraInstructionOutput::dismissSelf)
                ++dismissals;
        };
        viewModel.startAutoDismissTimer();
        clock->advance(3.9);
        QCOMPARE(dismissals, 0);
        clock->advance(0.1);
        QCOMPARE(dismissals, 1);
        clock->advance(4.0); // still there: again
        QCOMPARE(dismissals, 2);
        // Disappearing is what stops the timer and tells the delegate. The eight seconds that
        // follow would otherwise bring two more requests.
        viewModel.screenDidDisappear();
        QVERIFY(!viewModel.isAutoDismissTimerRunning());
        QCOMPARE(delegate.closed, 1);
        clock->advance(8.0);
        QCOMPARE(dismissals, 2);
    }

    // Twenty seconds are five timer periods, and none of them may produce an output for a sheet
    // the user opened.
    void userSheetStaysAndTellsNobody()
    {
        setService(ServiceType::document);
        CameraInstructionViewModelImpl viewModel(std::make_unique<CameraInstructionRouter>(), true, &delegate);
        int outputs = 0;
        viewModel.output = [&](CameraInstructionOutput) { ++outputs; };
        viewModel.startAutoDismissTimer();
        clock->advance(20.0);
        QCOMPARE(outputs, 0);
        // The timer runs for this sheet as well, it just asks for nothing. Stopping it on
        // disappearance therefore matters here too.
        QVERIFY(viewModel.isAutoDismissTimerRunning());
        viewModel.screenDidDisappear();
        QCOMPARE(delegate.closed, 0);
        QVERIFY(!viewModel.isAutoDismissTimerRunning());
    }

    // The name is looked up anew on each call: the same view model gives nothing while the phrase
    // is missing, then the name without its markup, then nothing again once there is no current
    // service.
    void documentNameFromThePhrases()
    {
        setService(ServiceType::document, DocumentType::passport);
        CameraInstructionViewModelImpl viewModel(std::make_unique<CameraInstructionRouter>(), true, nullptr);
        QCOMPARE(viewModel.documentName(), QString()); // missing phrase
        loadPhrases({ { documentTypePhraseId(DocumentType::passport), QStringLiteral("<b>Passport</b>") } });
        QCOMPARE(viewModel.documentName(), QStringLiteral("Passport"));
        ServicesConfiguration::shared().currentService.reset();
        QCOMPARE(viewModel.documentName(), QString());
    }

    void automaticSheetClosesAfterFourSecondsAndTellsOnce()
    {
        setService(ServiceType::face);
        openSheet(false);
        QVERIFY(screen->isVisible());
        QCOMPARE(delegate.closed, 0);
        clock->advance(3.0); // 3.5 s after the load
        QVERIFY(screen);
        QCOMPARE(delegate.closed, 0);
        // Brings the time since the load to 4.5 seconds: the timer fires at 4.0 and half a second
        // remains for the dismissal.
        clock->advance(1.0);
        // The deletion needs the real event loop, which the virtual clock does not replace, so
        // this check keeps processing events until the pointer is clear.
        QTRY_VERIFY(!screen); // dismissed and deleted
        QCOMPARE(delegate.closed, 1);
        // Two more timer periods, to show that the closed sheet is not reported again.
        clock->advance(8.0);
        QCOMPARE(delegate.closed, 1);
    }

    // An automatic sheet closed by hand still tells its delegate, and exactly once. The drag ends
    // well before four seconds, and the later wait passes the moment at which the timer would have
    // fired.
    void draggedAwayEarlyIsNotClosedAgain()
    {
        setService(ServiceType::consent);
        openSheet(false);
        QVERIFY(screen->panGesture);
        PanGestureRecognizer *pan = screen->panGesture;
        // The recognizer sits on the panel that belongs to the service, here the common one for
        // consent.
        QCOMPARE(pan->view(), screen->commonInstructionView.data());
        pan->fire(GestureRecognizer::State::Began, QPointF(0, 0));
        pan->fire(GestureRecognizer::State::Changed, QPointF(0, 100));
        // Keeps the speed low: the last 51 points take 0.2 seconds, about 255 a second. It is the
        // distance of 151, just over the limit of 150, that closes the sheet.
        clock->advance(0.2); // slow
        pan->fire(GestureRecognizer::State::Changed, QPointF(0, 151));
        pan->fire(GestureRecognizer::State::Ended, QPointF(0, 151));
        clock->advance(0.7);
        QTRY_VERIFY(!screen);
        QCOMPARE(delegate.closed, 1);
        clock->advance(8.0);
        QCOMPARE(delegate.closed, 1);
    }

    void userSheetStaysUntilDragged()
    {
        setService(ServiceType::document, DocumentType::passport);
        openSheet(true);
        clock->advance(20.0);
        QVERIFY(screen && screen->isVisible());
        QWidget *panel = screen->documentView;
        // The position to which the panel has to return after a drag that does not close it.
        const int restingY = panel->y();
        PanGestureRecognizer *pan = screen->panGesture;
        // Up: the panel stays.
        pan->fire(GestureRecognizer::State::Began, QPointF(0, 0));
        clock->advance(0.1);
        // An upward drag is ignored; only downward movement shifts the panel.
        pan->fire(GestureRecognizer::State::Changed, QPointF(0, -60));
        QCOMPARE(panel->y(), restingY);
        // 150 down, slowly: back to where it was.
        clock->advance(0.5);
        pan->fire(GestureRecognizer::State::Changed, QPointF(0, 150));
        QCOMPARE(panel->y(), restingY + 150);
        clock->advance(0.5);
        // Reports the same place again after half a second, so the finger is at rest on release
        // and speed cannot close the sheet. The distance is exactly 150, which is not enough.
        pan->fire(GestureRecognizer::State::Changed, QPointF(0, 150));
        pan->fire(GestureRecognizer::State::Ended, QPointF(0, 150));
        // Leaves time for the panel to move back to its resting place.
        clock->advance(0.5);
        QVERIFY(screen);
        QCOMPARE(panel->y(), restingY);
        QCOMPARE(delegate.closed, 0);
        // A fast flick closes at any distance.
        pan->fire(GestureRecognizer::State::Began, QPointF(0, 0));
        // 40 points in 0.02 seconds are 2000 a second, above the limit of 1000, so the short
        // distance does not matter.
        clock->advance(0.02);
        pan->fire(GestureRecognizer::State::Changed, QPointF(0, 40));
        pan->fire(GestureRecognizer::State::Ended, QPointF(0, 40));
        clock->advance(0.7);
        QTRY_VERIFY(!screen);
        QCOMPARE(delegate.closed, 0); // the user opened it
    }

    // Both limits are exclusive, and passing either one is enough: more than 150 points, or more
    // than 1000 points a second. The rows stand on and just over each limit.
    void dragOutcome_data()
    {
        QTest::addColumn<double>("translation");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<bool>("closes");
        QTest::newRow("150 slow") << 150.0 << 100.0 << false;
        QTest::newRow("151 slow") << 151.0 << 100.0 << true;
        QTest::newRow("short flick") << 20.0 << 1001.0 << true;
        QTest::newRow("1000 exactly") << 20.0 << 1000.0 << false;
    }

    // The decision is a static function of distance and speed, so its limits can be tested exactly
    // without a screen or a clock.
    void dragOutcome()
    {
        QFETCH(double, translation);
        QFETCH(double, velocity);
        QFETCH(bool, closes);
        QCOMPARE(CameraInstructionViewController::dragCloses(translation, velocity), closes);
    }

    void swipeClosesOnlyWhenExactlyDown()
    {
        setService(ServiceType::face);
        openSheet(true);
        SwipeGestureRecognizer *swipe = screen->swipeGesture;
        // Down combined with Left is not equal to Down, so this swipe must leave the sheet open
        // although it includes the right direction.
        swipe->setDirection(SwipeGestureRecognizer::Direction::Down | SwipeGestureRecognizer::Direction::Left);
        swipe->fire();
        clock->advance(0.5);
        QVERIFY(screen);
        swipe->setDirection(SwipeGestureRecognizer::Direction::Down);
        swipe->fire();
        clock->advance(0.5);
        QTRY_VERIFY(!screen);
    }

    // Each row names the one panel expected for a service and document type, and the first picture
    // on it. Panel and picture names are looked up as object names and image names, so they must
    // stay exactly as spelt in the code.
    void panelsAndPictures_data()
    {
        QTest::addColumn<ServiceType>("service");
        QTest::addColumn<DocumentType>("kind");
        QTest::addColumn<bool>("withoutRealPerson");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("firstImage");
        QTest::addColumn<QString>("firstImageName");

        QTest::newRow("face") << ServiceType::face << DocumentType::idCard << false << "commonInstructionView"
                              << "commonImage1"
                              << "faceInst1";
        QTest::newRow("face without a real person")
            << ServiceType::face << DocumentType::idCard << true << "commonInstructionView"
            << "commonImage1"
            << "face_instruction_one";
        QTest::newRow("consent") << ServiceType::consent << DocumentType::idCard << false << "commonInstructionView"
                                 << "commonImage1"
                                 << "consent1";
        QTest::newRow("document card") << ServiceType::document << DocumentType::creditOrDebitCard << false
                                       << "documentView"
                                       << "doctInstImage1"
                                       << "creditcard1";
        QTest::newRow("second document passport")
            << ServiceType::documentTwo << DocumentType::passport << false << "documentView"
            << "doctInstImage1"
            << "passport1";
        // An empty name means that no picture is expected: the utility bill uses the document
        // panel without one.
        QTest::newRow("document bill") << ServiceType::document << DocumentType::utilityBill << false << "documentView"
                                       << "doctInstImage1"
                                       << "";
        QTest::newRow("address licence") << ServiceType::address << DocumentType::drivingLicense << false
                                         << "addressView"
                                         << "addressImage1"
                                         << "addressDrriLic1";
        // An address document can land on either of two panels: the driving licence has its own,
        // while the card gets the general one.
        QTest::newRow("address card") << ServiceType::address << DocumentType::creditOrDebitCard << false
                                      << "addressAnyView"
                                      << "addressAnyImage1"
                                      << "address1";
    }

    void panelsAndPictures()
    {
        QFETCH(ServiceType, service);
        QFETCH(DocumentType, kind);
        QFETCH(bool, withoutRealPerson);
        QFETCH(QString, panel);
        QFETCH(QString, firstImage);
        QFETCH(QString, firstImageName);
        // This flag is global and has to be set before the sheet is opened, since it decides which
        // face picture is loaded. It is switched off again at the end of the test.
        faceImageWithoutRealPersonEnabled = withoutRealPerson;
        setService(service, kind);
        loadPhrases({ { QStringLiteral("3767"), QStringLiteral("Instructions") },
            { QStringLiteral("7617"), QStringLiteral("Any line") },
            { QStringLiteral("2797"), QStringLiteral("Doc line") },
            { QStringLiteral("2963"), QStringLiteral("Face line") } });
        openSheet(true);
        QWidget *shown = screen->shownPanel();
        QVERIFY(shown);
        QCOMPARE(shown->objectName(), panel);
        int visiblePanels = 0;
        // Asks for the hidden flag of each panel itself, and exactly one of the four may be
        // without it. This catches a second panel left showing beside the right one.
        for (const char *name : { "documentView", "commonInstructionView", "addressView", "addressAnyView" })
            visiblePanels += screen->findChild<QWidget *>(QLatin1String(name))->isHidden() ? 0 : 1;
        QCOMPARE(visiblePanels, 1);
        auto *image = screen->findChild<ImageView *>(firstImage);
        QVERIFY(image);
        if (firstImageName.isEmpty()) {
            QVERIFY(image->image().isNull()); // the layout's (none)
        } else {
            // Checked before the comparison because a wrong name could give a null image on both
            // sides, and two null images would compare equal.
            QVERIFY(!image->image().isNull());
            QCOMPARE(image->image(), BundleImages::image(firstImageName));
        }
        // Titles: the document's name (missing here, so a leading blank) or a phrase, then 3767.
        if (panel == QLatin1String("documentView"))
            QCOMPARE(screen->titleForInstructions->text(), QStringLiteral(" Instructions"));
        // The general address panel takes its first line from phrase 7617.
        if (panel == QLatin1String("addressAnyView"))
            QCOMPARE(screen->addressAnyLabel1->text(), QStringLiteral("Any line"));
        faceImageWithoutRealPersonEnabled = false;
    }

    // The title joins what the instructions are for and the word for instructions in the
    // language's order: the English one as written, the Arabic one with the word first.
    void titlesFollowTheLanguage_data()
    {
        QTest::addColumn<ServiceType>("service");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        // clang-format off
        QTest::newRow("face, English") << ServiceType::face << "en" << "Selfie Instructions";
        QTest::newRow("address, English") << ServiceType::address << "en" << "Document Instructions";
        QTest::newRow("face, Arabic") << ServiceType::face << "ar" << u"التعليمات: صورة ذاتية"_qs;
        QTest::newRow("address, Arabic") << ServiceType::address << "ar" << u"التعليمات: المستند"_qs;
        // clang-format on
    }
    // The word for instructions is phrase 3767 and the subject is 3768 for a face or 12 for a
    // document. English joins them as "Selfie Instructions"; Arabic puts the word first, then a
    // colon and the subject.
    void titlesFollowTheLanguage()
    {
        QFETCH(ServiceType, service);
        QFETCH(QString, language);
        QFETCH(QString, title);
        // English needs no translation, so this stays empty for it. For another language it is
        // filled before the sheet opens and kept until the test ends, so that it is in force while
        // the title is put together.
        std::optional<KitTranslation> translation;
        if (language != QLatin1String("en")) {
            translation.emplace(language);
            QVERIFY(translation->isInstalled());
        }
        const bool english = language == QLatin1String("en");
        // With the address service a utility bill leads to the general address panel, whose title
        // label is the one read below. The face service ignores the document type.
        setService(service, DocumentType::utilityBill);
        loadPhrases({ { QStringLiteral("3767"), english ? QStringLiteral("Instructions") : u"التعليمات"_qs },
            { QStringLiteral("3768"), english ? QStringLiteral("Selfie") : u"صورة ذاتية"_qs },
            { QStringLiteral("12"), english ? QStringLiteral("Document") : u"المستند"_qs } });
        openSheet(true);
        // Each panel has a title label of its own, so the label is chosen by service.
        QLabel *label = service == ServiceType::face ? screen->commonInstructionTopLabel.data()
                                                     : screen->addressAnyInstructionTopLabel.data();
        QCOMPARE(label->text(), title);
    }
};

QTEST_MAIN(TestCameraInstruction)
#include "tst_camerainstruction.moc"
