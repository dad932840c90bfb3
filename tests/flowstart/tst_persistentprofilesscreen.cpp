/*
 * Shows the profiles screen in a kit window and checks its rows, its back handling, a choice and
 * the skip. The kit's globals are filled first and recording scene builders are installed, so the
 * next scene is noted by name and can be compared. Tests that stay local step the virtual clock;
 * those that skip talk to a simulated server and have to poll, moving the clock as they wait.
 * Server replies are scripted before the skip is triggered.
 */
#include "core/RoutingFixture.h"
#include "server/ServerFixture.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/profiles/PersistentProfileHeaderTableViewCell.h"
#include "NimbraPro/scenes/profiles/PersistentProfilesBuilder.h"
#include "NimbraPro/scenes/profiles/PersistentProfilesViewController.h"
#include "NimbraPro/scenes/profiles/ProfileDetailTableViewCell.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "simulator/WebFlowScenarios.h"
#include "support/KitWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;

// The persistent-profiles screen offscreen, and its skip against the simulator: the end of the
// wait, the set-up read again and the first pending service opened, or the old services kept.
class PersistentProfilesScreenTest : public QObject
{
    Q_OBJECT

private:
    // One server serves the whole run; setUp() and tearDown() prepare and clear it around each
    // test.
    ServerFixture server;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<TemporaryDefaults> defaults;
    std::unique_ptr<RecordingBuilders> builders;
    // Optional because the installation needs the address of builders that are made anew for each
    // test, and it must be removable before they are destroyed.
    std::optional<ScopedInstall<RoutingSceneBuilders>> installBuilders;
    std::unique_ptr<KitWindow> window;
    QPointer<PersistentProfilesViewController> screen;

    // An empty optional is passed on as it is, which is different from an empty list. The cast is
    // unchecked, so the builder has to return exactly this controller class.
    void open(const std::optional<std::vector<PersistentProfileModel>> &profiles)
    {
        window = std::make_unique<KitWindow>();
        screen = static_cast<PersistentProfilesViewController *>(
            PersistentProfilesBuilder::build(window->navigation(), profiles));
        window->navigation()->pushViewController(screen, false);
        settle(0.1);
    }

    // Moves in steps of 0.05, so settle(0.1) makes two, and work that one step schedules can run
    // in a later one. Qt's own event queue is handled once, at the end.
    void settle(double seconds)
    {
        for (double passed = 0; passed < seconds; passed += 0.05)
            clock->advance(0.05);
        QCoreApplication::processEvents();
    }

    // The order matters, as tests address profiles by row: row 1 is Alan Turing and row 2, the
    // last, is Grace Hopper.
    static std::vector<PersistentProfileModel> three()
    {
        return { { "req-1", "Ada Lovelace", "1815-12-10", "P1" }, { "req-2", "Alan Turing", "1912-06-23", "P2" },
            { "req-3", "Grace Hopper", "1906-12-09", "P3" } };
    }

    // The outer table has a single row, and that cell contains the inner table with the profiles.
    PersistentProfileHeaderTableViewCell *header() const
    {
        return qobject_cast<PersistentProfileHeaderTableViewCell *>(screen->tableView->cellForRow({ 0, 0 }));
    }

    ProfileDetailTableViewCell *row(int index) const
    {
        return qobject_cast<ProfileDetailTableViewCell *>(header()->tableView->cellForRow({ 0, index }));
    }

private slots:
    // If the server cannot start, failing here makes Qt skip all the tests instead of letting each
    // of them time out.
    void initTestCase() { QVERIFY2(server.started, qPrintable(server.startError)); }

    void init()
    {
        clock = std::make_unique<VirtualClock>();
        defaults = std::make_unique<TemporaryDefaults>();
        server.setUp();
        builders = std::make_unique<RecordingBuilders>();
        installBuilders.emplace(builders.get());
        auto document = RoutingFixture::service(ServiceType::document);
        // One document service, current at index 0, is the state that a skip has to replace or
        // leave alone.
        RoutingFixture::setServices({ document }, 0);
        // These two values come back in the skip's requests: the id in the body and the path, the
        // language as the last path segment.
        encryptedId = QStringLiteral("enc-skip");
        languageCode = QStringLiteral("en");
        selectedCountryCode = QStringLiteral("GB");
        PhraseManager::shared().loadPhrases({ QVariantMap { { "phrase_id", "40" }, { "translation", "Name" } },
            QVariantMap { { "phrase_id", "3597" }, { "translation", "Skip and continue" } } });
    }

    // The reverse of init(), with the window first, so the screen is gone before the builders, the
    // server and the clock it uses.
    void cleanup()
    {
        window.reset();
        installBuilders.reset();
        builders.reset();
        server.tearDown();
        defaults.reset();
        clock.reset();
    }

    void listsTheProfiles()
    {
        strokeColor = QColor("#112233");
        open(three());
        QCOMPARE(screen->tableView->numberOfRows(0), 1);
        QCOMPARE(header()->tableView->numberOfRows(0), 3);
        // The header sizes itself to its rows: 255 for three profiles is 85 for each, and
        // noProfiles() expects 0.
        QCOMPARE(header()->tableViewHeight->constant(), 255.0);
        QCOMPARE(header()->tableViewTopView->layer()->borderWidth(), 1.0);
        QCOMPARE(row(1)->nameValueLabel->text(), QString("Alan Turing"));
        QCOMPARE(row(1)->idNoValueLabel->text(), QString("P2"));
        QCOMPARE(row(1)->dobValueLabel->text(), QString("1912-06-23"));
        QCOMPARE(row(0)->nameLabel->text(), QString("Name"));
        // Separators stand between rows, so the last row hides its own. isHidden() reads the
        // widget's own flag and does not depend on its parents being shown.
        QVERIFY(!row(0)->separatorView->isHidden());
        QVERIFY(!row(1)->separatorView->isHidden());
        QVERIFY(row(2)->separatorView->isHidden());
        QCOMPARE(screen->skipStandardFlow->text(), QString("Skip and continue"));
        QVERIFY(screen->skipStandardFlow->font().underline());
    }

