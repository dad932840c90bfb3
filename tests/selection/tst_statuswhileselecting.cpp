/*
 * One test body runs once per data row, each row naming a status, a retry flag and the scene
 * expected to open. The body fills the kit's globals and shared singletons, scripts the simulated
 * service, opens the picker with a real button click, and only then starts polling. Time moves
 * only when the test advances its virtual clock, mostly inside the wait conditions. The outcome is
 * read from the object names of the controllers that the navigation controller holds.
 */
#include "server/ServerFixture.h"

#include "NimbraPro/SceneBuilders.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/selection/SelectCountryViewController.h"
#include "NimbraPro/scenes/selection/SupportedDocumentsListBuilder.h"
#include "NimbraPro/scenes/selection/SupportedDocumentsListViewController.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/SocketHelper.h"
#include "simulator/SelectionScenarios.h"
#include "support/KitWindow.h"

#include <QPushButton>
#include <QtTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

CountryModel statusCountry(const QString &code, const QString &name)
{
    CountryModel model;
    model.isoCode = code;
    model.name = name;
    model.localName = name;
    model.localNameCountry = name;
    return model;
}

} // namespace

// The simulated service reports a status while the user has the country picker open over
// the document list: the picker closes and the status opens its scene once.
class StatusWhileSelectingTest : public QObject
{
    Q_OBJECT

private:
    // Started once with the test object and shared by all rows; setUp() renews its endpoints for
    // each row.
    ServerFixture server;

private slots:
    // A failure here makes Qt Test skip the rows, so a simulator that did not start is reported
    // once, with its own error.
    void initTestCase() { QVERIFY2(server.started, qPrintable(server.startError)); }

    void statusClosesThePickerAndOpensItsSceneOnce_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasRetry");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("presented");
        // clang-format off
        QTest::newRow("retry")    << "verification.declined" << true  << "RetryService"  << false;
        // Same status string as the retry row: hasRetry alone separates DeclineResult from
        // RetryService.
        QTest::newRow("declined") << "verification.declined" << false << "DeclineResult" << false;
        QTest::newRow("accepted") << "verification.accepted" << false << "Result"        << true;
        // clang-format on
    }

    void statusClosesThePickerAndOpensItsSceneOnce()
    {
        QFETCH(QString, status);
        QFETCH(bool, hasRetry);
        QFETCH(QString, scene);
        QFETCH(bool, presented);
        VirtualClock clock;
        TemporaryDefaults defaults;
        // Must precede the calls on server.endpoints below, because setUp() replaces that object
        // and anything set on the old one would be lost.
        server.setUp();
        SceneBuilders::installAsDefaults();
        SocketHelper::resetForTesting();
        encryptedId = QStringLiteral("enc-selection");
        server.endpoints->setEncryptedId(encryptedId);
        removeConsentScreenEnabled = true;
        allowedCountries = { statusCountry("pk", "Pakistan"), statusCountry("at", "Austria") };
        auto service = std::make_shared<ServiceModel>();
        service->key = serviceKey(ServiceType::document);
        service->service = ServiceType::document;
        service->rawDataObject = QVariantMap { { "backside_proof_required", true } };
        service->supportedTypes = { { "id_card", true }, { "passport", false } };
        ServicesConfiguration::shared().allServices = { service };
        ServicesConfiguration::shared().currentService = service;
        Sim::SelectionScenarios::statusWhileSelecting(*server.endpoints, status, hasRetry, 2);

        KitWindow window;
        NavigationController *navigation = window.navigation();
        auto *documents
            = qobject_cast<SupportedDocumentsListViewController *>(SupportedDocumentsListBuilder::build(navigation));
        navigation->pushViewController(documents, false);
        clock.advance(0.1);
        documents->selectCountryButton->click();
        // The condition moves the clock itself, so work scheduled on virtual time can come due
        // between checks.
        QVERIFY(waitUntil([&] {
            clock.advance(0.1);
            return qobject_cast<SelectCountryViewController *>(navigation->presentedViewController()) != nullptr;
        }));
        // QPointer turns null when the controller is destroyed, so the wait below ends on its
        // deletion, not merely on its dismissal.
        QPointer<ViewController> picker = navigation->presentedViewController();

        PollingManager::shared().startPolling(1.0);
        QVERIFY(waitUntil([&] {
            clock.advance(0.5);
            return !picker;
        }));
        // Matches by substring over the stack plus the presented controller: in the accepted row
        // "Result (presented)" counts, and a stray "DeclineResult" would count too and break the
        // size check.
        auto opened = [&] {
            QStringList names;
            for (ViewController *controller : navigation->viewControllers())
                names << controller->objectName();
            if (ViewController *shown = navigation->presentedViewController())
                names << shown->objectName() + " (presented)";
            return names.filter(scene);
        };
        QVERIFY(waitUntil([&] {
            clock.advance(0.5);
            return !opened().isEmpty();
        }));
        // Polled again and handed over for a while: still one scene, the way the status asks.
        for (int tick = 0; tick < 6; ++tick)
            clock.advance(1.0);
        QVERIFY(waitForQuiet());
        QCOMPARE(opened().size(), 1);
        QCOMPARE(opened().first().endsWith("(presented)"), presented);
        // Expects an empty optional, which differs from one holding false.
        QCOMPARE(PollingManager::shared().isResultScreenShownToUser(), std::optional<bool>());
        PollingManager::shared().resetForTesting();
    }
};

QTEST_MAIN(StatusWhileSelectingTest)
#include "tst_statuswhileselecting.moc"