    void noProfiles()
    {
        // Without profiles the header cell and its border are still there; just the inner table is
        // empty.
        open(std::nullopt);
        QCOMPARE(header()->tableView->numberOfRows(0), 0);
        QCOMPARE(header()->tableViewHeight->constant(), 0.0);
        QCOMPARE(header()->tableViewTopView->layer()->borderWidth(), 1.0);
    }

    void backWithHostKeepingTheUserIn()
    {
        // Set before the screen opens, because the back button is already expected to be hidden
        // afterwards. The action and the swipe are then triggered directly, and neither may bring
        // up the alert.
        isDravenkGlobal = true;
        open(three());
        QVERIFY(screen->backButton->isHidden());
        screen->backAction();
        screen->swipe()->fire();
        // Gives an alert the time it would need to appear, otherwise its absence would prove
        // nothing.
        settle(0.3);
        QVERIFY(!AlertController::find(window->root()));
    }

    void backOffersToCancel()
    {
        open(three());
        screen->swipe()->fire();
        settle(0.3);
        AlertController *alert = AlertController::find(window->root());
        QVERIFY(alert);
        // The last action is the one that confirms the cancelling, and it ends the whole
        // verification.
        alert->triggerAction(alert->actionTitles().last());
        settle(0.5);
        QVERIFY(isVerificationFinished);
    }

    void choosingARowOpensTheResult()
    {
        open(three());
        header()->tableView->userSelectRow({ 0, 2 });
        settle(0.1);
        // Input stays blocked after a choice, so a second tap cannot open another result.
        QVERIFY(!isUserInteractionEnabled(screen));
        QCOMPARE(builders->scenes(), QStringList { "Result" });
        QVERIFY(ServicesConfiguration::shared().allServices.front()->isVerificationComplete);
    }

    void skipOpensTheFirstPendingService()
    {
        server.endpoints->setSetup(Sim::WebFlowScenarios::skipSetup());
        Sim::WebFlowScenarios::scriptEndWait(*server.endpoints, Sim::WebFlowScenarios::EndWaitReply::ErrorTrue);
        open(three());
        screen->skipToTapAction();
        // Checked straight after the tap, before the clock moves: the loader and the block on
        // input must not wait for the server.
        QVERIFY(screen->loaderTopView->isVisible());
        QVERIFY(screen->activityView->isAnimating());
        QVERIFY(!isUserInteractionEnabled(screen));

        // The replies arrive in real time while the kit's timers follow the virtual clock, so each
        // poll also moves the clock a little.
        QVERIFY(waitUntil([this] {
            clock->advance(0.05);
            return !builders->built.isEmpty();
        }));
        const QList<Sim::Request> endWait = server.endpoints->requests(Endpoint::EndPersistentWait);
        QCOMPARE(endWait.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(endWait.first().body).object(),
            QJsonObject({ { "encrypted_id", "enc-skip" }, { "source", "user" } }));
        QCOMPARE(server.endpoints->requests(Endpoint::VerificationData).first().target,
            QByteArray("/api/v2/verify/data/enc-skip/en?version=sdk"));

        QStringList keys;
        for (const ServiceModelPtr &service : ServicesConfiguration::shared().allServices)
            keys << service->key;
        // The services read from the server replace the single document service completely, and
        // the first of them becomes current and decides which scene opens.
        QCOMPARE(keys, QStringList({ "face", "phone", "aml_for_businesses" }));
        QCOMPARE(ServicesConfiguration::shared().currentService->key, QString("face"));
        QCOMPARE(builders->scenes(), QStringList { "ProofCapturing" });
    }

    void failedRereadKeepsTheServices()
    {
        Sim::WebFlowScenarios::scriptSkipSetupError(*server.endpoints);
        open(three());
        // A copy of the list taken before the skip. The entries are pointers, so the later
        // comparison demands the very same service objects, not rebuilt ones with equal content.
        const std::vector<ServiceModelPtr> before = ServicesConfiguration::shared().allServices;
        screen->skipToTapAction();
        QVERIFY(waitUntil([this] {
            clock->advance(0.05);
            return AlertController::find(window->root()) != nullptr;
        }));
        QCOMPARE(server.endpoints->requests(Endpoint::VerificationData).size(), 1);
        QCOMPARE(ServicesConfiguration::shared().allServices, before);
        QCOMPARE(ServicesConfiguration::shared().currentService, before.front());
        QVERIFY(builders->built.isEmpty());
        // After the failure the screen must be usable again, with the loader gone and input
        // allowed, so that the user can retry.
        QVERIFY(!screen->loaderTopView->isVisible());
        QVERIFY(isUserInteractionEnabled(screen));
    }
};

QTEST_MAIN(PersistentProfilesScreenTest)
#include "tst_persistentprofilesscreen.moc"
